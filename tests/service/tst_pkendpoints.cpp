#include "pktest.h"

#include "doublestore.h"

#include "service/pkwebsocketclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWebSocket>

namespace {

// Names and values in key order: "name=value&...".
QString fields(const QMap<QString, QString>& map)
{
    QStringList pairs;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        pairs << it.key() + "=" + it.value();
    }
    return pairs.join('&');
}

// In the count table: all that a person types in the time the contest ran.
constexpr qint64 TYPEABLE = -1;

// The double run as its own program on a state folder, the service client pointed at it.
struct DoubleRun {
    QProcess program;
    QStringList lines;

    bool start(const QString& folder)
    {
        startDoubleProgram(program, {"--state", folder});
        if (!readLines(program, lines, 4)) {
            return false;
        }
        useDoubleProgram(lines);
        return true;
    }
    // Killed, or stopped as a signal stops it (at the end of run-program.sh).
    bool end(bool kill)
    {
        if (kill) {
            program.kill();
        } else {
            program.terminate();
        }
        return program.waitForFinished(15000) && (kill || program.exitStatus() == QProcess::NormalExit);
    }
};

// A user's PK connection to the double: the notices it got, each with its arrival.
struct PkListener {
    QWebSocket socket;
    QList<QPair<QJsonObject, QDateTime>> notices;

    PkListener(const DoubleRun& run, const QString& token)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& text) {
            notices.append({QJsonDocument::fromJson(text.toUtf8()).object(), QDateTime::currentDateTime()});
        });
        socket.open(QUrl(run.lines.at(2).section('=', 1) + "/" + token));
    }
    // The first notice of the type; empty when none came.
    QPair<QJsonObject, QDateTime> first(int type) const
    {
        for (const auto& notice : notices) {
            if (notice.first.value("type").toInt() == type) {
                return notice;
            }
        }
        return {};
    }
};

} // namespace

// The PK room calls: what each sends, and how the replies reach the caller.
class TestPkEndpoints : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void requests_data();
    void requests();
    void entryCodes_data();
    void entryCodes();
    void failedRepliesGiveEmptyResults();
    void roomPasswordGuessesAreLimited();
    void countUploadsAreBounded_data();
    void countUploadsAreBounded();
    void startTakesTickets_data();
    void startTakesTickets();
    void contestEndGrantsRewards_data();
    void contestEndGrantsRewards();
    void timeContestRunsItsMinutes();
    void timeContestEndsAfterARestart_data();
    void timeContestEndsAfterARestart();

private:
    void signIn(qint64 userId);
    // The owner's room with the member in it, ready; started when asked.
    qint64 openRoom(bool locked, bool started);
    // The member's record in the room; empty when not there.
    QJsonObject memberRecord(qint64 roomId, qint64 userId);

    ServiceDouble m_service;
    QHash<qint64, QString> m_tokens;
    qint64 m_owner = 0;
    qint64 m_member = 0;
    qint64 m_writer = 0;
};

void TestPkEndpoints::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    DoubleState& state = m_service.state();
    m_owner = state.addUser("owner@gavro.test", "pw", QJsonObject{{"name", "房主"}});
    m_member = state.addUser("member@gavro.test", "pw", QJsonObject{{"name", "成员"}});
    m_writer = state.addUser("writer@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    for (qint64 id : {m_owner, m_member, m_writer}) {
        m_tokens.insert(id, state.issueToken(id));
    }
}

void TestPkEndpoints::cleanup()
{
    m_service.state().pkRooms.clear();
    // The starts of one test leave the next one the tickets of new accounts.
    for (qint64 id : {m_owner, m_member, m_writer}) {
        m_service.state().users[id].profile.insert("pkTicketCount", DoubleState::NEW_ACCOUNT_TICKETS);
        m_service.state().users[id].profile.insert("tokenTicketCount", 0);
    }
    m_service.clearFaults();
}

void TestPkEndpoints::signIn(qint64 userId)
{
    CloudUtil::setToken(m_tokens.value(userId), m_service.state().users.value(userId).profile);
}

