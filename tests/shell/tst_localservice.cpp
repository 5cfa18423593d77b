#include "tests/service/servicetest.h"
#include "tests/shell/localservice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

template <typename Start>
std::pair<bool, QString> waitStatus(Start start)
{
    auto result = std::make_shared<std::tuple<bool, bool, QString>>();
    start([result](bool ok, const QString& message) { *result = {true, ok, message}; });
    static_cast<void>(QTest::qWaitFor([result] { return std::get<0>(*result); }, 15000));
    return {std::get<1>(*result), std::get<2>(*result)};
}

} // namespace

// The local service of the demo run (scripts/local-service.sh, as run-program.sh uses it):
// it starts without a configured host, prints a ready demo account and keeps its state.
class TestLocalService : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hostConfigured_data();
    void hostConfigured();
    void demoAccountSignsIn();
};

void TestLocalService::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
}

void TestLocalService::hostConfigured_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("configured");
    QTest::newRow("nothing configured") << "" << false;
    QTest::newRow("host") << "GAVRO_SERVICE_HOST" << true;
    QTest::newRow("address") << "GAVRO_SERVICE_URL" << true;
}

void TestLocalService::hostConfigured()
{
    QFETCH(QString, variable);
    QFETCH(bool, configured);
    QProcessEnvironment environment = cleanEnvironment();
    if (!variable.isEmpty()) {
        environment.insert(variable, "service.example");
    }
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral(". \"$0\"; service_host_configured \"$1\""),
                                       QFINDTESTDATA("../../scripts/local-service.sh"),
                                       QCoreApplication::applicationDirPath()});
    QVERIFY(shell.waitForFinished(15000));
    QCOMPARE(shell.exitCode() == 0, configured);
}

void TestLocalService::demoAccountSignsIn()
{
    LocalService first;
    QVERIFY2(first.start(QFINDTESTDATA("../../scripts/local-service.sh")), qPrintable(first.output.join('\n')));
    QVERIFY(first.environment.value("GAVRO_SERVICE_URL").startsWith("https://127.0.0.1:"));
    QVERIFY(QFile::exists(first.environment.value("GAVRO_EXTRA_CA_FILE")));
    QVERIFY(!first.accounts.isEmpty());
    QVERIFY(first.output.contains("Local service: " + first.environment.value("GAVRO_SERVICE_URL") + " (state in "
                                  + QDir::homePath() + "/.local/share/gavrowrite-service)"));
    first.use();
    const auto [email, password] = first.accounts.first();
    const auto signedIn = waitStatus([email = email, password = password](auto done) {
        CloudUtil::login(email, password, [done](const QJsonValue&, bool ok, const QString& message) { done(ok, message); });
    });
    QVERIFY2(signedIn.first, qPrintable(signedIn.second));
    QVERIFY(CloudUtil::isVip());
    // Above the ids the program keeps for the service's own peers.
    QVERIFY(CloudUtil::getUserId() > 10000);
    QVERIFY(first.stop());

    const QFileInfo state(QDir::homePath() + "/.local/share/gavrowrite-service/state.sqlite");
    QVERIFY(state.exists());
    QCOMPARE(state.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // After a restart the same account and the stored token still work.
    LocalService second;
    QVERIFY2(second.start(QFINDTESTDATA("../../scripts/local-service.sh")), qPrintable(second.output.join('\n')));
    QCOMPARE(second.accounts, first.accounts);
    // The addresses printed for a second copy of the program still hold.
    QCOMPARE(second.environment, first.environment);
    second.use();
    const auto byToken = waitStatus([](auto done) { CloudUtil::loginByToken(done); });
    QVERIFY2(byToken.first, qPrintable(byToken.second));
    QCOMPARE(CloudUtil::getLoginUser().name(), QStringLiteral("演示写手1"));
    QVERIFY(second.stop());
}

QTEST_MAIN(TestLocalService)
#include "tst_localservice.moc"
