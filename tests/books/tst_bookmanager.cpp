/*
 * Tests how book files are named, listed, opened, recycled and checked for soundness in a user's
 * data folder. Most tests make real files there, alter some by SQL or by overwriting bytes, and
 * call BookManager on them. They then look at three things: which books come back, whether a
 * refused file kept its bytes, and whether a database connection to it stayed behind. cleanup()
 * removes the data folder after each test, so a test starts with no files and makes the folder
 * itself when it needs one.
 */
#include "books/bookmanager.h"
#include "books/onebook.h"
#include "core/constants.h"
#include "store/dbutil.h"
#include "tests/store/storetest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>

namespace {

// Files belong to someone in two ways: by the folder they lie in and by the user id stored inside.
// The tests put books of OTHER_USER into USER's folder to tell these apart.
const qint64 USER = 42;
const qint64 OTHER_USER = 7;

// Ends in a slash, so file names can be appended directly.
QString userFolder(qint64 userId)
{
    return Constants::getBookDataPath() + QString::number(userId) + "/";
}

// A book file of the given owner at path, made the way the program makes a new one.
void makeBook(const QString& path, qint64 userId)
{
    // A failed check leaves only this helper; the caller carries on, with the failure recorded.
    const QSharedPointer<OneBook> book = BookManager::newBookFile(path);
    QVERIFY(book);
    QVERIFY(book->setUserId(userId));
    // Closed so that callers start from a file on disk rather than from an open book.
    BookManager::closeBook(book);
}

// Statements that make the table again, empty, with the columns given.
QStringList replaceTable(const QString& table, const QString& columns)
{
    return {QStringLiteral("drop table %1").arg(table), QStringLiteral("create table %1(%2)").arg(table, columns)};
}

// Replaces a file that already exists. The folder must be there, and the bytes are written out
// when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    return names;
}

QStringList bookFileNames(const QList<QSharedPointer<OneBook>>& books)
{
    QStringList names;
    for (const QSharedPointer<OneBook>& book : books) {
        names << QFileInfo(book->getFile()->fileName()).fileName();
    }
    return names;
}

// Looks for connection names made of the path, a "-" and something more. Escaping keeps the dots
// of the path literal, and the "-" keeps "b.gvb" from matching a connection of "b.gvb.del".
bool hasConnection(const QString& path)
{
    return !QSqlDatabase::connectionNames()
                .filter(QRegularExpression("^" + QRegularExpression::escape(path) + "-"))
                .isEmpty();
}

} // namespace

class TestBookManager : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void randStringFollowsTheGenerator();
    void newBookPathsAreFreeAndDistinct();
    void takenNameIsDrawnAgain();
    void fixFilename_data();
    void fixFilename();
    void fixPathComponent_data();
    void fixPathComponent();
    void folderListing();
    void openAllBookReusesAndLetsGoBooks();
    void recycleBinKeepsTheUsersBooks();
    void missingFolderListsNothing();
    void nonDatabaseFileDoesNotOpen();
    void foreignFilesAreNotOpened_data();
    void foreignFilesAreNotOpened();
    void soundBookFile_data();
    void soundBookFile();
    void brokenFilesAreNotSound();

private:
    QString folder = userFolder(USER);
};

void TestBookManager::cleanup()
{
    // Hidden files are included because folderListing() makes one. Each path is given to
    // removeDatabase() before the folder itself is deleted.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        DBUtil::removeDatabase(folder + name);
    }
    QDir(Constants::getBookDataPath()).removeRecursively();
}

void TestBookManager::randStringFollowsTheGenerator()
{
    // Seed 1: states 48271, 182605794, 1291394886, ...; the first draw of each pair picks
    // the class (1 upper, 2 lower, 0 digit), the second the character.
    BookManager::seedRandString(1);
    // The start can be followed by hand: 48271 leaves 1 when divided by 3, so an upper case
    // letter; 182605794 leaves 20 when divided by 26, the letter U counted from A = 0; 1291394886
    // is divisible by 3, so a digit comes next.
    QCOMPARE(BookManager::randString(10), "U7HtfH99ox");
    BookManager::seedRandString(2147483647); // the modulus itself behaves like 0, i.e. 1
    QCOMPARE(BookManager::randString(3), "U7H");
    // A length of zero or less gives an empty text.
    QCOMPARE(BookManager::randString(0), "");
    QCOMPARE(BookManager::randString(-1), "");
}

