#include "social/chatfiler.h"

#include "service/cloudutil.h"
#include "service/httpclient.h"
#include "service/sendercheck.h"
#include "social/messagecentre.h"
#include "store/chat/chatmanager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

namespace {

constexpr int SYSTEM_NOTICE_TYPE = 100;
// The first type of the user's own messages from another device, and the offset from
// their type to the message's.
constexpr int OWN_MESSAGE_TYPE = 101;
constexpr int OWN_MESSAGE_OFFSET = 110;
constexpr int FIRST_UNSTORED_TYPE = 200;

// What another user's message is stored as: an invitation stays one, anything else is
// text, so nobody else's push draws as a notice, a divider or a status line.
OneChat::ContentType peerContentType(qint64 type)
{
    return type == OneChat::PkInvite ? OneChat::PkInvite : OneChat::Text;
}

} // namespace

ChatFiler* ChatFiler::getInstance()
{
    static ChatFiler* const instance = new ChatFiler;
    return instance;
}

ChatFiler::ChatFiler()
{
    turnTimer = new QTimer(this);
    turnTimer->setSingleShot(true);
    turnTimer->setInterval(0);
    connect(turnTimer, &QTimer::timeout, this, &ChatFiler::fileNextTurn);
}

ChatFiler::Filing ChatFiler::filingOf(const ChatNotice& notice)
{
    const int type = notice.type();
    const qint64 sender = notice.fromUserId();
    if (type >= FIRST_UNSTORED_TYPE) {
        Filing unstored;
        unstored.sender = sender;
        return unstored;
    }
    const QString text = notice.msg();
    // Only the service (sender 0) posts notices: a user's type 100 is that user's text.
    if (type == SYSTEM_NOTICE_TYPE && sender <= 0) {
        return {true, false, 0, OneChat::SystemNotice, sender, text};
    }
    if (type >= OWN_MESSAGE_TYPE) {
        return {true, true, notice.toUserId(), peerContentType(type - OWN_MESSAGE_OFFSET), sender, text};
    }
    return {true, false, sender, peerContentType(type), sender, text};
}

ChatFiler::Filing ChatFiler::filingOf(const ChatMsg& message, qint64 self)
{
    const qint64 sender = message.thisUserId();
    if (!SenderCheck::chatForUser(sender, message.toUserId(), self, "MessageCentre::importChats")) {
        return {};
    }
    return {true, false, sender, peerContentType(message.type()), sender, message.content()};
}

void ChatFiler::queuePush(qint64 owner, const ChatNotice& notice)
{
    queue(owner, {{filingOf(notice), true,
                   SenderCheck::sentAtMs(notice.get(QStringLiteral("time")), QDateTime::currentMSecsSinceEpoch())}});
}

void ChatFiler::queueChats(qint64 owner, const QList<ChatMsg>& list)
{
    const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
    QList<Queued> messages;
    messages.reserve(list.size());
    for (const ChatMsg& message : list) {
        messages.append({filingOf(message, owner), false,
                         SenderCheck::sentAtMs(message.get(QStringLiteral("createdAt")), receivedMs)});
    }
    // Oldest first, whatever order the service lists them in: a turn that ends inside a
    // conversation leaves its older part stored.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const Queued& a, const Queued& b) { return a.sentAtMs < b.sentAtMs; });
    queue(owner, messages);
}

void ChatFiler::queue(qint64 owner, const QList<Queued>& messages)
{
    if (messages.isEmpty()) {
        return;
    }
    owners[owner].queue.append(messages);
    if (!turnOrder.contains(owner)) {
        turnOrder.append(owner);
    }
    if (!turnTimer->isActive()) {
        turnTimer->start();
    }
}

