#pragma once

#include "service/messagerecords.h"
#include "store/chat/onechat.h"

#include <QHash>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

class MessageCentre;
class QTimer;

// Files chats into the chat store for every user of the run, in timed turns of the event
// loop: the pushes and unread chats of the signed-in user's message centre, the queue a
// centre leaves when it goes (a sign-out), and unread chats whose answer comes after it
// went (the service counts what it served as read). It lives for the whole program, not for
// one sign-in, so a sign-out hands its queue over at once and the login window shows while
// the rest is filed; the end of the program waits for it (finish).
//
// A turn files the oldest queued messages of one user in one store transaction, at least
// one, more until PUSH_TURN_MS have gone; users with a queue take turns. At the end of the
// program a turn files more, up to QUIT_BATCH messages or QUIT_TURN_MS, so the note over the
// end repaints between turns however large a conversation is: the queue is taken
// conversation by conversation, in the order their newest messages came, each with its
// messages oldest first, so each row is written once and a kill keeps every batch committed
// before it, a conversation whole or its older part. Every commit leaves each conversation
// true for what is stored: its line the newest message stored, its activity time when that
// was written (OneChat::insertContent), its unread count raised by the peer's chats stored.
// While a message centre of that user lives (attach), the turn files into the centre's
// conversations, one object per conversation, and hands the centre what it filed, so its
// list shows the conversations made and the unread counts at once and no stale copy of a
// conversation is ever written back; else into the user's conversations as stored.
// Messages lost (a turn the store refused, an answer of unread chats that failed or was
// left behind) are logged with their cause and how many they were, as far as known. GUI
// thread only.
class ChatFiler : public QObject
{
    Q_OBJECT
public:
    // Time a turn spends storing, in ms: half a frame, as the commit and the views' updates
    // that follow cost about as much again.
    static constexpr int PUSH_TURN_MS = 8;
    // How many queued messages a turn files at the end of the program at most, and how long
    // it spends storing them, in ms: few commits, and the note over the end repaints
    // several times a second between them.
    static constexpr int QUIT_BATCH = 5000;
    static constexpr int QUIT_TURN_MS = 100;
    // How long the end of the program waits for unread chats still on their way, in ms.
    static constexpr int QUIT_WAIT_MS = 5000;
    // How much longer it reads an answer that began to arrive within that wait, in ms: the
    // service counted its chats read when it sent them.
    static constexpr int QUIT_READ_MS = 3000;

    // The one filer, made on first use; lives until the process ends.
    static ChatFiler* getInstance();

    // Conversations made inside a store transaction, by peer and in the order made: they
    // join a list only once the transaction is kept.
    struct Made {
        QHash<qint64, QSharedPointer<OneChat>> byPeer;
        QList<QSharedPointer<OneChat>> order;
    };
    // What a turn filed: how many queued messages it took, whether the store kept them, the
    // conversations it made, those it stored contents in (in order of first content),
    // whether pushes were among them, and the senders named, in order.
    struct Filed {
        qsizetype applied = 0;
        bool kept = false;
        Made made;
        QList<QSharedPointer<OneChat>> told;
        bool pushed = false;
        QList<qint64> senders;
    };

    // Queues a push to owner with the time it came, which is filed for a time of the push
    // out of any sane range (SenderCheck::sentAtMs).
    void queuePush(qint64 owner, const ChatNotice& notice);
    // Queues unread chats of owner fetched from the service, oldest first: each is filed
    // into its sender's conversation (made when missing) and raises its unread count. A chat
    // that fails the sender checks is dropped; one whose time is out of any sane range is
    // filed at the time it came.
    void queueChats(qint64 owner, const QList<ChatMsg>& list);
    // Asks the service for the signed-in user's (owner's) unread chats and queues them for
    // owner when they come, whoever is signed in by then. An answer that fails once the
    // service may have served it is logged (logLost).
    void fetchUnread(qint64 owner);
    // Starts owner's fetch of unread system notices unless one is on its way: a sign-in
    // again before its answer lands would store the same notices twice. False when one is.
    bool beginNoticeFetch(qint64 owner);
    // Ends owner's fetch of notices with what came (nothing when it failed) and stores the
    // notices made after the time after (all when it is invalid) in owner's notice
    // conversation (peer 0) at once, adding them to its unread count unless nothing was ever
    // stored in it (the notices of a first start arrive as read); the newest becomes its
    // line. The service counts the notices after a time by whole seconds: those of the
    // second of the newest stored come again and are left out.
    void fileNotices(qint64 owner, const QList<Notice>& list, const QDateTime& after);
    // The pushes and chats of owner queued.
    qsizetype pendingCount(qint64 owner) const;
    // Whether anything is queued or unread chats are on their way.
    bool busy() const;
    // One turn of owner's queue, now.
    void fileTurn(qint64 owner);
    // The end of the program: waits up to waitMs for the unread chats on their way, and up
    // to QUIT_READ_MS more for answers that began to arrive by then (their status and
    // headers came), then files every queue to its end in turns of at most QUIT_BATCH
    // messages and QUIT_TURN_MS, the event loop running between them; whether no answer was
    // left waiting (one left is logged).
    bool finish(int waitMs);