// Two calls in a row differ although neither makes a file. The folder is created on the way, but
// nothing is put into it.
void TestBookManager::newBookPathsAreFreeAndDistinct()
{
    const QString first = BookManager::getCanNewBookPath(USER);
    const QString second = BookManager::getCanNewBookPath(USER);
    const QRegularExpression shape("^" + QRegularExpression::escape(folder) + "[A-Za-z0-9]{5}\\.gvb$");
    QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(shape.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QDir(folder).isEmpty());
}

void TestBookManager::takenNameIsDrawnAgain()
{
    BookManager::seedRandString(20240101);
    const QString drawn = BookManager::getCanNewBookPath(USER);
    writeFile(drawn, "taken");
    // The same seed replays the same draws, so the first name drawn is now the taken one and the
    // call has to draw again.
    BookManager::seedRandString(20240101);
    const QString next = BookManager::getCanNewBookPath(USER);
    QVERIFY(next != drawn);
    QVERIFY(!QFileInfo::exists(next));
}

// Only the nine rejected characters are dropped. Blanks and dots stay, and so ".." comes back
// unchanged, unlike with fixPathComponent().
void TestBookManager::fixFilename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("rejected characters") << "a/b:c*?" << "abc";
    QTest::newRow("all nine") << "\\/:*?\"<>|x" << "x";
    QTest::newRow("chinese, blanks, final dot") << " 第一章 风起. " << " 第一章 风起. ";
    QTest::newRow("dots") << ".." << "..";
}

void TestBookManager::fixFilename()
{
    QFETCH(QString, name);
    QFETCH(QString, fixed);
    QCOMPARE(BookManager::fixFilename(name), fixed);
}

void TestBookManager::fixPathComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("component");
    // The limit is 200 bytes, not characters. At 3 bytes each, 66 of these make 198 and fit, while
    // 67 would make 201.
    const QString sixtyEight = QString(68, QChar(u'字')); // 204 bytes of UTF-8
    QTest::newRow("plain") << "第一章 风起" << "第一章 风起";
    QTest::newRow("rejected characters") << "a/b:c*?" << "abc";
    // Nothing remains once the dots at both ends are removed, so the fallback name is used, as for
    // an empty name.
    QTest::newRow("parent folder") << ".." << "未命名";
    QTest::newRow("dots around") << "..a.b.." << "a.b";
    QTest::newRow("blanks around") << " \t\u3000卷一 " << "卷一";
    QTest::newRow("control characters") << QString("a\nb\u0001c\u007f") << "abc";
    QTest::newRow("empty") << "" << "未命名";
    QTest::newRow("only rejected") << "/:" << "未命名";
    QTest::newRow("long chinese") << sixtyEight << sixtyEight.left(66);
    // 199 bytes plus a 4-byte character make 203. The character is dropped whole, as cutting at
    // byte 200 would split it.
    QTest::newRow("long with emoji at the cut") << QString(199, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") << QString(199, 'a');
    // Cutting the 201 bytes to 200 would leave a dot at the end, so the ends are trimmed after the
    // cut too and 199 remain.
    QTest::newRow("cut before a dot") << QString(199, 'a') + ".b" << QString(199, 'a');
}

void TestBookManager::fixPathComponent()
{
    QFETCH(QString, name);
    QFETCH(QString, component);
    const QString result = BookManager::fixPathComponent(name);
    QCOMPARE(result, component);
    QVERIFY(result.toUtf8().size() <= 200);
}

void TestBookManager::folderListing()
{
    QDir().mkpath(folder);
    makeBook(folder + "c.gvb", USER);
    makeBook(folder + "B.gvb", USER);
    makeBook(folder + "d.gvb", OTHER_USER);
    makeBook(folder + "b.gvb.del", USER);
    makeBook(folder + "a.GVB", USER);
    makeBook(folder + "a.gvb.bak", USER);
    makeBook(folder + ".hidden.gvb", USER);
    QDir().mkpath(folder + "folder.gvb");
    writeFile(folder + "e.gvb", "not a database at all, only a few words of text");

    // The listing goes by name alone: d.gvb of another user and e.gvb, which is no database, are
    // both in it. The upper case ending, other endings, hidden files and a folder named like a
    // book are left out.
    QCOMPARE(fileNames(BookManager::getAllBookFile(USER)), (QStringList{"B.gvb", "c.gvb", "d.gvb", "e.gvb"}));
    // The book of OTHER_USER lies in USER's folder, so it does not show up when that user's own
    // folder is listed.
    QVERIFY(BookManager::getAllBookFile(OTHER_USER).isEmpty());
}

