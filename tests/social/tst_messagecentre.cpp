#include "socialtest.h"

#include "core/constants.h"
#include "core/logfile.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "store/cache/cachemanager.h"
#include "tests/store/storetest.h"

#include <QApplication>
#include <QPointer>
#include <QSet>
#include <QWebSocket>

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

} // namespace

// The message centre against the service double, with no messages page: the start-up
// fetches, how pushes are filed and told, bursts, and the push socket's life.
class TestMessageCentre : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstAndLaterStart();
    void pushes_data();
    void pushes();
    void burstIsOneTransactionAndOneTelling();
    void manySendersAreMadeInTheirTurn();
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
    const qint64 past = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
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
    // Later: only what is newer than the notice conversation's last change, as unread.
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
    QCOMPARE(requestsOf(m_service, QStringLiteral("push/notice/getUserNotice")).first().queryItems().value("count"),
             QStringLiteral("2"));
    const auto chats = ChatManager::getInstance()->chatList(user);
    const auto notices = std::find_if(chats.cbegin(), chats.cend(), [](auto& c) { return c->toUserId() == 0; });
    QCOMPARE((*notices)->notReadCount(), 2);
    QCOMPARE((*notices)->lastContent(), QStringLiteral("新公告乙"));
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

// Pushes that arrive together are applied on the next turn: stored in one transaction (a
// push the store refuses takes the others with it) and told once.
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
    ChatEvents events;
    CentreSignals told(*centre);
    feed(QStringLiteral("末"));
    QCOMPARE(centre->pendingPushCount(), pushes);
    QTRY_COMPARE(centre->pendingPushCount(), 0);
    QCOMPARE(texts(), pushes);
    QCOMPARE(events.count.value(EVENT_UNREAD_COUNT), 1);
    QCOMPARE(told.unreadChanges, 1);
    QCOMPARE(told.arrivals, 1);
    QCOMPARE(events.unread, pushes);
    QCOMPARE(told.appended, senders);

    const QString chatFile = Constants::getCachePath() + QStringLiteral("chat.db");
    rawSql(chatFile, {QStringLiteral("create trigger refuse before insert on ChatContent when new.content = '拒' "
                                     "begin select raise(abort, 'refused'); end")});
    LogCapture log;
    const QSharedPointer<OneChat> held = centre->conversations().first();
    bool reloaded = false;
    connect(centre.get(), &MessageCentre::conversationsReloaded, this, [&reloaded] { reloaded = true; });
    feed(QStringLiteral("拒"));
    QTRY_COMPARE(centre->pendingPushCount(), 0);
    rawSql(chatFile, {QStringLiteral("drop trigger refuse")});
    QCOMPARE(texts(), pushes);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ChatManager::transaction:")), 1);
    QCOMPARE(events.unread, pushes);
    QCOMPARE(told.arrivals, 1);
    // The conversations in memory are those stored again.
    QVERIFY(reloaded);
    QVERIFY(!centre->conversations().contains(held));
    QCOMPARE(centre->notReadCount(), pushes);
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

void TestMessageCentre::senderChecksAndTimes_data()
{
    QTest::addColumn<QString>("from"); // "SELF", "PEER" and "OTHER" stand for users' ids
    QTest::addColumn<QString>("to");
    QTest::addColumn<QJsonValue>("time");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("timeKept");
    const QJsonValue sane(1700000000000.0);
    QTest::newRow("peer to the user") << "PEER" << "SELF" << sane << true << true;
    QTest::newRow("no addressee") << "PEER" << "NONE" << sane << true << true;
    QTest::newRow("to another user") << "PEER" << "OTHER" << sane << false << false;
    QTest::newRow("no sender") << "NONE" << "SELF" << sane << false << false;
    QTest::newRow("sender below 1") << "NEGATIVE" << "SELF" << sane << false << false;
    QTest::newRow("sender beyond the ids") << "HUGE" << "SELF" << sane << false << false;
    // The user's own lines come as types from 101 on: a chat "from" the user is no one's.
    QTest::newRow("sender is the user") << "SELF" << "SELF" << sane << false << false;
    QTest::newRow("time 1e300") << "PEER" << "SELF" << QJsonValue(1e300) << true << false;
    QTest::newRow("negative time") << "PEER" << "SELF" << QJsonValue(-1000.0) << true << false;
    QTest::newRow("time as text") << "PEER" << "SELF" << QJsonValue(QStringLiteral("NaN")) << true << false;
    QTest::newRow("no time") << "PEER" << "SELF" << QJsonValue() << true << false;
    QTest::newRow("time a year ahead")
        << "PEER" << "SELF" << QJsonValue(double(QDateTime::currentMSecsSinceEpoch() + 365LL * 24 * 3600 * 1000))
        << true << false;
}

// One chat as a push over the socket and as an unread chat fetched at start: both pass the
// same sender checks, and both file a time out of any sane range at the time they came.
void TestMessageCentre::senderChecksAndTimes()
{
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
    QCOMPARE(m_service.push().send(user, QJsonObject{{"type", 0},
                                                     {"fromUserId", sender},
                                                     {"toUserId", addressee},
                                                     {"msg", "推送"},
                                                     {"time", time}}),
             1);
    // A chat from a second sender marks the end of what the first push did.
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "末"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());
    centre->importChats({ChatMsg(QJsonObject{{"type", 0},
                                             {"thisUserId", sender},
                                             {"toUserId", addressee},
                                             {"content", "拉取"},
                                             {"createdAt", time}})});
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
