/*
 * Checks how BaseDao brings a table and its version row in DB_META to the state the code asks for:
 * created, upgraded, left alone or rolled back. VersionedDao lets a test choose the code's
 * version, whether an upgrade succeeds and whether creation throws, and it records the upgrade
 * calls. The data rows describe a starting file, on which checkTable runs once before the file is
 * read back with rawSql. Two further tests cover a repeated check and a check inside a larger
 * transaction.
 */
#include "store/basedao.h"
#include "store/dbutil.h"
#include "store/transutil.h"
#include "storetest.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

// The class name serves as the table name, and the properties match the columns that createTable
// makes.
class Versioned : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)

public:
    QVariant id;
    QString label;
};

// A DAO whose version, upgrade result and table creation the test chooses.
class VersionedDao : public BaseDao<Versioned>
{
public:
    VersionedDao(const QString& file, int code, bool upgrades, bool createThrows)
        : BaseDao<Versioned>(file)
        , code(code)
        , upgrades(upgrades)
        , createThrows(createThrows)
    {
    }
    bool createTable(const QString& table) override
    {
        execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,label text)").arg(table));
        // Throwing after the create statement means that the table already exists inside the
        // transaction, so a test can see whether it is rolled back.
        if (createThrows) {
            throw QStringLiteral("creation refused");
        }
        return true;
    }
    int version() override { return code; }
    bool upgrade(const QString& table, int oldVersion, int newVersion) override
    {
        calls << QStringLiteral("%1:%2->%3").arg(table).arg(oldVersion).arg(newVersion);
        // False tells the check that the upgrade was not made, and the stored version must then
        // stay as it is.
        return upgrades;
    }

    QStringList calls;

private:
    const int code;
    const bool upgrades;
    const bool createThrows;
};

namespace {

const QString tableSql = QStringLiteral("create table Versioned(id integer primary key autoincrement not null,label text)");
const QString metaSql = QStringLiteral("create table DB_META(name text primary key not null,value text not null)");

QString metaRow(int value)
{
    // The number goes into a text column, so SQLite's column affinity turns it into text:
    // metaRow(3) reads back as text|3, just like a row written by the check.
    return QStringLiteral("insert into DB_META(name,value) values('Versioned_VERSION',%1)").arg(value);
}

} // namespace

class TestCheckTable : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void versions_data();
    void versions();
    void secondCheckWritesNothing();
    void failedCheckDoomsAnOuterTransaction();

private:
    QTemporaryDir dir;
    QString file;
    int serial = 0;
};

void TestCheckTable::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    // This only picks a name and creates nothing, so a case without setup starts with no file at
    // all.
    file = dir.filePath(QStringLiteral("%1.db").arg(++serial));
}

void TestCheckTable::cleanup()
{
    DBUtil::removeDatabase(file);
}

void TestCheckTable::versions_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("upgrades");
    QTest::addColumn<bool>("createThrows");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("row");      // stored version row, "-" when absent
    QTest::addColumn<bool>("tableExists");
    QTest::addColumn<QString>("critical"); // logged check failure, empty when none

    const QStringList none;
    QTest::newRow("new file") << none << 0 << false << false << none << "text|0" << true << "";
    // A table that the check creates itself gets the code's version at once, without a call to
    // upgrade.
    QTest::newRow("new file, version 1") << none << 1 << true << false << none << "text|1" << true << "";
    QTest::newRow("table without row, version 0") << QStringList{tableSql} << 0 << false << false << none << "text|0"
                                                  << true << "";
    // An existing table without a version row counts as version 0, so code at version 1 upgrades
    // it from there.
    QTest::newRow("table without row, version 1")
        << QStringList{tableSql} << 1 << true << false << QStringList{"Versioned:0->1"} << "text|1" << true << "";
    QTest::newRow("row at 0, version 1") << QStringList{tableSql, metaSql, metaRow(0)} << 1 << true << false
                                         << QStringList{"Versioned:0->1"} << "text|1" << true << "";
    // One call covers the whole distance, 0->3, instead of one call for each step.
    QTest::newRow("row at 0, version 3") << QStringList{tableSql, metaSql, metaRow(0)} << 3 << true << false
                                         << QStringList{"Versioned:0->3"} << "text|3" << true << "";
    QTest::newRow("upgrade not made keeps the row") << QStringList{tableSql, metaSql, metaRow(0)} << 1 << false << false
                                                    << QStringList{"Versioned:0->1"} << "text|0" << true << "";
    QTest::newRow("upgrade not made writes no row")
        << QStringList{tableSql} << 1 << false << false << QStringList{"Versioned:0->1"} << "-" << true << "";
    QTest::newRow("newer file is not downgraded")
        << QStringList{tableSql, metaSql, metaRow(5)} << 1 << true << false << none << "text|5" << true << "";
    // The table is created again, but the row keeps its 3 although the code is at 1: a stored
    // version is not lowered.
    QTest::newRow("table missing, row present")
        << QStringList{metaSql, metaRow(3)} << 1 << true << false << none << "text|3" << true << "";
    QTest::newRow("failing creation rolls back") << none << 0 << false << true << none << "-" << false
                                                 << "BaseDao<T>::checkTable: \"creation refused\"";
    // The constraint refuses the version 0 that the check wants to store, and the new table must
    // not stay behind without its row.
    QTest::newRow("failing version write rolls back")
        << QStringList{QStringLiteral("create table DB_META(name text primary key not null,value text not null "
                                      "check(value!='0'))")}
        << 0 << false << false << none << "-" << false << "BaseDao<T>::checkTable: \"CHECK constraint failed";
    QTest::newRow("index name taken by another table")
        << QStringList{QStringLiteral("create table Other(name text)"), QStringLiteral("create index name on Other(name)")}
        << 0 << false << false << none << "text|0" << true << "";
}

