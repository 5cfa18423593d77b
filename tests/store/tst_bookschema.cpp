/*
 * Pins down the book file format from both sides. checkBookTables() builds or upgrades a file
 * through the daos, writeBook() builds one from literal statements, and both are compared with the
 * same expected schema, so a change of format has to be made in the daos, the statements and the
 * expected lists together. Further tests compare the record classes with the columns, and check
 * their constructors, copies, sort links and keys. init() only picks a new file name; each test
 * that needs a file fills it first.
 */
#include "store/book/gvbookmsg.h"
#include "store/book/gvchapter.h"
#include "store/book/gvrecord.h"
#include "store/book/gvsub.h"
#include "store/book/gvtext.h"
#include "store/book/quickinput.h"
#include "store/dbutil.h"
#include "storetest.h"

#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The book file format: what sqlite_master holds after a new book's table checks.
const QStringList goldenSchema = {
    "index|chapId|GvText|CREATE INDEX chapId on GvText(chapId)",
    "index|name|DB_META|CREATE INDEX name on DB_META(name)",
    "index|nextId|GvChapter|CREATE INDEX nextId on GvChapter(nextId)",
    "index|sort|QuickInput|CREATE INDEX sort on QuickInput(sort)",
    "index|sqlite_autoindex_DB_META_1|DB_META|NULL",
    "index|sqlite_autoindex_GvBookMsg_1|GvBookMsg|NULL",
    "index|sqlite_autoindex_QuickInput_1|QuickInput|NULL",
    "table|DB_META|DB_META|CREATE TABLE DB_META(name text primary key not null,value text not null)",
    "table|GvBookMsg|GvBookMsg|CREATE TABLE GvBookMsg(name text primary key not null,value text)",
    "table|GvChapter|GvChapter|CREATE TABLE GvChapter(id integer primary key autoincrement not null,subId integer not "
    "null,name text not null,count integer not null,selection integer,textId integer not null,nextId integer not "
    "null,yunId integer,md5 text,yunMd5 text,yunUpdatedAt text,yunTextUpdatedAt text,updatedAt text,createdAt "
    "text,textUpdatedAt text,isDelete integer not null)",
    "table|GvRecord|GvRecord|CREATE TABLE GvRecord(id integer primary key autoincrement not null,count integer not "
    "null,createdAt text)",
    "table|GvSub|GvSub|CREATE TABLE GvSub(id integer primary key autoincrement not null,name text not null,subType "
    "integer not null,subNext integer not null,yunId integer,yunUpdatedAt text,updatedAt text,createdAt text,isDelete "
    "integer not null)",
    "table|GvText|GvText|CREATE TABLE GvText(id integer primary key autoincrement not null,chapId integer,text "
    "blob,count integer,md5 text,createdAt text)",
    "table|QuickInput|QuickInput|CREATE TABLE QuickInput(name text primary key not null,sort integer not null)",
    "table|sqlite_sequence|sqlite_sequence|CREATE TABLE sqlite_sequence(name,seq)",
};

// Each entry is name, storage class and value of a DB_META row, sorted by name like the query that
// reads them. writeBook() splits the same entries to write its version rows, so the three parts
// and their order must stay.
const QStringList goldenVersions = {
    "GvBookMsg_VERSION|text|0", "GvChapter_VERSION|text|1", "GvRecord_VERSION|text|0",
    "GvSub_VERSION|text|0",     "GvText_VERSION|text|1",    "QuickInput_VERSION|text|0",
};

// The checks a book file runs when it is created or opened, in their order.
void checkBookTables(const QString& file)
{
    // Each dao is a temporary that is gone before the next line runs, so the checks share nothing
    // but the file.
    GvBookMsgDao(file).checkTable();
    GvSubDao(file).checkTable();
    GvChapterDao(file).checkTable();
    GvTextDao(file).checkTable();
    GvRecordDao(file).checkTable();
    QuickInputDao(file).checkTable();
}

// Lists the properties in the order they are declared. Index 0 is objectName, inherited from
// QObject, which is not a column.
QStringList propertyNames(const QMetaObject& meta)
{
    QStringList names;
    for (int i = 1; i < meta.propertyCount(); ++i) {
        names << QString::fromLatin1(meta.property(i).name());
    }
    return names;
}

