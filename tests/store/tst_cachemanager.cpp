/*
 * Tests CacheManager as two layers, profiles held in memory and the UserDataCache table behind
 * them. The tests tell the layers apart by changing the file with rawSql(), on a connection the
 * cache knows nothing of: an answer that does not change came from memory, a new one from the
 * file. Replacing the cache object empties the memory and keeps the file. Each test has its own
 * folder and file, set up in init().
 */
#include "store/cache/cachemanager.h"
#include "store/dbutil.h"
#include "storetest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Works out the expected image name separately from the cache: the MD5 of the UTF-8 bytes as
// lower-case hex digits.
QString lowerMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

const QString URL = QStringLiteral("https://img.gavrowrite.invalid/head/7.png");
const QDateTime VIP_END(QDate(2025, 1, 2), QTime(3, 4, 5, 678));

} // namespace

class TestCacheManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newFileSchema();
    void absenceIsRemembered();
    void failedSaveKeepsMemory();
    void headImageName_data();
    void headImageName();
    void partialSaveClearsOtherColumns();
    void leastRecentlyUsedLeavesFirst();

private:
    QString row(qint64 id) const;

    QTemporaryDir dir;
    int serial = 0;
    QString file;
    std::unique_ptr<CacheManager> cache;
};

void TestCacheManager::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    const QString folder = dir.filePath(QString::number(++serial));
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(folder);
    file = folder + QStringLiteral("/cache.db");
    cache.reset(new CacheManager(file));
}

void TestCacheManager::cleanup()
{
    // The cache has to go before the connections to its file are dropped.
    cache.reset();
    DBUtil::removeDatabase(file);
}

QString TestCacheManager::row(qint64 id) const
{
    // Gives all seven columns in table order, so a new or moved column changes the texts expected
    // in partialSaveClearsOtherColumns().
    return rawSql(file, QStringLiteral("select * from UserDataCache where id=%1").arg(id)).value(0);
}

void TestCacheManager::newFileSchema()
{
    // The key has no autoincrement, as it is the user's own id and comes from the caller.
    QCOMPARE(rawSql(file, QStringLiteral("select type,name,sql from sqlite_master where tbl_name='UserDataCache'")),
             QStringList{"table|UserDataCache|CREATE TABLE UserDataCache(id integer primary key not null,"
                         "name text not null,nickname text,userImgUrl text,userImgUrlMd5 text,sex integer,"
                         "vipOverDate text)"});
    QCOMPARE(rawSql(file, QStringLiteral("select name,value from DB_META")), QStringList{"UserDataCache_VERSION|0"});
}

void TestCacheManager::absenceIsRemembered()
{
    QVERIFY(!cache->getUserCache(7));
    // The lookup before this has stored the absence of user 7 in memory. The new row must
    // therefore stay unseen, which shows that the second lookup did not go to the file.
    rawSql(file, QStringLiteral("insert into UserDataCache(id,name) values(7,'behind its back')"));
    QVERIFY(!cache->getUserCache(7));

    UserDataCache user(7, QStringLiteral("墨客"), QString(), URL, QString(), true, VIP_END);
    // Saving has to replace the remembered absence, or the user would stay unknown for as long as
    // the cache lives.
    cache->saveUserCache(user);
    const UserDataCache* held = cache->getUserCache(7);
    QVERIFY(held);
    QCOMPARE(held->name(), QStringLiteral("墨客"));
    QCOMPARE(held->vipOverDate(), VIP_END);
    QVERIFY(held->sex());

    // A fresh cache reads the stored profile back.
    cache.reset(new CacheManager(file));
    QCOMPARE(cache->getUserCache(7)->name(), QStringLiteral("墨客"));
    QCOMPARE(cache->getUserCache(7)->vipOverDate(), VIP_END);
}

void TestCacheManager::failedSaveKeepsMemory()
{
    // The trigger makes inserts fail while reads still work, so only the saving side is broken.
    rawSql(file, QStringLiteral("create trigger refuse before insert on UserDataCache "
                                "begin select raise(abort,'refused'); end"));
    QVERIFY(!cache->getUserCache(7));
    LogCapture log;
    UserDataCache user(7, QStringLiteral("墨客"), QString(), URL, QString(), true, VIP_END);
    cache->saveUserCache(user);
    // The failure is logged once and not thrown to the caller. The quote before refused is there
    // because Qt's debug stream puts quotes around a QString.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("CacheManager::saveUserCache: \"refused")), 1);
    // Memory must not hold a profile that the file refused, or the two layers would disagree until
    // the next start.
    QVERIFY(!cache->getUserCache(7));
}

