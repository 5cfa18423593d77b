// Workloads of the books: an EPUB of a big generated book, one chapter's DOCX, opening
// every book of a bookshelf, opening one big book with all its chapter lists, saving a
// long chapter, counting words and the cloud status during a sync's bookkeeping.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/chapterdocxmaker.h"
#include "books/epubmaker.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "store/dbutil.h"
#include "store/transutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Times the export alone: all texts are generated before the timer starts, so the figure covers
// opening the maker, adding volumes and chapters, and closing the file. A failed step gives exit
// value 1 and no figures.
int epubWorkload(const BenchRun& run)
{
    const int volumes = 10;
    const int chapters = run.scale(3000, 30);
    const int characters = run.scale(5000000, 50000);
    TextGenerator generator;
    QStringList texts;
    for (int i = 0; i < chapters; ++i) {
        // Integer division sets the chapter length: 5,000,000 / 3,000 gives 1,666 characters, so
        // the book holds 4,998,000 rather than the full five million. The quick scale, 50,000 /
        // 30, gives chapters of the same length.
        texts << generator.text(characters / chapters);
    }
    QTemporaryDir dir;
    const QString out = argumentAfter(run, QStringLiteral("--out"));
    // A path given with --out outlives the run; without it the book goes into the temporary
    // folder, which is deleted when dir leaves scope. dir must therefore live until the file size
    // has been read.
    const QString path = out.isEmpty() ? dir.filePath(QStringLiteral("book.epub")) : out;
    EpubMaker::EpubInfo info;
    info.title = QStringLiteral("生成的书");
    info.creator = QStringLiteral("作者");
    info.contributor = QStringLiteral("Gavro写作PC端");
    info.language = QStringLiteral("zh-CN");

    QElapsedTimer timer;
    timer.start();
    EpubMaker maker(path, info);
    bool ok = maker.open();
    // ok is tested in both loop conditions, so the first failed call ends all adding and the
    // maker's message is printed below.
    for (int v = 0; ok && v < volumes; ++v) {
        const QString subId = QStringLiteral("sub%1").arg(v + 1);
        ok = maker.addSub(subId, QStringLiteral("第%1卷").arg(v + 1), QString());
        // Multiplying before dividing shares the chapters out without gaps or repeats: the end of
        // one volume is the start of the next. With 3,000 chapters, v = 3 takes indices 900 to
        // 1199; a count not divisible by ten would only make the volumes uneven.
        for (int c = v * chapters / volumes; ok && c < (v + 1) * chapters / volumes; ++c) {
            ok = maker.addChapter(QStringLiteral("第%1章").arg(c + 1), texts.at(c), subId);
        }
    }
    // Closing is part of the measured time and is skipped after a failure.
    ok = ok && maker.close();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::printf("# epub-export failed: %s\n", qPrintable(maker.errorMessage()));
        return 1;
    }
    run.report(QStringLiteral("epub-export"), seconds, QStringLiteral("s"));
    run.report(QStringLiteral("epub-size"), QFileInfo(path).size() / 1e6, QStringLiteral("MB"));
    return 0;
}

// Reports the mean over the repeats, each with a new maker writing to the same path, so one
// document is left at the end however many were made.
int docxWorkload(const BenchRun& run)
{
    const int repeats = run.scale(20, 2);
    const QString content = TextGenerator().text(60000);
    QTemporaryDir dir;
    const QString out = argumentAfter(run, QStringLiteral("--out"));
    // Here --out names a folder, created if need be, while the EPUB workload takes a file name.
    if (!out.isEmpty() && !QDir().mkpath(out)) {
        std::printf("# docx-export cannot create %s\n", qPrintable(out));
        return 1;
    }
    const QString path = (out.isEmpty() ? dir.path() : out) + QStringLiteral("/第一章.docx");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeats; ++i) {
        ChapterDocxMaker maker(path);
        if (!maker.make(QStringLiteral("第一章"), content)) {
            std::printf("# docx-export failed: %s\n", qPrintable(maker.errorMessage()));
            return 1;
        }
    }
    run.report(QStringLiteral("docx-export"), timer.nsecsElapsed() / 1e6 / repeats, QStringLiteral("ms"));
    return 0;
}

// Size and modification time of every file in the folder, to tell whether anything was written.
QStringList folderState(const QString& folder)
{
    QStringList state;
    // Sorting by name makes two listings of an untouched folder equal element by element, which
    // the comparison in openAllWorkload relies on. Hidden files are listed too, so one that
    // appears during the opening also counts as a change.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        state << QStringLiteral("%1 %2 %3")
                     .arg(entry.fileName())
                     .arg(entry.size())
                     .arg(entry.lastModified().toMSecsSinceEpoch());
    }
    return state;
}

