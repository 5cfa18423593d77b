#pragma once

#include "service/messagerecords.h"
#include "social/chatfiler.h"
#include "store/chat/onechat.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

class NoticeWebSocketClient;

// The signed-in user's conversations, kept without a window: made at sign-in and gone at
// logout, whether or not the messages page is ever built. It holds the push channel for
// as long as it lives: chats, system notices and the user's own messages from other
// devices are stored in the chat store as they arrive, and each change is told to the
// views by a signal. The constructor reads the conversations, fetches the unread notices
// and chats and connects the channel.
//
// Pushes are filed as follows (other users' types are never trusted as local ones: a peer
// decides only between a text and a PK invitation):
//   100        the notice conversation (peer 0), as a notice; unread + 1 (from sender 0)
//   below 100  the sender's conversation, text or invitation (3); unread + 1
//   101-199    the addressee's conversation, as the user's own text or invitation (113)
//   200 on     nothing stored; only an unknown sender's profile is fetched
// A user's type 100 is that user's text: only the service sends notices. Pushes and the
// unread chats fetched at start-up are queued with the process-wide ChatFiler and filed in
// its timed turns into this centre's conversations, after the same sender checks
// (SenderCheck); each turn the centre is handed what was filed: the conversations made go
// on top of the list and are told in one signal, each conversation is told once, the
// unread total is published once. What is still queued when the centre goes (a sign-out,
// the end of the program) stays with the filer, which files it in its turns, and so are
// unread chats whose answer comes after the centre went: the service counts what it
// served as read. Conversations are found by peer through an index kept with the list, and
// in the store before one is made.
//
// The unread total goes out as unreadChanged and as EVENT_UNREAD_COUNT (the shell's red
// points); a send in a chat page (EVENT_CHAT_SENT) publishes it again. GUI thread only.
class MessageCentre : public QObject
{
    Q_OBJECT
public:
    explicit MessageCentre(QObject* parent = nullptr);
    ~MessageCentre() override;

    // Every conversation: as the store listed them (most recently active first), those
    // made since on top.
    const QList<QSharedPointer<OneChat>>& conversations() const { return chats; }
    // The conversation with that peer, made (at the top of the list) when there is none;
    // null when the store could not make it.
    QSharedPointer<OneChat> conversationWith(qint64 peerId, const QString& peerName);
    // Deletes the conversation with its contents; false, and nothing changed, when the
    // store refuses.
    bool removeChat(const QSharedPointer<OneChat>& chat);
    // Removes every conversation with a peer id of 10000 or more, then publishes the total.
    void clearChatList();
    // Sets the conversation's unread count, then publishes the total.
    void setNotReadCount(const QSharedPointer<OneChat>& chat, qint64 count);
    // The unread total over the conversations.
    int notReadCount() const;
    // Tells the unread total: unreadChanged and EVENT_UNREAD_COUNT.
    void publishNoRead();

    // Profile fetches of unknown senders under way at a time.
    static constexpr int PROFILE_FETCHES = 4;

    // Queues the push with the time it came, which is filed for a time of the push out of
    // any sane range (SenderCheck::sentAtMs); the filer's turns apply the queue.
    void onNoticeReceive(const ChatNotice& notice);
    // Applies the oldest queued pushes and unread chats together, at least one, more until
    // ChatFiler::PUSH_TURN_MS have gone; the rest of the queue goes on in the next turn.
    void applyPushes();
    // The pushes and unread chats queued.
    qsizetype pendingPushCount() const;
    // Queues unread messages fetched from the service, applied with the pushes: each is
    // filed into its sender's conversation (made at the top of the list when missing) and
    // raises its unread count. A message that fails the sender checks is dropped; one whose
    // time is out of any sane range is filed at the time of the import.
    void importChats(const QList<ChatMsg>& list);

signals:
    // Conversations were made and put at the top of the list: these are now its first
    // rows, in list order.
    void conversationsAdded(const QList<QSharedPointer<OneChat>>& chats);
    // The conversation was deleted and taken out of the list.
    void conversationRemoved(const QSharedPointer<OneChat>& chat);
    // The list was read again from the store (a batch the store refused): every
    // conversation object is new.
    void conversationsReloaded();
    // Contents were stored in the conversation (pushes or unread chats applied).
    void contentAppended(const QSharedPointer<OneChat>& chat);
    // Pushes were stored: a window may come forward (unread chats fetched at start-up
    // call for no attention).
    void messagesArrived();
    void unreadChanged(int total);

public slots:
    void onEventBus(int event, void* msg);

private:
    friend class ChatFiler;
    // What a turn of the filer filed into the conversations: told to the views.
    void takeFiled(const ChatFiler::Filed& filed);
    // Puts the conversations made on top of the list, the last made topmost, and tells them.
    void addMade(const ChatFiler::Made& made);
    // Replaces the list and its index.
    void setChats(const QList<QSharedPointer<OneChat>>& list);
    void loadNotice();
    void reload();
    // Fetches the user into the profile cache unless it knows the user already or a fetch
    // of the user is under way or waiting. PROFILE_FETCHES go at a time: a flood from many
    // senders asks the service for their profiles a few at a time, not all at once.
    void fetchUnknownUser(qint64 userId);
    void fetchNextUsers();

    // The signed-in user, owner of the conversations: the centre lives for one sign-in.
    const qint64 ownerId;
    QList<QSharedPointer<OneChat>> chats;
    // The first conversation of each peer in the list.
    QHash<qint64, QSharedPointer<OneChat>> chatOfPeer;
    NoticeWebSocketClient* noticeClient = nullptr;
    // Users whose profile is being fetched or waits to be; those waiting, in order; the
    // fetches under way.
    QSet<qint64> fetchingUsers;
    QList<qint64> waitingUsers;
    int profileFetches = 0;
};
