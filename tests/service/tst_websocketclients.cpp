/*
 * Runs the push and PK WebSocket clients against a service double living in the same process, and
 * checks how they connect, retry, filter frames and verify certificates. Each test signs a user in
 * before it builds a client, because the constructor starts connecting at once and the address
 * carries the token. From then on, progress depends on the event loop, which the QTRY macros run
 * while they wait; plain QCOMPARE and QVERIFY lines look at a state that cannot move between them.
 * The double, its two users and the process environment are shared by the tests, so cleanup()
 * restores the service address and the signed-out state.
 */
#include "servicetest.h"

#include "service/noticewebsocketclient.h"
#include "service/pkwebsocketclient.h"

#include <QAbstractEventDispatcher>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

namespace {

QJsonObject object(const QString& text)
{
    // Text that is not a JSON object gives an empty object here, not an error.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}


// The client's armed timers: the reconnect timer when one runs.
QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject* client)
{
    // The dispatcher lists timers registered for this very object, not for its children. The
    // checks on the count therefore rely on the client running its reconnect timer on itself.
    return QAbstractEventDispatcher::instance()->registeredTimers(client);
}

// The PK client's signals, in order, as words.
QStringList* recordSteps(PkWebSocketClient& client)
{
    // The list lives on the heap and goes with the client's destroyed signal, which ~QObject emits
    // after the derived destructors have run. Steps emitted during those destructors thus still
    // find a live list; the returned pointer must not be used once the client is gone.
    auto* steps = new QStringList;
    QObject::connect(&client, &QObject::destroyed, [steps] { delete steps; });
    QObject::connect(&client, &PkWebSocketClient::pkRoomStartConnect, [steps] { *steps << "start"; });
    QObject::connect(&client, &PkWebSocketClient::pkRoomConnected, [steps] { *steps << "connected"; });
    QObject::connect(&client, &PkWebSocketClient::pkRoomDisconnected, [steps] { *steps << "disconnected"; });
    return steps;
}

// A wss endpoint with the double's test certificate.
std::unique_ptr<QWebSocketServer> secureServer()
{
    const QString dir = QFileInfo(ServiceDouble::caFile()).absolutePath();
    QSslConfiguration config;
    // value(0) gives a null certificate when the file yields none, instead of failing on an index.
    config.setLocalCertificate(QSslCertificate::fromPath(dir + "/server.pem").value(0));
    QFile keyFile(dir + "/server.key");
    if (keyFile.open(QIODevice::ReadOnly)) {
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    }
    // On the server side this means that no certificate is asked of the client. The client's own
    // check of the server, which secureAddress() tests, is unaffected.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QWebSocketServer>("wss double", QWebSocketServer::SecureMode);
    server->setSslConfiguration(config);
    return server;
}

} // namespace

// The push and PK clients against the double's channels: the address with the current
// token, reconnection, frames turned into records, and what the push client refuses.
class TestWebSocketClients : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name: initTestCase() runs once before the tests, cleanup()
    // after each test function and after each data row, also when it failed.
    void initTestCase();
    void cleanup();
    void lifecycle();
    void unreachableServiceIsRetried();
    void frames_data();
    void frames();
    void oversizedMessageDropsTheConnection();
    void chatBetweenTwoUsersArrivesAsPush();
    void secureAddress_data();
    void secureAddress();

private:
    // Signs the user in with a new token and returns it.
    QString signIn(qint64 userId);

    ServiceDouble m_service;
    // Both ids are 0 until initTestCase() has added the users.
    qint64 m_writer = 0;
    qint64 m_friend = 0;
};

void TestWebSocketClients::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // If the service does not start, QVERIFY returns here and Qt Test skips the test functions.
    QVERIFY(startService(m_service));
    m_writer = m_service.state().addUser("writer@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    m_friend = m_service.state().addUser("friend@gavro.test", "pw", QJsonObject{{"name", "书友"}});
}