void ChatFiler::fetchUnread(qint64 owner)
{
    const quint64 fetch = ++lastFetch;
    fetches.insert(fetch, Fetch());
    // The filer outlives every sign-in: what comes is filed for the user it was asked for.
    CloudUtil::getUserNoReadChat(
        [this, owner, fetch](const QList<ChatMsg>& list, bool ok, const QString& message) {
            const Fetch came = fetches.take(fetch);
            if (ok) {
                queueChats(owner, list);
            } else if (!HttpClient::failedUnsent()) {
                logLost(came, message);
            }
            emit progressed();
        },
        // Begun with its status and headers, before any byte of the body.
        [this, fetch](qint64 received, qint64 total) {
            if (const auto found = fetches.find(fetch); found != fetches.end()) {
                found->begun = true;
                found->received = received;
                found->total = total;
            }
        },
        [this, fetch](qsizetype whole) {
            if (const auto found = fetches.find(fetch); found != fetches.end()) {
                found->whole = whole;
            }
        });
}

void ChatFiler::logLost(const Fetch& fetch, const QString& message)
{
    const QString cause = message.isEmpty() ? QStringLiteral("no message") : message;
    if (!fetch.begun) {
        qWarning("ChatFiler::fetchUnread: no answer of unread chats came (%s): the chats the service served with it, "
                 "if any, are lost, a number unknown",
                 qPrintable(cause));
    } else if (fetch.total >= 0 && fetch.received >= fetch.total) {
        qWarning("ChatFiler::fetchUnread: the answer of unread chats came whole but was refused or unreadable (%s): "
                 "the %lld chats that stood whole in it, which the service counted read, are lost",
                 qPrintable(cause), qint64(fetch.whole));
    } else {
        qWarning("ChatFiler::fetchUnread: the answer of unread chats broke off after %lld of %s bytes (%s): the %lld "
                 "chats that came whole and any others it held, which the service counted read, are lost",
                 fetch.received, fetch.total >= 0 ? qPrintable(QString::number(fetch.total)) : "unknown",
                 qPrintable(cause), qint64(fetch.whole));
    }
}

bool ChatFiler::beginNoticeFetch(qint64 owner)
{
    if (noticeFetches.contains(owner)) {
        return false;
    }
    noticeFetches.insert(owner);
    return true;
}

void ChatFiler::fileNotices(qint64 owner, const QList<Notice>& list, const QDateTime& after)
{
    noticeFetches.remove(owner);
    QList<Notice> fresh;
    for (const Notice& notice : list) {
        if (!after.isValid() || notice.createdAt() > after) {
            fresh << notice;
        }
    }
    const QSharedPointer<OneChat> notices = fresh.isEmpty() ? QSharedPointer<OneChat>() : conversationOf(owner, 0);
    if (!notices) {
        return;
    }
    Filed filed;
    filed.kept = ChatManager::getInstance()->transaction([&] {
        if (notices->updatedAt() != notices->createdAt()) {
            notices->setNotReadCount(notices->notReadCount() + fresh.size());
        }
        // The newest becomes the line, whatever order they are listed in.
        for (const Notice& notice : std::as_const(fresh)) {
            notices->insertContent(0, notice.msg(), OneChat::SystemNotice, notice.createdAt());
        }
    });
    filed.told << notices;
    const auto found = owners.find(owner);
    if (found != owners.end() && found->centre) {
        found->centre->takeFiled(filed);
    } else if (found != owners.end() && !filed.kept) {
        // The copies in memory may hold what was not kept: read again as stored.
        found->stored.clear();
    }
}

QSharedPointer<OneChat> ChatFiler::conversationOf(qint64 owner, qint64 peer)
{
    const auto found = owners.find(owner);
    if (found == owners.end()) {
        return ChatManager::getInstance()->chatWith(owner, peer, QString());
    }
    QHash<qint64, QSharedPointer<OneChat>>& known = found->centre ? found->centre->chatOfPeer : found->stored;
    QSharedPointer<OneChat> chat = known.value(peer);
    if (!chat && !found->centre) {
        chat = ChatManager::getInstance()->chatWith(owner, peer, QString());
        if (chat) {
            known.insert(peer, chat);
        }
    }
    return chat;
}

qsizetype ChatFiler::pendingCount(qint64 owner) const
{
    const auto found = owners.constFind(owner);
    return found == owners.cend() ? 0 : found->queue.size();
}

bool ChatFiler::busy() const
{
    return !fetches.isEmpty() || !turnOrder.isEmpty();
}

bool ChatFiler::answerArriving() const
{
    return std::any_of(fetches.cbegin(), fetches.cend(), [](const Fetch& fetch) { return fetch.begun; });
}

