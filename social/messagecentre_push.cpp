// The message centre's feed: push notices as they arrive and the unread chats fetched at
// start-up, filed by the filer and told here, and the unread notices.

#include "core/utils.h"
#include "service/cloudutil.h"
#include "social/messagecentre.h"
#include "store/cache/cachemanager.h"
#include "store/chat/chatmanager.h"

#include <QPointer>

namespace {

// Notices fetched on the first start.
constexpr int FIRST_NOTICES = 20;

} // namespace

void MessageCentre::onNoticeReceive(const ChatNotice& notice)
{
    ChatFiler::getInstance()->queuePush(ownerId, notice);
}

void MessageCentre::importChats(const QList<ChatMsg>& list)
{
    ChatFiler::getInstance()->queueChats(ownerId, list);
}

void MessageCentre::applyPushes()
{
    ChatFiler::getInstance()->fileTurn(ownerId);
}

qsizetype MessageCentre::pendingPushCount() const
{
    return ChatFiler::getInstance()->pendingCount(ownerId);
}

void MessageCentre::takeFiled(const ChatFiler::Filed& filed)
{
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
    // The centre may be gone when the notices come, and another of the user come: the filer
    // stores them in the notice conversation the user has then, once.
    const qint64 owner = ownerId;
    if (!ChatFiler::getInstance()->beginNoticeFetch(owner)) {
        return;
    }
    // Nothing was ever stored in it: the latest notices; else those after its newest.
    const QDateTime after = notices->updatedAt() == notices->createdAt() ? QDateTime() : notices->updatedAt();
    const auto store = [owner, after](const QList<Notice>& list, bool ok, const QString&) {
        ChatFiler::getInstance()->fileNotices(owner, ok ? list : QList<Notice>(), after);
    };
    if (!after.isValid()) {
        CloudUtil::getUserNotice(FIRST_NOTICES, store);
        return;
    }
    CloudUtil::getNoReadNoticeCount(after, [store](const int& count, bool ok, const QString&) {
        if (ok && count > 0) {
            CloudUtil::getUserNotice(count, store);
        } else {
            store({}, false, QString());
        }
    });
}
