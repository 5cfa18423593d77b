/*
 * Checks BaseDao with a record whose properties cover the stored types, then with the text-keyed
 * GvBookMsg. Each test starts on a database file of its own, with the Probe table made in init(),
 * so generated keys start at 1. Most tests write through the dao and read the file back with
 * rawSql() on a separate connection, so a mistake shared by the dao's writing and reading cannot
 * cancel itself out. Failures are expected as thrown QString values, while a missing row is
 * expected as a null pointer.
 */
#include "store/basedao.h"
#include "store/book/gvbookmsg.h"
#include "store/dbutil.h"
#include "storetest.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

// A record with one property of each type the program stores; count is a QVariant in
// the middle, extra a QVariant at the end.
class Probe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id MEMBER id)
    Q_PROPERTY(QVariant count MEMBER count)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QDateTime stamp MEMBER stamp)
    Q_PROPERTY(QByteArray blob MEMBER blob)
    Q_PROPERTY(qlonglong big MEMBER big)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(QVariant extra MEMBER extra)

public:
    // An invalid QVariant stands for unset. insert() then leaves the key to the database and
    // writes the generated one back here.
    QVariant id;
    QVariant count;
    QString text;
    QDateTime stamp;
    QByteArray blob;
    // Plain types have no unset state, so a new record always carries 0 and false for these two,
    // never NULL.
    qlonglong big = 0;
    bool flag = false;
    QVariant extra;
};

// Supplies the table statement and inherits the base constructors, whose third argument lets a
// test point the same record class at another table.
class ProbeDao : public BaseDao<Probe>
{
public:
    using BaseDao<Probe>::BaseDao;
    bool createTable(const QString& table) override
    {
        // The column names must equal the property names of Probe, as rows and records are matched
        // by name. The table name comes in as a parameter because it need not be the class name.
        execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,count integer,"
                               "text text,stamp text,blob blob,big integer,flag integer,extra integer)")
                    .arg(table));
        return true;
    }
};

class TestBaseDao : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tableIsNamedAfterRecordClass();
    void insertStoresEachType();
    void insertLeavesOutInvalidValues_data();
    void insertLeavesOutInvalidValues();
    void updateWritesByKey_data();
    void updateWritesByKey();
    void saveInsertsThenUpdates();
    void textKeyedRecords();
    void findAndDelete();
    void fromRecordFillsComputedAndUnknownColumns();
    void failuresAreThrownWithReason();

private:
    QString row(qint64 id) const;

    QTemporaryDir dir;
    int serial = 0;
    QString file;
    QScopedPointer<ProbeDao> dao;
    const QDateTime when{QDate(2024, 3, 5), QTime(21, 7, 9, 123)};
};

void TestBaseDao::init()
{
    // Turns any warning that mentions QSql into a failure. The setting lasts for one test run
    // only, so it is made again before each test and each data row.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    // A new number each time gives each run an empty file, so rows left by one test cannot shift
    // the ids expected in the next.
    file = dir.filePath(QStringLiteral("%1.db").arg(++serial));
    dao.reset(new ProbeDao(file));
    dao->createTable(dao->getTable());
}

void TestBaseDao::cleanup()
{
    // The dao must be gone before the connections to its file are dropped, since Qt warns about
    // removing a connection that is still in use.
    dao.reset();
    DBUtil::removeDatabase(file);
}

// The stored row as text: each column's storage class and value.
QString TestBaseDao::row(qint64 id) const
{
    // typeof() tells the integer 1 from the text '1', which look the same once joined. quote()
    // turns the blob into a hex literal such as X'0001FF', so bytes that are not text stay
    // readable. If no row has the id, value(0) gives a null string and the comparison fails.
    return rawSql(file, QStringLiteral("select typeof(count),count,typeof(text),text,typeof(stamp),stamp,typeof(blob),"
                                       "quote(blob),typeof(big),big,typeof(flag),flag,typeof(extra),extra "
                                       "from Probe where id=%1")
                            .arg(id))
        .value(0);
}

void TestBaseDao::tableIsNamedAfterRecordClass()
{
    QCOMPARE(dao->getTable(), QStringLiteral("Probe"));
    QCOMPARE(QByteArray(dao->keyName()), QByteArray("id"));
    // A name passed to the constructor takes the place of the class name.
    QCOMPARE(ProbeDao(file, nullptr, QStringLiteral("Other")).getTable(), QStringLiteral("Other"));
    QCOMPARE(ProbeDao(file, nullptr, QStringLiteral("")).getTable(), QStringLiteral(""));
}