// A book written earlier, made in the creation order from the format's statements: of the
// current version, or of the version before the text rows' index.
void writeBook(const QString& file, bool current)
{
    // SQLite keeps the text of a create statement as written and only puts its opening words in
    // capitals. The rest, down to spaces and commas, therefore has to match the expected schema
    // character by character.
    QStringList statements = {
        "create table GvBookMsg(name text primary key not null,value text)",
        "create table DB_META(name text primary key not null,value text not null)",
        "create index name on DB_META(name)",
        "create table GvSub(id integer primary key autoincrement not null,name text not null,subType integer not "
        "null,subNext integer not null,yunId integer,yunUpdatedAt text,updatedAt text,createdAt text,isDelete integer "
        "not null)",
        "create table GvChapter(id integer primary key autoincrement not null,subId integer not null,name text not "
        "null,count integer not null,selection integer,textId integer not null,nextId integer not null,yunId "
        "integer,md5 text,yunMd5 text,yunUpdatedAt text,yunTextUpdatedAt text,updatedAt text,createdAt "
        "text,textUpdatedAt text,isDelete integer not null)",
        "create index nextId on GvChapter(nextId)",
        "create table GvText(id integer primary key autoincrement not null,chapId integer,text blob,count integer,md5 "
        "text,createdAt text)",
        "create table GvRecord(id integer primary key autoincrement not null,count integer not null,createdAt text)",
        "create table QuickInput(name text primary key not null,sort integer not null)",
        "create index sort on QuickInput(sort)",
        "insert into GvSub(name,subType,subNext,isDelete) values('第一卷',0,-1,0)",
        // Pulled without its text, then with it: the cloud's checksum stands for a text only
        // in the second.
        "insert into GvChapter(subId,name,count,textId,nextId,md5,yunMd5,yunTextUpdatedAt,isDelete) "
        "values(1,'未取',0,0,-1,'','CLOUD','2026-01-01T00:00:00.000',0)",
        "insert into GvChapter(subId,name,count,textId,nextId,md5,yunMd5,yunTextUpdatedAt,textUpdatedAt,isDelete) "
        "values(1,'已取',2,0,-1,'CLOUD','CLOUD','2026-01-01T00:00:00.000','2026-01-01T00:00:00.000',0)",
    };
    // For "GvText_VERSION|text|1" a current book gets the value 1 and an older one 0. The number
    // is written without quotes, but the text affinity of the column stores it as text, as the
    // expected entry says.
    for (const QString& version : goldenVersions) {
        statements << QStringLiteral("insert into DB_META(name,value) values('%1',%2)")
                          .arg(version.section('|', 0, 0), current ? version.section('|', 2) : QStringLiteral("0"));
    }
    // This index is the only difference in schema between the two kinds of book; the rest lies in
    // the version rows.
    if (current) {
        statements << QStringLiteral("create index chapId on GvText(chapId)");
    }
    // rawSql() ends the whole run on a failing statement, so no test goes on with a half-built
    // book.
    rawSql(file, statements);
}

} // namespace

// Holds only the path for the running test. The tests create their daos themselves, often as
// temporaries.
class TestBookSchema : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void checkedFileMatchesTheFormat_data();
    void checkedFileMatchesTheFormat();
    void existingBookFileIsNotWritten();
    void recordClassesDeclareTheColumns_data();
    void recordClassesDeclareTheColumns();
    void fieldwiseConstructorsAndCopies();
    void nextSort_data();
    void nextSort();
    void idsAreNeverReused();
    void bookMessageValues();

private:
    QTemporaryDir dir;
    QString file;
    int serial = 0;
};

void TestBookSchema::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    // Names a file but does not create it, so a test can begin with no file at all or with one
    // from writeBook().
    file = dir.filePath(QStringLiteral("%1.gvb").arg(++serial));
}

void TestBookSchema::cleanup()
{
    DBUtil::removeDatabase(file);
}

