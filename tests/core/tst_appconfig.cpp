/*
 * Checks how AppConfig validates its settings and where it takes them from: an environment
 * variable comes before the shipped file, and unusable numbers give way to a built-in default. The
 * validator tests pass text straight in, while the others set GAVRO_ variables, call the getters
 * and unset the variables again. The environment belongs to the whole process and the tests run
 * one after another in it, so a variable left set would change the results of later tests.
 */
#include "core/appconfig.h"

#include <QHash>
#include <QTest>

#include <functional>

class TestAppConfig : public QObject
{
    Q_OBJECT
private slots:
    void appSign_data();
    void appSign();
    void chapterKey_data();
    void chapterKey();
    void recordSalt_data();
    void recordSalt();
    void shippedFileIsValid();
    void environmentWins();
    void addressesFollowTheHost();
    void serviceTimeout_data();
    void serviceTimeout();
    void syncPause_data();
    void syncPause();
};

void TestAppConfig::appSign_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("64 hex") << QString(64, 'a') << true;
    // The 22 characters are filled up with F to 64, so the row has the right length and tests only
    // the mix of cases.
    QTest::newRow("mixed case") << QString("0123456789abcdefABCDEF").leftJustified(64, 'F') << true;
    QTest::newRow("63 hex") << QString(63, 'a') << false;
    QTest::newRow("65 hex") << QString(65, 'a') << false;
    QTest::newRow("not hex") << QString(63, 'a') + "g" << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAppConfig::appSign()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(AppConfig::isValidAppSign(text), valid);
}

void TestAppConfig::chapterKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // 31, 32 and 33 bytes all give 44 characters of Base64, so the length of the text cannot tell
    // these rows apart; the validator has to judge the decoded size.
    QTest::newRow("32 bytes") << QString::fromLatin1(QByteArray(32, '\x5a').toBase64()) << true;
    QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, '\x5a').toBase64()) << false;
    QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, '\x5a').toBase64()) << false;
    QTest::newRow("bad base64") << QString::fromLatin1(QByteArray(32, '\x5a').toBase64()).replace(3, 1, "*") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAppConfig::chapterKey()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(AppConfig::isValidChapterKey(text), valid);
}

void TestAppConfig::recordSalt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("10 ascii") << "a1b2c3d4e5" << true;
    QTest::newRow("9") << "a1b2c3d4e" << false;
    QTest::newRow("11") << "a1b2c3d4e5f" << false;
    // Nine ASCII characters and one Chinese one make ten, so the length is right and the character
    // itself is the reason for refusal.
    QTest::newRow("non ascii") << QString::fromUtf8("a1b2c3d4e字") << false;
    QTest::newRow("blank inside") << "a1b2c d4e5" << false;
}

void TestAppConfig::recordSalt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(AppConfig::isValidRecordSalt(text), valid);
}

void TestAppConfig::shippedFileIsValid()
{
    // Needs the GAVRO_ variables to be unset, as they would hide what the file holds.
    QVERIFY(QFile::exists(AppConfig::configFilePath()));
    QCOMPARE(AppConfig::check(), QStringList());
    QCOMPARE(AppConfig::chapterKey().size(), 32);
}

void TestAppConfig::environmentWins()
{
    qputenv("GAVRO_APP_SIGN", QByteArray(63, 'b'));
    qputenv("GAVRO_CHAPTER_KEY", QByteArray(31, 'k').toBase64());
    // check() returns the names of the unusable settings, here in this order, and an empty list
    // when all is well.
    QCOMPARE(AppConfig::check(), QStringList({"GAVRO_APP_SIGN", "GAVRO_CHAPTER_KEY"}));
    // An unusable key in the environment gives an empty key; the valid one in the shipped file
    // does not step in.
    QVERIFY(AppConfig::chapterKey().isEmpty());
    qputenv("GAVRO_CHAPTER_KEY", QByteArray(32, 'k').toBase64());
    // The new value counts at once, so the environment is read again on each call.
    QCOMPARE(AppConfig::chapterKey(), QByteArray(32, 'k'));
    qunsetenv("GAVRO_APP_SIGN");
    qunsetenv("GAVRO_CHAPTER_KEY");
    QCOMPARE(AppConfig::check(), QStringList());
}

