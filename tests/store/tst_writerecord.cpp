/*
 * Checks WriteRecordManager against real SQLite files: the schema and its upgrade, the MD5 tag on
 * a row, inserts that fail part-way, the day's collection, the day sums and writers on several
 * threads. init() gives each test a new path, open() makes the manager on it, and rawSql() reads
 * or alters the file behind the manager's back. The manager takes the time from clockTime, which
 * insertAt() moves to the row's moment and leaves there. A test therefore sets clockTime again
 * before it asks about today. Rows are compared as text, the columns joined by a bar.
 */
#include "store/dbutil.h"
#include "store/records/writerecordmanager.h"
#include "storetest.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>
#include <memory>

namespace {

// initTestCase() puts this into the environment and the expected tag texts end in it, so both
// sides hash the same salt.
const QString SALT = QStringLiteral("TestSalt01");
// Also written out as 1001 in OLD_ROW, in the tag texts and in one tampering of collection(), so a
// new value has to go there too.
constexpr qint64 USER = 1001;
constexpr qint64 OTHER_USER = 2002;

// Local time, so the result depends on the zone set in initTestCase(). In the repeated autumn hour
// it cannot say which of the two moments is meant, so that test passes epoch milliseconds instead.
QDateTime at(const QDate& date, int hour, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(date, QTime(hour, minute, second, ms));
}

// The tag is compared in upper case: a row whose tag was turned to lower case counts as changed in
// collection().
QString upperMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

// The layout before the upgrade: the same columns as in newFileSchema(), without md5 at the end.
const QString OLD_TABLE = QStringLiteral(
    "create table WriteRecord(id integer primary key not null,userId integer not null,count integer not null,"
    "fee real not null,useTime integer not null,createAt integer not null,isBlackHome integer not null,"
    "upload integer not null)");
// createAt is declared integer, yet SQLite keeps a text that is no number as text, so the date
// stays readable.
const QString OLD_ROW = QStringLiteral(
    "insert into WriteRecord values(1,1001,12,0.5,5000,'2024-03-05T21:07:09.123',0,0)");
const QString META = QStringLiteral("create table DB_META(name text primary key not null,value text not null)");

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row, so no
// row sees the database of another.
class TestWriteRecord : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newFileSchema();
    void upgradeFromVersion0_data();
    void upgradeFromVersion0();
    void tagText_data();
    void tagText();
    void insertStoresTaggedRow();
    void failedInsertLeavesNoRow_data();
    void failedInsertLeavesNoRow();
    void collection();
    void repeatedAutumnHourKeepsItsRow_data();
    void repeatedAutumnHourKeepsItsRow();
    void dayWindows_data();
    void dayWindows();
    void todayTotals();
    void uploadFinish();
    void concurrentInserts();

private:
    // The reference is good until the next open() or reset of manager.
    WriteRecordManager& open(const QString& path);
    WriteRecordManager& open() { return open(file); }
    bool insertAt(const QDateTime& time, qint64 userId, qint64 count, qint64 useTime = 1000, double fee = 0.5);
    qint64 lastId() const;

    // Declared before manager and so destroyed after it: the folder outlives whatever still uses a
    // file in it.
    QTemporaryDir dir;
    int serial = 0;
    QString file;
    std::unique_ptr<WriteRecordManager> manager;
    // Read through a lambda at each call, so a new value takes effect without opening the manager
    // again.
    QDateTime clockTime;
};

