/*
 * Creates books through BookManager and compares what lands in the file's tables with exact
 * expected rows, then makes creation fail in several ways and checks what is left on disk. The
 * rows are read with SQL through the book's own connection, so stored values are seen apart from
 * the book's getters. Failures are provoked by a folder in the journal's place, a plain file where
 * the user's folder belongs, or a limit on file size. cleanup removes the whole folder of book
 * files after each test and each data row, and the directory listings compared here depend on
 * that.
 */
#include "booktest.h"

#include "core/constants.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QRandomGenerator>

#include <memory>

namespace {

// Also the name of the user's folder, so 42 turns up in paths, in the userId message and in
// directory listings.
const qint64 USER = 42;

// Ends in a slash so that file names can be appended directly; failureEndsAtOnce chops it off
// again to get the folder's own path.
QString userFolder()
{
    return Constants::getBookDataPath() + QString::number(USER) + "/";
}

// Every row of a query, its columns joined by "|" (NULL for null), rows by ", ".
QString rows(OneBook& book, const QString& sql)
{
    QSqlQuery query = book.getMaster().execSql(sql);
    QStringList out;
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i) {
            // Null is tested first because toString() turns it into the same empty text as a
            // stored empty string.
            columns << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
        }
        out << columns.join('|');
    }
    return out.join(", ");
}

// Reads the table directly because the getters fall back to a default. The three outcomes stay
// distinct: no row gives "missing", a row holding null gives "NULL", anything else its text.
QString message(OneBook& book, const QString& key)
{
    QSqlQuery query = book.getMaster().execSql("select value from GvBookMsg where name=?", {key});
    if (!query.next()) {
        return QStringLiteral("missing");
    }
    return query.isNull(0) ? QStringLiteral("NULL") : query.value(0).toString();
}

// A table name cannot be bound as a parameter, so it is put into the SQL text while the name is
// bound. No match gives -2, which cannot be confused with the -1 that ends a chain of volumes.
qint64 idOf(OneBook& book, const QString& table, const QString& name)
{
    QSqlQuery query = book.getMaster().execSql(QStringLiteral("select id from %1 where name=?").arg(table), {name});
    return query.next() ? query.value(0).toLongLong() : -2;
}

// Every file and folder below the folder of book files, relative to it.
QStringList bookDataEntries()
{
    const QDir root(Constants::getBookDataPath());
    QStringList entries;
    QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << root.relativeFilePath(it.next());
    }
    // The iterator promises no order; sorting lets two listings be compared as lists.
    entries.sort();
    return entries;
}

} // namespace

class TestNewBook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fullBook();
    void skeletonOnly();
    void prefixes_data();
    void prefixes();
    void coverIsStored();
    void failureLeavesNoFile();
    void failureEndsAtOnce_data();
    void failureEndsAtOnce();
};

void TestNewBook::initTestCase()
{
    useTestKey();
}

// Databases are released by file name while the folder can still be listed; only then is the
// folder deleted. Some systems refuse to delete a file that is still open.
void TestNewBook::cleanup()
{
    for (const QString& name : QDir(userFolder()).entryList(QDir::Files)) {
        DBUtil::removeDatabase(userFolder() + name);
    }
    QDir(Constants::getBookDataPath()).removeRecursively();
}