qint64 TestPkEndpoints::openRoom(bool locked, bool started)
{
    signIn(m_owner);
    const PkOutcome created = pkCall([locked](const PkOutcomePtr& out) { CloudUtil::createPkRoom(dialogRoom(locked), roomInto(out)); });
    signIn(m_member);
    enter(created.room.id(), locked ? "abc123" : "");
    pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(true, statusInto(out)); });
    if (started) {
        signIn(m_owner);
        pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    }
    return created.room.id();
}

void TestPkEndpoints::requests_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sent");

    QTest::newRow("list") << "list" << "writer" << false << "GET" << "pk/action/getPkRooms" << "query" << "count=40&offset=0";
    QTest::newRow("create") << "create" << "writer" << false << "POST" << "pk/action/createPkRoom" << "form"
                            << "canChat=true&equipmentLimit=0&isLock=false&maxLen=10&password=&pkCount=2000&pkMsg=今晚一起拼字&pkType=0";
    QTest::newRow("enter") << "enter" << "writer" << false << "POST" << "pk/action/enterPkRoom" << "form"
                           << "password=&pkRoomId=ROOM";
    QTest::newRow("leave") << "leave" << "member" << false << "POST" << "pk/action/leavePkRoom" << "empty" << "";
    QTest::newRow("update") << "update" << "owner" << false << "POST" << "pk/action/updatePkRoom" << "form"
                            << "canChat=false&isLock=true&maxLen=6&password=a+b&c=&pkCount=30&pkMsg=改成 30 分钟&pkType=1";
    QTest::newRow("start") << "start" << "owner" << false << "POST" << "pk/action/startPkRoom" << "empty" << "";
    QTest::newRow("not ready") << "not ready" << "member" << false << "POST" << "pk/action/prepare" << "form" << "isReady=false";
    QTest::newRow("kick") << "kick" << "owner" << false << "POST" << "pk/action/kickPkUser" << "form" << "kickUserId=MEMBER";
    QTest::newRow("count") << "count" << "member" << true << "POST" << "pk/action/addPkUserCount" << "form" << "addCount=5";
}

void TestPkEndpoints::requests()
{
    QFETCH(QString, call);
    QFETCH(QString, caller);
    QFETCH(bool, started);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QString, sent);
    const qint64 roomId = openRoom(false, started);
    sent.replace("ROOM", QString::number(roomId)).replace("MEMBER", QString::number(m_member));
    const qint64 callerId = caller == "owner" ? m_owner : caller == "member" ? m_member : m_writer;
    signIn(callerId);
    const qsizetype before = m_service.requests.size();

    PkOutcome outcome;
    if (call == "list") {
        outcome = pkCall([](const PkOutcomePtr& out) {
            CloudUtil::getPkRoomList(0, 40, [out](const QList<PkRoom>& rooms, bool ok, const QString& message) {
                *out = {true, ok, 0, message, PkRoom(), rooms};
            });
        });
        QCOMPARE(outcome.rooms.size(), 1);
        QCOMPARE(outcome.rooms.first().id(), roomId);
        QCOMPARE(outcome.rooms.first().userList().size(), 2);
    } else if (call == "create") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::createPkRoom(dialogRoom(false), roomInto(out)); });
        QVERIFY(outcome.room.id() > roomId);
        QCOMPARE(outcome.room.userId(), m_writer);
        QCOMPARE(outcome.room.userList().size(), 1);
    } else if (call == "enter") {
        outcome = enter(roomId, "");
        QCOMPARE(outcome.code, 200);
        QCOMPARE(outcome.room.nowLen(), 3);
    } else if (call == "leave") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::leavePkRoom(statusInto(out)); });
    } else if (call == "update") {
        // The room's id and device limit stay out of the request.
        PkRoom changed(m_service.state().pkRooms.value(roomId));
        changed.setPkType(1);
        changed.setPkCount(30);
        changed.setPkMsg("改成 30 分钟");
        changed.setIsLock(true);
        changed.setPassword("a+b&c=");
        changed.setMaxLen(6);
        changed.setCanChat(false);
        changed.setEquipmentLimit(2);
        outcome = pkCall([changed](const PkOutcomePtr& out) { CloudUtil::updatePkRoomMsg(changed, statusInto(out)); });
        QCOMPARE(m_service.state().pkRooms.value(roomId).value("password").toString(), QString("a+b&c="));
        QCOMPARE(m_service.state().pkRooms.value(roomId).value("equipmentLimit").toInt(), 0);
    } else if (call == "start") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
        QVERIFY(outcome.room.isStart());
        QCOMPARE(outcome.room.id(), roomId);
    } else if (call == "not ready") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(false, statusInto(out)); });
    } else if (call == "kick") {
        const qint64 member = m_member;
        outcome = pkCall([member](const PkOutcomePtr& out) { CloudUtil::kickPkUser(member, statusInto(out)); });
    } else if (call == "count") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(5, statusInto(out)); });
    }
    QVERIFY(outcome.done);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    QCOMPARE(outcome.message, QString());

    QCOMPARE(m_service.requests.size(), before + 1);
    const DoubleRequest& request = m_service.requests.last();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("token"), m_tokens.value(callerId).toUtf8());
    if (kind == "query") {
        QCOMPARE(fields(request.queryItems()), sent);
        QVERIFY(request.body.isEmpty());
    } else if (kind == "form") {
        QVERIFY(request.header("Content-Type").startsWith("application/x-www-form-urlencoded"));
        QCOMPARE(fields(request.form()), sent);
    } else {
        QVERIFY(request.header("Content-Type").startsWith("application/json"));
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.query.isEmpty());
    }
}

