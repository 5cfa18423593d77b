// Workloads of the TXT import and export over a generated novel: 10 volumes, 3,000
// chapters of about 2,270 characters in CRLF lines, about 20 MB of UTF-8, the same on
// every run.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/createbookfromtxtthread.h"
#include "books/onebook.h"
#include "books/outputbooktxtthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// writeNovel() divides the chapter count by this, so it needs at least 10 chapters; fewer would
// make the divisor 0. 3,000 chapters give 300 to a volume, 30 give 3.
const int NOVEL_VOLUMES = 10;

// Writes the novel to path; false when the file cannot be written.
bool writeNovel(const QString& path, int chapters, int charactersPerChapter)
{
    QFile file(path);
    // Opened without QIODevice::Text, so Qt translates no line ends and the CRLF made below
    // reaches the file as it is on every platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    TextGenerator generator;
    for (int c = 0; c < chapters; ++c) {
        QString part;
        // With 3,000 chapters a volume starts at c = 0, 300, up to 2700. The second test matters
        // when the count does not divide evenly: 35 chapters make steps of 3, and c = 30 would
        // open an eleventh volume, so the remaining chapters stay in the tenth.
        if (c % (chapters / NOVEL_VOLUMES) == 0 && c / (chapters / NOVEL_VOLUMES) < NOVEL_VOLUMES) {
            part += QStringLiteral("第%1卷 卷名%1\n").arg(c / (chapters / NOVEL_VOLUMES) + 1);
        }
        // No 第 in the body, so no line of it reads as a heading.
        const QString body = generator.text(charactersPerChapter).replace(QChar(u'第'), QChar(u'弟'));
        part += QStringLiteral("第%1章 标题%1\n").arg(c + 1) + body + QLatin1Char('\n');
        // Done on the assembled part, so the headings and any line breaks inside the body are
        // converted alike, each once.
        part.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        if (file.write(part.toUtf8()) < 0) {
            return false;
        }
    }
    // write() may only have filled QFile's buffer, so a full disk can first show here.
    return file.flush();
}

// Peak resident memory of the process in MB since the last reset; -1 where unknown.
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The line reads like "VmHWM:   204800 kB": after the label is cut off, the first word is the
    // size in kB, and 204800 / 1024 gives 200 MB.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

void resetPeakMemory()
{
    // On Linux, writing 5 to this file sets VmHWM back to the present resident size. Where it
    // cannot be opened nothing is reset, and the peak covers the whole life of the process.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Starts the thread, runs the loop until a signal quits it and then waits until the
// thread has ended and deleted itself.
void runUntilDeleted(QThread* thread, QEventLoop& loop)
{
    // Becomes null when the thread object is destroyed. The raw pointer must not be used after the
    // loop below.
    const QPointer<QThread> alive(thread);
    thread->start();
    loop.exec();
    // The quitting signal comes before the thread has ended. Deferred deletes are sent by hand
    // because processEvents() outside a running event loop leaves them pending. There is no
    // time-out, so a thread that never deletes itself would keep this loop running.
    while (alive) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
}

// Imports the file as a book of user 42 and waits for the end; null on failure.
// progressSignals counts the progress signals delivered to this thread.
QSharedPointer<OneBook> importBook(const QString& path, int* progressSignals)
{
    CreateBookFromTxtThread* thread = BookManager::createBookFromTxt(path, 42, QString());
    QEventLoop loop;
    QSharedPointer<OneBook> imported;
    // With the loop as context object, the lambda runs in this thread even when the worker emits,
    // so the counter needs no lock. Both connections are made before runUntilDeleted() starts the
    // thread, so no signal is missed.
    QObject::connect(thread, &CreateBookFromTxtThread::onProgress, &loop, [progressSignals] { ++*progressSignals; });
    QObject::connect(thread, &CreateBookFromTxtThread::onFinish, &loop,
                     [&](const QSharedPointer<OneBook>& book, bool ok, const QString& message) {
                         if (!ok) {
                             std::printf("# txt-import failed: %s\n", qPrintable(message));
                         }
                         // A failed import gives null whatever book came with the signal, so
                         // callers need to test only the pointer.
                         imported = ok ? book : QSharedPointer<OneBook>();
                         loop.quit();
                     });
    runUntilDeleted(thread, loop);
    return imported;
}

// Exports the book and waits for the end; false on failure.
bool exportBook(const QString& path, const QSharedPointer<OneBook>& book, bool singleFile)
{
    OutputBookTxtThread* thread = BookManager::outputBookTxt(path, book, singleFile);
    QEventLoop loop;
    bool done = false;
    QObject::connect(thread, &OutputBookTxtThread::onFinish, &loop, [&](bool ok, const QString& message) {
        if (!ok) {
            std::printf("# txt-export failed: %s\n", qPrintable(message));
        }
        done = ok;
        loop.quit();
    });
    runUntilDeleted(thread, loop);
    return done;
}

qint64 countRows(const QSharedPointer<OneBook>& book, const QString& sql)
{
    // Takes the first column of the first row. A query without a row, a failed one included, gives
    // -1 and so stands apart from a real count of 0.
    QSqlQuery query = book->getMaster().execSql(sql);
    return query.next() ? query.value(0).toLongLong() : -1;
}

// The generated novel in dir, at the run's scale.
QString novelFile(const BenchRun& run, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("novel.txt"));
    // An empty string means that the novel could not be written; both workloads test for it before
    // importing.
    return writeNovel(path, run.scale(3000, 30), run.scale(2270, 200)) ? path : QString();
}

int txtImportWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    const QString given = argumentAfter(run, QStringLiteral("--file"));
    const QString path = given.isEmpty() ? novelFile(run, dir) : given;
    if (path.isEmpty()) {
        std::printf("# txt-import cannot write the novel\n");
        return 1;
    }
    // Reset only after the novel has been written, so that the memory spent on generating it stays
    // out of the import's peak.
    resetPeakMemory();
    int progressSignals = 0;
    QElapsedTimer timer;
    timer.start();
    const QSharedPointer<OneBook> book = importBook(path, &progressSignals);
    // The time runs until the import thread has been deleted, not just until onFinish arrives.
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!book) {
        return 1;
    }
    run.report(QStringLiteral("txt-import"), seconds, QStringLiteral("s"));
    run.report(QStringLiteral("txt-import-volumes"),
               countRows(book, QStringLiteral("select count(*) from GvSub where subType = 0")),
               QStringLiteral("volumes"));
    // Counts only chapters in the subsections that the volume query above counts; those under
    // another subType stay out.
    run.report(QStringLiteral("txt-import-chapters"),
               countRows(book, QStringLiteral("select count(*) from GvChapter where subId in "
                                              "(select id from GvSub where subType = 0)")),
               QStringLiteral("chapters"));
    run.report(QStringLiteral("txt-import-words"), book->getAllWordCount(true), QStringLiteral("words"));
    run.report(QStringLiteral("txt-import-peak-memory"), peakMemoryMb(), QStringLiteral("MB"));
    run.report(QStringLiteral("txt-import-progress-signals"), progressSignals, QStringLiteral("signals"));

    const QString keep = argumentAfter(run, QStringLiteral("--keep"));
    if (!keep.isEmpty()) {
        // The order matters: the name is read from the open book, then the book is closed, and
        // only then is its file copied.
        const QString file = book->getFile()->fileName();
        BookManager::closeBook(book);
        const QString kept = QDir(keep).filePath(QFileInfo(file).fileName());
        // QFile::copy() does not overwrite, so a file of the same name already in the folder makes
        // the workload fail.
        if (!QDir().mkpath(keep) || !QFile::copy(file, kept)) {
            std::printf("# txt-import cannot keep the book in %s\n", qPrintable(keep));
            return 1;
        }
        std::printf("# book kept as %s\n", qPrintable(kept));
    }
    return 0;
}

int txtExportWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    const QString novel = novelFile(run, dir);
    int progressSignals = 0;
    // The import only prepares the book; the timer starts after it, so its cost is in neither
    // export figure.
    const QSharedPointer<OneBook> book = novel.isEmpty() ? nullptr : importBook(novel, &progressSignals);
    if (!book) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    if (!exportBook(dir.filePath(QStringLiteral("book.txt")), book, true)) {
        return 1;
    }
    run.report(QStringLiteral("txt-export-single"), timer.nsecsElapsed() / 1e9, QStringLiteral("s"));
    const QString folder = dir.filePath(QStringLiteral("chapters"));
    // The per-chapter export gets a folder where the single export gets a file name. The folder is
    // made before the timer restarts, so this is not timed.
    QDir().mkpath(folder);
    timer.restart();
    if (!exportBook(folder, book, false)) {
        return 1;
    }
    run.report(QStringLiteral("txt-export-per-chapter"), timer.nsecsElapsed() / 1e9, QStringLiteral("s"));
    qint64 files = 0;
    // Searches subfolders too, so the count holds however the export spreads its files. It runs
    // after the time has been reported.
    for (QDirIterator it(folder, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next()) {
        ++files;
    }
    run.report(QStringLiteral("txt-export-files"), files, QStringLiteral("files"));
    return 0;
}

} // namespace

GV_BENCH("txt-import", "TXT import of a 20 MB novel of 10 volumes and 3,000 chapters [--file F] [--keep DIR]",
         txtImportWorkload);
GV_BENCH("txt-export", "TXT export of that novel as one file and one file per chapter", txtExportWorkload);