void TestBaseDao::insertStoresEachType()
{
    Probe probe;
    probe.count = 12;
    probe.text = QStringLiteral("第一章");
    probe.stamp = when;
    // The explicit length is needed: without it the array would end at the leading zero byte and
    // be empty.
    probe.blob = QByteArray("\x00\x01\xff", 3);
    // 1099511627776 does not fit in 32 bits, so a detour through int would show.
    probe.big = 1LL << 40;
    probe.flag = true;
    probe.extra = QStringLiteral("x");
    dao->insert(probe);
    // insert() changes the record it is given: the generated key is now in id.
    QCOMPARE(probe.id, QVariant(1));
    // The time is stored as ISO text with milliseconds and without a zone, and the bool as integer
    // 1.
    QCOMPARE(row(1), QStringLiteral("integer|12|text|第一章|text|2024-03-05T21:07:09.123|blob|X'0001FF'|"
                                    "integer|1099511627776|integer|1|text|x"));

    const QSharedPointer<Probe> found = dao->findById(1);
    QVERIFY(found);
    QCOMPARE(found->id, QVariant(qlonglong(1)));
    // The count went in as an int but SQLite integers come back as qlonglong, so code reading a
    // QVariant property should convert it and not rely on its type.
    QCOMPARE(found->count.metaType(), QMetaType::fromType<qlonglong>());
    QCOMPARE(found->count.toInt(), 12);
    QCOMPARE(found->text, probe.text);
    QCOMPARE(found->stamp, when);
    QCOMPARE(found->blob, probe.blob);
    QCOMPARE(found->big, probe.big);
    QCOMPARE(found->flag, true);
    // The shared pointer has to be the only owner, as a parent would delete the record a second
    // time.
    QVERIFY(found->parent() == nullptr);

    // Null texts, empty byte arrays and invalid times are stored as NULL.
    Probe empty;
    dao->insert(empty);
    QCOMPARE(empty.id, QVariant(2));
    QCOMPARE(row(2), QStringLiteral("null|NULL|null|NULL|null|NULL|null|NULL|integer|0|integer|0|null|NULL"));
    const QSharedPointer<Probe> back = dao->findById(2);
    // A stored NULL comes back as a null string, so it can still be told from an empty text.
    QVERIFY(back->text.isNull());
    QVERIFY(!back->stamp.isValid());
    QVERIFY(!back->flag);
}

void TestBaseDao::insertLeavesOutInvalidValues_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QVariant>("extra");
    QTest::addColumn<qint64>("storedId");
    QTest::addColumn<QString>("stored");

    QTest::newRow("all set") << QVariant(7) << QVariant(3) << QVariant(4) << qint64(7) << "integer|3|integer|4";
    QTest::newRow("id unset") << QVariant() << QVariant(3) << QVariant(4) << qint64(1) << "integer|3|integer|4";
    // This variant is null yet valid, unlike the one in the row above. Both have to end in a
    // generated key.
    QTest::newRow("id null") << QVariant(QMetaType::fromType<qlonglong>()) << QVariant(3) << QVariant(4) << qint64(1)
                             << "integer|3|integer|4";
    // This row and the next leave out a column in the middle and at the end of the list, where
    // joining the column names and placeholders could go wrong.
    QTest::newRow("middle unset") << QVariant() << QVariant() << QVariant(4) << qint64(1) << "null|NULL|integer|4";
    QTest::newRow("last unset") << QVariant() << QVariant(3) << QVariant() << qint64(1) << "integer|3|null|NULL";
}

void TestBaseDao::insertLeavesOutInvalidValues()
{
    QFETCH(QVariant, id);
    QFETCH(QVariant, count);
    QFETCH(QVariant, extra);
    QFETCH(qint64, storedId);
    QFETCH(QString, stored);

    Probe probe;
    probe.id = id;
    probe.count = count;
    probe.extra = extra;
    dao->insert(probe);
    // Compared as a number, because the id may be the caller's int or a generated key of another
    // integer type.
    QCOMPARE(probe.id.toLongLong(), storedId);
    QCOMPARE(rawSql(file, QStringLiteral("select id,typeof(count),count,typeof(extra),extra from Probe")),
             QStringList{QString::number(storedId) + QLatin1Char('|') + stored});
}

void TestBaseDao::updateWritesByKey_data()
{
    QTest::addColumn<bool>("includeInvalid");
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<QString>("stored");

    // The expected text is count and text of the updated row. That row held 5 and "old", so a 5
    // that survives means the column was not touched.
    QTest::newRow("set value written") << false << QVariant(9) << "9|new";
    QTest::newRow("unset value kept") << false << QVariant() << "5|new";
    QTest::newRow("unset value cleared") << true << QVariant() << "NULL|new";
}

void TestBaseDao::updateWritesByKey()
{
    QFETCH(bool, includeInvalid);
    QFETCH(QVariant, count);
    QFETCH(QString, stored);

    // Two equal rows get the keys 1 and 2. Only the first is updated, so an update that ignored
    // the key would also change the second, which must stay "5|old".
    for (int i = 0; i < 2; ++i) {
        Probe probe;
        probe.count = 5;
        probe.text = QStringLiteral("old");
        dao->insert(probe);
    }
    Probe probe;
    probe.id = 1;
    probe.count = count;
    probe.text = QStringLiteral("new");
    dao->update(probe, includeInvalid);
    QCOMPARE(rawSql(file, QStringLiteral("select count,text from Probe order by id")),
             QStringList({stored, QStringLiteral("5|old")}));
}