void TestPkEndpoints::entryCodes_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("entered, envelope code 5") << false << "" << "code 5" << 200 << "";
    QTest::newRow("locked, no password") << true << "" << "" << -10 << "该房间需要密码";
    QTest::newRow("locked, wrong password") << true << "abc124" << "" << -10 << "房间密码错误";
    QTest::newRow("locked, right password") << true << "abc123" << "" << 200 << "";
    QTest::newRow("no such room") << false << "" << "no room" << 404 << "拼字房间不存在";
    QTest::newRow("refusal with a fractional code") << false << "" << "code 2.5" << 0 << "忙";
    QTest::newRow("no JSON in the failure") << false << "" << "html" << 0 << HttpClient::CONNECT_FAILED_TEXT;
    // A gateway's words and code are not the service's: the room was not entered.
    QTest::newRow("a gateway's 503 with a code and a message")
        << true << "" << "gateway" << 0 << HttpClient::CONNECT_FAILED_TEXT;
    QTest::newRow("connection lost") << false << "" << "drop" << 0 << HttpClient::CONNECT_FAILED_TEXT;
}

void TestPkEndpoints::entryCodes()
{
    QFETCH(bool, locked);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, message);
    signIn(m_owner);
    const PkOutcome created = pkCall([locked](const PkOutcomePtr& out) { CloudUtil::createPkRoom(dialogRoom(locked), roomInto(out)); });
    const QString path = "pk/action/enterPkRoom";
    if (fault == "code 5") {
        m_service.addFault(path, Fault::editEnvelope([](QJsonObject& envelope) { envelope.insert("code", 5); }));
    } else if (fault == "code 2.5") {
        m_service.addFault(path, Fault::answer(DoubleReply::raw(200, R"({"code":2.5,"message":"忙","success":false})", "application/json")));
    } else if (fault == "html") {
        m_service.addFault(path, Fault::answer(DoubleReply::raw(502, "<html>Bad Gateway</html>", "text/html")));
    } else if (fault == "gateway") {
        m_service.addFault(path, Fault::answer(DoubleReply::raw(503, R"({"code":-10,"message":"Service Unavailable"})",
                                                                "application/json")));
    } else if (fault == "drop") {
        m_service.addFault(path, Fault::dropConnection());
    }
    signIn(m_writer);
    const PkOutcome outcome = enter(fault == "no room" ? created.room.id() + 1 : created.room.id(), password);
    QVERIFY(outcome.done);
    QCOMPARE(outcome.code, code);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.room.id(), code == 200 ? created.room.id() : 0);
    QCOMPARE(m_service.state().pkRooms.value(created.room.id()).value("nowLen").toInt(), code == 200 ? 2 : 1);
}

