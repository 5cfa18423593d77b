#include "social/messagecentre.h"

#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/noticewebsocketclient.h"
#include "store/chat/chatmanager.h"

namespace {

// Peers from this id on are users: clearing the list removes their conversations.
constexpr qint64 FIRST_CLEARED_ID = 10000;

// The first conversation of each peer in the list.
QHash<qint64, QSharedPointer<OneChat>> indexByPeer(const QList<QSharedPointer<OneChat>>& list)
{
    QHash<qint64, QSharedPointer<OneChat>> index;
    for (const QSharedPointer<OneChat>& chat : list) {
        if (!index.contains(chat->toUserId())) {
            index.insert(chat->toUserId(), chat);
        }
    }
    return index;
}

} // namespace

MessageCentre::MessageCentre(QObject* parent)
    : QObject(parent)
    , ownerId(CloudUtil::getUserId())
{
    EventBus::getDefault()->subscribe(this, {EVENT_CHAT_SENT});
    setChats(ChatManager::getInstance()->chatList(ownerId));
    // What the filer still files for the user (a queue an earlier sign-in left, a late
    // answer) goes into these conversations from now on.
    ChatFiler::getInstance()->attach(this);
    publishNoRead();
    loadNotice();
    ChatFiler::getInstance()->fetchUnread(ownerId);
    noticeClient = new NoticeWebSocketClient(this);
    connect(noticeClient, &NoticeWebSocketClient::onNoticeReceive, this, &MessageCentre::onNoticeReceive);
}

MessageCentre::~MessageCentre()
{
    EventBus::getDefault()->unsubscribe(this, {});
    noticeClient->close();
    delete noticeClient;
    // A sign-out or the end of the program before the queue is through: the filer files the
    // rest in its turns, into the conversations as stored.
    ChatFiler::getInstance()->detach(this);
}

QSharedPointer<OneChat> MessageCentre::conversationWith(qint64 peerId, const QString& peerName)
{
    if (const QSharedPointer<OneChat> chat = chatOfPeer.value(peerId)) {
        return chat;
    }
    // Stored already when another sign-in of the user made it.
    const QSharedPointer<OneChat> chat = ChatManager::getInstance()->chatWith(ownerId, peerId, peerName);
    if (chat) {
        ChatFiler::Made made;
        made.order << chat;
        addMade(made);
    }
    return chat;
}

void MessageCentre::addMade(const ChatFiler::Made& made)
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
