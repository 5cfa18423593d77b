// The message centre's feed: push notices as they arrive, and the unread notices and
// chats fetched at start-up.

#include "core/utils.h"
#include "service/cloudutil.h"
#include "service/sendercheck.h"
#include "social/messagecentre.h"
#include "store/cache/cachemanager.h"
#include "store/chat/chatmanager.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

constexpr int SYSTEM_NOTICE_TYPE = 100;
// The first type of the user's own messages from another device, and the offset from
// their type to the message's.
constexpr int OWN_MESSAGE_TYPE = 101;
constexpr int OWN_MESSAGE_OFFSET = 110;
constexpr int FIRST_UNSTORED_TYPE = 200;
// Notices fetched on the first start.
constexpr int FIRST_NOTICES = 20;
// What another user's message is stored as: an invitation stays one, anything else is
// text, so nobody else's push draws as a notice, a divider or a status line.
OneChat::ContentType peerContentType(qint64 type)
{
    return type == OneChat::PkInvite ? OneChat::PkInvite : OneChat::Text;
}

// Where a push is filed: the conversation's peer and the content type; stored false for
// the types nothing is stored of.
struct Filing {
    bool stored = false;
    bool own = false;
    qint64 peer = 0;
    OneChat::ContentType type = OneChat::Text;
};

Filing filingOf(const ChatNotice& notice)
{
    const int type = notice.type();
    if (type >= FIRST_UNSTORED_TYPE) {
        return {};
    }
    // Only the service (sender 0) posts notices: a user's type 100 is that user's text.
    if (type == SYSTEM_NOTICE_TYPE && notice.fromUserId() <= 0) {
        return {true, false, 0, OneChat::SystemNotice};
    }
    if (type >= OWN_MESSAGE_TYPE) {
        return {true, true, notice.toUserId(), peerContentType(type - OWN_MESSAGE_OFFSET)};
    }
    return {true, false, notice.fromUserId(), peerContentType(type)};
}

} // namespace

void MessageCentre::onNoticeReceive(const ChatNotice& notice)
{
    pendingPushes.append({notice, QDateTime::currentMSecsSinceEpoch()});
    if (!pushTimer->isActive()) {
        pushTimer->start();
    }
}

void MessageCentre::applyPushes()
{
    QElapsedTimer turn;
    turn.start();
    constexpr qint64 turnNs = qint64(PUSH_TURN_MS) * 1000 * 1000;
    // The conversations made, the contents and the unread counts (written once per
    // conversation) in one commit.
    Made made;
    QHash<OneChat*, qint64> unread;
    QList<QSharedPointer<OneChat>> told;
    QSet<OneChat*> telling;
    QList<qint64> senders;
    QSet<qint64> listed;
    const auto addSender = [&](qint64 sender) {
        if (!listed.contains(sender)) {
            listed.insert(sender);
            senders << sender;
        }
    };
    qsizetype applied = 0;
    const bool kept = ChatManager::getInstance()->transaction([&] {
        while (applied < pendingPushes.size() && (applied == 0 || turn.nsecsElapsed() < turnNs)) {
            const ChatNotice& notice = pendingPushes.at(applied).notice;
            const qint64 receivedMs = pendingPushes.at(applied++).receivedMs;
            const Filing filing = filingOf(notice);
            if (!filing.stored) {
                addSender(notice.fromUserId());
                continue;
            }
            const QSharedPointer<OneChat> chat = findOrMake(filing.peer, made);
            if (!chat
                || chat->insertContent(notice.fromUserId(), notice.msg(), filing.type,
                                       SenderCheck::sentAt(notice.get(QStringLiteral("time")), receivedMs))
                       .isEmpty()) {
                continue;
            }
            if (!filing.own) {
                ++unread[chat.get()];
            }
            if (!telling.contains(chat.get())) {
                telling.insert(chat.get());
                told << chat;
            }
            addSender(notice.fromUserId());
        }
        for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
            it.key()->setNotReadCount(it.key()->notReadCount() + it.value());
        }
    });
    pendingPushes.remove(0, applied);
    if (!pendingPushes.isEmpty()) {
        pushTimer->start();
    }
    if (!kept) {
        reload();
        return;
    }
    addMade(made);
    if (!told.isEmpty()) {
        for (const QSharedPointer<OneChat>& chat : std::as_const(told)) {
            emit contentAppended(chat);
        }
        publishNoRead();
        emit messagesArrived();
    }
    for (const qint64 sender : std::as_const(senders)) {
        fetchUnknownUser(sender);
    }
}