void TestWriteRecord::initTestCase()
{
    // A zone with summer time, so the day windows and the repeated autumn hour are real.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read TZ again after the change.
    tzset();
    // Summer time in Berlin is two hours ahead of UTC, 7200 seconds. Without the zone's data the
    // tests stop here, not later with puzzling sums.
    QCOMPARE(QDateTime(QDate(2024, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
    // Set before the first test makes a manager.
    qputenv("GAVRO_RECORD_SALT", SALT.toLatin1());
}

void TestWriteRecord::init()
{
    // A Qt SQL warning, for instance about a connection removed while in use, fails the test. The
    // setting lasts for one test, so it is made again here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    file = dir.filePath(QStringLiteral("%1/records.db").arg(++serial));
    // SQLite creates a missing file but not a missing folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
}

void TestWriteRecord::cleanup()
{
    // The manager goes before the connection it works on.
    manager.reset();
    // Takes the path that file holds now, which failedInsertLeavesNoRow() may have changed since
    // init().
    DBUtil::removeDatabase(file);
}

WriteRecordManager& TestWriteRecord::open(const QString& path)
{
    // The new manager is constructed before the old one is deleted. A test that wants a true
    // reopening resets manager first, as upgradeFromVersion0() does.
    manager.reset(new WriteRecordManager(path));
    manager->setClock([this] { return clockTime; });
    return *manager;
}

bool TestWriteRecord::insertAt(const QDateTime& time, qint64 userId, qint64 count, qint64 useTime, double fee)
{
    // The clock stays at this moment after the insert.
    clockTime = time;
    return manager->insert(userId, count, useTime, fee, false);
}

qint64 TestWriteRecord::lastId() const
{
    // The highest id is the newest row's, because SQLite gives a new row the highest id plus one
    // here.
    return rawSql(file, QStringLiteral("select max(id) from WriteRecord")).value(0).toLongLong();
}

void TestWriteRecord::newFileSchema()
{
    open();
    // SQLite keeps the text of the statement, so even a changed space between the columns fails
    // this comparison.
    QCOMPARE(rawSql(file, QStringLiteral("select sql from sqlite_master where name='WriteRecord'")),
             QStringList{QStringLiteral(
                 "CREATE TABLE WriteRecord(id integer primary key not null,userId integer not null,"
                 "count integer not null,fee real not null,useTime integer not null,createAt integer not null,"
                 "isBlackHome integer not null,upload integer not null,md5 text)")});
    // An integer primary key is the row id itself and adds no index, so just these two are listed.
    QCOMPARE(rawSql(file, QStringLiteral("select name from sqlite_master where type='index' and "
                                         "tbl_name='WriteRecord' order by name")),
             (QStringList{"createAt", "userId"}));
    // The version is text because the column is; a number written there would be converted as
    // well.
    QCOMPARE(rawSql(file, QStringLiteral("select name,value,typeof(value) from DB_META")),
             QStringList{"WriteRecord_VERSION|1|text"});
}

void TestWriteRecord::upgradeFromVersion0_data()
{
    QTest::addColumn<QStringList>("setup");
    // A file without any DB_META table must be taken as version 0.
    QTest::newRow("no version row") << QStringList{OLD_TABLE, OLD_ROW};
    // The unquoted 0 is stored as the text 0, since the value column is declared text.
    QTest::newRow("version row 0") << QStringList{OLD_TABLE, OLD_ROW, META,
                                                  "insert into DB_META(name,value) values('WriteRecord_VERSION',0)"};
}

void TestWriteRecord::upgradeFromVersion0()
{
    QFETCH(QStringList, setup);
    // The old tables have to be there before the manager first opens the file.
    rawSql(file, setup);
    // Created before open(), so that errors logged during the upgrade are caught.
    LogCapture log;
    open();
    QCOMPARE(log.criticals(), QStringList());
    QCOMPARE(rawSql(file, QStringLiteral("select name from pragma_table_info('WriteRecord') order by cid")).last(),
             QStringLiteral("md5"));
    QCOMPARE(rawSql(file, QStringLiteral("select value from DB_META where name='WriteRecord_VERSION'")),
             QStringList{"1"});
    // The upgrade does not tag old rows. Their tag stays NULL, which the collection treats as a
    // missing tag and not as a wrong one.
    QCOMPARE(rawSql(file, QStringLiteral("select id,count,md5 from WriteRecord")), QStringList{"1|12|NULL"});

    // Opened again, nothing is upgraded twice.
    manager.reset();
    // Adding md5 once more would be refused as a duplicate column; the log from the first opening
    // is still capturing.
    open();
    QCOMPARE(log.criticals(), QStringList());
}

void TestWriteRecord::tagText_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<double>("fee");
    QTest::addColumn<bool>("flags");
    QTest::addColumn<QString>("text");

    // 1709669229123 is 21:07:09.123 on 5 March 2024 in Berlin. One arg() call fills both %1
    // places, so arg(0) gives -0-0- for the two flags.
    const QString tail = QStringLiteral("-5000-1709669229123-%1-%1-") + SALT;
    QTest::newRow("example") << qint64(7) << 0.5 << false << "7-1001-12-0.5" + tail.arg(0);
    QTest::newRow("whole fee") << qint64(7) << 12.0 << false << "7-1001-12-12" + tail.arg(0);
    // The fee is written with six significant digits. 2500000 has seven before the point and so
    // turns to the exponent form; 12 stays plain.
    QTest::newRow("large fee") << qint64(7) << 2.5e6 << false << "7-1001-12-2.5e+06" + tail.arg(0);
    // Below 0.0001 the exponent form is used too, with at least two exponent digits.
    QTest::newRow("small fee") << qint64(7) << 1e-5 << false << "7-1001-12-1e-05" + tail.arg(0);
    QTest::newRow("zero fee") << qint64(7) << 0.0 << false << "7-1001-12-0" + tail.arg(0);
    // The product in single precision is slightly off 0.3, but the error lies beyond the sixth
    // digit and rounding removes it.
    QTest::newRow("single-precision fee") << qint64(7) << double(0.1f * 3) << false << "7-1001-12-0.3" + tail.arg(0);
    QTest::newRow("flags set") << qint64(7) << 0.5 << true << "7-1001-12-0.5" + tail.arg(1);
    QTest::newRow("other id") << qint64(8) << 0.5 << false << "8-1001-12-0.5" + tail.arg(0);
}

void TestWriteRecord::tagText()
{
    QFETCH(qint64, id);
    QFETCH(double, fee);
    QFETCH(bool, flags);
    QFETCH(QString, text);
    open();
    // The record is built by hand and never stored, so any id can be tried. USER, 12, 5000 and the
    // time must match the fixed parts of the expected texts.
    const WriteRecord record(id, USER, 12, fee, 5000, QDateTime::fromMSecsSinceEpoch(1709669229123), flags, flags,
                             QString());
    QCOMPARE(manager->recordMd5(record), upperMd5(text));
}

void TestWriteRecord::insertStoresTaggedRow()
{
    open();
    const QDateTime now = at(QDate(2024, 3, 5), 21, 7, 9, 123);
    QVERIFY(insertAt(now, USER, 12, 5000, 0.5));
    // The tag uses milliseconds since the epoch, while the row below holds the same moment as
    // local text. The id is 1, as the file is new.
    const QString tag = upperMd5(QStringLiteral("1-1001-12-0.5-5000-%1-0-0-").arg(now.toMSecsSinceEpoch()) + SALT);
    QCOMPARE(rawSql(file, QStringLiteral("select * from WriteRecord")),
             QStringList{"1|1001|12|0.5|5000|2024-03-05T21:07:09.123|0|0|" + tag});

    // The tag covers the id the database gives.
    QVERIFY(insertAt(now, USER, 12, 5000, 0.5));
    // Everything but the id is the same as in the first row, so a tag made without the real id
    // would show up here.
    QCOMPARE(rawSql(file, QStringLiteral("select md5 from WriteRecord where id=2")),
             QStringList{upperMd5(QStringLiteral("2-1001-12-0.5-5000-%1-0-0-").arg(now.toMSecsSinceEpoch()) + SALT)});
}

// Each row makes a different step of the insert fail: the insert itself, the update that writes
// the tag, the commit and the begin.
void TestWriteRecord::failedInsertLeavesNoRow_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<bool>("foreignKeys");
    QTest::addColumn<bool>("unopenable");

    const QStringList none;
    QTest::newRow("row refused") << QStringList{"create trigger refuse before insert on WriteRecord "
                                                "begin select raise(abort,'row refused'); end"}
                                 << false << false;
    // By now the row is already in the table, waiting for a tag that needs its id, so it has to be
    // rolled back.
    QTest::newRow("tag refused") << QStringList{"create trigger refuse before update on WriteRecord "
                                                "begin select raise(abort,'tag refused'); end"}
                                 << false << false;
    // A deferred foreign key fails only at the commit.
    QTest::newRow("commit refused") << QStringList{"create table Parent(id integer primary key)",
                                                   "create table Child(parentId integer references Parent(id) "
                                                   "deferrable initially deferred)",
                                                   "create trigger orphan after insert on WriteRecord "
                                                   "begin insert into Child values(999); end"}
                                    << true << false;
    // There is no setup for this one, since no database can be opened to run it on.
    QTest::newRow("begin refused") << none << false << true;
}

void TestWriteRecord::failedInsertLeavesNoRow()
{
    QFETCH(QStringList, setup);
    QFETCH(bool, foreignKeys);
    QFETCH(bool, unopenable);

    LogCapture log;
    if (unopenable) {
        // init() made just the numbered folder, so SQLite cannot create a file in this one. The
        // member is changed because open() and cleanup() work with it.
        file = dir.filePath(QStringLiteral("missing/records.db"));
    }
    // Before the setup, because the triggers name the table that the manager creates.
    open();
    if (!setup.isEmpty()) {
        rawSql(file, setup);
    }
    if (foreignKeys) {
        // SQLite keeps this setting per connection and not in the file, and ignores it inside a
        // transaction. It is therefore made on the connection DBUtil hands out, before the insert.
        QVERIFY(QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA foreign_keys=ON")));
    }
    QVERIFY(!insertAt(at(QDate(2024, 3, 5), 12), USER, 12));
    // A failure is logged once, whichever step refused.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("WriteRecordManager::insert:")), 1);
    if (unopenable) {
        QVERIFY(!QFileInfo::exists(file));
    } else {
        QCOMPARE(rawSql(file, QStringLiteral("select count(*) from WriteRecord")), QStringList{"0"});
        // The connection is usable again afterwards.
        rawSql(file, QStringList{"drop trigger if exists refuse", "drop trigger if exists orphan"});
        // SQLite refuses a begin inside an open transaction, so this insert would fail if the
        // earlier one had not been rolled back.
        QVERIFY(insertAt(at(QDate(2024, 3, 5), 12), USER, 12));
        QCOMPARE(rawSql(file, QStringLiteral("select count(*) from WriteRecord")), QStringList{"1"});
    }
}

void TestWriteRecord::collection()
{
    // Kept rows are returned unchanged. Deleted ones had a tag that no longer fits, Flagged ones
    // had no tag and are marked as uploaded, and Untouched ones lie outside the collection.
    enum Outcome { Kept, Deleted, Flagged, Untouched };
    struct Case {
        const char* name;
        QDateTime time;
        qint64 userId;
        QString tamper; // %1 = the row's id
        qint64 idShift; // how the tampering moved the id
        Outcome outcome;
    };
    const QDate day(2024, 3, 6);
    // The first arg() fills %1 with the change and leaves %2 as the lowest marker, which
    // tamper.arg(id) later fills with the row's id.
    const QString set = QStringLiteral("update WriteRecord set %1 where id=%2");
    // The tampered rows stay within the collection's reach. The row with a changed userId starts
    // with the other user and is moved to USER, and the changed createAt is still on the same day.
    // The reported row lacks a tag like the flagged ones, but its upload flag already keeps it
    // out.
    const QList<Case> cases = {
        {"valid", at(day, 10), USER, QString(), 0, Kept},
        {"id changed", at(day, 10), USER, set.arg("id=id+1000"), 1000, Deleted},
        {"userId changed", at(day, 10), OTHER_USER, set.arg("userId=1001"), 0, Deleted},
        {"count changed", at(day, 10), USER, set.arg("count=count+1"), 0, Deleted},
        {"fee changed", at(day, 10), USER, set.arg("fee=fee*2"), 0, Deleted},
        {"useTime changed", at(day, 10), USER, set.arg("useTime=useTime+1"), 0, Deleted},
        {"createAt changed", at(day, 10), USER, set.arg("createAt='2024-03-06T11:00:00.000'"), 0, Deleted},
        {"tag case changed", at(day, 10), USER, set.arg("md5=lower(md5)"), 0, Deleted},
        {"null tag", at(day, 10), USER, set.arg("md5=NULL"), 0, Flagged},
        {"empty tag", at(day, 10), USER, set.arg("md5=''"), 0, Flagged},
        {"first moment of the day", at(day, 0), USER, QString(), 0, Kept},
        {"last moment of the day", at(day, 23, 59, 59, 999), USER, QString(), 0, Kept},
        {"last moment of yesterday", at(day.addDays(-1), 23, 59, 59, 999), USER, QString(), 0, Untouched},
        {"reported", at(day, 10), USER, set.arg("upload=1,md5=''"), 0, Untouched},
        {"other user", at(day, 10), OTHER_USER, QString(), 0, Untouched},
    };

    open();
    QList<qint64> ids;
    QStringList before;
    QList<qint64> expected;
    for (int i = 0; i < cases.size(); ++i) {
        QVERIFY(insertAt(cases[i].time, cases[i].userId, 10 + i));
        // Read before the tampering. The second row gets id 2 and is moved to 1002, so the third
        // one is 1003.
        qint64 id = lastId();
        if (!cases[i].tamper.isEmpty()) {
            rawSql(file, cases[i].tamper.arg(id));
        }
        // Follows a moved row, so that the later lookups search for 1002 and not for 2.
        id += cases[i].idShift;
        ids << id;
        // Taken after the tampering: the comparison below is about what the collection changes,
        // not the tampering.
        before << rawSql(file, QStringLiteral("select * from WriteRecord where id=%1").arg(id)).value(0);
        if (cases[i].outcome == Kept) {
            expected << id;
        }
    }

    // Noon, yet the row from 23:59:59.999 is expected too: the window is the whole day, not the
    // time up to now.
    clockTime = at(day, 12);
    LogCapture log;
    QList<qint64> returned;
    for (const QSharedPointer<WriteRecord>& record : manager->todayNotUploadRecord(USER)) {
        returned << record->id().toLongLong();
    }
    // The order of the returned records is not tested. The expected ids are 1, 1011 and 1012,
    // already ascending.
    std::sort(returned.begin(), returned.end());
    QCOMPARE(returned, expected);
    QCOMPARE(log.criticals(), QStringList());

    for (int i = 0; i < cases.size(); ++i) {
        // A row that is gone gives an empty list, and value(0) turns that into an empty string.
        const QString row = rawSql(file, QStringLiteral("select * from WriteRecord where id=%1").arg(ids[i])).value(0);
        switch (cases[i].outcome) {
        case Kept:
        case Untouched:
            QVERIFY2(row == before[i], cases[i].name);
            break;
        case Deleted:
            QVERIFY2(row.isEmpty(), cases[i].name);
            break;
        case Flagged:
            // Flagging sets upload and leaves the tag as it was. The last column of the earlier
            // row tells whether that was NULL or empty.
            QVERIFY2(rawSql(file, QStringLiteral("select upload,md5 from WriteRecord where id=%1").arg(ids[i]))
                         == QStringList{before[i].section(QLatin1Char('|'), -1) == QLatin1String("NULL") ? "1|NULL"
                                                                                                          : "1|"},
                     cases[i].name);
            break;
        }
    }
}

void TestWriteRecord::repeatedAutumnHourKeepsItsRow_data()
{
    // 02:30 on 29 October 2023 happens twice in Berlin: first in summer time, then an hour
    // later in winter time. Both are stored as the same text.
    QTest::addColumn<QDateTime>("made");
    // 00:30 UTC, two hours behind the local clock. The next row is 01:30 UTC, one hour behind it.
    QTest::newRow("summer-time 02:30") << QDateTime::fromMSecsSinceEpoch(1698539400000);
    QTest::newRow("winter-time 02:30") << QDateTime::fromMSecsSinceEpoch(1698543000000);
}

void TestWriteRecord::repeatedAutumnHourKeepsItsRow()
{
    QFETCH(QDateTime, made);
    // Both moments must read 02:30, or the test would not reach the repeated hour.
    QCOMPARE(made.time(), QTime(2, 30));
    open();
    QVERIFY(insertAt(made, USER, 12));
    QCOMPARE(rawSql(file, QStringLiteral("select createAt from WriteRecord")), QStringList{"2023-10-29T02:30:00.000"});
    clockTime = at(QDate(2023, 10, 29), 12);
    // The stored text fits two moments 3600000 ms apart, and the tag was made from one of them.
    // The row has to be accepted whichever it was, and not deleted as changed.
    QCOMPARE(manager->todayNotUploadRecord(USER).size(), 1);
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from WriteRecord")), QStringList{"1"});
}

void TestWriteRecord::dayWindows_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("month");
    QTest::addColumn<int>("days");
    QTest::addColumn<QDate>("first");

    // The week starts on Monday, here the 12th, and has seven days even when some lie ahead of
    // today.
    QTest::newRow("week from a Wednesday") << QDate(2024, 2, 14) << false << 7 << QDate(2024, 2, 12);
    QTest::newRow("week on its Monday") << QDate(2024, 2, 12) << false << 7 << QDate(2024, 2, 12);
    QTest::newRow("week on its Sunday") << QDate(2024, 2, 18) << false << 7 << QDate(2024, 2, 12);
    QTest::newRow("leap February") << QDate(2024, 2, 14) << true << 29 << QDate(2024, 2, 1);
    QTest::newRow("common February") << QDate(2023, 2, 10) << true << 28 << QDate(2023, 2, 1);
    // 31 March 2024 has 23 hours in Berlin, and the row written at 03:30 must still count for it.
    QTest::newRow("month with the spring change") << QDate(2024, 3, 31) << true << 31 << QDate(2024, 3, 1);
}

void TestWriteRecord::dayWindows()
{
    QFETCH(QDate, today);
    QFETCH(bool, month);
    QFETCH(int, days);
    QFETCH(QDate, first);

    open();
    // One millisecond before the week begins: absent from the week, but part of the February sums.
    QVERIFY(insertAt(at(QDate(2024, 2, 11), 23, 59, 59, 999), USER, 7));
    QVERIFY(insertAt(at(QDate(2024, 2, 12), 0), USER, 5));
    QVERIFY(insertAt(at(QDate(2024, 2, 12), 13), USER, 6));
    // Would push the 12th to 111 if the user were ignored.
    QVERIFY(insertAt(at(QDate(2024, 2, 12), 12), OTHER_USER, 100));
    QVERIFY(insertAt(at(QDate(2024, 2, 18), 23, 59, 59, 999), USER, 4));
    QVERIFY(insertAt(at(QDate(2024, 2, 29), 10), USER, 9));
    QVERIFY(insertAt(at(QDate(2023, 2, 1), 0), USER, 3));
    QVERIFY(insertAt(at(QDate(2024, 3, 31), 3, 30), USER, 8));
    // The 12th holds 5 + 6 = 11. Dates outside the tested window are simply not looked up.
    const QHash<QDate, qint64> sums = {{QDate(2024, 2, 11), 7}, {QDate(2024, 2, 12), 11}, {QDate(2024, 2, 18), 4},
                                       {QDate(2024, 2, 29), 9}, {QDate(2023, 2, 1), 3},   {QDate(2024, 3, 31), 8}};

    // The inserts left the clock at 31 March 2024.
    clockTime = at(today, 12);
    const QList<QPair<qint64, qint64>> record = manager->getWordRecord(USER, month);
    QCOMPARE(record.size(), days);
    for (int i = 0; i < days; ++i) {
        // Steps by calendar days, not by 24 hours, which would drift after a clock change.
        const QDate date = first.addDays(i);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(record[i].first), at(date, 0));
        // value() gives 0 for a date without rows, so empty days must be present with a zero.
        QCOMPARE(record[i].second, sums.value(date));
    }
}

