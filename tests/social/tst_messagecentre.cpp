#include "socialtest.h"

#include "core/constants.h"
#include "core/logfile.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "social/chatfiler.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "store/cache/cachemanager.h"
#include "tests/store/storetest.h"

#include <QApplication>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QWebSocket>

#include <functional>

using namespace SocialTest;

namespace {

// What a centre told its views: the peers of the conversations added (in the order made) and
// of the contents appended, in order, and how often conversations were added; how often the
// unread total went out, and the last one.
class CentreSignals : public QObject
{
public:
    explicit CentreSignals(MessageCentre& centre)
    {
        connect(&centre, &MessageCentre::conversationsAdded, this, [this](const QList<QSharedPointer<OneChat>>& chats) {
            ++additions;
            // The last made is topmost.
            for (auto chat = chats.crbegin(); chat != chats.crend(); ++chat) {
                added << (*chat)->toUserId();
            }
        });
        connect(&centre, &MessageCentre::contentAppended, this,
                [this](const QSharedPointer<OneChat>& chat) { appended << chat->toUserId(); });
        connect(&centre, &MessageCentre::unreadChanged, this, [this](int total) {
            ++unreadChanges;
            unread = total;
        });
        connect(&centre, &MessageCentre::messagesArrived, this, [this] { ++arrivals; });
    }

    QList<qint64> added;
    int additions = 0;
    QList<qint64> appended;
    int unreadChanges = 0;
    int unread = -1;
    int arrivals = 0;
};

// What one turn of a centre's queue did: the messages it took from the queue (the first
// of them the queue's first-th since the driving began), the texts stored meanwhile, and
// what it told.
struct Turn {
    int first = 0;
    int applied = 0;
    int stored = 0;
    int additions = 0;
    QList<qint64> appended;
    int unreadChanges = 0;
    int unreadEvents = 0;
    int arrivals = 0;
};

// Applies the centre's queue turn by turn, as its timer does, and records each turn; texts
// counts the texts stored.
QList<Turn> applyTurns(MessageCentre& centre, const CentreSignals& told, const ChatEvents& events,
                       const std::function<int()>& texts)
{
    QList<Turn> turns;
    int first = 0;
    int stored = texts();
    while (centre.pendingPushCount() > 0) {
        Turn turn;
        turn.first = first;
        const qsizetype pending = centre.pendingPushCount();
        const int additions = told.additions;
        const qsizetype appended = told.appended.size();
        const int unreadChanges = told.unreadChanges;
        const int unreadEvents = events.count.value(EVENT_UNREAD_COUNT);
        const int arrivals = told.arrivals;
        centre.applyPushes();
        turn.applied = int(pending - centre.pendingPushCount());
        const int storedNow = texts();
        turn.stored = storedNow - stored;
        stored = storedNow;
        turn.additions = told.additions - additions;
        turn.appended = told.appended.mid(appended);
        turn.unreadChanges = told.unreadChanges - unreadChanges;
        turn.unreadEvents = events.count.value(EVENT_UNREAD_COUNT) - unreadEvents;
        turn.arrivals = told.arrivals - arrivals;
        turns << turn;
        first += turn.applied;
    }
    return turns;
}

// The peers in order of their first message: what a turn over those messages tells.
QList<qint64> firstSeen(const QList<qint64>& peers)
{
    QList<qint64> seen;
    for (const qint64 peer : peers) {
        if (!seen.contains(peer)) {
            seen << peer;
        }
    }
    return seen;
}

// Of each of the user's conversations with a peer (the notices' left out): its unread
// count and the texts stored in it, by peer.
using FiledChats = QMap<qint64, QPair<qint64, int>>;
FiledChats filedChats(qint64 user)
{
    FiledChats filed;
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        if (chat->toUserId() == 0) {
            continue;
        }
        int texts = 0;
        for (const QSharedPointer<ChatContent>& content : chat->getChatContents(QDateTime())) {
            texts += content->type() == OneChat::Text;
        }
        filed.insert(chat->toUserId(), {chat->notReadCount(), texts});
    }
    return filed;
}

} // namespace

// The message centre against the service double, with no messages page: the start-up
// fetches, how pushes are filed and told, bursts, and the push socket's life.
class TestMessageCentre : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstAndLaterStart();
    void noticesAnsweredLateStoredOnce();
    void pushes_data();
    void pushes();
    void burstIsOneTransactionAndOneTelling();
    void unreadChatsAreFiledInTurns();
    void signOutMidImportKeepsEveryChat_data();
    void signOutMidImportKeepsEveryChat();
    void unreadChatsAnsweredLateAreKept_data();
    void unreadChatsAnsweredLateAreKept();
    void manySendersAreMadeInTheirTurn();
    void listIsMostRecentlyActiveFirst_data();
    void listIsMostRecentlyActiveFirst();
    void senderChecksAndTimes_data();
    void senderChecksAndTimes();
    void pushesStoredWithNoMessagesPage();
    void destroyingClosesTheSocket();

private:
    // The centre of a new signed-in user whose push socket is connected.
    std::unique_ptr<MessageCentre> newCentre(qint64& user);

    ServiceDouble m_service;
    qint64 m_peer = 0;
};

void TestMessageCentre::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    m_peer = addUser(m_service, QStringLiteral("老友"));
}

std::unique_ptr<MessageCentre> TestMessageCentre::newCentre(qint64& user)
{
    user = addUser(m_service, QStringLiteral("作者"));
    signIn(m_service, user);
    auto centre = std::make_unique<MessageCentre>();
    if (!QTest::qWaitFor([&] { return m_service.push().connections(user) == 1; })) {
        return nullptr;
    }
    return centre;
}