void TestCacheManager::headImageName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected"); // "NULL" for a null text

    // Is not the MD5 of the URL, so a name that was computed again in spite of being given would
    // be noticed.
    const QString mismatch = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("null md5 is computed") << URL << QString() << lowerMd5(URL);
    QTest::newRow("empty md5 is computed") << URL << QStringLiteral("") << lowerMd5(URL);
    QTest::newRow("given md5 is kept") << URL << mismatch << mismatch;
    QTest::newRow("no URL, null md5") << QString() << QString() << "NULL";
    QTest::newRow("no URL, empty md5") << QStringLiteral("") << QStringLiteral("") << "";
}

void TestCacheManager::headImageName()
{
    QFETCH(QString, url);
    QFETCH(QString, given);
    QFETCH(QString, expected);

    UserDataCache user(7, QStringLiteral("墨客"), QString(), url, given, QVariant(), QDateTime());
    cache->saveUserCache(user);
    const QString stored = rawSql(file, QStringLiteral("select userImgUrlMd5 from UserDataCache")).value(0);
    // The name has to agree in three places: the stored row, the caller's own object, into which
    // saveUserCache() writes a computed name, and the copy found by a later lookup.
    QCOMPARE(stored, expected);
    QCOMPARE(user.userImgUrlMd5().isNull() ? QStringLiteral("NULL") : user.userImgUrlMd5(), expected);
    QCOMPARE(cache->getUserCache(7)->userImgUrlMd5(), user.userImgUrlMd5());
}

void TestCacheManager::partialSaveClearsOtherColumns()
{
    UserDataCache full(7, QStringLiteral("墨客"), QStringLiteral("小墨"), URL, QString(), true, VIP_END);
    cache->saveUserCache(full);
    QCOMPARE(row(7), QStringLiteral("7|墨客|小墨|%1|%2|1|2025-01-02T03:04:05.678").arg(URL, lowerMd5(URL)));

    // A PK room member list knows only id, name and head image.
    UserDataCache partial;
    partial.setId(7);
    partial.setName(QStringLiteral("墨客二"));
    partial.setUserImgUrl(URL);
    cache->saveUserCache(partial);
    // A save replaces the whole row and does not merge. The nickname and the date from the full
    // save become NULL, and the unset sex becomes 0.
    QCOMPARE(row(7), QStringLiteral("7|墨客二|NULL|%1|%2|0|NULL").arg(URL, lowerMd5(URL)));
    QVERIFY(!cache->getUserCache(7)->sex());
}

void TestCacheManager::leastRecentlyUsedLeavesFirst()
{
    // Fills the memory with 200 entries, which all still fit.
    for (qint64 id = 1; id <= 200; ++id) {
        UserDataCache user(id, QStringLiteral("user %1").arg(id), QString(), QString(), QString(), QVariant(),
                           QDateTime());
        cache->saveUserCache(user);
    }
    QVERIFY(cache->getUserCache(1)); // 2 is now the least recently used
    // From here on the name shows the source: "user N" comes from memory, "changed" from the file.
    rawSql(file, QStringLiteral("update UserDataCache set name='changed' where id in (1,2,3)"));

    QVERIFY(!cache->getUserCache(201)); // the 201st entry (an absent one) pushes 2 out
    QCOMPARE(cache->getUserCache(1)->name(), QStringLiteral("user 1"));
    QCOMPARE(cache->getUserCache(3)->name(), QStringLiteral("user 3"));
    // Has to be the last lookup. Loading 2 again pushes out the entry unused for longest; had it
    // come before the lookup of 3, that would have been 3, which would then read "changed" as
    // well.
    QCOMPARE(cache->getUserCache(2)->name(), QStringLiteral("changed"));
}

QTEST_MAIN(TestCacheManager)
#include "tst_cachemanager.moc"