void ChatFiler::fileNextTurn()
{
    if (!turnOrder.isEmpty()) {
        const qint64 owner = turnOrder.takeFirst();
        // Back at the end while it has more: users with a queue take turns.
        turnOrder.append(owner);
        fileTurn(owner);
    }
}

void ChatFiler::fileTurn(qint64 owner)
{
    const auto found = owners.find(owner);
    if (found == owners.end() || found->queue.isEmpty()) {
        return;
    }
    Owner& filing = *found;
    const QPointer<MessageCentre> centre = filing.centre;
    const QHash<qint64, QSharedPointer<OneChat>>& known = centre ? centre->chatOfPeer : filing.stored;
    if (ending) {
        orderForTheEnd(filing.queue);
    }
    const Filed filed = ending ? fileQueued(owner, known, filing.queue, qint64(QUIT_TURN_MS) * 1000 * 1000, QUIT_BATCH)
                               : fileQueued(owner, known, filing.queue, qint64(PUSH_TURN_MS) * 1000 * 1000,
                                            std::numeric_limits<qsizetype>::max());
    if (!filed.kept) {
        qWarning("ChatFiler::fileTurn: the chat store kept none of the %lld messages of a turn (its reason is logged "
                 "above): they are lost",
                 qint64(filed.applied));
    }
    if (!centre) {
        if (filed.kept) {
            filing.stored.insert(filed.made.byPeer);
        } else {
            // Nothing of the turn was kept: the conversations are read again as stored.
            filing.stored.clear();
        }
    }
    if (filing.queue.isEmpty()) {
        turnOrder.removeAll(owner);
        if (!centre) {
            owners.erase(found);
        }
    }
    if (!turnOrder.isEmpty()) {
        turnTimer->start();
    }
    if (centre) {
        centre->takeFiled(filed);
    }
    emit progressed();
}