void TestMessageCentre::firstAndLaterStart()
{
    ChatEvents events;
    const qint64 user = addUser(m_service, QStringLiteral("作者"));
    DoubleSocial& social = m_service.state().social;
    // Half a second into a second: the service counts notices by whole seconds.
    const qint64 past = (QDateTime::currentMSecsSinceEpoch() / 1000 - 3600) * 1000 + 500;
    for (int i = 0; i < 25; ++i) {
        social.addNotice(QStringLiteral("公告%1").arg(i), user, past + i * 1000);
    }
    social.addChat(m_peer, user, 0, QStringLiteral("在吗"));
    social.addChat(m_peer, user, 3, QStringLiteral("{\"id\":100001}"));
    social.addChat(m_peer, user, -2, QStringLiteral("<img src=\"file:///etc/passwd\">"));
    signIn(m_service, user);
    {
        MessageCentre centre;
        CentreSignals told(centre);
        QTRY_COMPARE(centre.conversations().size(), 2);
        QTRY_COMPARE(storedContents(user, 0).size(), 20);
        QCOMPARE(told.added, QList<qint64>{m_peer});
        QCOMPARE(told.unread, 3);
        QCOMPARE(events.unread, 3);
        QCOMPARE(centre.notReadCount(), 3);
        QCOMPARE(centre.conversations().first()->toUserId(), m_peer);
        QCOMPARE(centre.conversations().first()->notReadCount(), 3);
        QList<qint64> types;
        for (const auto& content : storedContents(user, m_peer)) {
            types << content->type();
        }
        // A divider, then text, invitation, and the peer's "notice" as text.
        QCOMPARE(types, (QList<qint64>{-1, 0, 3, 0}));
        const QSharedPointer<OneChat> notices = centre.conversations().last();
        QCOMPARE(notices->toUserId(), 0);
        QCOMPARE(notices->notReadCount(), 0);
        QCOMPARE(notices->lastContent(), QStringLiteral("公告24"));
        for (const auto& content : storedContents(user, 0)) {
            QCOMPARE(content->type(), qint64(OneChat::SystemNotice));
        }
    }
    // Later: only what is newer than the notice conversation's newest notice, as unread. The
    // service counts what came after its second, the newest stored among them, which is not
    // stored again.
    social.addNotice(QStringLiteral("新公告甲"), user, QDateTime::currentMSecsSinceEpoch() + 5000);
    social.addNotice(QStringLiteral("新公告乙"), user, QDateTime::currentMSecsSinceEpoch() + 6000);
    m_service.requests.clear();
    const auto before = ChatManager::getInstance()->chatList(user);
    const qint64 lastChange =
        (*std::find_if(before.cbegin(), before.cend(), [](auto& c) { return c->toUserId() == 0; }))->updatedAt().toSecsSinceEpoch();
    MessageCentre centre;
    QTRY_COMPARE(storedContents(user, 0).size(), 22);
    const QList<DoubleRequest> counts = requestsOf(m_service, QStringLiteral("push/notice/getUserNoticeCount"));
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.first().queryItems().value("lastTime").toLongLong(), lastChange);
    QCOMPARE(lastChange, (past + 24 * 1000) / 1000);
    QCOMPARE(requestsOf(m_service, QStringLiteral("push/notice/getUserNotice")).first().queryItems().value("count"),
             QStringLiteral("3"));
    const auto chats = ChatManager::getInstance()->chatList(user);
    const auto notices = std::find_if(chats.cbegin(), chats.cend(), [](auto& c) { return c->toUserId() == 0; });
    QCOMPARE((*notices)->notReadCount(), 2);
    QCOMPARE((*notices)->lastContent(), QStringLiteral("新公告乙"));
}

void TestMessageCentre::noticesAnsweredLateStoredOnce()
{
    const qint64 user = addUser(m_service, QStringLiteral("作者"));
    const qint64 past = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    for (int i = 0; i < 25; ++i) {
        m_service.state().social.addNotice(QStringLiteral("公告%1").arg(i), user, past + i * 1000);
    }
    m_service.requests.clear();
    // The same user signs in again before the first start's notices come.
    m_service.addFault(QStringLiteral("push/notice/getUserNotice"), Fault::delay(600));
    signIn(m_service, user);
    auto centre = std::make_unique<MessageCentre>();
    centre.reset();
    MessageCentre again;
    QTRY_COMPARE(storedContents(user, 0).size(), 20);
    QTRY_VERIFY(requestsOf(m_service, QStringLiteral("push/notice/getUserNotice")).size() >= 1);
    QTest::qWait(900);
    m_service.clearFaults();
    QCOMPARE(storedContents(user, 0).size(), 20);
    QCOMPARE(again.notReadCount(), 0);
    // Once answered, a later sign-in asks again.
    MessageCentre later;
    QTRY_COMPARE(requestsOf(m_service, QStringLiteral("push/notice/getUserNoticeCount")).size(), 1);
}

void TestMessageCentre::pushes_data()
{
    QTest::addColumn<QJsonObject>("notice"); // "SELF" and "PEER" stand for the two users' ids
    QTest::addColumn<qint64>("peer");        // the conversation filed into; -1: none, 1: PEER's
    QTest::addColumn<qint64>("storedType");
    QTest::addColumn<bool>("fromSelf");
    QTest::addColumn<int>("unread");
    const auto notice = [](int type, const QString& from, const QString& to, const QString& msg) {
        return QJsonObject{{"type", type}, {"fromUserId", from}, {"toUserId", to}, {"msg", msg}};
    };
    QTest::newRow("chat") << notice(0, "PEER", "SELF", "你好") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("invitation") << notice(3, "PEER", "SELF", "{\"id\":100001}") << qint64(1) << qint64(3) << false << 1;
    QTest::newRow("peer's notice type") << notice(-2, "PEER", "SELF", "# 假公告") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("peer's status type") << notice(-3, "PEER", "SELF", "发送失败，") << qint64(1) << qint64(0) << false
                                        << 1;
    QTest::newRow("peer's result type") << notice(99, "PEER", "SELF", "{}") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("system notice") << notice(100, "", "", "**维护**") << qint64(0) << qint64(-2) << false << 1;
    QTest::newRow("user's notice type") << notice(100, "PEER", "SELF", "**维护**") << qint64(1) << qint64(0) << false
                                        << 1;
    QTest::newRow("sender below 1") << notice(0, "NEGATIVE", "SELF", "冒名") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("notice type from below 1") << notice(100, "NEGATIVE", "SELF", "冒名") << qint64(-1) << qint64(0)
                                              << false << 0;
    QTest::newRow("sender beyond the ids") << notice(0, "HUGE", "SELF", "冒名") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("own message to below 1") << notice(110, "SELF", "NEGATIVE", "我在") << qint64(-1) << qint64(0) << true
                                            << 0;
    QTest::newRow("own text elsewhere") << notice(110, "SELF", "PEER", "我在") << qint64(1) << qint64(0) << true << 0;
    QTest::newRow("own invitation elsewhere") << notice(113, "SELF", "PEER", "{\"id\":7}") << qint64(1) << qint64(3)
                                              << true << 0;
    QTest::newRow("own odd type elsewhere") << notice(109, "SELF", "PEER", "x") << qint64(1) << qint64(0) << true << 0;
    QTest::newRow("room notice") << notice(200, "PEER", "SELF", "{}") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("chat for another user") << notice(0, "PEER", "OTHER", "串号") << qint64(-1) << qint64(0) << false
                                           << 0;
    QTest::newRow("odd type for another user") << notice(-2, "PEER", "OTHER", "串号") << qint64(-1) << qint64(0) << false
                                               << 0;
}

