#pragma once

#include "service/messagerecords.h"
#include "store/chat/onechat.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>

#include <variant>

class NoticeWebSocketClient;
class QTimer;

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
// A user's type 100 is that user's text: only the service sends notices. Pushes are
// queued as they arrive and applied on the next turn of the event loop, for about a frame
// a turn (PUSH_TURN_MS of storing, then the commit and the views): the conversations they
// need made and their contents stored in one store transaction, the new conversations
// told in one signal, each conversation told once, the unread total published once. The
// unread chats fetched at start-up join the same queue and are filed in the same turns,
// after the same sender checks as the push channel's (SenderCheck). What is still queued
// when the centre goes (a sign-out, the end of the program) is stored then, telling
// nobody, and so are unread chats whose answer comes after it went: the service counts
// what it served as read. Conversations are found by peer through an index kept with the
// list.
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

    // Time a turn of the event loop spends storing pushes and unread chats, in ms: half a
    // frame, as the commit and the views' updates that follow cost about as much again.
    static constexpr int PUSH_TURN_MS = 8;
    // Profile fetches of unknown senders under way at a time.
    static constexpr int PROFILE_FETCHES = 4;

    // Queues the push with the time it came, which is filed for a time of the push out of
    // any sane range (SenderCheck::sentAt); the queue is applied on the next turn of the
    // event loop.
    void onNoticeReceive(const ChatNotice& notice);
    // Applies the oldest queued pushes and unread chats together, at least one, more until
    // PUSH_TURN_MS have gone; the rest of the queue goes on in the next turn.
    void applyPushes();
    // The pushes and unread chats queued.
    qsizetype pendingPushCount() const { return pendingPushes.size(); }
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
    // Conversations made inside a store transaction, by peer and in the order made: they
    // join the list only once the transaction is kept.
    struct Made {
        QHash<qint64, QSharedPointer<OneChat>> byPeer;
        QList<QSharedPointer<OneChat>> order;
    };
    // The conversation with the peer among those known (by peer) or those made; else made
    // now with owner as its owner (null when the store refuses).
    static QSharedPointer<OneChat> findOrMake(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                              qint64 peer, Made& made);
    // What a turn filed: whether the store kept it, the conversations it made, those it
    // stored contents in (in order of first content), whether pushes were among them, and
    // the senders named, in order.
    struct Filed {
        bool kept = false;
        Made made;
        QList<QSharedPointer<OneChat>> told;
        bool pushed = false;
        QList<qint64> senders;
    };
    // A push or an unread chat fetched at start-up, queued, and when it came (ms since the
    // epoch).
    struct QueuedPush {
        std::variant<ChatNotice, ChatMsg> message;
        qint64 receivedMs = 0;
    };
    // The unread chats fetched, to be queued, all come now.
    static QList<QueuedPush> queued(const QList<ChatMsg>& list);
    // Files the oldest of the queue in one store transaction into the owner's conversations
    // (known: those there are, by peer), at least one, more until turnNs have gone, and
    // takes them off the queue; tells nobody.
    static Filed fileQueued(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                            QList<QueuedPush>& queue, qint64 turnNs);
    // The first conversation of each peer in the list.
    static QHash<qint64, QSharedPointer<OneChat>> indexByPeer(const QList<QSharedPointer<OneChat>>& list);
    // Puts the conversations made on top of the list, the last made topmost, and tells them.
    void addMade(const Made& made);
    // Replaces the list and its index.
    void setChats(const QList<QSharedPointer<OneChat>>& list);
    void loadNotice();
    void loadNoReadChat();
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
    QList<QueuedPush> pendingPushes;
    // Users whose profile is being fetched or waits to be; those waiting, in order; the
    // fetches under way.
    QSet<qint64> fetchingUsers;
    QList<qint64> waitingUsers;
    int profileFetches = 0;
    QTimer* pushTimer = nullptr;
};