void TestPkEndpoints::failedRepliesGiveEmptyResults()
{
    // A refusal whose data is a list still gives no rooms.
    signIn(m_writer);
    m_service.addFault("pk/action/getPkRooms", Fault::editEnvelope([](QJsonObject& envelope) {
        envelope.insert("success", false);
        envelope.insert("message", "维护中");
    }));
    openRoom(false, false);
    signIn(m_writer);
    const PkOutcome list = pkCall([](const PkOutcomePtr& out) {
        CloudUtil::getPkRoomList(0, 40, [out](const QList<PkRoom>& rooms, bool ok, const QString& message) {
            *out = {true, ok, 0, message, PkRoom(), rooms};
        });
    });
    QVERIFY(list.done);
    QVERIFY(!list.ok);
    QCOMPARE(list.message, QString("维护中"));
    QVERIFY(list.rooms.isEmpty());
    QCOMPARE(m_service.requests.last().path, QString("pk/action/getPkRooms"));

    // A refused start gives a room over the failure, without id.
    signIn(m_member);
    const PkOutcome start = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    QVERIFY(!start.ok);
    QCOMPARE(start.message, QString("您不是房主"));
    QCOMPARE(start.room.id(), qint64(0));
    QCOMPARE(start.room.getJson().value("success"), QJsonValue(false));
}

// After a few wrong room passwords a while passes before the next one is looked at, the
// right one too.
void TestPkEndpoints::roomPasswordGuessesAreLimited()
{
    signIn(m_owner);
    const PkOutcome created = pkCall([](const PkOutcomePtr& out) { CloudUtil::createPkRoom(dialogRoom(true), roomInto(out)); });
    const qint64 guesser = m_service.state().addUser("guesser@gavro.test", "pw", QJsonObject{{"name", "猜"}});
    CloudUtil::setToken(m_service.state().issueToken(guesser), m_service.state().users.value(guesser).profile);
    for (int i = 0; i < DoubleState::PK_PASSWORD_TRIES; ++i) {
        QCOMPARE(enter(created.room.id(), QStringLiteral("guess%1").arg(i)).message, QString("房间密码错误"));
    }
    const PkOutcome right = enter(created.room.id(), "abc123");
    QCOMPARE(right.message, QString("密码错误次数过多，请稍后再试"));
    QCOMPARE(m_service.state().pkRooms.value(created.room.id()).value("nowLen").toInt(), 1);
}

void TestPkEndpoints::countUploadsAreBounded_data()
{
    QTest::addColumn<int>("running");         // seconds the contest has run
    QTest::addColumn<QStringList>("uploads"); // the "addCount" of each upload, in turn
    QTest::addColumn<qint64>("count");        // the member's count after them (TYPEABLE: all one types meanwhile)
    QTest::addColumn<QString>("message");     // of the last answer
    QTest::newRow("as typed") << 100 << QStringList{"5", "7"} << qint64(12) << "";
    QTest::newRow("more than a person types meanwhile") << 10 << QStringList{"5000"} << TYPEABLE << "";
    QTest::newRow("the room's target right at the start") << 0 << QStringList{"2000"} << TYPEABLE << "";
    QTest::newRow("the bound reached, then more") << 10 << QStringList{"250", "250"} << TYPEABLE << "";
    QTest::newRow("the largest int twice") << 100 << QStringList{"2147483647", "2147483647"} << TYPEABLE << "";
    QTest::newRow("beyond 32 bits") << 100 << QStringList{"99999999999"} << TYPEABLE << "";
    QTest::newRow("nothing") << 100 << QStringList{"0"} << qint64(0) << "字数有误";
    QTest::newRow("less than nothing") << 100 << QStringList{"-2147483648"} << qint64(0) << "字数有误";
}

