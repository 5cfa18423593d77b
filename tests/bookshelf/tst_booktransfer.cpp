/*
 * Drives BookTransfer and the book exports with real files on disk: backups are imported, books go
 * out as DOCX, EPUB and TXT, and book files are copied while writes fail, the process dies or
 * another thread saves. The tests mostly build a book with makeFilledBook, run one transfer, then
 * compare the returned message, the bytes and the file names left behind. They share the book
 * folder of USER, so a test closes its book and deletes the file before it ends. The same binary
 * also serves as the child that gets killed in mid export: main chooses that role when
 * GV_CUT_EXPORT_CHILD is set.
 */
#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "bookshelf/booktransfer.h"
#include "store/dbutil.h"
#include "tests/books/zipentries.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/shell/childprocess.h"

#include "books/outputbooktxtthread.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>


using namespace ShelfTest;

namespace {

// A book of user with the volumes given, each holding the chapters given, every chapter's
// text "<volume>|<chapter>|<index>" (after the related material, which stays empty).
QSharedPointer<OneBook> makeFilledBook(const QString& name, qint64 user, const QStringList& volumes,
                                       const QStringList& chapters)
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, user, QImage(), QStringLiteral("G"), true, 0, QString(), QString());
    if (!book) {
        return book;
    }
    // Counts on across volumes, so two chapters with the same volume and chapter name still differ
    // in text: two volumes 卷 with two chapters each end in |0 to |3. exportDocxNames relies on
    // this to tell the files apart.
    int index = 0;
    for (int v = 0; v < volumes.size(); ++v) {
        // A new book already holds the related material at index 0, so the first given volume goes
        // in after index 0 and lands at 1, the next after 1, and so on.
        const QSharedPointer<OneSubsection> volume =
            book->insertSubsectionToNext(v, volumes.at(v), 0, QDateTime());
        for (int c = 0; volume && c < chapters.size(); ++c) {
            // A new volume has no chapters yet, so the index to insert after starts at -1 and
            // follows c from there.
            const QSharedPointer<OneChapter> chapter =
                volume->insertChapterToNext(c - 1, chapters.at(c), 0, QString(), QDateTime(), QDateTime());
            // A chapter that can't be made or saved gives a null book, which the callers catch
            // with QVERIFY before they use it.
            if (!chapter
                || !chapter->setText(QStringLiteral("%1|%2|%3").arg(volumes.at(v), chapters.at(c)).arg(index++),
                                     QVariant(), QDateTime())) {
                return {};
            }
        }
    }
    return book;
}

// Every file below root, as paths relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    // Folders don't show up here, so an empty one needs a check of its own. The sort compares
    // character codes, which fixes the order expected lists must have: "章 (2).docx" comes before
    // "章.docx", because a space sorts before a dot.
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(root).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Where an export to the target is cut: the bytes the target has got by then.
constexpr rlim_t CUT_AT = 64 * 1024;

