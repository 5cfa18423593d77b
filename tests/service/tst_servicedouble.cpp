/*
 * Starts one service double inside the test process and checks the rules by which it answers: who
 * is let in, how planned faults are used up, how its socket channels tie a token to a user, and
 * how it meets broken HTTP. The double is started once and shared, so its users and its request
 * log carry over from test to test, while cleanup() resets the login, the signature and the
 * faults. Access and fault checks go through the client's own calls; the channel and
 * malformed-request tests open sockets themselves. One test points the client at a separate
 * process and back again.
 */
#include "servicetest.h"

#include "core/appconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QWebSocket>

// The double's own rules, which the client tests of every endpoint rely on.
class TestServiceDouble : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void access_data();
    void access();
    void faultsRunOut();
    void envelopeEdits();
    void channelsCheckTheToken_data();
    void channelsCheckTheToken();
    void runsAsItsOwnProgram();
    void formsDecodeAsForms();
    void malformedRequestsAreRefused_data();
    void malformedRequestsAreRefused();

private:
    ServiceDouble m_service;
    qint64 m_member = 0;
    qint64 m_writer = 0;
};

void TestServiceDouble::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    m_member = m_service.state().addUser("member@gavro.test", "pw", QJsonObject{{"name", "会员"}});
    // The two memberships are set to opposite cases: the same endpoint lets the user with 600000
    // in and refuses the one with -1.
    m_service.state().setMembership(m_member, 600000);
    m_writer = m_service.state().addUser("writer@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    m_service.state().setMembership(m_writer, -1);
    // The handler returns the id without looking at the membership, so a refusal on this path can
    // only come from the double's check of Access::Member.
    m_service.addEndpoints({{"POST", "members/only", Access::Member, [](ServiceDouble&, const DoubleRequest& request) {
                                 return DoubleReply::success(request.userId);
                             }}});
}

// Qt Test runs this after each data row, also after a failed one, so no row has to tidy up for
// itself.
void TestServiceDouble::cleanup()
{
    CloudUtil::logout();
    // The "wrong signature" row changes what the double expects; left so, it would refuse the
    // client's later calls as well.
    m_service.appSign = AppConfig::get(AppConfig::AppSign);
    m_service.clearFaults();
}

// The token column holds a keyword for access(): "writer", "revoked" and "member" become issued
// tokens, while "" and "guessed" are used as they stand.
void TestServiceDouble::access_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("rightSign");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("user") << "acl/login/token" << "writer" << true << true << "";
    QTest::newRow("wrong signature") << "acl/login/token" << "writer" << false << false << "非法请求";
    QTest::newRow("no token") << "acl/login/token" << "" << true << false << "登录已失效，请重新登录";
    QTest::newRow("unknown token") << "acl/login/token" << "guessed" << true << false << "登录已失效，请重新登录";
    QTest::newRow("revoked token") << "acl/login/token" << "revoked" << true << false << "登录已失效，请重新登录";
    QTest::newRow("member") << "members/only" << "member" << true << true << "";
    QTest::newRow("membership ended") << "members/only" << "writer" << true << false << "您不是会员";
    // The message shows how far the call got: the double let it in without a token, and the
    // endpoint then found no message, as no name was sent.
    QTest::newRow("open, no token") << "push/appMsg/getAppMsg" << "" << true << false << "没有该消息";
}

void TestServiceDouble::access()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    QFETCH(bool, rightSign);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    DoubleState& state = m_service.state();
    QString sent = token;
    if (token == "writer" || token == "revoked") {
        sent = state.issueToken(m_writer);
    } else if (token == "member") {
        sent = state.issueToken(m_member);
    }
    if (token == "revoked") {
        state.revokeToken(sent);
    }
    if (!rightSign) {
        m_service.appSign = QString(64, 'e');
    }
    CloudUtil::setToken(sent, QJsonObject());
    const CallResult result = cloudCall([&](const CloudCallback& c) {
        if (path.startsWith("push/")) {
            CloudUtil::get(path, HttpParams(), c);
        } else {
            CloudUtil::post(path, HttpParams(), c);
        }
    });
    QVERIFY(result.done);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.message, message);
    if (token == "writer" && ok) {
        QCOMPARE(User(result.data.toObject()).name(), QString("作者"));
    }
}