// A member's count grows at most by what a person types in the time the contest has run,
// however the uploads claim it; an upload beyond that still succeeds. Counts do not wrap.
void TestPkEndpoints::countUploadsAreBounded()
{
    QFETCH(int, running);
    QFETCH(QStringList, uploads);
    QFETCH(qint64, count);
    QFETCH(QString, message);
    const qint64 roomId = openRoom(false, true);
    // A time room: no count ends the contest.
    m_service.state().pkRooms[roomId].insert("pkType", 1);
    contestRan(m_service, roomId, running);
    const qint64 startTime = m_service.state().pkRooms.value(roomId).value("startTime").toInteger();
    signIn(m_member);
    // What a person types from the start until now.
    auto typeable = [startTime] {
        return (QDateTime::currentMSecsSinceEpoch() - startTime) / 1000 * DoubleState::PK_TYPED_PER_SECOND;
    };
    const qint64 least = typeable();
    CallResult last;
    for (const QString& added : std::as_const(uploads)) {
        last = cloudCall([&added](const CloudCallback& c) {
            CloudUtil::post("pk/action/addPkUserCount", HttpParams{{"addCount", added}}, c);
        });
    }
    const qint64 most = typeable();
    QCOMPARE(last.message, message);
    QCOMPARE(last.ok, message.isEmpty());
    const qint64 counted = memberRecord(roomId, m_member).value("count").toInteger();
    if (count == TYPEABLE) {
        QVERIFY2(counted >= least && counted <= most,
                 qPrintable(QStringLiteral("%1 is not within %2 to %3").arg(counted).arg(least).arg(most)));
    } else {
        QCOMPARE(counted, count);
    }
}

void TestPkEndpoints::startTakesTickets_data()
{
    QTest::addColumn<int>("tickets"); // each member's room tickets before the start
    QTest::addColumn<int>("tokens");  // and token tickets
    QTest::addColumn<QString>("left"); // "tickets/tokens" after it
    QTest::newRow("room tickets") << 5 << 0 << "3/0";
    QTest::newRow("a token ticket first") << 5 << 1 << "4/0";
    QTest::newRow("token tickets only") << 5 << 3 << "5/1";
    QTest::newRow("just enough") << 1 << 1 << "0/0";
}

// Every start takes two tickets from each member, the owner too, token tickets first.
void TestPkEndpoints::startTakesTickets()
{
    QFETCH(int, tickets);
    QFETCH(int, tokens);
    QFETCH(QString, left);
    openRoom(false, false);
    DoubleState& state = m_service.state();
    for (qint64 id : {m_owner, m_member}) {
        state.users[id].profile.insert("pkTicketCount", tickets);
        state.users[id].profile.insert("tokenTicketCount", tokens);
    }
    signIn(m_owner);
    const PkOutcome started = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    QVERIFY2(started.ok, qPrintable(started.message));
    for (qint64 id : {m_owner, m_member}) {
        const QJsonObject profile = state.users.value(id).profile;
        QCOMPARE(QStringLiteral("%1/%2")
                     .arg(profile.value("pkTicketCount").toInteger())
                     .arg(profile.value("tokenTicketCount").toInteger()),
                 left);
    }
}

void TestPkEndpoints::contestEndGrantsRewards_data()
{
    QTest::addColumn<bool>("alone");            // the owner alone, who finishes
    QTest::addColumn<QList<int>>("others");     // counts of further members, highest first
    QTest::addColumn<QStringList>("rewards");   // "tickets/experience" by place, highest count first
    // The member finishes first with 60 words, the others follow (a member of as many words
    // after the member, who came in first), the owner typed nothing; alone, the owner finishes.
    QTest::newRow("alone") << true << QList<int>{} << QStringList{"1/30"};
    QTest::newRow("two") << false << QList<int>{} << QStringList{"1/30", "0/20"};
    QTest::newRow("a tie for the first place") << false << QList<int>{60} << QStringList{"1/50", "1/30", "0/20"};
    QTest::newRow("four") << false << QList<int>{40, 30} << QStringList{"1/50", "1/30", "0/20", "0/20"};
    QTest::newRow("five") << false << QList<int>{40, 30, 20} << QStringList{"3/200", "2/100", "1/50", "0/20", "0/20"};
}