void TestBookSchema::checkedFileMatchesTheFormat_data()
{
    // older selects the starting file. The other two columns are expected results, which QTEST
    // looks up by name.
    QTest::addColumn<bool>("older");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QStringList>("cloudMd5s");
    QTest::newRow("new file") << false << QStringList() << QStringList();
    // A file of the version before the text rows' index gets it, and keeps its rows; a
    // chapter whose text never came holds no cloud checksum any more.
    QTest::newRow("older file") << true << QStringList{"第一卷"} << QStringList{"未取|", "已取|CLOUD"};
}

void TestBookSchema::checkedFileMatchesTheFormat()
{
    QFETCH(bool, older);
    if (older) {
        // Without this step the checks start from nothing, and both ways have to end in the same
        // schema and versions.
        writeBook(file, false);
    }
    // checkBookTables() returns nothing, so a critical line in the log is what points to a check
    // that went wrong. The capture starts after the fixture is written and covers just the checks.
    LogCapture log;
    checkBookTables(file);
    QVERIFY(log.criticals().isEmpty());
    // The order is fixed by type and name, so indexes come before tables and the order of creation
    // does not matter. Indexes that SQLite makes for a text primary key have no statement and show
    // as NULL.
    QCOMPARE(rawSql(file, QStringLiteral("select type,name,tbl_name,sql from sqlite_master order by type,name")),
             goldenSchema);
    // In the older file each version was 0, so this also shows that GvChapter and GvText were
    // raised to 1.
    QCOMPARE(rawSql(file, QStringLiteral("select name,typeof(value),value from DB_META order by name")), goldenVersions);
    QTEST(rawSql(file, QStringLiteral("select name from GvSub")), "volumes");
    // rawSql() writes NULL for a null value, so "未取|" means that the checksum became an empty text
    // and not NULL. The other chapter, whose text did arrive, keeps its own.
    QTEST(rawSql(file, QStringLiteral("select name,yunMd5 from GvChapter order by id")), "cloudMd5s");
}

void TestBookSchema::existingBookFileIsNotWritten()
{
    writeBook(file, true);
    // Makes sure the fixture itself has the current format. If it had not, the checks would have a
    // good reason to write, and the comparison below would blame the wrong side.
    QCOMPARE(rawSql(file, QStringLiteral("select type,name,tbl_name,sql from sqlite_master order by type,name")),
             goldenSchema);
    const QByteArray before = fileBytes(file);
    const QDateTime modified = QFileInfo(file).lastModified();
    // Leaves time between the fixture and the checks, so that a write by the checks would show in
    // the modification time.
    QTest::qWait(20);

    LogCapture log;
    checkBookTables(file);
    QVERIFY(log.criticals().isEmpty());
    // Closes the connections before the file is read, so that anything written only on closing is
    // counted too. The file itself stays.
    DBUtil::removeDatabase(file);
    QCOMPARE(fileBytes(file), before);
    // Catches a file that was rewritten with identical bytes, which the comparison above would
    // miss.
    QCOMPARE(QFileInfo(file).lastModified(), modified);
}

void TestBookSchema::recordClassesDeclareTheColumns_data()
{
    QTest::addColumn<const QMetaObject*>("meta");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("types");

    // Short names for the three common types, so that each type list can be read next to its
    // property list. The two lists must have the same length and order.
    const QString v = QStringLiteral("QVariant");
    const QString s = QStringLiteral("QString");
    const QString t = QStringLiteral("QDateTime");
    QTest::newRow("GvBookMsg") << &GvBookMsg::staticMetaObject << QStringList{"name", "value"} << QStringList{s, v};
    QTest::newRow("GvSub") << &GvSub::staticMetaObject
                           << QStringList{"id", "name", "subType", "subNext", "yunId", "yunUpdatedAt", "updatedAt",
                                          "createdAt", "isDelete"}
                           << QStringList{v, s, v, v, v, t, t, t, v};
    // textUpdatedAt stands before createdAt here, while the table has them the other way round.
    // That does no harm as long as columns and properties are matched by name and not by position.
    QTest::newRow("GvChapter") << &GvChapter::staticMetaObject
                               << QStringList{"id",        "subId",        "name",         "count",
                                              "selection", "textId",       "nextId",       "yunId",
                                              "md5",       "yunMd5",       "yunUpdatedAt", "yunTextUpdatedAt",
                                              "updatedAt", "textUpdatedAt", "createdAt",   "isDelete"}
                               << QStringList{v, v, s, v, v, v, v, v, s, s, t, t, t, t, t, v};
    QTest::newRow("GvText") << &GvText::staticMetaObject
                            << QStringList{"id", "chapId", "text", "count", "md5", "createdAt"}
                            << QStringList{v, v, QStringLiteral("QByteArray"), v, s, t};
    QTest::newRow("GvRecord") << &GvRecord::staticMetaObject << QStringList{"id", "count", "createdAt"}
                              << QStringList{v, v, t};
    QTest::newRow("QuickInput") << &QuickInput::staticMetaObject << QStringList{"name", "sort"} << QStringList{s, v};
}