void TestNewBook::fullBook()
{
    const QDateTime before = QDateTime::currentDateTime();
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook("雪中/行", USER, QImage(), "分组一", false, 0, "", "");
    QVERIFY(book);
    QCOMPARE(BookManager::getAllBookFile(USER), QStringList{book->getFile()->fileName()});

    // Ids are given out by the database, so the first volume's id is looked up and put into the
    // expected rows instead of being assumed.
    const qint64 first = idOf(*book, "GvSub", "第1卷");
    QCOMPARE(rows(*book, "select name, subType, subNext, yunId, isDelete from GvSub order by id"),
             QString("默认大纲|2|-1|NULL|0, 第1卷|0|-1|NULL|0, 作品相关|1|%1|NULL|0").arg(first));
    // 作品相关 links to the first volume, whose -1 ends the chain, so it comes first although it was
    // stored last. The outline volume has a -1 of its own and is not part of this list.
    QCOMPARE(names(book->getCacheSubs(false)), "作品相关 第1卷");
    QCOMPARE(names(book->getOutlineSub()->getCacheChapters(false)), BookManager::OUTLINES.join(' '));
    QCOMPARE(storedChapters(*book, book->getOutlineSub()->sortId()), BookManager::OUTLINES.join(' '));
    QCOMPARE(storedChapters(*book, first), "序章");

    // Every chapter has its own blank current text row and no cloud marks.
    QCOMPARE(rows(*book, "select count(*) from GvChapter c join GvText t on t.id = c.textId and t.chapId = c.id "
                         "where length(t.text) = 0 and t.md5 = '' and t.count = 0 and c.md5 = '' and c.yunMd5 = '' "
                         "and c.yunId is null and c.yunUpdatedAt is null and c.textUpdatedAt is not null "
                         "and c.count = 0 and c.nextId is not null"),
             "11");
    // The join above found 11 chapters, each owning a different text row; 11 rows in total means
    // that no text row is left over.
    QCOMPARE(rows(*book, "select count(*) from GvText"), "11");

    QCOMPARE(message(*book, "userId"), "42");
    // The slash is dropped from the name: "雪中/行" is stored as "雪中行".
    QCOMPARE(message(*book, "bookName"), "雪中行");
    QCOMPARE(message(*book, "selectType"), "0");
    QCOMPARE(message(*book, "yunId"), "0");
    QCOMPARE(message(*book, "feePrice"), "0");
    QCOMPARE(message(*book, "bookGroup"), "分组一");
    // New, so it sorts first by update time.
    QVERIFY(book->getUpdatedAt() >= before.addMSecs(-1));
    // An empty prefix and a null cover store no row at all, rather than a row with an empty value.
    QCOMPARE(message(*book, "subNamePrefix"), "missing");
    QCOMPARE(message(*book, "bookImage"), "missing");
    QVERIFY(book->getCreatedTime() >= before.addMSecs(-1));
    // The new book starts at its first volume and that volume's 序章, with 主线 selected in the
    // outline.
    QCOMPARE(book->getSelectSub(), first);
    QCOMPARE(book->getSelectOutline(), idOf(*book, "GvChapter", "主线"));
    QCOMPARE(book->checkSelectChapter()->name(), "序章");
}

// With the flag set and a cloud id given, only the two fixed volumes are made. There is no 第1卷 to
// link to, so 作品相关 itself ends the chain with -1, and no chapter or text row exists.
void TestNewBook::skeletonOnly()
{
    const QSharedPointer<OneBook> book = BookManager::createOneBook("云书", USER, QImage(), "", true, 9001, "", "");
    QVERIFY(book);
    QCOMPARE(rows(*book, "select name, subType, subNext from GvSub order by id"), "默认大纲|2|-1, 作品相关|1|-1");
    QCOMPARE(rows(*book, "select count(*) from GvChapter"), "0");
    QCOMPARE(rows(*book, "select count(*) from GvText"), "0");
    QCOMPARE(message(*book, "yunId"), "9001");
    // A cloud copy is older than its cloud book until the sync brings the cloud's time, and
    // says it is not whole until its pull completes.
    QCOMPARE(message(*book, "updatedAt"), "NULL");
    QCOMPARE(message(*book, "pullUnfinished"), "1");
    // With no chapters to point at, the selections are stored as 0.
    QCOMPARE(message(*book, "selectSub"), "0");
    QCOMPARE(message(*book, "selectChap"), "0");
    QCOMPARE(message(*book, "selectOutline"), "0");
    QCOMPARE(names(book->getCacheSubs(false)), "作品相关");
}

void TestNewBook::prefixes_data()
{
    QTest::addColumn<QString>("subPrefix");
    QTest::addColumn<QString>("chapPrefix");
    QTest::addColumn<QString>("firstVolume");
    QTest::addColumn<QString>("storedSub");
    QTest::addColumn<QString>("storedChap");

    // %N writes the number in Chinese and %n in digits: "卷%N" names the first volume 卷一, "Part %n"
    // names it Part 1. An empty volume prefix falls back to 第1卷 and stores nothing.
    QTest::newRow("both") << "卷%N" << "章%n" << "卷一" << "卷%N" << "章%n";
    QTest::newRow("chapter only") << "" << "第%N回" << "第1卷" << "missing" << "第%N回";
    QTest::newRow("volume only") << "Part %n" << "" << "Part 1" << "Part %n" << "missing";
}

void TestNewBook::prefixes()
{
    QFETCH(QString, subPrefix);
    QFETCH(QString, chapPrefix);
    QFETCH(QString, firstVolume);
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook("书", USER, QImage(), "", false, 0, subPrefix, chapPrefix);
    QVERIFY(book);
    QCOMPARE(rows(*book, "select name from GvSub where subType = 0"), firstVolume);
    QTEST(message(*book, "subNamePrefix"), "storedSub");
    QTEST(message(*book, "chapNamePrefix"), "storedChap");
}