// The program's side of kill -9 (GV_CUT_EXPORT_CHILD is "book file|target"): exports the
// backup, and the write that takes the target past CUT_AT kills this process.
int runCutExportChild()
{
    // Neither path may contain "|", since the value is split there.
    const QStringList args = qEnvironmentVariable("GV_CUT_EXPORT_CHILD").split(QLatin1Char('|'));
    // The hook runs just before the target is written, so the snapshot made earlier beside the
    // book is not held to the limit. Setting the limit at the start of the process would cut the
    // snapshot instead.
    BookTransfer::setBeforeTargetCopy([] {
        // The system sends SIGXFSZ when a write would begin past the file size limit. Answering it
        // with SIGKILL ends the process on the spot, so no destructor or cleanup code gets to
        // remove the part file.
        std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        rlimit limit{};
        // The present limits are read first so that the hard limit is handed back unchanged; only
        // the soft one drops to CUT_AT.
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = CUT_AT;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    // copyBookFile answers with an empty string on success. Both exit codes mean that the process
    // outlived the export, and the parent accepts neither, because it asks for an end by SIGKILL.
    return BookTransfer::copyBookFile(args.value(0), args.value(1)).isEmpty() ? 0 : 3;
}

} // namespace

// Qt Test calls initTestCase first and then each test, once per row where a _data slot stands
// beside it. A failed check returns from the test function at once, so the steps below it don't
// run.
class TestBookTransfer : public QObject
{
    Q_OBJECT

private:
    QString userFolder;

private slots:
    void initTestCase()
    {
        useTestKey();
        // The folder is taken from the path BookManager would give a new book, so the listings
        // below look where imports and snapshots really land.
        userFolder = QFileInfo(BookManager::getCanNewBookPath(USER)).absolutePath();
    }

    // A backup becomes a book of the importing user in the chosen group only when it is a
    // sound book file; anything else is refused and leaves nothing in the user's folder.
    void importBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("sound backup of another user") << "sound" << "导入GVB书籍文件完成";
        QTest::newRow("backup with a trigger") << "trigger" << "导入失败，错误的文件";
        QTest::newRow("backup with a view") << "view" << "导入失败，错误的文件";
        QTest::newRow("no database") << "text" << "导入失败，错误的文件";
        QTest::newRow("foreign database") << "foreign" << "导入失败，错误的文件";
        QTest::newRow("truncated backup") << "truncated" << "导入失败，错误的文件";
    }
    void importBackup()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("backup.gvb"));
        if (kind == "text") {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("第一章 风起\n").repeated(500));
        } else if (kind == "foreign") {
            // A valid SQLite file without the tables of a book, so the refusal can't come from the
            // file being unreadable as a database.
            rawSql(source, {"create table notes(id integer primary key, text text)", "insert into notes values(1,'x')"});
        } else {
            // The owner is 99 and not USER, so the owner check at the end shows that the import
            // rewrites it. The 321 set below must come through unchanged.
            QSharedPointer<OneBook> book = makeFilledBook(QStringLiteral("备份书"), 99, {"卷一"}, {"章一", "章二"});
            QVERIFY(book);
            QVERIFY(book->setYunId(321));
            const QString made = book->getFile()->fileName();
            // The path is noted first, then the book is closed and its pointer dropped before the
            // file is moved away and changed with raw SQL.
            BookManager::closeBook(book);
            book.reset();
            QVERIFY(QFile::rename(made, source));
            QStringList statements;
            // Forty rows of 3000 random bytes add about 120 KB, so halving the file later takes
            // away tens of kilobytes of database content. The sound backup gets these rows too and
            // must still be accepted.
            for (int i = 0; i < 40; ++i) {
                statements << QStringLiteral("insert into GvText(chapId,text) values(1, randomblob(3000))");
            }
            if (kind == "trigger") {
                // Once a row of GvBookMsg is updated, this trigger empties GvText, so a book
                // carrying it would lose its texts through an ordinary change of its data.
                statements << "create trigger t after update on GvBookMsg begin delete from GvText; end";
            } else if (kind == "view") {
                statements << "create view v as select * from GvSub";
            }
            rawSql(source, statements);
            // Cut last, because the statements above need a whole database to run on.
            if (kind == "truncated") {
                QFile file(source);
                QVERIFY(file.resize(file.size() / 2));
            }
        }
        const QStringList before = QDir(userFolder).entryList(QDir::Files);
        const QByteArray sourceBytes = fileBytes(source);

        const BookTransfer::ImportResult result = BookTransfer::importBackup(source, USER, QStringLiteral("导入组"));
        QCOMPARE(result.message, message);
        QCOMPARE(result.ok, kind == "sound");
        QCOMPARE(fileBytes(source), sourceBytes);
        QStringList after = QDir(userFolder).entryList(QDir::Files);
        if (!result.ok) {
            QCOMPARE(after, before);
            return;
        }
        // Taking away the names seen before leaves just what the import added, whatever else the
        // folder held.
        for (const QString& name : before) {
            after.removeOne(name);
        }
        QCOMPARE(after.size(), 1);
        const QString path = QDir(userFolder).filePath(after.constFirst());
        // The book is opened again from disk, so the checks read what was stored and not what the
        // import had in memory.
        const QSharedPointer<OneBook> imported = BookManager::openOneBook(QFile(path));
        QVERIFY(imported);
        QCOMPARE(imported->getUserId(), USER);
        QCOMPARE(imported->getBookGroup(), QStringLiteral("导入组"));
        QCOMPARE(imported->getBookName(), QStringLiteral("备份书"));
        QCOMPARE(imported->getYunId(), 321);
        BookManager::closeBook(imported);
        QFile::remove(path);
    }

    // Names from the book become one folder level or file name each, inside the chosen
    // folder, and a name met twice in one folder never overwrites the first file.
    void exportDocxNames_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QStringList>("volumes");
        QTest::addColumn<QStringList>("chapters");
        QTest::addColumn<QStringList>("files");
        // Names made of dots alone turn into 未命名. Chapter ".." comes first and gets 未命名.docx; "."
        // then meets that name and gets 未命名 (2).docx.
        QTest::newRow("dots") << ".." << QStringList{".."} << QStringList{"..", "."}
                              << QStringList{"未命名/未命名/未命名 (2).docx", "未命名/未命名/未命名.docx"};
        // Separators of both kinds are dropped, and so are leading dots: "a/b" becomes ab, "x\y"
        // becomes xy and "../章" becomes 章.
        QTest::newRow("slashes") << "a/b" << QStringList{"卷/一"} << QStringList{"../章", "x\\y"}
                                 << QStringList{"ab/卷一/xy.docx", "ab/卷一/章.docx"};
        // Numbering starts afresh in each folder: the second 卷 becomes 卷 (2), and both folders
        // hold 新建章节 and 新建章节 (2).
        QTest::newRow("repeats") << "书" << QStringList{"卷", "卷"} << QStringList{"新建章节", "新建章节"}
                                 << QStringList{"书/卷 (2)/新建章节 (2).docx", "书/卷 (2)/新建章节.docx",
                                                "书/卷/新建章节 (2).docx", "书/卷/新建章节.docx"};
    }
    void exportDocxNames()
    {
        QFETCH(QString, book);
        QFETCH(QStringList, volumes);
        QFETCH(QStringList, chapters);
        QFETCH(QStringList, files);
        const QSharedPointer<OneBook> made = makeFilledBook(book, USER, volumes, chapters);
        QVERIFY(made);
        QTemporaryDir work;
        // The chosen folder sits one level down, so a file that climbed out through ".." would
        // land in out, where the two counts below would differ.
        const QString chosen = work.filePath(QStringLiteral("out/chosen"));
        QVERIFY(QDir().mkpath(chosen));
        QList<float> steps;
        const QString errors = BookTransfer::exportDocx(made, chosen, [&steps](float progress, const QString&) {
            steps << progress;
        });
        QCOMPARE(errors, QString());
        // Nothing lands beside the chosen folder; every volume has its folder.
        QCOMPARE(filesBelow(work.filePath(QStringLiteral("out"))).filter(QStringLiteral("chosen/")).size(),
                 filesBelow(work.filePath(QStringLiteral("out"))).size());
        QCOMPARE(filesBelow(chosen), files);
        // The related material has no chapters and so no files; its folder has to be looked for
        // directly. The first part of a listed path is the book's folder.
        QVERIFY(QFileInfo(chosen + QLatin1Char('/') + files.constFirst().section(QLatin1Char('/'), 0, 0)
                          + QStringLiteral("/作品相关"))
                    .isDir());
        // Each file holds its own chapter: all texts differ.
        QSet<QByteArray> documents;
        // Equal documents fall together in the set, so its size matches the number of files only
        // when no two chapters have the same content.
        for (const QString& file : files) {
            documents << entryData(readZip(chosen + QLatin1Char('/') + file), QStringLiteral("word/document.xml"));
        }
        QCOMPARE(documents.size(), files.size());
        // Progress starts again in each volume and is reported as chapters done over chapters in
        // that volume. Two volumes of two chapters give 0, 0.5, 0, 0.5.
        QList<float> expected;
        for (int v = 0; v < volumes.size(); ++v) {
            for (int c = 0; c < chapters.size(); ++c) {
                expected << float(c) / float(chapters.size());
            }
        }
        QCOMPARE(steps, expected);
        BookManager::closeBook(made);
        QFile::remove(made->getFile()->fileName());
    }

    // Failing chapters are collected, escaped for the rich toast, and the export goes on.
    void exportDocxCollectsFailures()
    {
        const QSharedPointer<OneBook> made = makeFilledBook(QStringLiteral("书"), USER, {"<b>卷</b>"}, {"一", "二"});
        QVERIFY(made);
        QTemporaryDir work;
        // The last argument names a file that doesn't exist, which makes both chapters fail. Each
        // failure adds one line ending in <br/>, hence the count of 2.
        const QString errors = BookTransfer::exportDocx(made, work.path(), [](float, const QString&) {},
                                                        work.filePath(QStringLiteral("missing.data")));
        QCOMPARE(errors.count(QStringLiteral("<br/>")), 2);
        QVERIFY(errors.startsWith(QStringLiteral("【&lt;b&gt;卷&lt;/b&gt;】一: ")));
        // The text is cut to 200 characters before the dots are added, so 300 become 200.
        QCOMPARE(BookTransfer::cutError(QString(300, QLatin1Char('x'))), QString(200, QLatin1Char('x')) + "...");
        // A cut at 200 would leave "<b" of the tag that starts after 198 characters, so the tag
        // goes as a whole and 198 remain.
        QCOMPARE(BookTransfer::cutError(QString(198, QLatin1Char('x')) + "<br/>x"), QString(198, QLatin1Char('x')) + "...");
        // The same holds for an entity: a cut at 200 would leave "&lt" without its semicolon, so
        // the text ends before it, at 197.
        QCOMPARE(BookTransfer::cutError(QString(197, QLatin1Char('x')) + "&lt;x" + QString(10, QLatin1Char('x'))),
                 QString(197, QLatin1Char('x')) + "...");
        BookManager::closeBook(made);
        QFile::remove(made->getFile()->fileName());
    }

    // An export whose writes fail part way (a full disk) stops there with the system's
    // reason, leaves the file that stood at the target and nothing beside it.
    void exportOntoFullDisk_data()
    {
        QTest::addColumn<bool>("epub");
        QTest::newRow("EPUB") << true;
        QTest::newRow("TXT") << false;
    }
    void exportOntoFullDisk()
    {
        QFETCH(bool, epub);
        const QSharedPointer<OneBook> made = makeFilledBook(QStringLiteral("书"), USER, {"卷"}, {"一", "二", "三", "四"});
        QVERIFY(made);
        QList<QSharedPointer<OneChapter>> chapters;
        {
            // The lock covers just the reading of the cached lists; it is released before setText
            // is called. The last volume is 卷, since the related material stands first.
            ModelLocker locker(made);
            chapters = made->getCacheSubs(false).constLast()->getCacheChapters(false);
        }
        QCOMPARE(chapters.size(), 4);
        // Texts that compress little, so each chapter adds tens of kilobytes to either file.
        QRandomGenerator random(7);
        // The characters are drawn evenly from 0x5000 values, a little over 14 bits each, so 20000
        // of them can hardly pack below 35 KB. Four chapters stay far above the 64 KB limit even
        // when compressed. The fixed seed gives the same texts on each run.
        for (const QSharedPointer<OneChapter>& chapter : chapters) {
            QString text;
            for (int i = 0; i < 20000; ++i) {
                text += QChar(char16_t(0x4e00 + random.bounded(0x5000)));
            }
            QVERIFY(chapter->setText(text, QVariant(), QDateTime()));
        }
        QTemporaryDir work;
        const QString target = work.filePath(epub ? QStringLiteral("book.epub") : QStringLiteral("book.txt"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        QString error;
        {
            // The limit lasts as long as this object, so the block ends it before the checks and
            // the cleanup. A write beyond it fails with EFBIG, which takes the place of a full
            // disk.
            const FileSizeLimit limit(64 * 1024);
            if (epub) {
                error = BookTransfer::exportEpub(made, target, EpubMaker::EpubInfo(), QByteArray("png"),
                                                 [](float, const QString&) {});
            } else {
                OutputBookTxtThread* thread = BookManager::outputBookTxt(target, made, true);
                // The slot has to run directly in the thread that emits: this thread blocks in
                // wait() and runs no event loop that could deliver a queued call. Once wait() has
                // returned, error can be read.
                connect(thread, &OutputBookTxtThread::onFinish, thread,
                        [&error](bool ok, const QString& message) { error = ok ? QString() : message; },
                        Qt::DirectConnection);
                thread->start();
                QVERIFY(thread->wait(30000));
            }
        }
        // A successful export leaves error empty, so this check also fails if the limit was never
        // reached.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        QCOMPARE(fileBytes(target), QByteArray("keep"));
        QCOMPARE(filesBelow(work.path()), QStringList{QFileInfo(target).fileName()});
        BookManager::closeBook(made);
        QFile::remove(made->getFile()->fileName());
    }

    // The backup copy is the book file byte for byte; an existing target is never replaced.
    void backupCopyRefusesExistingTarget()
    {
        const QSharedPointer<OneBook> made = makeFilledBook(QStringLiteral("书"), USER, {"卷"}, {"一"});
        QVERIFY(made);
        const QString file = made->getFile()->fileName();
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("copy.gvb"));
        QCOMPARE(BookTransfer::copyBookFile(file, target), QString());
        // The book is still open, but nothing writes to it between the copy and this comparison.
        QCOMPARE(fileBytes(target), fileBytes(file));
        QFile other(work.filePath(QStringLiteral("other.gvb")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep");
        other.close();
        QVERIFY(!BookTransfer::copyBookFile(file, other.fileName()).isEmpty());
        QCOMPARE(fileBytes(other.fileName()), QByteArray("keep"));
        BookManager::closeBook(made);
        QFile::remove(file);
    }

    // An export cut while it writes the target, by a full disk or by a kill (kill -9 of the
    // program, here a child process killed once the target has CUT_AT bytes), never leaves a
    // file under the chosen name. The refused write leaves nothing beside it; the kill leaves
    // only the part file and the snapshot beside the book, which the next run removes.
    void cutBackupLeavesNoTarget_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("write refused") << false;
        QTest::newRow("killed") << true;
    }
    void cutBackupLeavesNoTarget()
    {
        QFETCH(bool, killed);
        const QSharedPointer<OneBook> made = makeFilledBook(QStringLiteral("书"), USER, {"卷"}, {"一", "二"});
        QVERIFY(made);
        QList<QSharedPointer<OneChapter>> chapters;
        {
            ModelLocker locker(made);
            chapters = made->getCacheSubs(false).constLast()->getCacheChapters(false);
        }
        // Texts that compress little, so the book file is well past CUT_AT.
        QRandomGenerator random(11);
        // 40000 characters of a little over 14 bits hold about 70 KB, so two chapters bring the
        // file past the 128 KB asked for below, however well it is packed.
        for (const QSharedPointer<OneChapter>& chapter : chapters) {
            QString text;
            for (int i = 0; i < 40000; ++i) {
                text += QChar(char16_t(0x4e00 + random.bounded(0x5000)));
            }
            QVERIFY(chapter->setText(text, QVariant(), QDateTime()));
        }
        const QString file = made->getFile()->fileName();
        // Closed before its bytes are read, so they can serve as the reference for the file being
        // untouched after the cut and after the snapshots are removed.
        BookManager::closeBook(made);
        const QByteArray bookBytes = fileBytes(file);
        QVERIFY(rlim_t(bookBytes.size()) > 2 * CUT_AT);
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("书20260101.gvb"));

        if (killed) {
            QProcess child;
            // The child gets a copy of this process's environment plus the one variable, so its
            // other settings stay the same.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("GV_CUT_EXPORT_CHILD"), file + QLatin1Char('|') + target);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            endWithThisProcess(child, SIGKILL);
            // The child is this same program without arguments; the variable alone makes main run
            // the export.
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForFinished(60000));
            // A child that finished the copy or got an error from it would exit normally with 0 or
            // 3 and fail here.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), SIGKILL);
        } else {
            // Empty until the hook fills it, so the limit starts with the write of the target and
            // spares the snapshot before it.
            std::optional<FileSizeLimit> limit;
            BookTransfer::setBeforeTargetCopy([&limit] { limit.emplace(CUT_AT); });
            const QString error = BookTransfer::copyBookFile(file, target);
            // The hook refers to the local limit and would outlive it, so it is taken out first.
            // Then the limit is lifted for what follows.
            BookTransfer::setBeforeTargetCopy({});
            limit.reset();
            QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(error));
        }

        QVERIFY(!QFileInfo::exists(target));
        const QStringList left = filesBelow(work.path());
        if (killed) {
            // The part the kill cut: the chosen name, a random tag and ".part".
            QCOMPARE(left.size(), 1);
            QVERIFY2(left.constFirst().startsWith(QFileInfo(target).fileName() + QLatin1Char('.'))
                         && left.constFirst().endsWith(QStringLiteral(".part")),
                     qPrintable(left.constFirst()));
            // The system takes bytes right up to the limit and signals on the next write, so the
            // part holds exactly CUT_AT bytes.
            QCOMPARE(QFileInfo(work.filePath(left.constFirst())).size(), qint64(CUT_AT));
        } else {
            QCOMPARE(left, QStringList());
        }
        QCOMPARE(fileBytes(file), bookBytes);
        // The killed child had no chance to remove its snapshot, while the refused copy cleaned up
        // after itself.
        const QStringList snapshots = QDir(userFolder).entryList({QStringLiteral("*.snapshot")}, QDir::Files);
        QCOMPARE(snapshots.size(), killed ? 1 : 0);
        BookTransfer::removeLeftSnapshots(USER);
        QCOMPARE(QDir(userFolder).entryList({QStringLiteral("*.snapshot")}, QDir::Files), QStringList());
        QCOMPARE(fileBytes(file), bookBytes);
        QFile::remove(file);
    }

    // While the copy runs no writer commits: a writer that gives up after a short wait
    // finds the file locked, and commits once the copy is over.
    void writersWaitForTheBackup()
    {
        const QSharedPointer<OneBook> made = makeFilledBook(QStringLiteral("书"), USER, {"卷"}, {"一"});
        QVERIFY(made);
        const QString file = made->getFile()->fileName();
        const auto write = [&file] {
            bool ok = false;
            {
                // The inner block destroys the query and the connection object before
                // removeDatabase, which Qt requires. Fifty milliseconds keep the wait on a locked
                // file short.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
                db.setDatabaseName(file);
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
                // Setting each value to itself changes no data but still needs the write lock.
                ok = db.open() && QSqlQuery(db).exec(QStringLiteral("update GvBookMsg set value = value"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("writer"));
            return ok;
        };
        // Starts as true, so the check below also fails if readLocked never calls the function.
        bool insideWrote = true;
        QCOMPARE(BookTransfer::readLocked(file, [&] {
                     insideWrote = write();
                     return QString();
                 }),
                 QString());
        QVERIFY(!insideWrote);
        // The same statement now succeeds, so it was the lock that stopped it before.
        QVERIFY(write());
        BookManager::closeBook(made);
        QFile::remove(file);
    }

    // Copies taken while another thread keeps saving chapters are sound books.
    void backupWhileSavingOpensCleanly()
    {
        const QSharedPointer<OneBook> made =
            makeFilledBook(QStringLiteral("书"), USER, {"卷一", "卷二"}, {"一", "二", "三", "四"});
        QVERIFY(made);
        QList<QSharedPointer<OneChapter>> chapters;
        {
            ModelLocker locker(made);
            for (const QSharedPointer<OneSubsection>& volume : made->getCacheSubs(false)) {
                chapters += volume->getCacheChapters(false);
            }
        }
        std::atomic<bool> stop{false};
        std::atomic<int> saves{0};
        QThread* writer = QThread::create([&] {
            // Long texts, so a commit writes many pages of the file.
            const QString text = QStringLiteral("风起云涌，").repeated(11000);
            // The saves go round the eight chapters in turn, and the number in front makes each
            // text differ from the one saved before it.
            for (int i = 0; !stop; ++i) {
                if (chapters.at(i % chapters.size())->setText(QString::number(i) + text, QVariant(), QDateTime())) {
                    ++saves;
                }
            }
            // Called in the writer's own thread, because a Qt SQL connection may only be used from
            // the thread that created it.
            DBUtil::removeDatabase();
        });
        writer->start();
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("copy.gvb"));
        // Goes on until there have been at least 12 saves and 12 copies, so a quick run of copies
        // can't finish before the writer has got going.
        for (int copies = 0; saves < 12 || copies < 12; ++copies) {
            // copyBookFile refuses a target that exists, so the last copy has to go first.
            QFile::remove(target);
            QCOMPARE(BookTransfer::copyBookFile(made->getFile()->fileName(), target), QString());
            QVERIFY2(BookManager::isSoundBookFile(target), qPrintable(QStringLiteral("copy %1").arg(copies)));
            QCOMPARE(rawSql(target, QStringLiteral("pragma integrity_check")), QStringList{"ok"});
        }
        // The writer uses locals of this function by reference, and a QThread must not be deleted
        // while it runs, so it is stopped and waited for before anything is released.
        stop = true;
        writer->wait();
        delete writer;
        BookManager::closeBook(made);
        QFile::remove(made->getFile()->fileName());
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Decided before the test object exists: a child that ran the tests would start children of
    // its own.
    if (qEnvironmentVariableIsSet("GV_CUT_EXPORT_CHILD")) {
        return runCutExportChild();
    }
    TestBookTransfer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_booktransfer.moc"