    // The live centre of its owner: turns file into its conversations and hand it what they
    // filed, until detach.
    void attach(MessageCentre* centre);
    void detach(MessageCentre* centre);

signals:
    // A turn was filed or an answer came.
    void progressed();

private:
    ChatFiler();

    // How a queued message is filed: the conversation's peer, the content type, the sender
    // and the text. Stored false for a message nothing is stored of; a push of a type nothing
    // is stored of still names its sender, whose profile is fetched.
    struct Filing {
        bool stored = false;
        bool own = false;
        qint64 peer = 0;
        OneChat::ContentType type = OneChat::Text;
        qint64 sender = 0;
        QString text;
    };
    // A push or an unread chat fetched, queued as it is going to be filed, with the time it
    // was sent (SenderCheck::sentAtMs of the time the service gave and the time it came).
    struct Queued {
        Filing filing;
        bool push = false;
        qint64 sentAtMs = 0;
    };
    // What is queued for one user; the centre of the user, while one lives; without one,
    // the user's conversations turns filed into, by peer, each read from the store when
    // first needed.
    struct Owner {
        QList<Queued> queue;
        QPointer<MessageCentre> centre;
        QHash<qint64, QSharedPointer<OneChat>> stored;
    };

    // A push: a chat, the user's own message from another device, a system notice, or a
    // message nothing is stored of.
    static Filing filingOf(const ChatNotice& notice);
    // An unread chat fetched from the service, received by self: the sender's text or
    // invitation in the sender's conversation, unless it fails the sender checks.
    static Filing filingOf(const ChatMsg& message, qint64 self);
    void queue(qint64 owner, const QList<Queued>& messages);
    // The conversation of owner with peer in memory: the live centre's (null when it has
    // none), else the one turns file into, read from the store or made when needed; null
    // when the store refuses.
    QSharedPointer<OneChat> conversationOf(qint64 owner, qint64 peer);
    void fileNextTurn();
    // Files the first of the queue in one store transaction into the owner's conversations
    // (known: those there are, by peer), at least one, more until turnNs have gone or most
    // are filed, and takes them off the queue.
    static Filed fileQueued(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                            QList<Queued>& queue, qint64 turnNs, qsizetype most);
    // Where the newest stored message of each conversation lies among the first count of
    // queue, by peer: the latest sent, the last of equal ones, which the conversation's line
    // shows once they are filed.
    static QHash<qint64, qsizetype> newestPlaces(const QList<Queued>& queue, qsizetype count);
    // Puts the queue in the order the end files it: conversation by conversation, in the
    // order their newest messages came, each with its messages oldest first (of equal times
    // in the order they came).
    static void orderForTheEnd(QList<Queued>& queue);
    // The conversation with the peer among those known or made; else the stored one or a
    // new one with owner as its owner (null when the store refuses).
    static QSharedPointer<OneChat> findOrMake(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                              qint64 peer, Made& made);
    // An unread-chat fetch on its way: whether its answer began to arrive (its status and
    // headers came), how many bytes of its body came of how many (-1: not told), and, once it
    // failed, how many chats stood whole in them.
    struct Fetch {
        bool begun = false;
        qint64 received = 0;
        qint64 total = -1;
        qsizetype whole = 0;
    };
    // Logs a fetch that failed once the service may have served it: the cause, what came,
    // and how many chats, which the service counted read, were lost.
    static void logLost(const Fetch& fetch, const QString& message);
    // Whether an unread-chat answer is arriving (some of it came, not all).
    bool answerArriving() const;

    QHash<qint64, Owner> owners;
    // Users with a queue, the next turn's first.
    QList<qint64> turnOrder;
    // Unread-chat fetches on their way, by number.
    QHash<quint64, Fetch> fetches;
    quint64 lastFetch = 0;
    // Users whose notices are being fetched.
    QSet<qint64> noticeFetches;
    QTimer* turnTimer = nullptr;
    // Inside finish: a turn files up to QUIT_BATCH messages in up to QUIT_TURN_MS.
    bool ending = false;
};