void TestBookSchema::recordClassesDeclareTheColumns()
{
    QFETCH(const QMetaObject*, meta);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, types);

    QCOMPARE(propertyNames(*meta), properties);
    QStringList declared;
    for (int i = 1; i < meta->propertyCount(); ++i) {
        declared << QString::fromLatin1(meta->property(i).typeName());
        // A property without write access could not be filled from a row.
        QVERIFY(meta->property(i).isWritable());
    }
    QCOMPARE(declared, types);
}

void TestBookSchema::fieldwiseConstructorsAndCopies()
{
    const QDateTime t0(QDate(2024, 5, 1), QTime(10, 0));
    // Must be declared before the records that get it as parent. Locals are destroyed in reverse
    // order, so the records leave the owner first; otherwise the owner would try to delete objects
    // that live on the stack.
    QObject owner;
    // createdAt comes before textUpdatedAt here, as in the table.
    GvChapter chapter(1, 2, QStringLiteral("第一章"), 3, 4, 5, 6, 7, QStringLiteral("m"), QStringLiteral("y"),
                      t0.addSecs(1), t0.addSecs(2), t0.addSecs(3), t0.addSecs(4), t0.addSecs(5), 0, &owner);
    // The five times are all of one type, so the compiler accepts them in any order. Different
    // offsets from t0 make a swap visible: the fourth is createdAt and the fifth textUpdatedAt.
    QCOMPARE(chapter.createdAt(), t0.addSecs(4));
    QCOMPARE(chapter.textUpdatedAt(), t0.addSecs(5));
    // QObject cannot be copied, so the record class has to copy its fields itself. Going through
    // the properties by name means that a field added later and forgotten in the copy constructor
    // is noticed, provided its value here differs from the default.
    const GvChapter chapterCopy(chapter);
    // The copy belongs to whoever made it and must not join the children of the original's owner.
    QVERIFY(chapterCopy.parent() == nullptr);
    for (const QString& name : propertyNames(GvChapter::staticMetaObject)) {
        QCOMPARE(chapterCopy.property(qPrintable(name)), chapter.property(qPrintable(name)));
    }

    // The numbers and times differ from each other for the same reason as above, so exchanged
    // arguments would show.
    GvSub sub(8, QStringLiteral("第一卷"), 2, -1, 9, t0.addSecs(1), t0.addSecs(2), t0.addSecs(3), 1, &owner);
    const GvSub subCopy(sub);
    QVERIFY(subCopy.parent() == nullptr);
    for (const QString& name : propertyNames(GvSub::staticMetaObject)) {
        QCOMPARE(subCopy.property(qPrintable(name)), sub.property(qPrintable(name)));
    }

    const GvText text(1, 2, QByteArray("abc"), 3, QStringLiteral("m"), t0, &owner);
    QCOMPARE(text.text(), QByteArray("abc"));
    QCOMPARE(text.md5(), QStringLiteral("m"));
    QCOMPARE(text.parent(), &owner);
}