bool ChatFiler::finish(int waitMs)
{
    // Few commits, each bounded: the note over the end repaints between them.
    const auto endOver = qScopeGuard([this, was = std::exchange(ending, true)] { ending = was; });
    QEventLoop loop;
    // The waits for the answers end when their timer fires, a precise one: nothing may come
    // afterwards to check the time again (a coarse timer may fire before the bound). An
    // answer that began to arrive within the first is read on during the second: cut off,
    // its chats, which the service counts as read, would be lost whole.
    bool waitOver = false;
    bool readOver = false;
    const auto done = [&] {
        return turnOrder.isEmpty() && (fetches.isEmpty() || readOver || (waitOver && !answerArriving()));
    };
    const auto check = [&] {
        if (done()) {
            loop.quit();
        }
    };
    const QMetaObject::Connection progress = connect(this, &ChatFiler::progressed, &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    connect(&deadline, &QTimer::timeout, &loop, [&] {
        if (waitOver) {
            readOver = true;
        } else {
            waitOver = true;
            deadline.start(QUIT_READ_MS);
        }
        check();
    });
    QElapsedTimer waited;
    waited.start();
    deadline.start(qMax(waitMs, 0));
    if (!done()) {
        loop.exec();
    }
    disconnect(progress);
    // The service counted the chats it served as read: those of an answer left behind are
    // lost, how many this end cannot tell.
    for (const Fetch& left : std::as_const(fetches)) {
        if (left.begun) {
            qWarning("ChatFiler::finish: an answer of unread chats was still arriving after %lld ms, %lld of %s bytes "
                     "in: its chats, which the service counted read, are lost, a number unknown",
                     waited.elapsed(), left.received,
                     left.total >= 0 ? qPrintable(QString::number(left.total)) : "unknown");
        } else {
            qWarning("ChatFiler::finish: no answer of unread chats began within %lld ms: the chats the service served "
                     "with it, if any, are lost, a number unknown",
                     waited.elapsed());
        }
    }
    return fetches.isEmpty();
}

void ChatFiler::attach(MessageCentre* centre)
{
    Owner& owner = owners[centre->ownerId];
    owner.centre = centre;
    // The centre read the conversations as stored: from now on they are the ones.
    owner.stored.clear();
}

void ChatFiler::detach(MessageCentre* centre)
{
    const auto found = owners.find(centre->ownerId);
    if (found == owners.end() || found->centre != centre) {
        return;
    }
    found->centre = nullptr;
    if (found->queue.isEmpty()) {
        owners.erase(found);
    }
}

QSharedPointer<OneChat> ChatFiler::findOrMake(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                              qint64 peer, Made& made)
{
    QSharedPointer<OneChat> chat = known.value(peer);
    if (!chat) {
        chat = made.byPeer.value(peer);
    }
    if (!chat) {
        chat = ChatManager::getInstance()->chatWith(owner, peer, QString());
        if (chat) {
            made.byPeer.insert(peer, chat);
            made.order << chat;
        }
    }
    return chat;
}

ChatFiler::Filed ChatFiler::fileQueued(qint64 owner, const QHash<qint64, QSharedPointer<OneChat>>& known,
                                       QList<Queued>& queue, qint64 turnNs, qsizetype most)
{
    QElapsedTimer turn;
    turn.start();
    // The conversations made, the contents, and the unread counts, texts and activity
    // times (written once per conversation) in one commit.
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
    const auto more = [&] {
        return applied < queue.size() && (applied == 0 || (applied < most && turn.nsecsElapsed() < turnNs));
    };
    filed.kept = ChatManager::getInstance()->transaction([&] {
        while (more()) {
            const Queued& next = queue.at(applied++);
            const Filing& filing = next.filing;
            if (!filing.stored) {
                addSender(filing.sender);
                continue;
            }
            const QSharedPointer<OneChat> chat = findOrMake(owner, known, filing.peer, filed.made);
            if (!chat
                || chat->insertContent(filing.sender, filing.text, filing.type,
                                       QDateTime::fromMSecsSinceEpoch(next.sentAtMs), true)
                       .isEmpty()) {
                continue;
            }
            if (!filing.own) {
                ++unread[chat.get()];
            }
            filed.pushed = filed.pushed || next.push;
            if (!telling.contains(chat.get())) {
                telling.insert(chat.get());
                filed.told << chat;
            }
            addSender(filing.sender);
        }
        for (const QSharedPointer<OneChat>& chat : std::as_const(filed.told)) {
            chat->saveBatch(unread.value(chat.get()));
        }
    });
    queue.remove(0, applied);
    filed.applied = applied;
    return filed;
}

QHash<qint64, qsizetype> ChatFiler::newestPlaces(const QList<Queued>& queue, qsizetype count)
{
    QHash<qint64, qsizetype> places;
    for (qsizetype i = 0; i < count; ++i) {
        const Queued& message = queue.at(i);
        if (!message.filing.stored) {
            continue;
        }
        const auto found = places.find(message.filing.peer);
        if (found == places.end()) {
            places.insert(message.filing.peer, i);
        } else if (message.sentAtMs >= queue.at(*found).sentAtMs) {
            *found = i;
        }
    }
    return places;
}

void ChatFiler::orderForTheEnd(QList<Queued>& queue)
{
    // Each message goes where its conversation's newest lies, its older ones before it, so
    // a batch that ends inside a conversation leaves its older part stored; one nothing is
    // stored of stays where it is.
    const QHash<qint64, qsizetype> newest = newestPlaces(queue, queue.size());
    struct Place {
        qsizetype conversation;
        qint64 sentAtMs;
        qsizetype index;
        bool operator<(const Place& other) const
        {
            return std::tie(conversation, sentAtMs, index) < std::tie(other.conversation, other.sentAtMs, other.index);
        }
    };
    QList<Place> places;
    places.reserve(queue.size());
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const Queued& message = queue.at(i);
        places.append(message.filing.stored ? Place{newest.value(message.filing.peer), message.sentAtMs, i}
                                            : Place{i, 0, i});
    }
    if (std::is_sorted(places.cbegin(), places.cend())) {
        return;
    }
    std::sort(places.begin(), places.end());
    QList<Queued> ordered;
    ordered.reserve(queue.size());
    for (const Place& place : std::as_const(places)) {
        ordered.append(std::move(queue[place.index]));
    }
    queue = std::move(ordered);
}