// The end of a contest grants every member the room tickets and experience that the result
// card shows for their place, and tells them that nobody is ready any more; once the others
// are ready again the next start takes each member's tickets again.
void TestPkEndpoints::contestEndGrantsRewards()
{
    QFETCH(bool, alone);
    QFETCH(QList<int>, others);
    QFETCH(QStringList, rewards);
    const qint64 roomId = openRoom(false, false);
    const qint64 finisher = alone ? m_owner : m_member;
    if (alone) {
        QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::leavePkRoom(statusInto(out)); }).ok);
    }
    signIn(m_owner);
    QList<PkNotice> notices;
    PkWebSocketClient ownerPk;
    connect(&ownerPk, &PkWebSocketClient::onNoticeReceive, this,
            [&notices](const PkNotice& notice) { notices << notice; });
    // Connected: the room comes.
    QTRY_VERIFY(!notices.isEmpty());
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); }).ok);
    DoubleState& state = m_service.state();
    QJsonObject& room = state.pkRooms[roomId];
    room.insert("pkCount", 50);
    contestRan(m_service, roomId, 100);
    QList<qint64> ranking{finisher};
    QJsonArray members = room.value("userList").toArray();
    for (int count : std::as_const(others)) {
        const qint64 id = state.addUser(QStringLiteral("player%1@gavro.test").arg(state.users.size()), "pw");
        m_tokens.insert(id, state.issueToken(id));
        members.append(
            QJsonObject{{"id", id}, {"name", "选手"}, {"pkRoomId", roomId}, {"count", count}, {"ready", true}});
        ranking << id;
    }
    if (!alone) {
        ranking << m_owner;
    }
    room.insert("userList", members);
    room.insert("nowLen", members.size());
    QHash<qint64, QJsonObject> before;
    for (qint64 id : std::as_const(ranking)) {
        before.insert(id, state.users.value(id).profile);
    }

    signIn(finisher);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(60, statusInto(out)); }).ok);
    QVERIFY(!state.pkRooms.value(roomId).value("isStart").toBool());
    QStringList granted;
    QHash<qint64, qint64> ticketsAfter;
    for (qint64 id : std::as_const(ranking)) {
        const QJsonObject now = state.users.value(id).profile;
        ticketsAfter.insert(id, now.value("pkTicketCount").toInteger());
        granted << QStringLiteral("%1/%2")
                       .arg(now.value("pkTicketCount").toInteger() - before.value(id).value("pkTicketCount").toInteger())
                       .arg(now.value("experience").toInteger() - before.value(id).value("experience").toInteger());
    }
    QCOMPARE(granted, rewards);

    QTRY_VERIFY(!notices.isEmpty() && notices.last().type() == 204);
    PkRoom result(QJsonDocument::fromJson(notices.last().msg().toUtf8()).object());
    QCOMPARE(result.userList().size(), ranking.size());
    for (const PkUser& user : result.userList()) {
        QVERIFY2(!user.isReady(), qPrintable(QString::number(user.id())));
    }
    for (qint64 id : std::as_const(ranking)) {
        if (id != m_owner) {
            signIn(id);
            QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(true, statusInto(out)); }).ok);
        }
    }
    signIn(m_owner);
    const PkOutcome again = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    QVERIFY2(again.ok, qPrintable(again.message));
    for (qint64 id : std::as_const(ranking)) {
        QCOMPARE(state.users.value(id).profile.value("pkTicketCount").toInteger(),
                 ticketsAfter.value(id) - DoubleState::PK_START_TICKETS);
    }
}

