/*
 * Takes one client through stages of trust towards a running double: an authority file without a
 * certificate, the double's own authority, and that authority configured again. The client reads
 * the file's path from the environment in CloudUtil::initDefault, so the variable is set first and
 * the calls follow. The default SSL configuration belongs to the whole process, and each stage
 * builds on the one before.
 */
#include "servicetest.h"

#include <QSslConfiguration>
#include <QTemporaryFile>

// The client verifies the service's certificate: the double's test authority is trusted
// only once it is configured as the extra authority, beside the system's own.
class TestTrust : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheConfiguredAuthorityIsTrusted();
};

void TestTrust::onlyTheConfiguredAuthorityIsTrusted()
{
    qInstallMessageHandler(customMessageHandler);
    ServiceDouble service;
    QVERIFY(service.start());
    service.useAsService();
    const auto login = [] { return cloudCall([](const CloudCallback& c) { CloudUtil::post("acl/login/token", HttpParams(), c); }); };

    // A file without a certificate adds nothing.
    QTemporaryFile notACertificate;
    QVERIFY(notACertificate.open());
    notACertificate.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    notACertificate.close();
    qputenv("GAVRO_EXTRA_CA_FILE", notACertificate.fileName().toUtf8());
    const int warned = logLines("CloudUtil::initDefault: the extra certificate authority file holds no certificate");
    CloudUtil::initDefault(QCoreApplication::instance());
    QCOMPARE(logLines("CloudUtil::initDefault: the extra certificate authority file holds no certificate"), warned + 1);

    // Counts the log lines before the call, so the check below sees just the one that login adds.
    const int failures = logLines("HttpClient::replyResult:");
    CallResult result = login();
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, HttpClient::CONNECT_FAILED_TEXT);
    QCOMPARE(logLines("HttpClient::replyResult:"), failures + 1);
    // The TLS handshake fails before any HTTP is sent, so the double has logged no request.
    QVERIFY(service.requests.isEmpty());

    qputenv("GAVRO_EXTRA_CA_FILE", ServiceDouble::caFile().toUtf8());
    CloudUtil::initDefault(QCoreApplication::instance());
    result = login();
    QVERIFY(result.done);
    // The double's refusal of a call without a token proves that the connection got through.
    QCOMPARE(result.message, QString("登录已失效，请重新登录"));
    QCOMPARE(service.requests.size(), 1);
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    QCOMPARE(trusted.size(), QSslConfiguration::systemCaCertificates().size() + 1);

    // Configured twice, it is trusted once.
    CloudUtil::initDefault(QCoreApplication::instance());
    QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().size(), trusted.size());
}

QTEST_GUILESS_MAIN(TestTrust)
#include "tst_trust.moc"
