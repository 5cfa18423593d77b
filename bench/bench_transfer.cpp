// Workloads of the bookshelf's imports and exports. "backup": a book file of about 450 MB
// (chapter text rows of 150 KB each) exported as a backup copy (a snapshot beside it under
// its read lock, then the snapshot to the target) and imported again with the soundness
// check, each in MB/s beside cp of the same file in the same run (target at least half of
// cp). "docx-book": the DOCX export of a book of 3,000 chapters of 3,000 characters in
// files per second (target at least 300).
#include "bench.h"
#include "benchbooks.h"
#include "benchbytes.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "bookshelf/booktransfer.h"
#include "store/transutil.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds real book files for one bench user through the book manager, runs the bookshelf's
// transfer functions on them and reports their speed. The backup workload passes its data along a
// chain: the filled book is exported to a temporary folder, and the first exported copy is what
// the import reads. Failure messages are gathered as text during the timed calls and looked at
// afterwards, so a speed is reported only when its step left no message. The book files lie
// outside the temporary folder, so a completed run deletes them itself.
const qint64 TRANSFER_USER = 20240102;

int backupWorkload(const BenchRun& run)
{
    useBenchKey();
    const QString sizeArgument = argumentAfter(run, QStringLiteral("--mb"));
    const int megabytes = run.scale(sizeArgument.isEmpty() ? 450 : sizeArgument.toInt(), 3);
    const int rowBytes = 150000;
    QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("备份之书"), TRANSFER_USER, QImage(), QString(),
                                                              false, 0, QString(), QString());
    if (!book) {
        std::printf("# backup cannot create the book\n");
        return 1;
    }
    const QString file = book->getFile()->fileName();
    try {
        TransUtil::transaction(file, [&] {
            // Rows are added until their blobs reach the wanted size: 450 MB is 450,000,000 /
            // 150,000 = 3,000 rows, and 3 MB is 20. The 64-bit row and size keep the products from
            // overflowing int at sizes above 2,147 MB.
            for (qint64 row = 0; row * rowBytes < qint64(megabytes) * 1000000; ++row) {
                // SQLite makes the random bytes itself, so only the blob's length is bound, and
                // random content leaves nothing for compression to shrink. Chapter ids run from 1
                // to 3,000 and then start again.
                book->getMaster().execSql(
                    QStringLiteral("insert into GvText(chapId,text,count,md5,createdAt) values(?,randomblob(?),0,'',?)"),
                    {row % 3000 + 1, rowBytes, QDateTime::currentDateTime()});
            }
        });
    } catch (const QString& error) {
        std::printf("# backup cannot fill the book: %s\n", qPrintable(error));
        return 1;
    }
    // The real file size, with SQLite's own overhead, is the basis of the MB/s figures, since that
    // is what gets copied.
    const qint64 bytes = QFileInfo(file).size();
    run.report(QStringLiteral("backup-size"), bytes / 1e6, QStringLiteral("MB"));

    QTemporaryDir dir;
    const double cp = toolSeconds(QStringLiteral("cp"), {file, dir.filePath(QStringLiteral("cp.gvb"))},
                                  QStringLiteral("/dev/null"));
    int copies = 0;
    QString failure;
    const double exported = timed([&] {
        // The counter gives every repetition a new target name, so none meets the copy of an
        // earlier one; the first, copy0.gvb, is the import's source. Appending keeps an error from
        // an early repetition even when later ones succeed.
        failure += BookTransfer::copyBookFile(file, dir.filePath(QStringLiteral("copy%1.gvb").arg(copies++)));
    });
    if (!failure.isEmpty()) {
        std::printf("# backup export failed: %s\n", qPrintable(failure));
        return 1;
    }
    reportAgainstTool(run, QStringLiteral("backup-export"), bytes, exported, cp);
    const double imported = timed([&] {
        const BookTransfer::ImportResult result =
            BookTransfer::importBackup(dir.filePath(QStringLiteral("copy0.gvb")), TRANSFER_USER, QString());
        if (!result.ok) {
            failure += result.message;
        }
    });
    if (!failure.isEmpty()) {
        std::printf("# backup import failed: %s\n", qPrintable(failure));
        return 1;
    }
    reportAgainstTool(run, QStringLiteral("backup-import"), bytes, imported, cp);
    BookManager::closeBook(book);
    // The imports leave book files of their own under this user, so all of the user's files are
    // removed, not just the one created above.
    for (const QString& path : BookManager::getAllBookFile(TRANSFER_USER)) {
        QFile::remove(path);
    }
    return 0;
}

int docxBookWorkload(const BenchRun& run)
{
    useBenchKey();
    const int chapters = run.scale(3000, 6);
    const QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("三千章之书"), TRANSFER_USER, QImage(),
                                                                    QString(), true, 0, QString(), QString());
    // A book that could not be created gives a null volume, so the one check below covers both
    // failures.
    const QSharedPointer<OneSubsection> volume =
        book ? book->insertSubsectionToNext(0, QStringLiteral("第1卷"), 0, QDateTime()) : nullptr;
    if (!volume) {
        std::printf("# docx-book cannot create the book\n");
        return 1;
    }
    TextGenerator generator;
    for (int c = 0; c < chapters; ++c) {
        // The first argument is -1 for the first chapter and then the index of the one just added,
        // while the names count from 1.
        const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
            c - 1, QStringLiteral("第%1章").arg(c + 1), 0, QString(), QDateTime(), QDateTime());
        if (!chapter || !chapter->setText(generator.text(3000), QVariant(), QDateTime())) {
            std::printf("# docx-book cannot write chapter %d\n", c + 1);
            return 1;
        }
    }
    QTemporaryDir dir;
    QString errors;
    int runs = 0;
    const double seconds = timed(
        [&] {
            // Each run exports into a folder of its own, named 0, 1 and so on, and the progress
            // callback does nothing.
            errors += BookTransfer::exportDocx(book, dir.filePath(QString::number(runs++)), [](float, const QString&) {});
        },
        1);
    if (!errors.isEmpty()) {
        std::printf("# docx-book failed: %s\n", qPrintable(errors.left(300)));
        return 1;
    }
    run.report(QStringLiteral("docx-book"), chapters / seconds, QStringLiteral("files/s"));
    BookManager::closeBook(book);
    // The shared pointer still holds the book object after closing, so its file name can be asked
    // for here.
    QFile::remove(book->getFile()->fileName());
    return 0;
}

} // namespace

GV_BENCH("backup", "export and import a backup of a 450 MB book, MB/s beside cp [--mb N]", backupWorkload);
GV_BENCH("docx-book", "DOCX export of a book of 3,000 chapters, files per second", docxBookWorkload);