// A time contest ends once its minutes have passed since the start it names, never
// earlier: its result, taken as it arrives, counts them all, as the result card does.
void TestPkEndpoints::timeContestRunsItsMinutes()
{
    const qint64 roomId = openRoom(false, false);
    m_service.state().pkRooms[roomId].insert("pkType", 1);
    m_service.state().pkRooms[roomId].insert("pkCount", 10);
    signIn(m_owner);
    PkRoom result;
    QDateTime arrived;
    bool connected = false;
    PkWebSocketClient ownerPk;
    connect(&ownerPk, &PkWebSocketClient::onNoticeReceive, this, [&](const PkNotice& notice) {
        connected = true;
        if (notice.type() == 204) {
            result = PkRoom(QJsonDocument::fromJson(notice.msg().toUtf8()).object());
            arrived = QDateTime::currentDateTime();
        }
    });
    // Connected: the room comes.
    QTRY_VERIFY(connected);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); }).ok);
    // Two seconds short of its ten minutes.
    contestRan(m_service, roomId, 10 * 60 - 2);
    QTRY_VERIFY_WITH_TIMEOUT(arrived.isValid(), 15000);
    QCOMPARE(result.startTime().secsTo(arrived) / 60, qint64(10));
}

void TestPkEndpoints::timeContestEndsAfterARestart_data()
{
    QTest::addColumn<bool>("killed"); // the double was killed, not stopped
    QTest::addColumn<int>("left");    // seconds of the contest left when it runs again; below 0: past its end
    QTest::newRow("stopped mid-contest") << false << 4;
    QTest::newRow("killed mid-contest") << true << 4;
    QTest::newRow("stopped, its minutes passed meanwhile") << false << -300;
    QTest::newRow("killed, its minutes passed meanwhile") << true << -300;
}