void TestBookManager::openAllBookReusesAndLetsGoBooks()
{
    QDir().mkpath(folder);
    makeBook(folder + "a.gvb", USER);
    makeBook(folder + "c.gvb", USER);
    makeBook(folder + "d.gvb", OTHER_USER);
    const QByteArray junk = "not a database at all, only a few words of text";
    writeFile(folder + "e.gvb", junk);

    const QSharedPointer<OneBook> openC = BookManager::openOneBook(QFile(folder + "c.gvb"));
    QSharedPointer<OneBook> openD = BookManager::openOneBook(QFile(folder + "d.gvb"));
    QCOMPARE(openD->getUserId(), OTHER_USER);
    QVERIFY(hasConnection(folder + "d.gvb"));
    // The group holds a second reference to openD, which matters when the book is to be let go
    // below.
    QList<BookGroup> groups = {{QString(), {openD}}, {"玄幻", {openC}}};
    const QByteArray bookA = fileBytes(folder + "a.gvb");

    QCOMPARE(BookManager::selectBook(groups, folder + "c.gvb"), openC);
    // Paths are compared with their case. The next line asks for a book that exists on disk but is
    // not open in any group.
    QVERIFY(!BookManager::selectBook(groups, folder + "C.gvb"));
    QVERIFY(!BookManager::selectBook(groups, folder + "a.gvb"));

    const QList<QSharedPointer<OneBook>> books = BookManager::openAllBook(USER, groups);
    // a.gvb is opened from disk and c.gvb is the object already in the groups. d.gvb is left out
    // for its stored owner and e.gvb because it does not open.
    QCOMPARE(bookFileNames(books), (QStringList{"a.gvb", "c.gvb"}));
    QCOMPARE(books[1], openC);
    QVERIFY(!hasConnection(folder + "e.gvb"));
    // Another user's book is left out and let go, not closed under the object that still
    // holds it: its connections close once that object goes too.
    QVERIFY(hasConnection(folder + "d.gvb"));
    // Both references have to go, the one in the groups and the variable itself, before the
    // connection can close.
    groups.clear();
    openD.reset();
    QVERIFY(!hasConnection(folder + "d.gvb"));
    QCOMPARE(fileBytes(folder + "e.gvb"), junk);
    // Merely opening a book must not change its file.
    QCOMPARE(fileBytes(folder + "a.gvb"), bookA);
}

void TestBookManager::recycleBinKeepsTheUsersBooks()
{
    QDir().mkpath(folder);
    makeBook(folder + "a.gvb.del", USER);
    makeBook(folder + "b.gvb.del", OTHER_USER);
    makeBook(folder + "c.gvb", USER);
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(folder + "c.gvb"));
    // Renames the file to c.gvb.del, which moves it from the normal listing into the recycle bin.
    QVERIFY(book->deleteBook());

    const QList<QSharedPointer<OneBook>> recycled = BookManager::getRecycleBookList(USER);
    // The stored owner decides here as well: b.gvb.del of the other user is left out, and its
    // connection is closed.
    QCOMPARE(bookFileNames(recycled), (QStringList{"a.gvb.del", "c.gvb.del"}));
    QVERIFY(!hasConnection(folder + "b.gvb.del"));
    QVERIFY(BookManager::getAllBookFile(USER).isEmpty());
    QVERIFY(BookManager::openAllBook(USER, {}).isEmpty());
}

void TestBookManager::missingFolderListsNothing()
{
    QVERIFY(BookManager::getAllBookFile(USER).isEmpty());
    QVERIFY(BookManager::openAllBook(USER, {}).isEmpty());
    QVERIFY(BookManager::getRecycleBookList(USER).isEmpty());
    // Listing does not create the folder, in contrast to getCanNewBookPath().
    QVERIFY(!QFileInfo::exists(folder));
}

void TestBookManager::nonDatabaseFileDoesNotOpen()
{
    QDir().mkpath(folder);
    const QByteArray text = QByteArray("第一章 风起\n").repeated(200);
    writeFile(folder + "novel.gvb", text);
    QVERIFY(!BookManager::openOneBook(QFile(folder + "novel.gvb")));
    QCOMPARE(fileBytes(folder + "novel.gvb"), text);
    QVERIFY(!hasConnection(folder + "novel.gvb"));

    // The folder does not exist, so no database can be created there; the failed attempt must not
    // leave a connection behind.
    QVERIFY(!BookManager::openOneBook(QFile(folder + "missing/x.gvb")));
    QVERIFY(!hasConnection(folder + "missing/x.gvb"));
}

