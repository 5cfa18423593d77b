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

#include <limits>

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

// How a queued message is filed: the conversation's peer, the content type, the sender,
// the text and the time it was sent as the service gave it. Stored false for a message
// nothing is stored of; a push of a type nothing is stored of still names its sender,
// whose profile is fetched.
struct Filing {
    bool stored = false;
    bool own = false;
    qint64 peer = 0;
    OneChat::ContentType type = OneChat::Text;
    qint64 sender = 0;
    QString text;
    QJsonValue time;
};

Filing filingOf(const ChatNotice& notice)
{
    const int type = notice.type();
    const qint64 sender = notice.fromUserId();
    if (type >= FIRST_UNSTORED_TYPE) {
        Filing unstored;
        unstored.sender = sender;
        return unstored;
    }
    const QString text = notice.msg();
    const QJsonValue time = notice.get(QStringLiteral("time"));
    // Only the service (sender 0) posts notices: a user's type 100 is that user's text.
    if (type == SYSTEM_NOTICE_TYPE && sender <= 0) {
        return {true, false, 0, OneChat::SystemNotice, sender, text, time};
    }
    if (type >= OWN_MESSAGE_TYPE) {
        return {true, true, notice.toUserId(), peerContentType(type - OWN_MESSAGE_OFFSET), sender, text, time};
    }
    return {true, false, sender, peerContentType(type), sender, text, time};
}

// An unread chat fetched at start-up, received by self: the sender's text or invitation
// in the sender's conversation, unless it fails the sender checks.
Filing filingOf(const ChatMsg& message, qint64 self)
{
    const qint64 sender = message.thisUserId();
    if (!SenderCheck::chatForUser(sender, message.toUserId(), self, "MessageCentre::importChats")) {
        return {};
    }
    return {true, false, sender, peerContentType(message.type()), sender, message.content(),
            message.get(QStringLiteral("createdAt"))};
}

} // namespace

void MessageCentre::onNoticeReceive(const ChatNotice& notice)
{
    pendingPushes.append({notice, QDateTime::currentMSecsSinceEpoch()});
    if (!pushTimer->isActive()) {
        pushTimer->start();
    }
}

QList<MessageCentre::QueuedPush> MessageCentre::queued(const QList<ChatMsg>& list)
{
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    QList<QueuedPush> queue;
    queue.reserve(list.size());
    for (const ChatMsg& message : list) {
        queue.append({message, receivedMs});
    }
    return queue;
}

void MessageCentre::importChats(const QList<ChatMsg>& list)
{
    pendingPushes.append(queued(list));
    if (!pendingPushes.isEmpty() && !pushTimer->isActive()) {
        pushTimer->start();
    }
}

MessageCentre::Filed MessageCentre::fileQueued(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                               QList<QueuedPush>& queue, qint64 turnNs)
{
    QElapsedTimer turn;
    turn.start();
    // The conversations made, the contents and the unread counts (written once per
    // conversation) in one commit.
    Filed filed;
    QHash<OneChat*, qint64> unread;
    QSet<OneChat*> telling;
    QSet<qint64> listed;
    const auto addSender = [&](qint64 sender) {
        if (!listed.contains(sender)) {
            listed.insert(sender);
            filed.senders << sender;
        }
    };
    qsizetype applied = 0;
    filed.kept = ChatManager::getInstance()->transaction([&] {
        while (applied < queue.size() && (applied == 0 || turn.nsecsElapsed() < turnNs)) {
            const QueuedPush& next = queue.at(applied++);
            const ChatNotice* notice = std::get_if<ChatNotice>(&next.message);
            const Filing filing = notice ? filingOf(*notice) : filingOf(std::get<ChatMsg>(next.message), owner);
            if (!filing.stored) {
                addSender(filing.sender);
                continue;
            }
            const QSharedPointer<OneChat> chat = findOrMake(owner, known, filing.peer, filed.made);
            if (!chat
                || chat->insertContent(filing.sender, filing.text, filing.type,
                                       SenderCheck::sentAt(filing.time, next.receivedMs))
                       .isEmpty()) {
                continue;
            }
            if (!filing.own) {
                ++unread[chat.get()];
            }
            filed.pushed = filed.pushed || notice != nullptr;
            if (!telling.contains(chat.get())) {
                telling.insert(chat.get());
                filed.told << chat;
            }
            addSender(filing.sender);
        }
        for (auto it = unread.cbegin(); it != unread.cend(); ++it) {
            it.key()->setNotReadCount(it.key()->notReadCount() + it.value());
        }
    });
    queue.remove(0, applied);
    return filed;
}

void MessageCentre::applyPushes()
{
    const Filed filed = fileQueued(ownerId, chatOfPeer, pendingPushes, qint64(PUSH_TURN_MS) * 1000 * 1000);
    if (!pendingPushes.isEmpty()) {
        pushTimer->start();
    }
    if (!filed.kept) {
        reload();
        return;
    }
    addMade(filed.made);
    if (!filed.told.isEmpty()) {
        for (const QSharedPointer<OneChat>& chat : std::as_const(filed.told)) {
            emit contentAppended(chat);
        }
        publishNoRead();
        if (filed.pushed) {
            emit messagesArrived();
        }
    }
    for (const qint64 sender : std::as_const(filed.senders)) {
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
    const qint64 owner = ownerId;
    CloudUtil::getUserNoReadChat([self, owner](const QList<ChatMsg>& list, bool ok, const QString&) {
        if (!ok || list.isEmpty()) {
            return;
        }
        if (self) {
            self->importChats(list);
            return;
        }
        // The centre went first (a sign-out): the service counts what it served as read, so
        // it is stored now, in the conversations of the user it was asked for, as what is
        // queued is when the centre goes.
        QList<QueuedPush> late = queued(list);
        fileQueued(owner, indexByPeer(ChatManager::getInstance()->chatList(owner)), late,
                   std::numeric_limits<qint64>::max());
    });
}