void TestWriteRecord::todayTotals()
{
    open();
    const QDate day(2024, 3, 6);
    clockTime = at(day, 12);
    // Without rows the answer is a pair of zeros.
    QCOMPARE(manager->getTodayWordCountAndTime(USER), qMakePair(qint64(0), qint64(0)));

    QVERIFY(insertAt(at(day, 0), USER, 10, 3000));
    QVERIFY(insertAt(at(day, 23, 59, 59, 999), USER, 5, 2000));
    QVERIFY(insertAt(at(day.addDays(-1), 23, 59, 59, 999), USER, 100, 4000));
    QVERIFY(insertAt(at(day, 12), OTHER_USER, 100, 4000));
    clockTime = at(day, 12);
    // 10 + 5 words and 3000 + 2000 of time: both ends of the day count, yesterday and the other
    // user do not.
    QCOMPARE(manager->getTodayWordCountAndTime(USER), qMakePair(qint64(15), qint64(5000)));
}

void TestWriteRecord::uploadFinish()
{
    open();
    const QDate day(2024, 3, 6);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(insertAt(at(day, 10 + i), i < 2 ? USER : OTHER_USER, 10 + i));
    }
    const QStringList before = rawSql(file, QStringLiteral("select * from WriteRecord order by id"));
    // An empty list must change nothing, rather than mark every row.
    manager->uploadFinish({});
    QCOMPARE(rawSql(file, QStringLiteral("select * from WriteRecord order by id")), before);

    clockTime = at(day, 12);
    manager->uploadFinish(manager->todayNotUploadRecord(USER));
    // Finishing sets upload and empties the tag of the two rows handed over; the third belongs to
    // the other user.
    QCOMPARE(rawSql(file, QStringLiteral("select id,upload,md5 from WriteRecord order by id")).mid(0, 2),
             (QStringList{"1|1|", "2|1|"}));
    QCOMPARE(rawSql(file, QStringLiteral("select * from WriteRecord where id=3")).value(0), before[2]);
    QVERIFY(manager->todayNotUploadRecord(USER).isEmpty());
}