// Fills the shelf of one user, then opens it twice: once with no books handed in and once with the
// books just opened. It succeeds only if exactly count books come back, so that user's shelf must
// be empty beforehand.
int openAllWorkload(const BenchRun& run)
{
    const qint64 userId = 42;
    const int count = run.scale(200, 5);
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<OneBook> book = BookManager::newBookFile(BookManager::getCanNewBookPath(userId));
        // The chain stops at the first failure, and the null test comes first so that no setter is
        // called on a missing book.
        const bool made = book && book->setUserId(userId) && book->setBookName(QStringLiteral("第%1本书").arg(i + 1))
            && book->setCreatedTime(QDateTime::currentDateTime()) && book->setBookGroup(QStringLiteral("玄幻"));
        if (!made) {
            std::printf("# books-open-all could not create book %d\n", i + 1);
            return 1;
        }
        BookManager::closeBook(book);
    }
    const QString folder = QFileInfo(BookManager::getAllBookFile(userId).value(0)).path();
    const QStringList before = folderState(folder);

    QElapsedTimer timer;
    timer.start();
    const QList<QSharedPointer<OneBook>> books = BookManager::openAllBook(userId, {});
    const double openMillis = timer.nsecsElapsed() / 1e6;
    timer.restart();
    // The opened books are handed back as one group under an empty name. Comparing the two lists
    // compares shared pointers, so the check at the end demands the very same objects in the same
    // order, not merely equal books.
    const QList<QSharedPointer<OneBook>> again = BookManager::openAllBook(userId, {{QString(), books}});
    const double reuseMillis = timer.nsecsElapsed() / 1e6;
    for (const QSharedPointer<OneBook>& book : books) {
        BookManager::closeBook(book);
    }
    // Taken after the books are closed, so a write made on closing is caught as well as one made
    // on opening.
    const bool unchanged = folderState(folder) == before;

    run.report(QStringLiteral("open-all-books"), openMillis, QStringLiteral("ms"));
    run.report(QStringLiteral("open-all-books-reused"), reuseMillis, QStringLiteral("ms"));
    run.report(QStringLiteral("books-opened"), books.size(), QStringLiteral("books"));
    run.report(QStringLiteral("files-written"), unchanged ? 0 : 1, QStringLiteral("bool"));
    return books.size() == count && again == books && unchanged ? 0 : 1;
}

// Writes a book of the given volumes and chapters per volume (texts of 2,200 characters,
// every chapter linked to the cloud and in sync) with sound chains; false on failure.
// Chapter texts of 2,200 generated characters, the same on every run.
std::function<QString(int)> generatedTexts()
{
    // The closure owns its generator, and mutable lets it call the generator in place from one
    // chapter to the next. The chapter number passed in is ignored. Each call of generatedTexts()
    // begins with a new generator.
    return [generator = TextGenerator()](int) mutable { return generator.text(2200); };
}

// Runs one statement on a connection of its own, closed again at once.
void rawBookSql(const QString& path, const QString& sql)
{
    const QString name = QStringLiteral("bench-raw");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open() || !QSqlQuery(db).exec(sql)) {
            std::printf("# %s failed\n", qPrintable(sql));
        }
    }
    // The block above has already destroyed the database handle and the query. Qt expects that
    // before a connection is removed by name, and warns that it is still in use otherwise.
    QSqlDatabase::removeDatabase(name);
}

// Opens the book and loads every chapter list; milliseconds taken, -1 on failure. rows
// receives the number of rows the opening wrote.
double openBigBook(const QString& path, int expectedChapters, qint64* rows)
{
    QElapsedTimer timer;
    timer.start();
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
    qint64 loaded = 0;
    for (const QSharedPointer<OneSubsection>& sub : book->getSubs()) {
        loaded += sub->getCacheChapters(false).size();
    }
    // The time is taken before the query below, which is no part of opening a book.
    const double millis = timer.nsecsElapsed() / 1e6;
    // SQLite's total_changes() counts the rows inserted, updated or deleted since its connection
    // was opened. It has to be asked through the book's own master and before the database is
    // removed.
    QSqlQuery changes = book->getMaster().execSql(QStringLiteral("select total_changes()"));
    *rows = changes.next() ? changes.value(0).toLongLong() : -1;
    DBUtil::removeDatabase(path);
    return loaded == expectedChapters ? millis : -1;
}