void TestCheckTable::versions()
{
    QFETCH(QStringList, setup);
    QFETCH(int, code);
    QFETCH(bool, upgrades);
    QFETCH(bool, createThrows);
    QFETCH(QStringList, calls);
    QFETCH(QString, row);
    QFETCH(bool, tableExists);
    QFETCH(QString, critical);

    if (!setup.isEmpty()) {
        rawSql(file, setup);
    }
    LogCapture log;
    VersionedDao dao(file, code, upgrades, createThrows);
    dao.checkTable();
    QCOMPARE(dao.calls, calls);
    const QStringList criticals = log.criticals();
    QCOMPARE(criticals.size(), critical.isEmpty() ? 0 : 1);
    QVERIFY(critical.isEmpty() || criticals.first().startsWith(critical));
    const QStringList tables =
        rawSql(file, QStringLiteral("select name from sqlite_master where type='table' order by name"));
    QCOMPARE(tables.contains(QStringLiteral("Versioned")), tableExists);
    if (tables.contains(QStringLiteral("DB_META"))) {
        // typeof shows that the version is stored as text. A missing row yields "-" through the
        // default value; a missing DB_META is handled apart, since this query would fail on it.
        const QStringList rows = rawSql(
            file, QStringLiteral("select typeof(value),value from DB_META where name='Versioned_VERSION'"));
        QCOMPARE(rows.value(0, QStringLiteral("-")), row);
    } else {
        QCOMPARE(row, QStringLiteral("-"));
    }
}

void TestCheckTable::secondCheckWritesNothing()
{
    VersionedDao(file, 1, true, false).checkTable();
    // Closing the connections first means that the bytes and the time read next belong to a
    // database at rest.
    DBUtil::removeDatabase(file);
    const QByteArray before = fileBytes(file);
    const QDateTime modified = QFileInfo(file).lastModified();
    // Without the wait, a write right after the first check might leave the same modification time
    // and go unnoticed.
    QTest::qWait(20);

    VersionedDao again(file, 1, true, false);
    again.checkTable();
    DBUtil::removeDatabase(file);
    QVERIFY(again.calls.isEmpty());
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(QFileInfo(file).lastModified(), modified);
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
}

void TestCheckTable::failedCheckDoomsAnOuterTransaction()
{
    // The check logs its own failure; the transaction around it must not report success.
    rawSql(file, QStringLiteral("create table t(n integer)"));
    LogCapture log;
    QString thrown;
    try {
        TransUtil::transaction(file, [&] {
            // A thread has one connection for a file, so this insert and the check below both run
            // inside the open transaction. checkTable catches and logs its own error, so the
            // lambda ends normally; the outer transaction still throws the inner reason, and the
            // insert is undone.
            QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("insert into t(n) values(1)"));
            VersionedDao(file, 0, false, true).checkTable();
        });
    } catch (const QString& reason) {
        thrown = reason;
    }
    QCOMPARE(thrown, QStringLiteral("creation refused"));
    QCOMPARE(log.criticals().size(), 1);
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from t")), QStringList{QStringLiteral("0")});
}

QTEST_GUILESS_MAIN(TestCheckTable)
#include "tst_checktable.moc"