void TestNewBook::coverIsStored()
{
    QImage cover(300, 400, QImage::Format_RGB32);
    cover.fill(Qt::red);
    const QSharedPointer<OneBook> book = BookManager::createOneBook("书", USER, cover, "", false, 0, "", "");
    QVERIFY(book);
    // FF D8 opens every JPEG, so the cover was encoded before it was stored.
    QVERIFY(book->getBookMsg("bookImage", QString()).toByteArray().startsWith("\xFF\xD8"));
    QCOMPARE(message(*book, "imageUrl"), "");
    QVERIFY(book->getUpdatedAt().isValid());
    // Asked before isDefaultBookImage(), whose flag turns true only once the cover has been
    // loaded; the other way round, the check below would pass without proving anything.
    QVERIFY(!book->getBookImage().isNull());
    QVERIFY(!book->isDefaultBookImage());
}

void TestNewBook::failureLeavesNoFile()
{
    // The path the next draw gives is known; a folder standing where SQLite puts the
    // file's journal makes the first write of the transaction fail.
    BookManager::seedRandString(777);
    const QString path = BookManager::getCanNewBookPath(USER);
    QVERIFY(QDir().mkpath(path + "-journal"));
    // Seeding again rewinds the random sequence, so createOneBook draws the very path that was
    // blocked above.
    BookManager::seedRandString(777);

    LogCapture log;
    const QSharedPointer<OneBook> book = BookManager::createOneBook("书", USER, QImage(), "", false, 0, "", "");
    QVERIFY(!book);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(BookManager::getAllBookFile(USER).isEmpty());
    QCOMPARE(log.count(QtCriticalMsg, "BookManager::creteOneBook:"), 1);
}

void TestNewBook::failureEndsAtOnce_data()
{
    QTest::addColumn<bool>("whole"); // createOneBook, else newBookFile alone
    QTest::addColumn<qint64>("limit"); // the largest file, -1 for no file at all
    QTest::addColumn<bool>("cover"); // a cover that takes pages of its own

    for (const bool whole : {false, true}) {
        const char* call = whole ? "new book" : "new book file";
        QTest::addRow("%s: file cannot be created", call) << whole << qint64(-1) << false;
        // Growing limits let creation get further before a write fails: with 0 not a single byte
        // fits, and 61440 is fifteen times 4096.
        for (const qint64 limit : {0, 4096, 61440}) {
            QTest::addRow("%s: disk full at %lld bytes", call, limit) << whole << limit << false;
        }
    }
    QTest::newRow("new book: disk full at its cover") << true << qint64(65536) << true;
}

// A new book whose file cannot be made or filled fails at once: the file is closed with no
// close waiting behind the call's own work (no wait note, no refused close), and neither it
// nor its journal stays.
void TestNewBook::failureEndsAtOnce()
{
    QFETCH(bool, whole);
    QFETCH(qint64, limit);
    QFETCH(bool, cover);
    QImage picture;
    if (cover) {
        picture = QImage(120, 160, QImage::Format_RGB32);
        // Random pixels compress badly, so the JPEG stays large, where a plain fill would shrink
        // to very little. The fixed seed gives the same picture on every run.
        QRandomGenerator noise(7);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, noise.generate());
            }
        }
    }
    const QString folder = userFolder();
    if (limit < 0) {
        // A file where the user's folder belongs: no book file can be made in it.
        QVERIFY(QDir().mkpath(Constants::getBookDataPath()));
        // Opening for writing creates the file, and it stays after the QFile goes out of scope, so
        // the user's folder cannot be made at that path.
        QFile blocker(folder.chopped(1));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // Taken after the blocking file is in place, so that file belongs to the expected listing.
    const QStringList before = bookDataEntries();
    const LogCapture log;
    const WaitNoteWatch notes;
    QSharedPointer<OneBook> book;
    {
        // The limit is held only inside this block, so the checks below run without it; a negative
        // value means that none is set.
        const std::unique_ptr<FileSizeLimit> full(limit < 0 ? nullptr : new FileSizeLimit(rlim_t(limit)));
        book = whole ? BookManager::createOneBook("书", USER, picture, "", false, 0, "", "")
                     : BookManager::newBookFile(BookManager::getCanNewBookPath(USER));
    }
    QVERIFY(!book);
    QVERIFY(!notes.shown);
    QCOMPARE(log.captured(QtWarningMsg).filter("not closed"), QStringList());
    // With a size limit the user's folder is made and remains, but empty: "42" alone means neither
    // book nor journal is left. In the blocked case the listing must not have changed at all.
    QCOMPARE(bookDataEntries(), limit < 0 ? before : QStringList{QString::number(USER)});
}

QTEST_MAIN(TestNewBook)
#include "tst_newbook.moc"