// "kind" selects how the file is made or which statements change a fresh book; "opens" is true
// only for changes that openOneBook() accepts or makes good.
void TestBookManager::foreignFilesAreNotOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty file") << "empty" << false;
    QTest::newRow("text file") << "text" << false;
    QTest::newRow("foreign database") << "foreign" << false;
    QTest::newRow("book with a trigger") << "trigger" << false;
    QTest::newRow("book with a view") << "view" << false;
    QTest::newRow("core table missing") << "no GvText" << false;
    // Tables that let one write delete or refuse another's.
    QTest::newRow("text ids replace each other") << "replacing texts" << false;
    QTest::newRow("key that replaces") << "replacing key" << false;
    // Two texts with the same count would collide, so saving one could be refused because of
    // another.
    QTest::newRow("unique index on texts") << "unique index" << false;
    QTest::newRow("check on chapters") << "check" << false;
    QTest::newRow("foreign key") << "foreign key" << false;
    QTest::newRow("column missing") << "column missing" << false;
    // An index that is not unique refuses no row, so the book still opens.
    QTest::newRow("plain index") << "plain index" << true;
    // Tables that let no new row in, and the two tables the program leaves alone.
    QTest::newRow("index over an expression") << "expression index" << false;
    // The sequence is set to 9223372036854775807, the largest id SQLite can give. An autoincrement
    // table finds no higher one, and each insert without an id fails.
    QTest::newRow("id sequence at its end") << "sequence at the end" << false;
    QTest::newRow("quick inputs that replace") << "replacing quick inputs" << false;
    QTest::newRow("truncated book") << "truncated" << false;
    // The tables besides the core ones are made when missing.
    QTest::newRow("only the core tables") << "core only" << true;
}

// A refused file keeps its bytes, is named in a warning, and the lists leave it out.
void TestBookManager::foreignFilesAreNotOpened()
{
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    QDir().mkpath(folder);
    const QString path = folder + "x.gvb";
    if (kind == "empty" || kind == "text") {
        writeFile(path, kind == "empty" ? QByteArray() : QByteArray("第一章 风起\n").repeated(500));
    } else if (kind == "foreign") {
        rawSql(path, {"create table notes(id integer primary key, text text)", "insert into notes(text) values('x')"});
    } else {
        makeBook(path, USER);
        // 30 texts of 3000 random bytes, about 90 KB, give the file enough used pages for the cut
        // to half its size to hit real content. They are inserted before the changes, since some
        // of those drop the table.
        QStringList statements;
        for (int i = 0; i < 30; ++i) {
            statements << "insert into GvText(chapId,text) values(1, randomblob(3000))";
        }
        const QHash<QString, QStringList> changes{
            {"trigger", {"create trigger t after update on GvChapter begin delete from GvText; end"}},
            {"view", {"create view v as select * from GvSub"}},
            {"no GvText", {"drop table GvText"}},
            {"core only", {"drop table GvRecord", "drop table QuickInput", "drop table DB_META"}},
            {"replacing texts", replaceTable("GvText", "id integer primary key autoincrement not null,chapId integer,"
                                                       "text blob,count integer,md5 text,createdAt text,"
                                                       "unique(chapId) on conflict replace")},
            {"replacing key", replaceTable("GvText", "id integer primary key on conflict replace autoincrement not null,"
                                                     "chapId integer,text blob,count integer,md5 text,createdAt text")},
            {"unique index", {"create unique index u on GvText(count)"}},
            {"check", replaceTable("GvSub", "id integer primary key autoincrement not null,name text not null "
                                            "check(length(name) < 3),subType integer not null,subNext integer not null,"
                                            "yunId integer,yunUpdatedAt text,updatedAt text,createdAt text,"
                                            "isDelete integer not null")},
            {"foreign key", replaceTable("GvSub", "id integer primary key autoincrement not null,name text not null,"
                                                  "subType integer not null,subNext integer not null references "
                                                  "GvSub(id) on delete cascade,yunId integer,yunUpdatedAt text,"
                                                  "updatedAt text,createdAt text,isDelete integer not null")},
            {"column missing", replaceTable("GvText", "id integer primary key autoincrement not null,chapId integer,"
                                                      "text blob,count integer,md5 text")},
            {"plain index", {"create index p on GvText(chapId)"}},
            {"expression index", {"create index e on GvText(json(md5))"}},
            {"sequence at the end", {"delete from sqlite_sequence where name = 'GvChapter'",
                                     "insert into sqlite_sequence(name, seq) values('GvChapter', 9223372036854775807)"}},
            {"replacing quick inputs", replaceTable("QuickInput", "name text primary key on conflict replace not null,"
                                                                  "sort integer not null")},
        };
        // "truncated" has no entry in the map, so value() gives an empty list and only the inserts
        // run.
        rawSql(path, statements + changes.value(kind));
        if (kind == "truncated") {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        }
    }
    // Taken after all preparation, so a later difference can only come from opening.
    const QByteArray before = fileBytes(path);

    LogCapture log;
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
    QCOMPARE(bool(book), opens);
    if (opens) {
        // In the "core only" case the three tables were dropped, so finding them again shows that
        // opening made them.
        QCOMPARE(rawSql(path, "select count(*) from sqlite_master where name in ('GvRecord','QuickInput','DB_META')"),
                 QStringList{"3"});
        QCOMPARE(book->getUserId(), USER);
        return;
    }
    QCOMPARE(log.count(QtWarningMsg, "BookManager::openOneBook: " + path + " is not opened"), 1);
    QCOMPARE(fileBytes(path), before);
    QVERIFY(!hasConnection(path));

    QVERIFY(BookManager::openAllBook(USER, {}).isEmpty());
    // With ".del" at the end the same file is tried by the recycle bin instead of the normal list.
    QVERIFY(QFile::rename(path, path + ".del"));
    QVERIFY(BookManager::getRecycleBookList(USER).isEmpty());
    QCOMPARE(fileBytes(path + ".del"), before);
    // One warning for each attempt: the direct open, openAllBook() and getRecycleBookList().
    QCOMPARE(log.count(QtWarningMsg, "is not opened"), 3);
}