// A time contest kept by a double that stopped (as run-program.sh stops it when it ends) or
// was killed ends when a double reads it back: on time, or at once when its minutes passed
// meanwhile, every member getting the result on their PK connection, connected then or
// later. Its rewards are granted once, and a further restart neither grants nor sends them
// again.
void TestPkEndpoints::timeContestEndsAfterARestart()
{
    QFETCH(bool, killed);
    QFETCH(int, left);
    const auto restore = qScopeGuard([this] {
        m_service.useAsService();
        CloudUtil::initDefault(QCoreApplication::instance());
    });
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    qint64 owner = 0;
    qint64 member = 0;
    DoubleState seeded;
    {
        owner = seeded.addUser("owner@gavro.test", "pw", QJsonObject{{"name", "房主"}});
        member = seeded.addUser("member@gavro.test", "pw", QJsonObject{{"name", "成员"}});
        seeded.issueToken(owner);
        seeded.issueToken(member);
        DoubleStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.commit(seeded));
    }
    const auto tokenOf = [&seeded](qint64 userId) { return seeded.tokens.key(userId); };
    const auto as = [&](qint64 userId) { CloudUtil::setToken(tokenOf(userId), seeded.users.value(userId).profile); };

    DoubleRun first;
    QVERIFY(first.start(folder.path()));
    as(owner);
    const PkOutcome created = pkCall([](const PkOutcomePtr& out) {
        CloudUtil::createPkRoom(PkRoom(QJsonObject{{"pkType", 1}, {"pkCount", 10}, {"equipmentLimit", 0}, {"maxLen", 5},
                                                   {"pkMsg", "十分钟"}, {"canChat", true}, {"isLock", false}, {"password", ""}}),
                                roomInto(out));
    });
    QVERIFY2(created.ok, qPrintable(created.message));
    as(member);
    QVERIFY(enter(created.room.id(), "").ok);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(true, statusInto(out)); }).ok);
    as(owner);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); }).ok);
    QVERIFY(first.end(killed));

    // The contest ran meanwhile: the member has typed more than the owner.
    const qint64 roomId = created.room.id();
    qint64 end = 0;
    QHash<qint64, QJsonObject> before;
    {
        DoubleStore store;
        QVERIFY(store.open(path));
        DoubleState kept;
        QVERIFY(store.load(kept));
        QJsonObject& room = kept.pkRooms[roomId];
        QVERIFY(room.value("isStart").toBool());
        end = QDateTime::currentMSecsSinceEpoch() + left * 1000;
        room.insert("startTime", end - 10 * 60000);
        QJsonArray list = room.value("userList").toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject record = list.at(i).toObject();
            record.insert("count", record.value("id").toInteger() == member ? 300 : 100);
            list.replace(i, record);
        }
        room.insert("userList", list);
        QVERIFY(store.commit(kept));
        for (qint64 id : {owner, member}) {
            before.insert(id, kept.users.value(id).profile);
        }
    }

    // The room as the kept state holds it ("running" or "ended"), then the rewards granted
    // since the restart by place: "tickets/experience".
    const auto rewards = [&] {
        DoubleStore store;
        DoubleState state;
        QStringList granted;
        if (store.open(path) && store.load(state)) {
            granted << (state.pkRooms.value(roomId).value("isStart").toBool() ? "running" : "ended");
            for (qint64 id : {member, owner}) {
                const QJsonObject now = state.users.value(id).profile;
                granted << QStringLiteral("%1/%2")
                               .arg(now.value("pkTicketCount").toInteger() - before.value(id).value("pkTicketCount").toInteger())
                               .arg(now.value("experience").toInteger() - before.value(id).value("experience").toInteger());
            }
        }
        return granted;
    };

    DoubleRun second;
    QVERIFY(second.start(folder.path()));
    if (left < 0) {
        // It ends at once, before the members connect again.
        QTRY_COMPARE_WITH_TIMEOUT(rewards().value(0), QStringLiteral("ended"), 5000);
    }
    PkListener ownerPk(second, tokenOf(owner));
    PkListener memberPk(second, tokenOf(member));
    QTRY_VERIFY_WITH_TIMEOUT(!ownerPk.first(204).first.isEmpty() && !memberPk.first(204).first.isEmpty(),
                             qMax(left, 0) * 1000 + 15000);
    QVERIFY(second.end(true));
    for (const PkListener* listener : {&ownerPk, &memberPk}) {
        const auto [finished, arrived] = listener->first(204);
        if (left > 0) {
            // On time: not before its end, and within the second the check may take.
            QVERIFY2(arrived.toMSecsSinceEpoch() >= end && arrived.toMSecsSinceEpoch() < end + 5000,
                     qPrintable(QStringLiteral("%1 ms after the end").arg(arrived.toMSecsSinceEpoch() - end)));
        }
        const QJsonArray ranking = QJsonDocument::fromJson(finished.value("msg").toString().toUtf8())["userList"].toArray();
        QCOMPARE(ranking.size(), 2);
        QCOMPARE(ranking.at(0)["id"].toInteger(), member);
        QCOMPARE(ranking.at(0)["count"].toInteger(), 300);
        QCOMPARE(ranking.at(1)["id"].toInteger(), owner);
    }

    // Two players: the first place gets a ticket and 30 experience, the second 20 experience.
    const QStringList granted{"ended", "1/30", "0/20"};
    QCOMPARE(rewards(), granted);

    DoubleRun third;
    QVERIFY(third.start(folder.path()));
    PkListener ownerAgain(third, tokenOf(owner));
    PkListener memberAgain(third, tokenOf(member));
    QTRY_VERIFY(!ownerAgain.first(205).first.isEmpty() && !memberAgain.first(205).first.isEmpty());
    QTest::qWait(2000);
    QVERIFY(third.end(true));
    QVERIFY(ownerAgain.first(204).first.isEmpty());
    QVERIFY(memberAgain.first(204).first.isEmpty());
    QCOMPARE(rewards(), granted);
}

QJsonObject TestPkEndpoints::memberRecord(qint64 roomId, qint64 userId)
{
    for (const QJsonValue& value : m_service.state().pkRooms.value(roomId).value("userList").toArray()) {
        if (value.toObject().value("id").toInteger() == userId) {
            return value.toObject();
        }
    }
    return QJsonObject();
}

QTEST_GUILESS_MAIN(TestPkEndpoints)
#include "tst_pkendpoints.moc"