void TestAppConfig::addressesFollowTheHost()
{
    qputenv("GAVRO_SERVICE_HOST", "127.0.0.1");
    // Setting the host alone moves all three addresses, while each keeps its own scheme, port and
    // path.
    QCOMPARE(AppConfig::get(AppConfig::ServiceUrl), QString("https://127.0.0.1:9000/"));
    QCOMPARE(AppConfig::get(AppConfig::PushSocketUrl), QString("ws://127.0.0.1:9500/push/websocket"));
    QCOMPARE(AppConfig::get(AppConfig::PkSocketUrl), QString("ws://127.0.0.1:9600/pk/websocket"));
    qputenv("GAVRO_SERVICE_URL", "https://127.0.0.1:40123/");
    // A complete service address outranks the one built from the host, which is still set at this
    // point.
    QCOMPARE(AppConfig::get(AppConfig::ServiceUrl), QString("https://127.0.0.1:40123/"));
    qunsetenv("GAVRO_SERVICE_URL");
    qunsetenv("GAVRO_SERVICE_HOST");
}

void TestAppConfig::serviceTimeout_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("value");
    // Adds the same five rows for one variable. A null text means that the variable stays unset,
    // so the value comes from the shipped file; zero, negative and non-numeric texts must give the
    // fallback.
    const auto rows = [](const char* name, const QByteArray& variable, qint64 shipped, qint64 fallback) {
        const QByteArray prefix = QByteArray(name) + ", ";
        QTest::newRow(prefix + "shipped file") << variable << QByteArray() << shipped;
        QTest::newRow(prefix + "set") << variable << QByteArray("1500") << qint64(1500);
        QTest::newRow(prefix + "zero") << variable << QByteArray("0") << fallback;
        QTest::newRow(prefix + "negative") << variable << QByteArray("-20") << fallback;
        QTest::newRow(prefix + "not a number") << variable << QByteArray("30s") << fallback;
    };
    rows("time-out", "GAVRO_SERVICE_TIMEOUT_MS", 30000, AppConfig::DEFAULT_SERVICE_TIMEOUT_MS);
    rows("deadline", "GAVRO_SERVICE_DEADLINE_MS", 180000, AppConfig::DEFAULT_SERVICE_DEADLINE_MS);
    // 32 MiB, and 8 MiB for the download cap below; the two times above are 30 seconds and 3
    // minutes.
    rows("reply cap", "GAVRO_SERVICE_MAX_BYTES", 33554432, AppConfig::DEFAULT_SERVICE_MAX_BYTES);
    rows("download cap", "GAVRO_DOWNLOAD_MAX_BYTES", 8388608, AppConfig::DEFAULT_DOWNLOAD_MAX_BYTES);
}

void TestAppConfig::serviceTimeout()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, text);
    QFETCH(qint64, value);
    if (!text.isNull()) {
        qputenv(variable.constData(), text);
    }
    const QHash<QByteArray, std::function<qint64()>> getters{
        {"GAVRO_SERVICE_TIMEOUT_MS", [] { return qint64(AppConfig::serviceTimeoutMs()); }},
        {"GAVRO_SERVICE_DEADLINE_MS", [] { return qint64(AppConfig::serviceDeadlineMs()); }},
        {"GAVRO_SERVICE_MAX_BYTES", [] { return AppConfig::serviceMaxBytes(); }},
        {"GAVRO_DOWNLOAD_MAX_BYTES", [] { return AppConfig::downloadMaxBytes(); }},
    };
    // Each variable named in the rows needs an entry in getters. A missing one would yield an
    // empty std::function, and calling that throws.
    QCOMPARE(getters.value(variable)(), value);
    qunsetenv(variable.constData());
}

void TestAppConfig::syncPause_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("ms");
    QTest::newRow("shipped file") << QByteArray() << 500;
    // Zero is a valid pause, unlike the time-outs and caps above, where it falls back to the
    // default.
    QTest::newRow("none") << QByteArray("0") << 0;
    QTest::newRow("set") << QByteArray("120") << 120;
    QTest::newRow("negative") << QByteArray("-1") << AppConfig::DEFAULT_SYNC_PAUSE_MS;
    QTest::newRow("not a number") << QByteArray("fast") << AppConfig::DEFAULT_SYNC_PAUSE_MS;
}

void TestAppConfig::syncPause()
{
    QFETCH(QByteArray, text);
    QFETCH(int, ms);
    if (!text.isNull()) {
        qputenv("GAVRO_SYNC_PAUSE_MS", text);
    }
    QCOMPARE(AppConfig::syncPauseMs(), ms);
    // The rows share one process, so the variable must be gone before the next row sets its own or
    // relies on the file.
    qunsetenv("GAVRO_SYNC_PAUSE_MS");
}

QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_appconfig.moc"