void TestWebSocketClients::cleanup()
{
    // Two tests point GAVRO_PK_WS_URL at ports of their own, and the variable outlives them in the
    // process. The double has to become the service again before the next test builds a client.
    m_service.useAsService();
    CloudUtil::logout();
}

QString TestWebSocketClients::signIn(qint64 userId)
{
    const QString token = m_service.state().issueToken(userId);
    CloudUtil::setToken(token, m_service.state().users.value(userId).profile);
    return token;
}

void TestWebSocketClients::lifecycle()
{
    const QString firstToken = signIn(m_writer);
    PkWebSocketClient client;
    QStringList* steps = recordSteps(client);
    // No event loop has run since the constructor, so the connection cannot be up yet and the text
    // is refused. It is not queued either: after the second sendMsg() the service has received one
    // message, not two.
    QVERIFY(!client.sendMsg(R"({"msg":"hi","type":0})"));
    // There is no "start" for the first attempt, since it began in the constructor, before
    // recordSteps() connected to the signals.
    QTRY_COMPARE(*steps, QStringList({"connected"}));
    QTRY_COMPARE(m_service.pk().connections(m_writer), 1);
    QVERIFY(client.sendMsg(R"({"msg":"hi","type":0})"));
    QTRY_COMPARE(m_service.pk().received.size(), 1);
    QCOMPARE(m_service.pk().received.first(), qMakePair(m_writer, QString(R"({"msg":"hi","type":0})")));

    // A new login, then the service drops the connection: the retry 2000 ms later uses
    // the new token (the old one would be refused).
    signIn(m_writer);
    m_service.state().revokeToken(firstToken);
    steps->clear();
    m_service.pk().dropUser(m_writer);
    // One lost connection shows as two "disconnected" steps, and so does one failed attempt in
    // unreachableServiceIsRetried().
    QTRY_COMPARE(*steps, QStringList({"disconnected", "disconnected"}));
    // The event loop does not run between these checks, so the timer cannot fire while it is
    // examined. A coarse timer may be off by 5 percent, which is 100 ms for the 2000 ms interval.
    QCOMPARE(timersOf(&client).size(), 1);
    QCOMPARE(timersOf(&client).first().interval, WebSocketClient::RECONNECT_MS);
    QCOMPARE(timersOf(&client).first().timerType, Qt::CoarseTimer);
    QVERIFY(!client.sendMsg("{}"));
    // The limit of 5000 ms covers the 2000 ms delay and leaves about 3000 ms for the new
    // handshake.
    QTRY_COMPARE_WITH_TIMEOUT(*steps, QStringList({"disconnected", "disconnected", "start", "connected"}), 5000);
    QTRY_COMPARE(m_service.pk().connections(m_writer), 1);
    QVERIFY(timersOf(&client).isEmpty());

    // Closed while waiting to reconnect: the timer is gone.
    steps->clear();
    m_service.pk().dropUser(m_writer);
    QTRY_COMPARE(*steps, QStringList({"disconnected", "disconnected"}));
    QCOMPARE(timersOf(&client).size(), 1);
    // close() is checked without running the event loop, so it must emit its single "disconnected"
    // and stop the timer before it returns. The connection count is already 0 from the drop,
    // because no retry has happened.
    client.close();
    QCOMPARE(*steps, QStringList({"disconnected", "disconnected", "disconnected"}));
    QVERIFY(timersOf(&client).isEmpty());
    QCOMPARE(m_service.pk().connections(m_writer), 0);
    // The list belongs to the shared double and would otherwise carry this message into later
    // tests.
    m_service.pk().received.clear();
}