void TestBaseDao::saveInsertsThenUpdates()
{
    Probe probe;
    // No row has key 40 yet, so the first save inserts with the given key. The second finds it and
    // updates, leaving one row "40|b" and no duplicate key error.
    probe.id = 40;
    probe.text = QStringLiteral("a");
    dao->save(probe);
    probe.text = QStringLiteral("b");
    dao->save(probe);
    QCOMPARE(rawSql(file, QStringLiteral("select id,text from Probe")), QStringList{QStringLiteral("40|b")});
}

void TestBaseDao::textKeyedRecords()
{
    GvBookMsgDao msgs(file);
    msgs.checkTable();
    GvBookMsg msg;
    msg.setName(QStringLiteral("bookName"));
    msg.setValue(QStringLiteral("长夜"));
    msgs.insert(msg);
    // A key given by the caller must survive insert(): SQLite numbers these rows too, but that
    // number must not replace the name.
    QCOMPARE(msg.name(), QStringLiteral("bookName"));

    // Key and one more column: update writes that one column; with nothing to write it throws.
    msg.setValue(42);
    msgs.update(msg, false);
    // The value column has text affinity, so the integer 42 is stored and read back as the text
    // "42".
    QCOMPARE(msgs.findById(QStringLiteral("bookName"))->value(), QVariant(QStringLiteral("42")));
    msg.setValue(QVariant());
    QVERIFY_THROWS_EXCEPTION(QString, msgs.update(msg, false));
    QCOMPARE(msgs.findById(QStringLiteral("bookName"))->value(), QVariant(QStringLiteral("42")));
    msgs.update(msg, true);
    QVERIFY(msgs.findById(QStringLiteral("bookName"))->value().isNull());
}

void TestBaseDao::findAndDelete()
{
    for (int i = 0; i < 2; ++i) {
        Probe probe;
        dao->insert(probe);
    }
    LogCapture log;
    // An absent row, and in the next line an absent table, both give a null pointer without a
    // warning or critical line. Deleting from an absent table throws instead, as
    // failuresAreThrownWithReason() shows.
    QVERIFY(!dao->findById(99));
    QVERIFY(!ProbeDao(file, nullptr, QStringLiteral("Missing")).findById(1));
    QVERIFY(log.criticals().isEmpty());
    QVERIFY(log.captured(QtWarningMsg).isEmpty());

    dao->deleteById(1);
    QVERIFY(!dao->findById(1));
    QVERIFY(dao->findById(2));
}

void TestBaseDao::fromRecordFillsComputedAndUnknownColumns()
{
    for (int count : {3, 4}) {
        Probe probe;
        probe.count = count;
        dao->insert(probe);
    }
    // The alias count matches a property and receives 3 + 4 = 7. shade matches none and becomes a
    // dynamic property, while id, which is not selected, stays invalid.
    QSqlQuery sum = dao->execSql(QStringLiteral("select sum(count) count, 'x' shade from Probe"));
    QVERIFY(sum.next());
    const QSharedPointer<Probe> total = dao->fromRecord(sum.record());
    QCOMPARE(total->count.toInt(), 7);
    QVERIFY(!total->id.isValid());
    QCOMPARE(total->property("shade"), QVariant(QStringLiteral("x")));

    // An aggregate without matching rows still returns one row, holding NULL, so next() succeeds
    // and the null has to reach the property.
    QSqlQuery none = dao->execSql(QStringLiteral("select sum(count) count from Probe where id=?"), {-1});
    QVERIFY(none.next());
    QVERIFY(dao->fromRecord(none.record())->count.isNull());
}

void TestBaseDao::failuresAreThrownWithReason()
{
    Probe probe;
    probe.id = 1;
    dao->insert(probe);
    // Stays empty if nothing is thrown, and then the check after the try block fails.
    QString duplicate;
    try {
        dao->insert(probe);
    } catch (const QString& reason) {
        duplicate = reason;
    }
    QVERIFY2(duplicate.contains(QStringLiteral("UNIQUE constraint failed")), qPrintable(duplicate));
    // The refused insert must leave the first row as the only one.
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from Probe")), QStringList{QStringLiteral("1")});

    ProbeDao missing(file, nullptr, QStringLiteral("Missing"));
    try {
        missing.deleteById(1);
        // Reached only when deleteById() returns normally, which would hide the missing table from
        // the caller.
        QFAIL("no throw");
    } catch (const QString& reason) {
        QVERIFY2(reason.contains(QStringLiteral("no such table: Missing")), qPrintable(reason));
    }
}

QTEST_GUILESS_MAIN(TestBaseDao)
#include "tst_basedao.moc"