// A push in over the socket: the rows stored, the conversations added and told, the
// unread total published.
void TestMessageCentre::pushes()
{
    QFETCH(QJsonObject, notice);
    QFETCH(qint64, peer);
    QFETCH(qint64, storedType);
    QFETCH(bool, fromSelf);
    QFETCH(int, unread);
    qint64 user = 0;
    const auto centre = newCentre(user);
    QVERIFY(centre);
    // A peer unknown to the profile cache.
    const qint64 stranger = addUser(m_service, QStringLiteral("陌生人"));
    const qint64 other = addUser(m_service, QStringLiteral("路人"));
    const QHash<QString, qint64> ids{{"SELF", user},          {"PEER", stranger},
                                     {"OTHER", other},        {"", 0},
                                     {"NEGATIVE", -5},        {"HUGE", qint64(1) << 60}};
    for (const char* key : {"fromUserId", "toUserId"}) {
        notice.insert(key, ids.value(notice.value(key).toString()));
    }
    notice.insert("time", QDateTime::currentMSecsSinceEpoch());
    const qint64 conversationPeer = peer == 1 ? stranger : peer;
    ChatEvents events;
    CentreSignals told(*centre);
    QCOMPARE(m_service.push().send(user, notice), 1);
    // A chat from a second sender marks the end of what the first push did.
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "末"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());

    const QList<QSharedPointer<ChatContent>> contents =
        peer < 0 ? QList<QSharedPointer<ChatContent>>() : storedContents(user, conversationPeer);
    if (peer < 0) {
        QCOMPARE(centre->conversations().size(), 2);
        QCOMPARE(told.appended, QList<qint64>{m_peer});
    } else {
        QCOMPARE(contents.last()->type(), storedType);
        QCOMPARE(contents.last()->content(), notice.value("msg").toString());
        QCOMPARE(contents.last()->userId(), fromSelf ? user : notice.value("fromUserId").toInteger());
        QCOMPARE(contents.last()->createdAt().toMSecsSinceEpoch(), notice.value("time").toInteger());
        QCOMPARE(told.appended, (QList<qint64>{conversationPeer, m_peer}));
        const auto chat = std::find_if(centre->conversations().cbegin(), centre->conversations().cend(),
                                       [&](auto& c) { return c->toUserId() == conversationPeer; });
        QCOMPARE((*chat)->notReadCount(), unread);
    }
    QCOMPARE(told.added, peer == 1 ? (QList<qint64>{stranger, m_peer}) : QList<qint64>{m_peer});
    QCOMPARE(told.unread, unread + 1);
    QCOMPARE(events.unread, unread + 1);
    QCOMPARE(told.arrivals, told.unreadChanges);
    // The newest conversation is on top.
    QCOMPARE(centre->conversations().first()->toUserId(), m_peer);
    // An unknown sender's profile is fetched into the cache, also for a room notice; a
    // push meant for another user is dropped whole.
    const bool dropped = peer < 0 && notice.value("type").toInt() < 200;
    if (notice.value("fromUserId").toInteger() == stranger && !dropped) {
        QTRY_VERIFY(CacheManager::getInstance()->getUserCache(stranger));
        QCOMPARE(CacheManager::getInstance()->getUserCache(stranger)->name(), QStringLiteral("陌生人"));
    }
}

// Pushes that arrive together are applied on the next turns, as many a turn as its time
// allows: each turn stores its pushes in one transaction (a push the store refuses takes
// the others of its turn with it) and tells them once.
void TestMessageCentre::burstIsOneTransactionAndOneTelling()
{
    qint64 user = 0;
    const auto centre = newCentre(user);
    QVERIFY(centre);
    const QList<qint64> senders{addUser(m_service, QStringLiteral("甲")), addUser(m_service, QStringLiteral("乙")),
                                addUser(m_service, QStringLiteral("丙"))};
    const int pushes = 30;
    const auto feed = [&](const QString& last) {
        for (int i = 0; i < pushes; ++i) {
            centre->onNoticeReceive(ChatNotice(QJsonObject{{"type", 0},
                                                           {"fromUserId", senders.at(i % senders.size())},
                                                           {"toUserId", user},
                                                           {"msg", i + 1 < pushes ? QStringLiteral("第%1条").arg(i) : last},
                                                           {"time", QDateTime::currentMSecsSinceEpoch()}}));
        }
    };
    const auto texts = [&] {
        int count = 0;
        for (const qint64 sender : senders) {
            for (const auto& content : storedContents(user, sender)) {
                count += content->type() == OneChat::Text ? 1 : 0;
            }
        }
        return count;
    };
    // The senders of a turn's pushes, in order of their first push.
    const auto sendersOf = [&](const Turn& turn) {
        QList<qint64> of;
        for (int i = turn.first; i < turn.first + turn.applied; ++i) {
            of << senders.at(i % senders.size());
        }
        return firstSeen(of);
    };
    ChatEvents events;
    CentreSignals told(*centre);
    feed(QStringLiteral("末"));
    QCOMPARE(centre->pendingPushCount(), pushes);
    for (const Turn& turn : applyTurns(*centre, told, events, texts)) {
        QCOMPARE(turn.stored, turn.applied);
        QCOMPARE(turn.unreadChanges, 1);
        QCOMPARE(turn.unreadEvents, 1);
        QCOMPARE(turn.arrivals, 1);
        QCOMPARE(turn.appended, sendersOf(turn));
    }
    QCOMPARE(texts(), pushes);
    QCOMPARE(told.unread, pushes);
    QCOMPARE(events.unread, pushes);

    const QString chatFile = Constants::getCachePath() + QStringLiteral("chat.db");
    rawSql(chatFile, {QStringLiteral("create trigger refuse before insert on ChatContent when new.content = '拒' "
                                     "begin select raise(abort, 'refused'); end")});
    LogCapture log;
    const QSharedPointer<OneChat> held = centre->conversations().first();
    bool reloaded = false;
    connect(centre.get(), &MessageCentre::conversationsReloaded, this, [&reloaded] { reloaded = true; });
    feed(QStringLiteral("拒"));
    const QList<Turn> turns = applyTurns(*centre, told, events, texts);
    rawSql(chatFile, {QStringLiteral("drop trigger refuse")});
    // The turn of the refused push, the last, stored none of its pushes; the others all.
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const Turn& turn = turns.at(i);
        const bool refused = i + 1 == turns.size();
        QCOMPARE(turn.stored, refused ? 0 : turn.applied);
        QCOMPARE(turn.unreadChanges, 1);
        QCOMPARE(turn.unreadEvents, 1);
        QCOMPARE(turn.arrivals, refused ? 0 : 1);
        QCOMPARE(turn.appended, refused ? QList<qint64>() : sendersOf(turn));
    }
    const int kept = 2 * pushes - turns.last().applied;
    QCOMPARE(texts(), kept);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ChatManager::transaction:")), 1);
    QCOMPARE(events.unread, kept);
    // The conversations in memory are those stored again.
    QVERIFY(reloaded);
    QVERIFY(!centre->conversations().contains(held));
    QCOMPARE(centre->notReadCount(), kept);
}

