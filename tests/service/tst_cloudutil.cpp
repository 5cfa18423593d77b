/*
 * Tests the program's cloud calls against a service double run by the test: how a reply body turns
 * into data, a success flag and a message, how the login is stored, cached and cleared, when a
 * membership counts as running, and what happens to requests while the client is replaced. The
 * executable plays two parts: started with one special argument, it prints the login it finds in
 * the settings and ends, and the restart checks start it that way as a second process. The
 * settings store outlives a test, so the tests that log in also log out at their end.
 */
#include "servicetest.h"

#include "core/appconfig.h"
#include "core/encryptutil.h"
#include "core/gvsettings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThreadPool>

#include <atomic>
#include <cstdio>

namespace {

// The argument that makes this executable print the login state it finds at start.
const char PRINT_LOGIN[] = "--print-login";

// Wraps the text in brackets so that a bare value parses as well: "null" becomes [null], whose
// first element is the null wanted.
QJsonValue jsonValue(const QByteArray& text)
{
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

// What a fresh start of the program finds: token and user id, read by a new process.
QString loginAfterRestart()
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), {PRINT_LOGIN});
    // A start that takes longer than 15 seconds yields incomplete or empty output, which then
    // fails the caller's comparison.
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Reads the raw bytes on disk. A file that cannot be opened gives an empty array, so a caller must
// rule that out before concluding that some text is absent.
QByteArray settingsFile()
{
    QFile file(QDir::homePath() + "/.config/GavroWrite/DesktopApplication.conf");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCloudUtil : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void envelope_data();
    void envelope();
    void loginSurvivesRestart();
    void unreadableStoredLogin();
    void membership_data();
    void membership();
    void releaseWhileRequestsStart();

private:
    ServiceDouble m_service;
};

void TestCloudUtil::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
}

// On success the expected data is the "data" member, or null without one. On failure it is the
// whole body, and a body that is not a JSON object counts as {}.
void TestCloudUtil::envelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    const QByteArray refusal = R"({"code":-10,"message":"需要密码","success":false})";
    QTest::newRow("success") << 200 << QByteArray(R"({"code":200,"success":true,"data":{"a":1}})")
                             << QByteArray(R"({"a":1})") << true << "";
    QTest::newRow("success without data") << 200 << QByteArray(R"({"success":true})") << QByteArray("null") << true << "";
    QTest::newRow("upper-case keys") << 200 << QByteArray(R"({"SUCCESS":true,"DATA":[1,2]})")
                                     << QByteArray("[1,2]") << true << "";
    QTest::newRow("refusal") << 200 << refusal << refusal << false << "需要密码";
    QTest::newRow("refusal with status 400") << 400 << refusal << refusal << false << "需要密码";
    QTest::newRow("refusal without message") << 200 << QByteArray(R"({"success":false})")
                                             << QByteArray(R"({"success":false})") << false << "";
    QTest::newRow("success missing") << 200 << QByteArray(R"({"message":"m","data":1})")
                                     << QByteArray(R"({"message":"m","data":1})") << false << "m";
    // Success must be the boolean true: the text "true" fails the call, and the whole body comes
    // back instead of the 1 under "data".
    QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","data":1})")
                                     << QByteArray(R"({"success":"true","data":1})") << false << "";
    QTest::newRow("empty body") << 200 << QByteArray() << QByteArray("{}") << false << "";
    QTest::newRow("not json") << 200 << QByteArray("<html>ok</html>") << QByteArray("{}") << false << "";
    QTest::newRow("json array") << 200 << QByteArray("[1]") << QByteArray("{}") << false << "";
    QTest::newRow("status 500 with message") << 500 << QByteArray(R"({"message":"x"})")
                                             << QByteArray(R"({"message":"x"})") << false << "x";
    // With an error status and no JSON object to take a message from, the connection text is
    // reported; the 500 row above keeps the body's own "x".
    QTest::newRow("status 502 with html") << 502 << QByteArray("<html>") << QByteArray("{}") << false
                                          << HttpClient::CONNECT_FAILED_TEXT;
}

void TestCloudUtil::envelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    m_service.addFault("envelope", Fault::answer(DoubleReply::raw(status, body, "application/json")));
    const CallResult result = cloudCall([](const CloudCallback& c) { CloudUtil::get("envelope", HttpParams(), c); });
    // Cleared before the checks, because a failing check leaves the function at once and the fault
    // would still be set for the next row.
    m_service.clearFaults();
    QVERIFY(result.done);
    QCOMPARE(result.data, jsonValue(data));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.message, message);
}

void TestCloudUtil::loginSurvivesRestart()
{
    const QString token = "tok-4f1e-secret";
    const QJsonObject user{{"id", 7}, {"name", "作者"}};
    CloudUtil::setToken(token, user);
    QCOMPARE(CloudUtil::getUserId(), qint64(7));
    QCOMPARE(CloudUtil::getToken(), token);

    // The token is kept as raw cipher bytes under the signature, never as its text.
    const QByteArray key = AppConfig::get(AppConfig::AppSign).toUtf8();
    // Comparing with a fresh encryption relies on the same key and text giving the same bytes.
    QCOMPARE(GvSettings::getAppSetting("Login", "UserToken").toByteArray(), EncryptUtil::encryptAES(key, token.toUtf8()));
    QCOMPARE(GvSettings::getAppSetting("Login", "UserMsg").toString(), QString::fromUtf8(R"({"id":7,"name":"作者"})"));
    // Shows that the file was really read; an empty array would pass the next check without
    // proving anything.
    QVERIFY(!settingsFile().isEmpty());
    QVERIFY(!settingsFile().contains(token.toUtf8()));

    // The id is cached: a changed store does not move it until the next login.
    GvSettings::setAppSetting("Login", "UserMsg", R"({"id":9})");
    QCOMPARE(CloudUtil::getUserId(), qint64(7));
    CloudUtil::setUserMsg(user);
    QCOMPARE(CloudUtil::getLoginUser().name(), QString::fromUtf8("作者"));
    QCOMPARE(CloudUtil::getToken(), token);

    // The new process has no cached id, so the 7 also shows that setUserMsg replaced the {"id":9}
    // in the store.
    QCOMPARE(loginAfterRestart(), "token=" + token + " id=7");

    CloudUtil::logout();
    QCOMPARE(CloudUtil::getToken(), QString());
    QCOMPARE(CloudUtil::getUserId(), qint64(0));
    QCOMPARE(GvSettings::getAppSetting("Login", "UserMsg").toString(), QString("{}"));
    QVERIFY(GvSettings::getAppSetting("Login", "UserToken").toByteArray().isEmpty());
    QCOMPARE(loginAfterRestart(), QString("token= id=0"));
}