void MessageCentre::fetchUnknownUser(qint64 userId)
{
    if (userId <= 0 || fetchingUsers.contains(userId) || CacheManager::getInstance()->getUserCache(userId)) {
        return;
    }
    fetchingUsers.insert(userId);
    waitingUsers.append(userId);
    fetchNextUsers();
}

void MessageCentre::fetchNextUsers()
{
    while (profileFetches < PROFILE_FETCHES && !waitingUsers.isEmpty()) {
        const qint64 userId = waitingUsers.takeFirst();
        ++profileFetches;
        const QPointer<MessageCentre> self(this);
        Utils::getUserInfo(userId, [self, userId](const User&, bool, const QString&) {
            if (self) {
                self->fetchingUsers.remove(userId);
                --self->profileFetches;
                self->fetchNextUsers();
            }
        });
    }
}

void MessageCentre::loadNotice()
{
    const auto found = std::find_if(chats.cbegin(), chats.cend(), [](const auto& chat) { return chat->toUserId() == 0; });
    if (found == chats.cend()) {
        return;
    }
    const QSharedPointer<OneChat> notices = *found;
    // Holds the conversation only: the centre may be gone when the notices come.
    const auto store = [notices](const QList<Notice>& list, bool ok, const QString&) {
        if (!ok || list.isEmpty()) {
            return;
        }
        ChatManager::getInstance()->transaction([&] {
            // The notices of a first start arrive as read.
            if (notices->updatedAt() != notices->createdAt()) {
                notices->setNotReadCount(notices->notReadCount() + list.size());
            }
            for (const Notice& notice : list) {
                notices->insertContent(0, notice.msg(), OneChat::SystemNotice, notice.createdAt());
            }
            notices->setLastContent(list.first().msg());
        });
    };
    if (notices->updatedAt() == notices->createdAt()) {
        CloudUtil::getUserNotice(FIRST_NOTICES, store);
        return;
    }
    CloudUtil::getNoReadNoticeCount(notices->updatedAt(), [store](const int& count, bool ok, const QString&) {
        if (ok && count > 0) {
            CloudUtil::getUserNotice(count, store);
        }
    });
}

void MessageCentre::loadNoReadChat()
{
    const QPointer<MessageCentre> self(this);
    CloudUtil::getUserNoReadChat([self](const QList<ChatMsg>& list, bool ok, const QString&) {
        if (self && ok && !list.isEmpty()) {
            self->importChats(list);
        }
    });
}

void MessageCentre::importChats(const QList<ChatMsg>& list)
{
    const qint64 self = CloudUtil::getUserId();
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    // Counted per conversation and written once each, inside the one transaction.
    Made made;
    QHash<OneChat*, qint64> unread;
    const bool kept = ChatManager::getInstance()->transaction([&] {
        for (const ChatMsg& message : list) {
            const qint64 peer = message.thisUserId();
            if (!SenderCheck::chatForUser(peer, message.toUserId(), self, "MessageCentre::importChats")) {
                continue;
            }
            const QSharedPointer<OneChat> chat = findOrMake(peer, made);
            if (chat
                && !chat->insertContent(peer, message.content(), peerContentType(message.type()),
                                        SenderCheck::sentAt(message.get(QStringLiteral("createdAt")), receivedMs))
                        .isEmpty()) {
                ++unread[chat.get()];
            }
        }
        for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
            it.key()->setNotReadCount(it.key()->notReadCount() + it.value());
        }
    });
    if (!kept) {
        reload();
        return;
    }
    addMade(made);
    for (const QSharedPointer<OneChat>& chat : std::as_const(made.order)) {
        fetchUnknownUser(chat->toUserId());
    }
    publishNoRead();
}