// Unread chats fetched at start-up are filed in the turns pushes are filed in: every chat
// in its sender's conversation in the order listed, the unread counts right, each turn one
// transaction told once.
void TestMessageCentre::unreadChatsAreFiledInTurns()
{
    qint64 user = 0;
    const auto centre = newCentre(user);
    QVERIFY(centre);
    const int peers = 200;
    const int perPeer = 10;
    const qint64 firstPeer = 800000000;
    // A tenth of the senders have a conversation already.
    for (int i = 0; i < peers / 10; ++i) {
        QVERIFY(centre->conversationWith(firstPeer + i, QString()));
    }
    QList<ChatMsg> unread;
    QList<qint64> senderOf;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    for (int i = 0; i < peers * perPeer; ++i) {
        senderOf << firstPeer + i % peers;
        unread << ChatMsg(QJsonObject{{"type", i % 50 == 0 ? 3 : 0},
                                      {"thisUserId", senderOf.last()},
                                      {"toUserId", user},
                                      {"content", QStringLiteral("第%1条").arg(i)},
                                      {"createdAt", start + i}});
    }
    const auto chats = [&] {
        QList<QSharedPointer<ChatContent>> stored;
        for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
            for (const QSharedPointer<ChatContent>& content : chat->getChatContents(QDateTime())) {
                if (content->type() == OneChat::Text || content->type() == OneChat::PkInvite) {
                    stored << content;
                }
            }
        }
        return stored;
    };
    ChatEvents events;
    CentreSignals told(*centre);
    centre->importChats(unread);
    QCOMPARE(centre->pendingPushCount(), unread.size());
    QVERIFY(chats().isEmpty());
    for (const Turn& turn : applyTurns(*centre, told, events, [&] { return int(chats().size()); })) {
        QCOMPARE(turn.stored, turn.applied);
        QVERIFY(turn.additions <= 1);
        QCOMPARE(turn.appended, firstSeen(senderOf.mid(turn.first, turn.applied)));
        QCOMPARE(turn.unreadChanges, 1);
        QCOMPARE(turn.unreadEvents, 1);
        // Chats fetched at start-up call for no attention.
        QCOMPARE(turn.arrivals, 0);
    }

    // The new conversations in the order made, the last made on top, over those there were.
    QList<qint64> made;
    for (int i = peers / 10; i < peers; ++i) {
        made << firstPeer + i;
    }
    QCOMPARE(told.added, made);
    QCOMPARE(centre->conversations().size(), peers + 1);
    for (int i = 0; i < peers; ++i) {
        const QSharedPointer<OneChat> chat = centre->conversations().at(i);
        const qint64 peer = firstPeer + peers - 1 - i;
        QCOMPARE(chat->toUserId(), peer);
        QCOMPARE(chat->notReadCount(), perPeer);
        QStringList texts;
        QList<qint64> types;
        for (const QSharedPointer<ChatContent>& content : storedContents(user, peer)) {
            if (content->type() != OneChat::TimeDivider) {
                texts << content->content();
                types << content->type();
            }
        }
        QStringList expectedTexts;
        QList<qint64> expectedTypes;
        for (int j = 0; j < perPeer; ++j) {
            const qint64 listed = peer - firstPeer + j * peers;
            expectedTexts << QStringLiteral("第%1条").arg(listed);
            expectedTypes << (listed % 50 == 0 ? OneChat::PkInvite : OneChat::Text);
        }
        QCOMPARE(texts, expectedTexts);
        QCOMPARE(types, expectedTypes);
    }
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        QCOMPARE(chat->notReadCount(), chat->toUserId() == 0 ? 0 : perPeer);
    }
    QCOMPARE(centre->notReadCount(), peers * perPeer);
    QCOMPARE(told.unread, peers * perPeer);
    QCOMPARE(events.unread, peers * perPeer);
}

void TestMessageCentre::signOutMidImportKeepsEveryChat_data()
{
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("nobody signs in") << false;
    QTest::newRow("the same user signs in again") << true;
}

// The user signs out (the client forgets the user first, then the windows and the centre
// go) while an import still waits in the queue: the first turn filed some of a first batch,
// then a second batch from senders not seen before joined the queue. Every chat is stored
// all the same, in the user's conversations, with its unread count; when the user signs in
// again before the rest is filed, the new centre shows all of it.
void TestMessageCentre::signOutMidImportKeepsEveryChat()
{
    qint64 user = 0;
    auto centre = newCentre(user);
    QVERIFY(centre);
    const int peers = 30;
    const int perPeer = 20;
    const qint64 firstPeer = 810000000;
    const auto batch = [&](qint64 first) {
        QList<ChatMsg> unread;
        for (int i = 0; i < peers * perPeer; ++i) {
            unread << ChatMsg(QJsonObject{{"type", 0},
                                          {"thisUserId", first + i % peers},
                                          {"toUserId", user},
                                          {"content", QStringLiteral("第%1条").arg(i)}});
        }
        return unread;
    };
    centre->importChats(batch(firstPeer));
    centre->applyPushes();
    centre->importChats(batch(firstPeer + peers));
    CloudUtil::setToken(QString(), QJsonObject());
    centre.reset();
    QFETCH(bool, signInAgain);
    if (signInAgain) {
        signIn(m_service, user);
        centre = std::make_unique<MessageCentre>();
    }

    FiledChats expected;
    for (int i = 0; i < 2 * peers; ++i) {
        expected.insert(firstPeer + i, {perPeer, perPeer});
    }
    // The rest is filed in the filer's turns.
    QTRY_COMPARE(filedChats(user), expected);
    if (signInAgain) {
        QCOMPARE(centre->conversations().size(), 2 * peers + 1);
        QCOMPARE(centre->notReadCount(), 2 * peers * perPeer);
    }
    QVERIFY(filedChats(0).isEmpty());
}