void TestWebSocketClients::unreachableServiceIsRetried()
{
    QTcpServer closedPort;
    // Listening without a port number lets the system pick a free one. Once it is closed again
    // nobody listens there, so an attempt to connect fails.
    QVERIFY(closedPort.listen(QHostAddress::LocalHost));
    const quint16 port = closedPort.serverPort();
    closedPort.close();
    qputenv("GAVRO_PK_WS_URL", QStringLiteral("ws://127.0.0.1:%1/pk/websocket").arg(port).toUtf8());
    signIn(m_writer);
    PkWebSocketClient client;
    QStringList* steps = recordSteps(client);
    // The attempt in the constructor, then one every 2000 ms.
    const QStringList failed{"disconnected", "disconnected"};
    // Three failed attempts with two retries between them make 2 + 1 + 2 + 1 + 2 = 8 steps. They
    // take about 4000 ms, within the 7000 ms allowed, and the third failure must have armed the
    // timer again.
    QTRY_COMPARE_WITH_TIMEOUT(*steps, failed + QStringList("start") + failed + QStringList("start") + failed, 7000);
    QCOMPARE(timersOf(&client).size(), 1);
    QCOMPARE(timersOf(&client).first().interval, WebSocketClient::RECONNECT_MS);
}

void TestWebSocketClients::frames_data()
{
    // pk selects the client, emitted says whether onNoticeReceive fires, and warned whether a line
    // is logged. Frames without usable content are dropped silently, frames meant for or sent by
    // the wrong user are dropped with a warning; no row expects both a signal and a warning.
    QTest::addColumn<bool>("pk");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<bool>("warned");
    // WRITER is the signed-in user, FRIEND another one.
    QTest::newRow("not JSON") << false << "你好" << false << false;
    QTest::newRow("array") << false << R"([{"type":0,"msg":"你好"}])" << false << false;
    QTest::newRow("scalar") << false << "5" << false << false;
    QTest::newRow("empty object") << false << "{}" << false << false;
    QTest::newRow("chat to me") << false << R"({"type":0,"fromUserId":FRIEND,"toUserId":WRITER,"msg":"你好","time":1700000000000})"
                                << true << false;
    // A missing toUserId does not count as a foreign addressee, so the frame is delivered.
    QTest::newRow("invitation without addressee") << false << R"({"type":3,"fromUserId":FRIEND,"msg":"{}"})" << true << false;
    QTest::newRow("chat to another user") << false << R"({"type":0,"fromUserId":WRITER,"toUserId":FRIEND,"msg":"你好"})"
                                          << false << true;
    QTest::newRow("chat from no sender") << false << R"({"type":0,"toUserId":WRITER,"msg":"冒名"})" << false << true;
    // The sender is 2^53 + 1, the first whole number that a double cannot hold exactly. It is
    // refused just like a missing sender.
    QTest::newRow("chat from beyond the ids") << false << R"({"type":0,"fromUserId":9007199254740993,"toUserId":WRITER,"msg":"冒名"})"
                                              << false << true;
    QTest::newRow("invitation to another user") << false << R"({"type":99,"fromUserId":FRIEND,"toUserId":12345,"msg":"x"})"
                                                << false << true;
    // The same foreign addressee 12345 is refused with type 99 in the row above and accepted with
    // type 100, so the two rows pin the limit between checked and unchecked types.
    QTest::newRow("system notice") << false << R"({"type":100,"toUserId":12345,"msg":"# 公告"})" << true << false;
    // For type 110 the sender has to be the signed-in user, and the addressee may be somebody
    // else; the next row reverses the two and is refused.
    QTest::newRow("own message from another device") << false << R"({"type":110,"fromUserId":WRITER,"toUserId":FRIEND,"msg":"在吗"})"
                                                     << true << false;
    QTest::newRow("another user's own message") << false << R"({"type":110,"fromUserId":FRIEND,"toUserId":WRITER,"msg":"在吗"})"
                                                << false << true;
    QTest::newRow("PK chat") << true << R"({"type":206,"fromUserId":FRIEND,"msg":"加油"})" << true << false;
    QTest::newRow("PK not JSON") << true << "{\"type\":206," << false << false;
    QTest::newRow("PK empty object") << true << "{}" << false << false;
}