// Writes each book once, opens it once as a warm-up, then reports the best of five opens. The
// sound books must open without writing a row; the broken one is measured against the sound book
// of the same size.
int bookOpenWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    struct Shape {
        const char* figure;
        int volumes;
        int chapters;
        bool broken; // the middle chapter links to a missing id, so the load repairs the chain
    };
    // One value for both the sound and the broken book: it is the key under which the sound time
    // is looked up later.
    const int longVolume = run.scale(20000, 20);
    // The order matters: the broken shape must follow its sound twin, whose time has to be stored
    // by then. In a quick run both sound single-volume books have 20 chapters, and the later time
    // replaces the earlier.
    const QList<Shape> shapes = {{"book-open-10x300", 10, run.scale(300, 5), false},
                                 {"book-open-1x5000", 1, run.scale(5000, 20), false},
                                 {"book-open-1x20000", 1, longVolume, false},
                                 {"book-open-1x20000-broken", 1, longVolume, true}};
    qint64 written = 0;
    QHash<int, double> soundMillis; // by chapter count
    for (const Shape& shape : shapes) {
        const QString path = dir.filePath(QString::fromLatin1(shape.figure) + QStringLiteral(".gvb"));
        if (!writeBigBook(path, shape.volumes, shape.chapters, generatedTexts())) {
            return 1;
        }
        DBUtil::removeDatabase(path);
        // Each open of the broken book repairs it: the link is broken again before the next.
        const auto breakChain = [&] {
            if (shape.broken) {
                // Of 20,000 chapters the one named 第10000章 gets the bad link; in a quick run it is
                // 第10章.
                rawBookSql(path, QStringLiteral("update GvChapter set nextId = 999999999 where name = '第%1章'")
                                     .arg(shape.chapters / 2));
            }
        };
        qint64 rows = 0;
        breakChain();
        openBigBook(path, shape.volumes * shape.chapters, &rows); // warm-up
        double best = -1;
        for (int i = 0; i < run.scale(5, 1); ++i) {
            breakChain();
            const double millis = openBigBook(path, shape.volumes * shape.chapters, &rows);
            if (millis < 0) {
                std::printf("# %s did not load every chapter\n", shape.figure);
                return 1;
            }
            // -1 stands for no time yet. Opens of 52, 48 and 50 ms leave best at 52, then 48, then
            // 48.
            best = best < 0 ? millis : qMin(best, millis);
            // Repairing the chain has to write rows, so the broken book is kept out of the sum
            // that must stay zero.
            if (!shape.broken) {
                written += rows;
            }
        }
        run.report(QString::fromLatin1(shape.figure), best, QStringLiteral("ms"));
        if (shape.broken) {
            run.report(QString::fromLatin1(shape.figure) + QStringLiteral("-vs-sound"),
                       best / soundMillis.value(shape.chapters), QStringLiteral("x"));
        } else if (shape.volumes == 1) {
            // Only single-volume books are stored, since the key is chapters per volume and equals
            // the whole book's size only there.
            soundMillis.insert(shape.chapters, best);
        }
    }
    run.report(QStringLiteral("book-open-rows-written"), written, QStringLiteral("rows"));
    return written == 0 ? 0 : 1;
}

int chapterSaveWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("save.gvb"));
    const QSharedPointer<OneBook> book = BookManager::newBookFile(path);
    // The volume goes in by SQL before the volume list is read below, so that the chapter has a
    // volume to go into. A subNext of -1 ends the chain of volumes.
    book->getMaster().execSql(QStringLiteral("insert into GvSub(name,subType,subNext,isDelete) values('第1卷',0,-1,0)"));
    const QSharedPointer<OneChapter> chapter =
        book->getCacheSubs(false).value(0)->insertChapterToNext(-1, QStringLiteral("第1章"), 0, QString(), {}, {});
    TextGenerator generator;
    // Two texts used in turn, so that a save does not simply repeat the content stored by the one
    // before.
    const QStringList texts = {generator.text(OneChapter::MAX_CHAPTER_LENGTH),
                               generator.text(OneChapter::MAX_CHAPTER_LENGTH)};
    const int saves = run.scale(200, 3);
    QElapsedTimer timer;
    double slowest = 0;
    double total = 0;
    for (int i = 0; i < saves; ++i) {
        // Restarted for each save, which leaves the summing outside the measured time. Saves of 4,
        // 5 and 9 ms would report a mean of 6 and a slowest of 9.
        timer.start();
        if (!chapter->setText(texts.at(i % 2), QVariant(), QDateTime())) {
            std::printf("# chapter-save failed: %s\n", qPrintable(chapter->lastError()));
            return 1;
        }
        const double millis = timer.nsecsElapsed() / 1e6;
        total += millis;
        slowest = qMax(slowest, millis);
    }
    run.report(QStringLiteral("chapter-save-60000"), total / saves, QStringLiteral("ms"));
    run.report(QStringLiteral("chapter-save-60000-slowest"), slowest, QStringLiteral("ms"));
    return 0;
}