void TestMessageCentre::unreadChatsAnsweredLateAreKept_data()
{
    QTest::addColumn<QString>("meanwhile"); // what happens while the answer is on its way
    QTest::addColumn<int>("senders");
    QTest::addColumn<int>("perPeer");
    QTest::newRow("sign-out") << "sign-out" << 2 << 3;
    QTest::newRow("sign-out after a newer chat came") << "sign-out, newer first" << 2 << 3;
    QTest::newRow("the same user signs in again") << "same user" << 2 << 3;
    QTest::newRow("the same user signs in again and a newer chat comes first") << "same user, newer first" << 2 << 3;
    QTest::newRow("another user signs in") << "other user" << 2 << 3;
    // Many chats: the end of the program waits for the answer and files every one.
    QTest::newRow("quit") << "quit" << 40 << 50;
}

// The unread chats' answer comes after the centre went (a sign-out, the end of the
// program): the service counts what it served as read, so every chat is stored all the
// same, in the conversations of the user they were asked for. When the same user signed
// in again meanwhile, the new centre takes them at once: its list shows the conversations
// made and their unread counts, and later chats from those senders and from new ones go
// into them. A newer chat filed before them keeps the conversation's line (its text and
// time).
void TestMessageCentre::unreadChatsAnsweredLateAreKept()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, senders);
    QFETCH(int, perPeer);
    const qint64 user = addUser(m_service, QStringLiteral("作者"));
    QList<qint64> from;
    for (int i = 0; i < senders; ++i) {
        from << addUser(m_service, QStringLiteral("友%1").arg(i));
    }
    for (int i = 0; i < perPeer; ++i) {
        for (const qint64 sender : std::as_const(from)) {
            m_service.state().social.addChat(sender, user, 0, QStringLiteral("第%1条").arg(i));
        }
    }
    FiledChats expected;
    for (const qint64 sender : std::as_const(from)) {
        expected.insert(sender, {perPeer, perPeer});
    }
    // The service serves the chats at once and answers later.
    m_service.addFault(QStringLiteral("push/chat/getUserChats"), Fault::delay(600));
    signIn(m_service, user);
    auto centre = std::make_unique<MessageCentre>();
    // A newer chat from the first sender, filed before the answer lands: the line it gives
    // its conversation, as shown and as stored.
    QString lineText;
    QDateTime lineTime;
    const auto writeNewer = [&](MessageCentre& into) {
        into.onNoticeReceive(ChatNotice(QJsonObject{{"type", 0},
                                                    {"fromUserId", from.first()},
                                                    {"toUserId", user},
                                                    {"msg", "新写的"},
                                                    {"time", QDateTime::currentMSecsSinceEpoch() + 1000}}));
        into.applyPushes();
        const QSharedPointer<OneChat> newer = into.conversationWith(from.first(), QString());
        lineText = newer->lastContent();
        lineTime = newer->updatedAt();
        expected[from.first()] = {perPeer + 1, perPeer + 1};
        return newer;
    };
    QSharedPointer<OneChat> newer;
    if (meanwhile == QLatin1String("sign-out, newer first")) {
        writeNewer(*centre);
    }
    if (meanwhile == QLatin1String("quit")) {
        // The centre goes with the main window, then the program waits before it ends.
        centre.reset();
        QVERIFY(ChatFiler::getInstance()->finish(ChatFiler::QUIT_WAIT_MS));
        m_service.clearFaults();
        QCOMPARE(filedChats(user), expected);
        QVERIFY(!ChatFiler::getInstance()->busy());
        return;
    }
    CloudUtil::setToken(QString(), QJsonObject());
    centre.reset();
    qint64 next = user;
    if (meanwhile == QLatin1String("other user")) {
        next = addUser(m_service, QStringLiteral("路人"));
    }
    std::unique_ptr<MessageCentre> again;
    if (!meanwhile.startsWith(QLatin1String("sign-out"))) {
        signIn(m_service, next);
        again = std::make_unique<MessageCentre>();
    }
    if (meanwhile == QLatin1String("same user, newer first")) {
        newer = writeNewer(*again);
    }
    QTRY_COMPARE(filedChats(user), expected);
    m_service.clearFaults();
    if (!lineText.isNull()) {
        QCOMPARE(lineText, QStringLiteral("新写的"));
        const auto stored = ChatManager::getInstance()->chatList(user);
        const auto row = std::find_if(stored.cbegin(), stored.cend(), [&](auto& c) { return c->toUserId() == from.first(); });
        for (const QSharedPointer<OneChat>& chat : {newer ? newer : *row, *row}) {
            QCOMPARE(chat->lastContent(), lineText);
            QCOMPARE(chat->updatedAt(), lineTime);
        }
        return;
    }
    if (meanwhile == QLatin1String("other user")) {
        QVERIFY(filedChats(next).isEmpty());
        QCOMPARE(again->conversations().size(), 1);
        QCOMPARE(again->notReadCount(), 0);
    }
    if (meanwhile != QLatin1String("same user")) {
        return;
    }
    // What the centre shows is what is stored.
    const auto shown = [&again] {
        FiledChats chats;
        for (const QSharedPointer<OneChat>& chat : again->conversations()) {
            if (chat->toUserId() != 0) {
                int texts = 0;
                for (const QSharedPointer<ChatContent>& content : chat->getChatContents(QDateTime())) {
                    texts += content->type() == OneChat::Text;
                }
                chats.insert(chat->toUserId(), {chat->notReadCount(), texts});
            }
        }
        return chats;
    };
    QCOMPARE(shown(), expected);
    QCOMPARE(again->notReadCount(), senders * perPeer);
    // A late sender writes again, a new one writes, and one whose conversation the store
    // holds but the centre never listed.
    const qint64 newcomer = addUser(m_service, QStringLiteral("新友"));
    const qint64 unlisted = addUser(m_service, QStringLiteral("旧友"));
    QVERIFY(ChatManager::getInstance()->createChat(user, unlisted, QString(), 0, QString()));
    QTRY_COMPARE(m_service.push().connections(user), 1);
    for (const qint64 sender : {from.first(), newcomer, unlisted}) {
        QCOMPARE(m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", sender}, {"toUserId", user},
                                                         {"msg", "又来了"}, {"time", QDateTime::currentMSecsSinceEpoch()}}),
                 1);
    }
    expected[from.first()] = {perPeer + 1, perPeer + 1};
    expected.insert(newcomer, {1, 1});
    expected.insert(unlisted, {1, 1});
    QTRY_COMPARE(filedChats(user), expected);
    QCOMPARE(shown(), expected);
    QCOMPARE(again->notReadCount(), senders * perPeer + 3);
    QVERIFY(again->conversationWith(unlisted, QString()));
    QCOMPARE(again->conversations().size(), senders + 3);
}