void TestBookManager::soundBookFile_data()
{
    QTest::addColumn<QStringList>("changes"); // statements run on a fresh book file
    QTest::addColumn<bool>("sound");
    QTest::newRow("fresh book") << QStringList() << true;
    QTest::newRow("with rows") << QStringList{"insert into GvBookMsg(name,value) values('bookName','书')"} << true;
    QTest::newRow("trigger") << QStringList{"create trigger t after update on GvChapter begin delete from GvText; end"}
                             << false;
    QTest::newRow("view beside the tables") << QStringList{"create view v as select * from GvSub"} << false;
    QTest::newRow("view in place of a table")
        << QStringList{"drop table GvChapter", "create view GvChapter as select * from GvSub"} << false;
    // Stricter than opening: openOneBook() makes a missing QuickInput or DB_META again, but
    // without either of them the file is not sound.
    QTest::newRow("table missing") << QStringList{"drop table QuickInput"} << false;
    QTest::newRow("no version table") << QStringList{"drop table DB_META"} << false;
}

void TestBookManager::soundBookFile()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, sound);
    QDir().mkpath(folder);
    const QString path = folder + "book.gvb";
    makeBook(path, USER);
    if (!changes.isEmpty()) {
        rawSql(path, changes);
    }
    const QByteArray before = fileBytes(path);
    QCOMPARE(BookManager::isSoundBookFile(path), sound);
    // The check only reads; the file is the same byte for byte, whatever the verdict.
    QCOMPARE(fileBytes(path), before);
}

void TestBookManager::brokenFilesAreNotSound()
{
    QDir().mkpath(folder);
    writeFile(folder + "text.gvb", QByteArray("第一章 风起\n").repeated(500));
    QVERIFY(!BookManager::isSoundBookFile(folder + "text.gvb"));
    writeFile(folder + "empty.gvb", QByteArray());
    QVERIFY(!BookManager::isSoundBookFile(folder + "empty.gvb"));
    QVERIFY(!BookManager::isSoundBookFile(folder + "missing.gvb"));
    // SQLite creates a missing file when it opens one for writing by default, so this makes sure
    // that asking about a path leaves no file there.
    QVERIFY(!QFileInfo::exists(folder + "missing.gvb"));

    // A page in the middle of the chapter texts overwritten.
    const QString damaged = folder + "damaged.gvb";
    makeBook(damaged, USER);
    QStringList inserts;
    for (int i = 0; i < 40; ++i) {
        inserts << QStringLiteral("insert into GvText(chapId,text) values(%1, randomblob(3000))").arg(i);
    }
    rawSql(damaged, inserts);
    // Sound before the damage, so the refusal at the end is due to the overwritten bytes alone.
    QVERIFY(BookManager::isSoundBookFile(damaged));
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The 40 texts come to about 120 KB. The check makes sure that the damage at byte 40960 lies
    // inside the file and not in its last pages.
    QVERIFY(file.size() > 12 * 4096);
    file.seek(10 * 4096);
    // With pages of 4096 bytes this is the start of the eleventh page, so the 64 bytes overwrite
    // its beginning while the file header stays intact.
    file.write(QByteArray(64, '\x5a'));
    file.close();
    QVERIFY(!BookManager::isSoundBookFile(damaged));
}

QTEST_MAIN(TestBookManager)
#include "tst_bookmanager.moc"