void TestWebSocketClients::frames()
{
    QFETCH(bool, pk);
    QFETCH(QString, frame);
    QFETCH(bool, emitted);
    QFETCH(bool, warned);
    // The words stand unquoted in the frames, so the replacement turns them into JSON numbers.
    frame.replace("WRITER", QString::number(m_writer)).replace("FRIEND", QString::number(m_friend));
    signIn(m_writer);
    // Declared before the client and therefore destroyed after it, as the lambdas below write to
    // it by reference.
    QList<QJsonObject> received;
    std::unique_ptr<QObject> client;
    if (pk) {
        auto* pkClient = new PkWebSocketClient;
        connect(pkClient, &PkWebSocketClient::onNoticeReceive, this, [&received](const PkNotice& n) { received << n.getJson(); });
        client.reset(pkClient);
    } else {
        auto* noticeClient = new NoticeWebSocketClient;
        connect(noticeClient, &NoticeWebSocketClient::onNoticeReceive, this,
                [&received](const ChatNotice& n) { received << n.getJson(); });
        client.reset(noticeClient);
    }
    DoubleChannel& channel = pk ? m_service.pk() : m_service.push();
    QTRY_COMPARE(channel.connections(m_writer), 1);
    // Earlier rows may have logged warnings already, so the check at the end compares the growth
    // and not the total.
    const int warnings = logLines("NoticeWebSocketClient::onMessage:");

    // A frame sent after it tells when it has been handled.
    const QJsonObject sentinel{{"type", 100}, {"msg", "sentinel"}};
    QCOMPARE(channel.sendText(m_writer, frame), 1);
    QCOMPARE(channel.send(m_writer, sentinel), 1);
    // Frames on one connection arrive in order, so once the sentinel is last the tested frame has
    // been dealt with. Two records then mean that it was emitted, one that the sentinel came
    // alone.
    QTRY_VERIFY(!received.isEmpty() && received.last() == sentinel);
    QCOMPARE(received.size(), emitted ? 2 : 1);
    if (emitted) {
        // Parsed objects are compared, so key order and spacing do not matter.
        QCOMPARE(received.first(), object(frame));
    }
    QCOMPARE(logLines("NoticeWebSocketClient::onMessage:"), warnings + (warned ? 1 : 0));
    // The next row waits for one connection of the same user. Without waiting for 0 here, it could
    // take this closing connection for its own.
    client.reset();
    QTRY_COMPARE(channel.connections(m_writer), 0);
}

void TestWebSocketClients::oversizedMessageDropsTheConnection()
{
    signIn(m_writer);
    NoticeWebSocketClient client;
    QList<ChatNotice> received;
    connect(&client, &NoticeWebSocketClient::onNoticeReceive, this, [&received](const ChatNotice& n) { received << n; });
    QTRY_COMPARE(m_service.push().connections(m_writer), 1);

    const QString filler = R"({"type":100,"msg":""})";
    // The envelope is 21 characters long, so a msg of MAX_MESSAGE_SIZE - 21 letters makes a
    // compact frame of exactly the permitted size. The letter 'a' takes one byte in UTF-8, which
    // keeps characters and bytes equal.
    const qsizetype room = WebSocketClient::MAX_MESSAGE_SIZE - filler.size();
    m_service.push().send(m_writer, QJsonObject{{"type", 100}, {"msg", QString(room, 'a')}});
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().msg().size(), room);

    // One letter more exceeds the limit: the message is not emitted, the connection goes, and the
    // client arms its reconnect timer as after any other loss.
    m_service.push().send(m_writer, QJsonObject{{"type", 100}, {"msg", QString(room + 1, 'a')}});
    QTRY_COMPARE(m_service.push().connections(m_writer), 0);
    QCOMPARE(received.size(), 1);
    QCOMPARE(timersOf(&client).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_service.push().connections(m_writer), 1, 5000);
}