// A flood from many new senders: the conversations a turn needs are made in its store
// transaction and told in one signal; nothing is lost and every unread count is right. A
// push the store refuses takes the conversation made for it along: no empty one is left.
void TestMessageCentre::manySendersAreMadeInTheirTurn()
{
    qint64 user = 0;
    const auto centre = newCentre(user);
    QVERIFY(centre);
    const int senders = 300;
    const qint64 firstPeer = 900000000;
    const auto push = [&](qint64 sender, const QString& text) {
        centre->onNoticeReceive(ChatNotice(QJsonObject{{"type", 0},
                                                       {"fromUserId", sender},
                                                       {"toUserId", user},
                                                       {"msg", text},
                                                       {"time", QDateTime::currentMSecsSinceEpoch()}}));
    };
    ChatEvents events;
    CentreSignals told(*centre);
    for (int i = 0; i < 2 * senders; ++i) {
        push(firstPeer + i % senders, QStringLiteral("第%1条").arg(i));
    }
    QTRY_COMPARE(centre->pendingPushCount(), 0);
    // At most one telling of new conversations a turn.
    QVERIFY2(told.additions <= told.arrivals, qPrintable(QStringLiteral("%1 additions in %2 turns")
                                                             .arg(told.additions)
                                                             .arg(told.arrivals)));
    QList<qint64> newestFirst;
    for (int i = senders - 1; i >= 0; --i) {
        newestFirst << firstPeer + i;
    }
    QCOMPARE(told.added, QList<qint64>(newestFirst.crbegin(), newestFirst.crend()));
    QCOMPARE(centre->conversations().size(), senders + 1);
    QList<qint64> top;
    for (const QSharedPointer<OneChat>& chat : centre->conversations().first(senders)) {
        top << chat->toUserId();
        QCOMPARE(chat->notReadCount(), 2);
    }
    QCOMPARE(top, newestFirst);
    QCOMPARE(centre->notReadCount(), 2 * senders);
    QCOMPARE(told.unread, 2 * senders);
    QCOMPARE(events.unread, 2 * senders);
    const QList<QSharedPointer<OneChat>> stored = ChatManager::getInstance()->chatList(user);
    QCOMPARE(stored.size(), senders + 1);
    for (const QSharedPointer<OneChat>& chat : stored) {
        if (chat->toUserId() != 0) {
            QCOMPARE(chat->notReadCount(), 2);
            QCOMPARE(chat->getChatContents(QDateTime()).size(), 3); // a divider and the two texts
        }
    }

    // Every unknown sender's profile is asked for, a few at a time.
    const auto askedFor = [&] {
        QSet<qint64> asked;
        for (const DoubleRequest& request : requestsOf(m_service, QStringLiteral("user/action/userInfo"))) {
            const qint64 id = request.queryItems().value("userId").toLongLong();
            if (id >= firstPeer && id < firstPeer + senders) {
                asked.insert(id);
            }
        }
        return asked;
    };
    QTRY_COMPARE_WITH_TIMEOUT(askedFor(), QSet<qint64>(newestFirst.cbegin(), newestFirst.cend()), 30000);

    const QString chatFile = Constants::getCachePath() + QStringLiteral("chat.db");
    rawSql(chatFile, {QStringLiteral("create trigger refuse before insert on ChatContent when new.content = '拒' "
                                     "begin select raise(abort, 'refused'); end")});
    LogCapture log;
    const qint64 laterPeer = firstPeer + senders;
    for (int i = 0; i < 20; ++i) {
        push(laterPeer + i, i + 1 < 20 ? QStringLiteral("后%1").arg(i) : QStringLiteral("拒"));
    }
    QTRY_COMPARE(centre->pendingPushCount(), 0);
    rawSql(chatFile, {QStringLiteral("drop trigger refuse")});
    QVERIFY(log.count(QtCriticalMsg, QStringLiteral("ChatManager::transaction:")) >= 1);
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        QVERIFY2(!chat->getChatContents(QDateTime()).isEmpty() || chat->toUserId() == 0,
                 qPrintable(QStringLiteral("empty conversation with %1").arg(chat->toUserId())));
    }
    QVERIFY(storedContents(user, laterPeer + 19).isEmpty());
    QCOMPARE(centre->conversations().size(), ChatManager::getInstance()->chatList(user).size());
}

void TestMessageCentre::listIsMostRecentlyActiveFirst_data()
{
    // How the chats come: unread at sign-in, unread answered after a sign-out or as the
    // program ends, or pushes.
    QTest::addColumn<QString>("way");
    // The three senders of each chat in the order they are written (0 has the lowest user
    // id).
    QTest::addColumn<QList<int>>("from");
    // Whether the service lists the unread chats newest first.
    QTest::addColumn<bool>("listedNewestFirst");
    // What comes beside them: nothing; a chat from a fourth sender (3), pushed while the
    // unread chats' answer is on its way; or, after the end filed many conversations of
    // other senders with them, a chat from sender 1 at the next start.
    QTest::addColumn<QString>("beside");
    // The senders by their last chat, the latest first: the list's order.
    QTest::addColumn<QList<int>>("newestFirst");
    const int perSender = 300;
    QList<int> oneAfterAnother;
    QList<int> interleaved;
    for (int i = 0; i < 3 * perSender; ++i) {
        oneAfterAnother << i / perSender;
        interleaved << i % 3;
    }
    QList<int> firstWritesLast = oneAfterAnother;
    firstWritesLast.move(perSender - 1, firstWritesLast.size() - 1);
    const QList<int> lastFirst{2, 1, 0};
    for (const QString& way :
         {QStringLiteral("sign-in"), QStringLiteral("sign-out"), QStringLiteral("end"), QStringLiteral("pushes")}) {
        const QByteArray name = way.toLatin1();
        QTest::addRow("%s, one sender after another", name.constData())
            << way << oneAfterAnother << false << QString() << lastFirst;
        QTest::addRow("%s, interleaved", name.constData()) << way << interleaved << false << QString() << lastFirst;
        QTest::addRow("%s, the first sender writes last", name.constData())
            << way << firstWritesLast << false << QString() << QList<int>{0, 2, 1};
        if (way == QLatin1String("pushes")) {
            continue;
        }
        QTest::addRow("%s, listed newest first, one sender after another", name.constData())
            << way << oneAfterAnother << true << QString() << lastFirst;
        QTest::addRow("%s, listed newest first, the first sender writes last", name.constData())
            << way << firstWritesLast << true << QString() << QList<int>{0, 2, 1};
    }
    QTest::newRow("sign-in, a chat pushed during the unread fetch")
        << "sign-in" << oneAfterAnother << false << "push during the fetch" << QList<int>{3, 2, 1, 0};
    QTest::newRow("sign-in, a chat pushed during the unread fetch, listed newest first")
        << "sign-in" << oneAfterAnother << true << "push during the fetch" << QList<int>{3, 2, 1, 0};
    QTest::newRow("end with many conversations, then a chat at the next start")
        << "end" << oneAfterAnother << false << "chat at the next start" << QList<int>{1, 2, 0};
}