void TestServiceDouble::faultsRunOut()
{
    // With times at 2 the first two calls get the planned failure and the third reaches the
    // endpoint, whose success has an empty message.
    Fault fault = Fault::answer(DoubleReply::failure("忙", 500));
    fault.times = 2;
    m_service.addFault("push/appMsg/getAppMsg", fault);
    m_service.state().appMsgs.insert("v", QJsonObject{{"value", "1"}});
    QStringList messages;
    for (int i = 0; i < 3; ++i) {
        messages << cloudCall([](const CloudCallback& c) {
            CloudUtil::get("push/appMsg/getAppMsg?name=v", HttpParams(), c);
        }).message;
    }
    QCOMPARE(messages, QStringList({"忙", "忙", ""}));
}

void TestServiceDouble::envelopeEdits()
{
    // Wrong types: the id arrives as text.
    m_service.addFault("acl/login/token", Fault::editEnvelope([](QJsonObject& envelope) {
        // toObject() returns a copy, so the edited data has to be put back into the envelope.
        QJsonObject data = envelope.value("data").toObject();
        data.insert("id", QString::number(data.value("id").toInteger()));
        envelope.insert("data", data);
    }));
    CloudUtil::setToken(m_service.state().issueToken(m_writer), QJsonObject());
    const CallResult result = cloudCall([](const CloudCallback& c) { CloudUtil::post("acl/login/token", HttpParams(), c); });
    QVERIFY(result.ok);
    QCOMPARE(result.data.toObject().value("id"), QJsonValue(QString::number(m_writer)));
    // User reads a text id as 0 and does not convert it, though the call itself counts as a
    // success.
    QCOMPARE(User(result.data.toObject()).id(), qint64(0));
}

void TestServiceDouble::channelsCheckTheToken_data()
{
    QTest::addColumn<bool>("pk");
    QTest::newRow("push") << false;
    QTest::newRow("pk") << true;
}