void TestWriteRecord::concurrentInserts()
{
    open();
    // clockTime is a plain member and would be shared by the threads. This clock has no shared
    // state, and it is set before the threads start.
    manager->setClock([] { return QDateTime::currentDateTime(); });
    constexpr int threads = 4;
    constexpr int perThread = 50;
    LogCapture log;
    QAtomicInt written;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        // Captures by reference, which holds because the threads are waited for before the locals
        // go.
        workers << QThread::create([&] {
            for (int i = 0; i < perThread; ++i) {
                if (manager->insert(USER, 1, 100, 0.5, false)) {
                    written.fetchAndAddRelaxed(1);
                }
            }
        });
        workers.last()->start();
    }
    // The GUI thread collects and totals while the savers write.
    while (std::any_of(workers.cbegin(), workers.cend(), [](QThread* worker) { return worker->isRunning(); })) {
        // The results do not matter; the calls are there to compete with the writers.
        manager->todayNotUploadRecord(USER);
        manager->getTodayWordCountAndTime(USER);
    }
    for (QThread* worker : workers) {
        // A QThread must not be destroyed while it runs.
        worker->wait();
        delete worker;
    }
    // Relaxed access is enough, since wait() has already ordered the workers' writes before this
    // read.
    QCOMPARE(written.loadRelaxed(), threads * perThread);
    // Expects 200|0: four threads with 50 rows each, none without a tag. A half-written row seen
    // by the collection, or one deleted by it, would change these numbers.
    QCOMPARE(rawSql(file, QStringLiteral("select count(*),sum(md5 is null) from WriteRecord")),
             QStringList{QStringLiteral("%1|0").arg(threads * perThread)});
    QCOMPARE(log.criticals(), QStringList());
}

QTEST_MAIN(TestWriteRecord)
#include "tst_writerecord.moc"