void TestWebSocketClients::chatBetweenTwoUsersArrivesAsPush()
{
    // The friend is signed in here; the writer chats from another program.
    signIn(m_friend);
    NoticeWebSocketClient client;
    QList<ChatNotice> received;
    connect(&client, &NoticeWebSocketClient::onNoticeReceive, this, [&received](const ChatNotice& n) { received << n; });
    QTRY_COMPARE(m_service.push().connections(m_friend), 1);

    HttpParams headers = CloudUtil::defaultHeader();
    // CloudUtil is signed in as the friend, so the writer's token is given for this one request
    // through its headers.
    headers.insert("token", m_service.state().issueToken(m_writer));
    const CallResult sent = httpCall([&](const HttpCallback& c) {
        CloudUtil::getDefault()->post(m_service.url("push/chat/sendChat"),
                                      {{"type", 0}, {"toUserId", m_friend}, {"content", "晚上好"}}, c, headers);
    });
    QVERIFY2(sent.ok, sent.body.constData());
    QTRY_COMPARE(received.size(), 1);
    const ChatNotice notice = received.first();
    QCOMPARE(notice.type(), 0);
    // The request names no sender; the service can tell the writer from the token alone.
    QCOMPARE(notice.fromUserId(), m_writer);
    QCOMPARE(notice.toUserId(), m_friend);
    QCOMPARE(notice.msg(), QString("晚上好"));
    QCOMPARE(notice.equipment(), CloudUtil::Equipment);
    QVERIFY(qAbs(notice.time().msecsTo(QDateTime::currentDateTime())) < 60000);
}

void TestWebSocketClients::secureAddress_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted authority") << true;
    QTest::newRow("unknown authority") << false;
}

void TestWebSocketClients::secureAddress()
{
    QFETCH(bool, trusted);
    std::unique_ptr<QWebSocketServer> server = secureServer();
    QVERIFY(server->listen(QHostAddress::LocalHost));
    QStringList paths;
    connect(server.get(), &QWebSocketServer::newConnection, this, [&server, &paths] {
        // nextPendingConnection() returns null when no connection is left, which ends the loop. As
        // children of the server the sockets stay open until it is destroyed.
        while (QWebSocket* socket = server->nextPendingConnection()) {
            paths << socket->requestUrl().path();
            socket->setParent(server.get());
        }
    });
    qputenv("GAVRO_PK_WS_URL", QStringLiteral("wss://127.0.0.1:%1/pk/websocket").arg(server->serverPort()).toUtf8());
    const QString token = signIn(m_writer);
    // The default configuration applies to the whole process, so a copy is kept to put back at the
    // end.
    const QSslConfiguration configured = QSslConfiguration::defaultConfiguration();
    if (!trusted) {
        QSslConfiguration system = configured;
        // With the system's authorities alone, the issuer of the test certificate is unknown. This
        // has to be set before the client is built, since its constructor begins the connection.
        system.setCaCertificates(QSslConfiguration::systemCaCertificates());
        QSslConfiguration::setDefaultConfiguration(system);
    }
    PkWebSocketClient client;
    QStringList* steps = recordSteps(client);
    if (trusted) {
        QTRY_COMPARE(*steps, QStringList({"connected"}));
        QTRY_COMPARE(paths, QStringList({"/pk/websocket/" + token}));
    } else {
        // A failed certificate check looks to the user of the client like a refused connection.
        // The server reports no new connection, so no path with a token is recorded.
        QTRY_COMPARE(*steps, QStringList({"disconnected", "disconnected"}));
        QVERIFY(paths.isEmpty());
    }
    QSslConfiguration::setDefaultConfiguration(configured);
}

QTEST_GUILESS_MAIN(TestWebSocketClients)
#include "tst_websocketclients.moc"