// A cloud sync's bookkeeping on a cloud-linked volume of 3,000 chapters: two cloud marks
// set per chapter, in one transaction, with the book's status read after each chapter as
// the bookshelf paints it, and then computed anew.
int bookStatusWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("status.gvb"));
    const int chapters = run.scale(3000, 20);
    if (!writeBigBook(path, 1, chapters, generatedTexts())) {
        return 1;
    }
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
    const QList<QSharedPointer<OneChapter>> list = book->getSubs().value(1)->getCacheChapters(false); // after 作品相关
    // The book must start exactly in step, or the flags checked at the end would not show what the
    // writes did. Passing true computes the status anew.
    if (!book->setYunId(7) || list.size() != chapters || book->getCloudStatus(true) != CloudFlag::InStep) {
        std::printf("# book-status could not set up the book\n");
        return 1;
    }
    const QDateTime later = list.first()->yunUpdatedAt().addSecs(60);
    QElapsedTimer timer;
    timer.start();
    CloudState painted;
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            for (const QSharedPointer<OneChapter>& chapter : list) {
                chapter->setYunUpdatedAt(later);
                chapter->setYunTextUpdatedAt(later);
                // Collects the flags of all reads, so a single read that differs stays visible at
                // the end. These reads are expected to go on giving the earlier InStep while the
                // marks are being written.
                painted |= book->getCloudStatus(false);
            }
        });
    } catch (const QString& error) {
        std::printf("# book-status failed: %s\n", qPrintable(error));
        return 1;
    }
    // Computed after the transaction has ended and still inside the measured time; this is where
    // CloudNewer must appear beside InStep.
    const CloudState status = book->getCloudStatus(true);
    const double seconds = timer.nsecsElapsed() / 1e9;
    run.report(QStringLiteral("book-status-after-writes"), seconds, QStringLiteral("s"));
    // Spread over the chapters: 0.6 s for 3,000 of them would be 200 us each.
    run.report(QStringLiteral("book-status-per-chapter"), seconds * 1e6 / chapters, QStringLiteral("us"));
    // Every chapter's cloud side is newer now.
    return status == (CloudFlag::InStep | CloudFlag::CloudNewer) && painted == CloudFlag::InStep ? 0 : 1;
}

int wordCountWorkload(const BenchRun& run)
{
    const int characters = run.scale(1000000, 10000);
    QString text = TextGenerator().text(characters);
    // The step is odd, so the positions alternate between even and odd: 0 becomes a blank, 97 an
    // a, 194 a blank again. Characters are replaced one for one, and the length stays the same.
    for (qsizetype i = 0; i < text.size(); i += 97) {
        text[i] = QLatin1Char(i % 2 ? 'a' : ' '); // ASCII runs and blanks among the Chinese
    }
    const int repeats = run.scale(20, 1);
    QElapsedTimer timer;
    timer.start();
    qint64 count = 0;
    for (int i = 0; i < repeats; ++i) {
        // The counts are summed and tested at the end, which keeps the result of each call in use.
        count += OneChapter::getChineseCount(text);
    }
    run.report(QStringLiteral("word-count-1M-chars"), timer.nsecsElapsed() / 1e6 / repeats, QStringLiteral("ms"));
    return count > 0 ? 0 : 1;
}

} // namespace

// The workloads sit in the unnamed namespace, so these static objects, built during static
// initialisation, are how the rest of the program reaches them.
GV_BENCH("book-open", "open books of 10 x 300, 1 x 5,000 and 1 x 20,000 chapters with all chapter lists, the last also with a broken chain",
         bookOpenWorkload);
GV_BENCH("chapter-save", "setText of a 60,000-character chapter, commit included", chapterSaveWorkload);
GV_BENCH("book-status", "cloud status of a 3,000-chapter book after each of 6,000 chapter writes", bookStatusWorkload);
GV_BENCH("word-count", "getChineseCount over 1 million characters", wordCountWorkload);
GV_BENCH("epub-export", "EPUB of 3,000 chapters and 5 million characters [--out FILE]", epubWorkload);
GV_BENCH("docx-export", "DOCX of one 60,000-character chapter [--out DIR]", docxWorkload);
GV_BENCH("books-open-all", "openAllBook over a bookshelf of 200 small books, no file written", openAllWorkload);
