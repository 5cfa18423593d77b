/*
 * Checks that settings come back as they were stored, fall back to the caller's default when
 * absent, and lie in a file that only its owner can read. Values are addressed by group and key
 * and go through the real store under the home directory. The default test is declared first
 * because the later ones write to that store; it also needs a home without earlier settings.
 */
#include "core/gvsettings.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void emptyStoreGivesDefaults();
    void roundTrip_data();
    void roundTrip();
    void storeIsOwnerOnly();
};

void TestSettings::emptyStoreGivesDefaults()
{
    QCOMPARE(GvSettings::getAppSetting("Settings", "skin", 0).toInt(), 0);
    QCOMPARE(GvSettings::getAppSetting("EditPage", "fontSize", 16).toInt(), 16);
    QCOMPARE(GvSettings::getAppSetting("EditPage", "focusMode", true).toBool(), true);
    QCOMPARE(GvSettings::getAppSetting("Login", "autoLogin", false).toBool(), false);
    // Without a default the value converts to empty text, false, 0 and empty bytes.
    const QVariant absent = GvSettings::getAppSetting("Login", "UserToken");
    QVERIFY(!absent.isValid());
    QVERIFY(absent.toByteArray().isEmpty());
    QCOMPARE(absent.toInt(), 0);
}

void TestSettings::roundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("int") << "fontSize" << QVariant(22);
    QTest::newRow("bool") << "focusMode" << QVariant(false);
    QTest::newRow("text") << "fontFamily" << QVariant(QString::fromUtf8("思源宋体 / Serif"));
    // The length is given because the data starts with a zero byte, where a plain char pointer
    // would end it. The six bytes are 0, 1, 0xff and "geo".
    QTest::newRow("bytes") << "geometry" << QVariant(QByteArray("\x00\x01\xffgeo", 6));
}

void TestSettings::roundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    GvSettings::setAppSetting("EditPage", key, value);
    QCOMPARE(GvSettings::getAppSetting("EditPage", key), value);

    // Each call opens the store anew, so another thread sees the value at once.
    QVariant seen;
    QThread* reader = QThread::create([&] { seen = GvSettings::getAppSetting("EditPage", key); });
    reader->start();
    // Waiting for the thread makes it certain that seen is written before it is compared here.
    QVERIFY(reader->wait(10000));
    delete reader;
    QCOMPARE(seen, value);
}

void TestSettings::storeIsOwnerOnly()
{
    GvSettings::setAppSetting("Login", "UserToken", QByteArray("cipher"));
    const QString file = QDir::homePath() + "/.config/GavroWrite/DesktopApplication.conf";
    QVERIFY(QFile::exists(file));
    // Only the owner may read or write it (mode 0600), also after a later rewrite.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    QCOMPARE(QFile::permissions(file), ownerOnly);
    // Writes another group to the same file, since a rewrite could replace it with one that has
    // wider permissions.
    GvSettings::setAppSetting("Settings", "skin", 1);
    QCOMPARE(QFile::permissions(file), ownerOnly);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
