#include "social/messagecentre.h"

#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/noticewebsocketclient.h"
#include "store/chat/chatmanager.h"

#include <QTimer>

#include <limits>

namespace {

// Peers from this id on are users: clearing the list removes their conversations.
constexpr qint64 FIRST_CLEARED_ID = 10000;

} // namespace

MessageCentre::MessageCentre(QObject* parent)
    : QObject(parent)
    , ownerId(CloudUtil::getUserId())
{
    pushTimer = new QTimer(this);
    pushTimer->setSingleShot(true);
    pushTimer->setInterval(0);
    connect(pushTimer, &QTimer::timeout, this, &MessageCentre::applyPushes);
    EventBus::getDefault()->subscribe(this, {EVENT_CHAT_SENT});
    setChats(ChatManager::getInstance()->chatList(ownerId));
    publishNoRead();
    loadNotice();
    loadNoReadChat();
    noticeClient = new NoticeWebSocketClient(this);
    connect(noticeClient, &NoticeWebSocketClient::onNoticeReceive, this, &MessageCentre::onNoticeReceive);
}

MessageCentre::~MessageCentre()
{
    EventBus::getDefault()->unsubscribe(this, {});
    noticeClient->close();
    delete noticeClient;
    // A sign-out (the user already signed out in the client) or the end of the program
    // before the queue is through: what came is stored all the same, in one turn. Nobody
    // is told: the views go too.
    pushTimer->stop();
    if (!pendingPushes.isEmpty()) {
        fileQueued(ownerId, chatOfPeer, pendingPushes, std::numeric_limits<qint64>::max());
    }
}

QSharedPointer<OneChat> MessageCentre::conversationWith(qint64 peerId, const QString& peerName)
{
    if (const QSharedPointer<OneChat> chat = chatOfPeer.value(peerId)) {
        return chat;
    }
    const QSharedPointer<OneChat> chat =
        ChatManager::getInstance()->createChat(ownerId, peerId, peerName, 0, QString());
    if (chat) {
        Made made;
        made.order << chat;
        addMade(made);
    }
    return chat;
}

QSharedPointer<OneChat> MessageCentre::findOrMake(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                                  qint64 peer, Made& made)
{
    QSharedPointer<OneChat> chat = known.value(peer);
    if (!chat) {
        chat = made.byPeer.value(peer);
    }
    if (!chat) {
        chat = ChatManager::getInstance()->createChat(owner, peer, QString(), 0, QString());
        if (chat) {
            made.byPeer.insert(peer, chat);
            made.order << chat;
        }
    }
    return chat;
}

void MessageCentre::addMade(const Made& made)
{
    if (made.order.isEmpty()) {
        return;
    }
    QList<QSharedPointer<OneChat>> top(made.order.crbegin(), made.order.crend());
    for (const QSharedPointer<OneChat>& chat : std::as_const(top)) {
        chatOfPeer.insert(chat->toUserId(), chat);
    }
    chats = top + chats;
    emit conversationsAdded(top);
}

void MessageCentre::setChats(const QList<QSharedPointer<OneChat>>& list)
{
    chats = list;
    chatOfPeer = indexByPeer(list);
}

QHash<qint64, QSharedPointer<OneChat>> MessageCentre::indexByPeer(const QList<QSharedPointer<OneChat>>& list)
{
    QHash<qint64, QSharedPointer<OneChat>> index;
    for (const QSharedPointer<OneChat>& chat : list) {
        if (!index.contains(chat->toUserId())) {
            index.insert(chat->toUserId(), chat);
        }
    }
    return index;
}

bool MessageCentre::removeChat(const QSharedPointer<OneChat>& chat)
{
    if (!ChatManager::getInstance()->deleteChat(chat->id().toLongLong())) {
        return false;
    }
    chats.removeAll(chat);
    const qint64 peer = chat->toUserId();
    if (chatOfPeer.value(peer) == chat) {
        // Another conversation with the peer (the store may hold two) takes its place.
        chatOfPeer.remove(peer);
        const auto next = std::find_if(chats.cbegin(), chats.cend(), [peer](const auto& c) { return c->toUserId() == peer; });
        if (next != chats.cend()) {
            chatOfPeer.insert(peer, *next);
        }
    }
    emit conversationRemoved(chat);
    return true;
}

void MessageCentre::clearChatList()
{
    const QList<QSharedPointer<OneChat>> all = chats;
    for (const QSharedPointer<OneChat>& chat : all) {
        if (chat->toUserId() >= FIRST_CLEARED_ID) {
            removeChat(chat);
        }
    }
    publishNoRead();
}

void MessageCentre::setNotReadCount(const QSharedPointer<OneChat>& chat, qint64 count)
{
    chat->setNotReadCount(count);
    publishNoRead();
}

int MessageCentre::notReadCount() const
{
    int unread = 0;
    for (const QSharedPointer<OneChat>& chat : std::as_const(chats)) {
        unread += int(chat->notReadCount());
    }
    return unread;
}

void MessageCentre::publishNoRead()
{
    const int unread = notReadCount();
    emit unreadChanged(unread);
    Bus::post<EVENT_UNREAD_COUNT>(unread);
}

void MessageCentre::reload()
{
    // Nothing was stored: the conversations in memory are read again as stored.
    setChats(ChatManager::getInstance()->chatList(ownerId));
    emit conversationsReloaded();
    publishNoRead();
}

void MessageCentre::onEventBus(int event, void*)
{
    // A send in a chat page has read its conversation.
    if (event == EVENT_CHAT_SENT) {
        publishNoRead();
    }
}