void TestBookSchema::nextSort_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("next");
    QTest::addColumn<QVariant>("subType");
    QTest::addColumn<qint64>("sortId");
    QTest::addColumn<qint64>("sortNextId");
    QTest::addColumn<int>("subKind");

    // A row gives the raw variants first and then the plain numbers expected from them. A next id
    // of -1 marks the end of a chain and has to pass through unchanged.
    QTest::newRow("linked") << QVariant(3) << QVariant(4) << QVariant(0) << qint64(3) << qint64(4) << 0;
    QTest::newRow("last") << QVariant(qlonglong(5)) << QVariant(-1) << QVariant(1) << qint64(5) << qint64(-1) << 1;
    QTest::newRow("outline") << QVariant(6) << QVariant(-1) << QVariant(2) << qint64(6) << qint64(-1) << 2;
    // Unset, null and non-numeric values all have to become 0, so code that sorts never has to
    // deal with an invalid variant.
    QTest::newRow("unset") << QVariant() << QVariant() << QVariant() << qint64(0) << qint64(0) << 0;
    QTest::newRow("null") << QVariant(QMetaType::fromType<qlonglong>()) << QVariant(QMetaType::fromType<qlonglong>())
                          << QVariant(QMetaType::fromType<qlonglong>()) << qint64(0) << qint64(0) << 0;
    QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("y"))
                                  << QVariant(QStringLiteral("z")) << qint64(0) << qint64(0) << 0;
}

void TestBookSchema::nextSort()
{
    QFETCH(QVariant, id);
    QFETCH(QVariant, next);
    QFETCH(QVariant, subType);
    QFETCH(qint64, sortId);
    QFETCH(qint64, sortNextId);
    QFETCH(int, subKind);

    GvSub sub;
    sub.setId(id);
    sub.setSubNext(next);
    sub.setSubType(subType);
    GvChapter chapter;
    chapter.setId(id);
    chapter.setNextId(next);
    // Both records are read through the common interface, so one loop can check that they turn the
    // same ids into the same numbers.
    const NextSort* rows[] = {&sub, &chapter};
    for (const NextSort* row : rows) {
        QCOMPARE(row->sortId(), sortId);
        QCOMPARE(row->sortNextId(), sortNextId);
    }
    QCOMPARE(sub.sortKind(), subKind);
    // A chapter has no kind of its own and reports 0 even in the rows where the volume reports 1
    // or 2.
    QCOMPARE(chapter.sortKind(), 0);
}

void TestBookSchema::idsAreNeverReused()
{
    checkBookTables(file);
    GvChapterDao chapters(file);
    QList<qint64> ids;
    for (int i = 0; i < 3; ++i) {
        // Sets each column declared not null (subId, name, count, textId, nextId, isDelete) and
        // leaves the others unset. The key is unset as well, so the database has to choose it.
        GvChapter chapter(QVariant(), 1, QStringLiteral("章"), 0, QVariant(), 0, -1, QVariant(), QString(), QString(),
                          QDateTime(), QDateTime(), QDateTime(), QDateTime(), QDateTime(), 0);
        chapters.insert(chapter);
        ids << chapter.sortId();
        // The second row is deleted while it has the highest key. A plain integer primary key
        // would hand out 2 again and give 1, 2, 2; autoincrement remembers the highest key ever
        // used and gives 3.
        if (i == 1) {
            chapters.deleteById(chapter.id());
        }
    }
    QCOMPARE(ids, (QList<qint64>{1, 2, 3}));
}

void TestBookSchema::bookMessageValues()
{
    checkBookTables(file);
    GvBookMsgDao msgs(file);
    GvBookMsg empty;
    empty.setName(QStringLiteral("cover"));
    msgs.insert(empty);
    // The value column allows NULL, so a name can be stored without a value and reads back as
    // null.
    QVERIFY(msgs.findById(QStringLiteral("cover"))->value().isNull());

    GvBookMsg number;
    number.setName(QStringLiteral("count"));
    number.setValue(42);
    // save() also serves for a name that has no row yet.
    msgs.save(number);
    QCOMPARE(msgs.findById(QStringLiteral("count"))->value(), QVariant(QStringLiteral("42")));

    GvBookMsg bytes;
    bytes.setName(QStringLiteral("image"));
    // The first byte is not valid UTF-8, so a detour through text would damage it. Text affinity
    // converts numbers but leaves blobs alone, which is why these bytes come back as a QByteArray
    // while 42 came back as text.
    bytes.setValue(QByteArray("\x89PNG", 4));
    msgs.save(bytes);
    QCOMPARE(msgs.findById(QStringLiteral("image"))->value(), QVariant(QByteArray("\x89PNG", 4)));
}

QTEST_GUILESS_MAIN(TestBookSchema)
#include "tst_bookschema.moc"