// Many chats from three senders, filed together in turns or in the end's batches: in the
// store's list, which the next start shows, the conversation whose latest chat was written
// last is first, the others after it in the same way, whatever order the service lists
// them in, and no conversation is active after the clock; a chat that comes later, pushed
// while the unread chats are on their way or at the next start, puts its conversation
// above them.
void TestMessageCentre::listIsMostRecentlyActiveFirst()
{
    QFETCH(QString, way);
    QFETCH(QList<int>, from);
    QFETCH(bool, listedNewestFirst);
    QFETCH(QString, beside);
    QFETCH(QList<int>, newestFirst);
    QList<qint64> senders;
    for (int i = 0; i < 4; ++i) {
        senders << addUser(m_service, QStringLiteral("友%1").arg(i));
    }
    QList<qint64> expected;
    for (const int sender : std::as_const(newestFirst)) {
        expected << senders.at(sender);
    }
    FiledChats filed;
    for (const int sender : std::as_const(from)) {
        QPair<qint64, int>& chats = filed[senders.at(sender)];
        chats = {chats.first + 1, chats.second + 1};
    }
    // The first conversations of a list, as many as expected, the notices' aside.
    const auto firstOnes = [&expected](const QList<QSharedPointer<OneChat>>& list) {
        QList<qint64> peers;
        for (const QSharedPointer<OneChat>& chat : list) {
            if (chat->toUserId() != 0 && peers.size() < expected.size()) {
                peers << chat->toUserId();
            }
        }
        return peers;
    };
    const auto push = [](MessageCentre& centre, qint64 from, qint64 to, const QString& text) {
        centre.onNoticeReceive(ChatNotice(QJsonObject{{"type", 0},
                                                      {"fromUserId", from},
                                                      {"toUserId", to},
                                                      {"msg", text},
                                                      {"time", QDateTime::currentMSecsSinceEpoch()}}));
    };
    qint64 user = 0;
    std::unique_ptr<MessageCentre> centre;
    if (way == QLatin1String("pushes")) {
        centre = newCentre(user);
        QVERIFY(centre);
        for (int i = 0; i < from.size(); ++i) {
            push(*centre, senders.at(from.at(i)), user, QStringLiteral("第%1条").arg(i));
        }
    } else {
        user = addUser(m_service, QStringLiteral("作者"));
        DoubleSocial& social = m_service.state().social;
        if (beside == QLatin1String("chat at the next start")) {
            // Many conversations of one chat each, listed before the three senders'.
            const int others = 3000;
            for (int i = 0; i < others; ++i) {
                social.addChat(960000000 + i, user, 0, QStringLiteral("别人%1").arg(i));
                filed.insert(960000000 + i, {1, 1});
            }
        }
        // Written now, many in one millisecond, in the order they come; or a millisecond
        // apart an hour ago, when listed the other way round or beside a newer chat.
        const qint64 hourAgo = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
        const bool timed = listedNewestFirst || beside == QLatin1String("push during the fetch");
        for (qsizetype n = 0; n < from.size(); ++n) {
            const qsizetype i = listedNewestFirst ? from.size() - 1 - n : n;
            const QString text = QStringLiteral("第%1条").arg(i);
            if (timed) {
                social.addChat(senders.at(from.at(i)), user, 0, text, hourAgo + i);
            } else {
                social.addChat(senders.at(from.at(i)), user, 0, text);
            }
        }
        const QString unreadPath = QStringLiteral("push/chat/getUserChats");
        if (beside == QLatin1String("push during the fetch")) {
            m_service.addFault(unreadPath, Fault::hold());
        }
        signIn(m_service, user);
        centre = std::make_unique<MessageCentre>();
        if (beside == QLatin1String("push during the fetch")) {
            QTRY_COMPARE(m_service.heldCount(), 1);
            m_service.clearFaults();
            push(*centre, senders.at(3), user, QStringLiteral("刚写的"));
            QTRY_VERIFY(centre->pendingPushCount() == 0 && !centre->conversations().isEmpty()
                        && centre->conversations().first()->toUserId() == senders.at(3));
            filed.insert(senders.at(3), {1, 1});
            QCOMPARE(m_service.releaseHeld(), 1);
        }
    }
    if (way == QLatin1String("sign-out")) {
        // The user signs out before the answer came; the filer files it into the conversations
        // as stored.
        CloudUtil::setToken(QString(), QJsonObject());
        centre.reset();
    } else if (way == QLatin1String("end")) {
        // The centre goes with the main window before the answer came; the end files it.
        centre.reset();
        QVERIFY(ChatFiler::getInstance()->finish(ChatFiler::QUIT_WAIT_MS));
    }
    QTRY_COMPARE(filedChats(user), filed);
    QTRY_VERIFY(!ChatFiler::getInstance()->busy());
    const QDateTime now = QDateTime::currentDateTime();
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        QVERIFY2(chat->updatedAt() <= now, qPrintable(QStringLiteral("the conversation with %1 is active %2 ms after "
                                                                     "the clock")
                                                          .arg(chat->toUserId())
                                                          .arg(now.msecsTo(chat->updatedAt()))));
    }
    if (beside == QLatin1String("chat at the next start")) {
        // The next start lists the conversations as stored; a chat comes from sender 1.
        centre = std::make_unique<MessageCentre>();
        push(*centre, senders.at(1), user, QStringLiteral("又来了"));
        filed[senders.at(1)].first += 1;
        filed[senders.at(1)].second += 1;
        QTRY_COMPARE(filedChats(user), filed);
    }
    QCOMPARE(firstOnes(ChatManager::getInstance()->chatList(user)), expected);
}