void TestCloudUtil::unreadableStoredLogin()
{
    // Drops the login held in memory, so that the calls below have to turn to the values planted
    // in the store.
    CloudUtil::logout();
    // AES works on blocks of 16 bytes, so these 15 cannot be a whole cipher text.
    GvSettings::setAppSetting("Login", "UserToken", QByteArray("fifteen bytes!!"));
    GvSettings::setAppSetting("Login", "UserMsg", "not json");
    // The log may already hold such lines, so the count before the call is the base: one failed
    // read must add exactly one.
    const int logged = logLines("EncryptUtil::decryptAES");
    QCOMPARE(CloudUtil::getToken(), QString());
    QCOMPARE(logLines("EncryptUtil::decryptAES"), logged + 1);
    QCOMPARE(CloudUtil::getUserId(), qint64(0));
    QVERIFY(!CloudUtil::isVip());

    // The next call reads the store again and finds a token written meanwhile.
    const QByteArray key = AppConfig::get(AppConfig::AppSign).toUtf8();
    GvSettings::setAppSetting("Login", "UserToken", EncryptUtil::encryptAES(key, "later"));
    QCOMPARE(CloudUtil::getToken(), QString("later"));
    CloudUtil::logout();
}

void TestCloudUtil::membership_data()
{
    QTest::addColumn<QJsonValue>("vipOverDate");
    QTest::addColumn<bool>("member");
    // Read once while the rows are built, in milliseconds. By the time a row runs the clock has
    // moved on a little, which the margins of one and ten minutes absorb.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QTest::newRow("absent") << QJsonValue() << false;
    QTest::newRow("ended") << QJsonValue(now - 60000) << false;
    QTest::newRow("ends now") << QJsonValue(now) << false;
    QTest::newRow("runs") << QJsonValue(now + 600000) << true;
    QTest::newRow("as text") << QJsonValue(QString::number(now + 600000)) << false;
}

void TestCloudUtil::membership()
{
    QFETCH(QJsonValue, vipOverDate);
    QFETCH(bool, member);
    QJsonObject user{{"id", 5}};
    // The null of the "absent" row leaves the key out of the user altogether instead of storing a
    // null.
    if (!vipOverDate.isNull()) {
        user.insert("vipOverDate", vipOverDate);
    }
    CloudUtil::setToken("tok-5", user);
    QCOMPARE(CloudUtil::isVip(), member);
    // Read anew on every call.
    CloudUtil::setUserMsg(QJsonObject{{"id", 5}});
    QVERIFY(!CloudUtil::isVip());
    CloudUtil::logout();
}

// Pool threads keep starting requests while the client is released and made again: none of
// them may touch a client being deleted (a crash, or a report under the address sanitizer).
void TestCloudUtil::releaseWhileRequestsStart()
{
    CloudUtil::setToken("tok-6", QJsonObject{{"id", 6}});
    constexpr int workers = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    QThreadPool pool;
    // Each worker loops until told to stop, so all four need a thread of their own; with fewer, a
    // queued one would not start and the wait for four running workers would time out.
    pool.setMaxThreadCount(workers);
    for (int i = 0; i < workers; ++i) {
        pool.start([&] {
            ++running;
            while (!stop.load()) {
                CloudUtil::get("ping", HttpParams(), [](const QJsonValue&, bool, const QString&) {});
                ++started;
            }
        });
    }
    // The client is first released once all workers are looping, so that releases and new requests
    // overlap from the first round.
    QTRY_COMPARE(running.load(), workers);
    for (int round = 0; round < 300; ++round) {
        CloudUtil::releaseDefault();
        CloudUtil::initDefault(QCoreApplication::instance());
    }
    stop = true;
    // The workers use this function's variables by reference and end after they see the flag, so
    // it is set first and the wait follows.
    pool.waitForDone();
    // More than 300 requests over 300 rounds is above one per round on average, so the workers
    // were not idle during the releases.
    QVERIFY(started.load() > 300);
    // The requests handed to the last client go with it.
    CloudUtil::releaseDefault();
    CloudUtil::initDefault(QCoreApplication::instance());
    CloudUtil::logout();
    QVERIFY(CloudUtil::getDefault());
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Answers and returns before the test object exists, so the helper process starts no service
    // double and prints nothing but the one line its parent compares.
    if (argc == 2 && qstrcmp(argv[1], PRINT_LOGIN) == 0) {
        std::printf("token=%s id=%lld\n", qPrintable(CloudUtil::getToken()), CloudUtil::getUserId());
        return 0;
    }
    TestCloudUtil test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cloudutil.moc"