void TestServiceDouble::channelsCheckTheToken()
{
    QFETCH(bool, pk);
    DoubleChannel& channel = pk ? m_service.pk() : m_service.push();
    const QString token = m_service.state().issueToken(m_writer);

    QWebSocket client;
    QStringList frames;
    connect(&client, &QWebSocket::textMessageReceived, this, [&frames](const QString& text) { frames << text; });
    client.open(QUrl(channel.url() + "/" + token));
    QTRY_COMPARE(client.state(), QAbstractSocket::ConnectedState);
    // The client can see the connection as open before the double has counted it, so the test
    // waits for the count before it sends.
    QTRY_COMPARE(channel.connections(m_writer), 1);
    QCOMPARE(channel.send(m_writer, QJsonObject{{"type", 206}, {"msg", "你好"}}), 1);
    // QJsonObject keeps its keys sorted, so msg comes before type in the frame although type was
    // given first.
    QTRY_COMPARE(frames, QStringList({R"({"msg":"你好","type":206})"}));
    client.sendTextMessage(R"({"msg":"hi","type":0})");
    QTRY_COMPARE(channel.received.size(), 1);
    QCOMPARE(channel.received.first(), qMakePair(m_writer, QString(R"({"msg":"hi","type":0})")));
    channel.dropUser(m_writer);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    QTRY_COMPARE(channel.connections(m_writer), 0);

    QWebSocket stranger;
    stranger.open(QUrl(channel.url() + "/guessed"));
    QTRY_COMPARE(stranger.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(channel.connections(0), 0);
    channel.received.clear();
}

void TestServiceDouble::runsAsItsOwnProgram()
{
    QProcess program;
    startDoubleProgram(program);
    QStringList lines;
    QVERIFY(readLines(program, lines, 4));
    QCOMPARE(lines.size(), 4);
    for (const QString& line : std::as_const(lines)) {
        // Cuts at the first equals sign, so a value may hold more of them; a line without one
        // gives -1 and fails the check.
        const qsizetype equals = line.indexOf('=');
        QVERIFY2(line.startsWith("GAVRO_") && equals > 0, qPrintable(line));
        // The client takes the program's address from the environment, so the variables must be
        // set before GavroYunUrl() and initDefault() are called.
        qputenv(qPrintable(line.left(equals)), line.mid(equals + 1).toUtf8());
    }
    QCOMPARE(CloudUtil::GavroYunUrl(), lines.first().section('=', 1));
    CloudUtil::initDefault(QCoreApplication::instance());
    const CallResult result = cloudCall([](const CloudCallback& c) {
        CloudUtil::get("push/appMsg/getAppMsg?name=window_version", HttpParams(), c);
    });
    // The program is stopped and the client pointed back at the shared double before the result is
    // checked, because a failed QVERIFY leaves the function at once.
    program.kill();
    program.waitForFinished();
    m_service.useAsService();
    CloudUtil::initDefault(QCoreApplication::instance());
    QVERIFY(result.done);
    // It knows the newest version: the program's own.
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(AppMsg(result.data.toObject()).value(), QString::number(CloudUtil::AppVersionCode));
    // The program answered, not the double of this process.
    QVERIFY(std::none_of(m_service.requests.cbegin(), m_service.requests.cend(),
                         [](const DoubleRequest& r) { return r.query == "name=window_version"; }));
}

// "+" is a space in a form, "%2B" a plus sign, as a real service reads them.
void TestServiceDouble::formsDecodeAsForms()
{
    DoubleRequest request;
    // The plus signs must be turned into spaces before the percent codes are decoded: in the other
    // order %2B would become "+" and then a space. %E4%B8%AD is 中 in UTF-8, and c, which has no
    // equals sign, gets an empty value.
    request.body = "a=x+y%2Bz&b=%E4%B8%AD+&c";
    const QMap<QString, QString> expected{{"a", "x y+z"}, {"b", "中 "}, {"c", ""}};
    QCOMPARE(request.form(), expected);
}

void TestServiceDouble::malformedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    const QByteArray post = "POST /acl/login/token HTTP/1.1\r\nHost: x\r\n";
    QTest::newRow("negative length") << post + "Content-Length: -100000\r\n\r\n";
    QTest::newRow("length not a number") << post + "Content-Length: 12ab\r\n\r\n";
    QTest::newRow("no length") << post + "\r\n";
    QTest::newRow("chunked") << post + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("two different lengths") << post + "Content-Length: 2\r\nContent-Length: 12\r\n\r\n{}";
    QTest::newRow("huge length") << post + "Content-Length: 99999999999999999999\r\n\r\n";
    // 200 MiB are announced but not sent, so the refusal has to come from the header alone.
    QTest::newRow("body over the cap") << post + "Content-Length: 209715200\r\n\r\n";
    // No blank line ends this head, so the double can only give up by its size.
    QTest::newRow("endless head") << post + "X-Filler: " + QByteArray(200 * 1024, 'f');
}

// Each gets 400 and a closed connection, and the double goes on answering.
void TestServiceDouble::malformedRequestsAreRefused()
{
    QFETCH(QByteArray, head);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(ServiceDouble::caFile());
    QSslSocket socket;
    socket.setSslConfiguration(config);
    QByteArray answer;
    connect(&socket, &QSslSocket::readyRead, this, [&] { answer += socket.readAll(); });
    socket.connectToHostEncrypted("127.0.0.1", quint16(QUrl(m_service.serviceUrl()).port()));
    QTRY_VERIFY(socket.isEncrypted());
    socket.write(head);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // A client still sending when the double closes may see the reset before the answer.
    QVERIFY2(answer.startsWith("HTTP/1.1 400 ") || (answer.isEmpty() && head.size() > 65536), answer.constData());

    const CallResult result = cloudCall([](const CloudCallback& c) {
        CloudUtil::get("push/appMsg/getAppMsg?name=nothing", HttpParams(), c);
    });
    // This text comes from the endpoint itself, which shows that the double still handles normal
    // requests.
    QCOMPARE(result.message, QString("没有该消息"));
}

QTEST_GUILESS_MAIN(TestServiceDouble)
#include "tst_servicedouble.moc"
