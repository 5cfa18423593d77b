#pragma once

#include "service/messagerecords.h"
#include "store/chat/onechat.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

#include <variant>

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
// one, more until PUSH_TURN_MS have gone (at the end of the program: all of them); users
// with a queue take turns. While a message centre of that user lives (attach), the turn
// files into the centre's conversations, one object per conversation, and hands the centre
// what it filed, so its list shows the conversations made and the unread counts at once and
// no stale copy of a conversation is ever written back; else into the user's conversations
// as stored. GUI thread only.
class ChatFiler : public QObject
{
    Q_OBJECT
public:
    // Time a turn spends storing, in ms: half a frame, as the commit and the views' updates
    // that follow cost about as much again.
    static constexpr int PUSH_TURN_MS = 8;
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

    // Queues a push to owner with the time it came, which is filed for a time of the push
    // out of any sane range (SenderCheck::sentAt).
    void queuePush(qint64 owner, const ChatNotice& notice);
    // Queues unread chats of owner fetched from the service: each is filed into its
    // sender's conversation (made when missing) and raises its unread count. A chat that
    // fails the sender checks is dropped; one whose time is out of any sane range is filed
    // at the time it came.
    void queueChats(qint64 owner, const QList<ChatMsg>& list);
    // Asks the service for the signed-in user's (owner's) unread chats and queues them for
    // owner when they come, whoever is signed in by then.
    void fetchUnread(qint64 owner);
    // Starts owner's fetch of unread system notices unless one is on its way: a sign-in
    // again before its answer lands would store the same notices twice. False when one is.
    bool beginNoticeFetch(qint64 owner);
    // Ends owner's fetch of notices with what came (nothing when it failed) and stores the
    // notices in owner's notice conversation (peer 0) at once, adding them to its unread
    // count unless nothing was ever stored in it (the notices of a first start arrive as
    // read); its last text becomes the first notice's.
    void fileNotices(qint64 owner, const QList<Notice>& list);
    // The pushes and chats of owner queued.
    qsizetype pendingCount(qint64 owner) const;
    // Whether anything is queued or unread chats are on their way.
    bool busy() const;
    // One turn of owner's queue, now.
    void fileTurn(qint64 owner);
    // The end of the program: waits up to waitMs for the unread chats on their way, and up
    // to QUIT_READ_MS more for answers that began to arrive by then (their status and
    // headers came), then files every queue to its end, a user's whole queue in one turn,
    // the event loop running between them; whether no answer was left waiting (one left is
    // logged).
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

    // A push or an unread chat fetched, queued, and when it came (ms since the epoch).
    struct Queued {
        std::variant<ChatNotice, ChatMsg> message;
        qint64 receivedMs = 0;
    };
    // What is queued for one user; the centre of the user, while one lives; without one,
    // the user's conversations turns filed into, by peer, each read from the store when
    // first needed.
    struct Owner {
        QList<Queued> queue;
        QPointer<MessageCentre> centre;
        QHash<qint64, QSharedPointer<OneChat>> stored;
    };

    void queue(qint64 owner, const QList<Queued>& messages);
    // The conversation of owner with peer in memory: the live centre's (null when it has
    // none), else the one turns file into, read from the store or made when needed; null
    // when the store refuses.
    QSharedPointer<OneChat> conversationOf(qint64 owner, qint64 peer);
    void fileNextTurn();
    // Files the oldest of the queue in one store transaction into the owner's conversations
    // (known: those there are, by peer), at least one, more until turnNs have gone, and
    // takes them off the queue.
    static Filed fileQueued(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                            QList<Queued>& queue, qint64 turnNs);
    // The conversation with the peer among those known or made; else the stored one or a
    // new one with owner as its owner (null when the store refuses).
    static QSharedPointer<OneChat> findOrMake(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                              qint64 peer, Made& made);
    // Whether an unread-chat answer is arriving (some of it came, not all).
    bool answerArriving() const;

    QHash<qint64, Owner> owners;
    // Users with a queue, the next turn's first.
    QList<qint64> turnOrder;
    // Unread-chat fetches on their way, by number, with whether their answer began to
    // arrive.
    QHash<quint64, bool> fetches;
    quint64 lastFetch = 0;
    // Users whose notices are being fetched.
    QSet<qint64> noticeFetches;
    QTimer* turnTimer = nullptr;
    // Inside finish: a turn files the whole queue.
    bool ending = false;
};