void TestMessageCentre::senderChecksAndTimes_data()
{
    QTest::addColumn<int>("type");     // 0 a chat, 110 the user's own line from another device
    QTest::addColumn<QString>("from"); // "SELF", "PEER" and "OTHER" stand for users' ids
    QTest::addColumn<QString>("to");
    QTest::addColumn<QJsonValue>("time");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("timeKept");
    const QJsonValue sane(1700000000000.0);
    QTest::newRow("peer to the user") << 0 << "PEER" << "SELF" << sane << true << true;
    QTest::newRow("no addressee") << 0 << "PEER" << "NONE" << sane << true << true;
    QTest::newRow("to another user") << 0 << "PEER" << "OTHER" << sane << false << false;
    QTest::newRow("no sender") << 0 << "NONE" << "SELF" << sane << false << false;
    QTest::newRow("sender below 1") << 0 << "NEGATIVE" << "SELF" << sane << false << false;
    QTest::newRow("sender beyond the ids") << 0 << "HUGE" << "SELF" << sane << false << false;
    // The user's own lines come as types from 101 on: a chat "from" the user would be a
    // conversation with oneself, and so would an own line to the user.
    QTest::newRow("sender is the user") << 0 << "SELF" << "SELF" << sane << false << false;
    QTest::newRow("own line to oneself") << 110 << "SELF" << "SELF" << sane << false << false;
    QTest::newRow("time 1e300") << 0 << "PEER" << "SELF" << QJsonValue(1e300) << true << false;
    QTest::newRow("negative time") << 0 << "PEER" << "SELF" << QJsonValue(-1000.0) << true << false;
    QTest::newRow("time as text") << 0 << "PEER" << "SELF" << QJsonValue(QStringLiteral("NaN")) << true << false;
    QTest::newRow("no time") << 0 << "PEER" << "SELF" << QJsonValue() << true << false;
    QTest::newRow("time a year ahead")
        << 0 << "PEER" << "SELF" << QJsonValue(double(QDateTime::currentMSecsSinceEpoch() + 365LL * 24 * 3600 * 1000))
        << true << false;
}

// One chat as a push over the socket and as an unread chat fetched at start: both pass the
// same sender checks, and both file a time out of any sane range at the time they came.
void TestMessageCentre::senderChecksAndTimes()
{
    QFETCH(int, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QJsonValue, time);
    QFETCH(bool, kept);
    QFETCH(bool, timeKept);
    qint64 user = 0;
    const auto centre = newCentre(user);
    QVERIFY(centre);
    const QHash<QString, qint64> ids{{"SELF", user},
                                     {"PEER", addUser(m_service, QStringLiteral("陌生人"))},
                                     {"OTHER", addUser(m_service, QStringLiteral("路人"))},
                                     {"NONE", 0},
                                     {"NEGATIVE", -5},
                                     {"HUGE", qint64(1) << 60}};
    const qint64 sender = ids.value(from);
    const qint64 addressee = ids.value(to);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(m_service.push().send(user, QJsonObject{{"type", type},
                                                     {"fromUserId", sender},
                                                     {"toUserId", addressee},
                                                     {"msg", "推送"},
                                                     {"time", time}}),
             1);
    // A chat from a second sender marks the end of what the first push did.
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "末"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());
    centre->importChats({ChatMsg(QJsonObject{{"type", type},
                                             {"thisUserId", sender},
                                             {"toUserId", addressee},
                                             {"content", "拉取"},
                                             {"createdAt", time}})});
    QTRY_COMPARE(centre->pendingPushCount(), 0);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    QStringList texts;
    for (const QSharedPointer<ChatContent>& content : storedContents(user, sender)) {
        if (content->type() != OneChat::Text) {
            continue;
        }
        texts << content->content();
        const qint64 at = content->createdAt().toMSecsSinceEpoch();
        if (timeKept) {
            QCOMPARE(at, time.toInteger());
        } else {
            QVERIFY2(at >= before && at <= after, qPrintable(content->createdAt().toString(Qt::ISODateWithMs)));
        }
    }
    QCOMPARE(texts, kept ? (QStringList{"推送", "拉取"}) : QStringList());
    // Nothing is filed for anybody else.
    for (const qint64 owner : {qint64(0), ids.value("OTHER")}) {
        QVERIFY(ChatManager::getInstance()->chatList(owner).size() <= 1);
    }
    QCOMPARE(centre->notReadCount(), 1 + (kept ? 2 : 0));
}

// Signed in with the program's session parts: the centre comes with the main window, takes
// pushes while no messages page is built (none is registered here) and goes with the
// window at logout.
void TestMessageCentre::pushesStoredWithNoMessagesPage()
{
    QPointer<MessageCentre> made;
    ShellPages::setSessionParts([&made](QWidget* mainWindow) { made = new MessageCentre(mainWindow); });
    const qint64 user = addUser(m_service, QStringLiteral("作者"));
    signIn(m_service, user);
    auto* window = new MainWindow;
    ShellPages::setSessionParts(ShellPages::SessionMaker());
    QVERIFY(made);
    QCOMPARE(made->parent(), static_cast<QObject*>(window));
    QTRY_COMPARE(m_service.push().connections(user), 1);
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "在吗"}});
    QTRY_COMPARE(storedContents(user, m_peer).size(), 2);
    QCOMPARE(storedContents(user, m_peer).last()->content(), QStringLiteral("在吗"));
    QCOMPARE(made->notReadCount(), 1);
    QVERIFY(!window->findChild<MyMessageWidget*>());
    delete window;
    QVERIFY(!made);
    QTRY_COMPARE(m_service.push().connections(user), 0);
}

void TestMessageCentre::destroyingClosesTheSocket()
{
    int closeCode = 0;
    QWebSocket* socket = nullptr;
    const auto opened = connect(&m_service.push(), &DoubleChannel::opened, this, [&](qint64, QWebSocket* s) {
        socket = s;
        connect(s, &QWebSocket::disconnected, this, [&closeCode, s] { closeCode = s->closeCode(); });
    });
    qint64 user = 0;
    auto centre = newCentre(user);
    QVERIFY(centre);
    QVERIFY(socket);
    centre.reset();
    QTRY_COMPARE(closeCode, int(QWebSocketProtocol::CloseCodeNormal));
    disconnect(opened);
}

QTEST_MAIN(TestMessageCentre)
#include "tst_messagecentre.moc"
