// Workload of the book sync against the local service double, without the pause between
// chapters: a new book of 3,000 chapters (or the count given, `gvbench sync 10000`) in
// volumes of 100 (1,700 characters a chapter) pushed, its structure first and then its
// texts, then pulled into a second book file with every text and into a third without
// texts. SQLite commits are read from each book file's change counter. Last, a fourth file
// is pulled with every text while the GUI thread writes the book's details every 100 ms,
// as the window does: the longest of those writes is how long the window waits behind the
// pull.
#include "bench.h"
#include "benchservice.h"
#include "benchbooks.h"
#include "benchbytes.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "service/cloudmanager.h"
#include "service/cloudutil.h"
#include "servicedouble.h"
#include "store/transutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>

namespace {

// Commits so far of a book file in rollback-journal mode: the file change counter of the
// SQLite header, which every committed write transaction raises by one.
qint64 commitsOf(const QSharedPointer<OneBook>& book)
{
    QFile file(book->getFile()->fileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray header = file.read(28);
    if (header.size() < 28) {
        return -1;
    }
    const auto byte = [&header](int at) { return qint64(quint8(header.at(at))); };
    return (byte(24) << 24) | (byte(25) << 16) | (byte(26) << 8) | byte(27);
}

// One sync of the book, waited for; its seconds, or -1 when it hung or failed otherwise
// than with the expected report.
double timedSync(const QSharedPointer<OneBook>& book, bool pull, bool fullText, const QString& expected = QString(""))
{
    std::atomic<bool> done{false};
    QElapsedTimer timer;
    timer.start();
    CloudManager::syncCloudBook(book, pull, !pull, fullText,
                                [&done](const QSharedPointer<OneBook>&, const QList<ConflictItem>&) { done = true; });
    while (!(done && !book->getItemData().busy) && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!done || book->getItemData().errorText != expected) {
        std::printf("# sync failed: %s\n", qPrintable(book->getItemData().errorText));
        return -1;
    }
    return seconds;
}

// Writes of the book's details in one transaction from the GUI thread every 100 ms, as the
// window's writes go, for as long as it lives.
struct WindowWrites {
    explicit WindowWrites(const QSharedPointer<OneBook>& book)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, book] {
            QElapsedTimer wait;
            wait.start();
            try {
                TransUtil::transaction(book->getMaster().file, [&book] {
                    QString error;
                    if (!book->setAutoDivider(3000, &error)) {
                        throw error;
                    }
                });
            } catch (const QString& error) {
                refusal = error;
            }
            longestMs = qMax(longestMs, elapsedMs(wait));
            ++writes;
        });
        timer.start(100);
    }

    QTimer timer;
    double longestMs = 0;
    int writes = 0;
    QString refusal; // the last refusal; empty when every write was stored
};

int syncWorkload(const BenchRun& run)
{
    ServiceDouble service;
    const qint64 userId = signInToDouble(service);
    if (userId == 0) {
        return 1;
    }

    const int count = run.quick || run.args.isEmpty() ? run.scale(3000, 30) : run.args.first().toInt();
    if (count < 1) {
        std::printf("# sync: the chapter count must be a positive number\n");
        return 2;
    }
    const QList<QByteArray> texts = makeBook(count);
    const double chapters = texts.size();
    const QSharedPointer<OneBook> book =
        writeSyncBook(userId, QStringLiteral("同步之书"), texts, run.quick ? 3 : qMax(1, count / 100));
    if (!book) {
        return 1;
    }

    // The structure alone: the service asks for no text, which the push reports.
    service.state().cloud.canUpload = [](const QJsonObject&, const CloudChapterCopy*) { return false; };
    qint64 commits = commitsOf(book);
    const double structure =
        timedSync(book, false, false, QStringLiteral("● 服务器未接收%1章的内容，这些章节未上传\n").arg(texts.size()));
    const double structureCommits = (commitsOf(book) - commits) / chapters;
    // Then every text.
    service.state().cloud.canUpload = nullptr;
    commits = commitsOf(book);
    const double push = timedSync(book, false, false);
    const double pushCommits = (commitsOf(book) - commits) / chapters;

    const auto secondFile = [&] {
        return BookManager::createOneBook(QStringLiteral("同步之书"), userId, QImage(), QString(), true,
                                          book->getYunId(), QString(), QString());
    };
    const QSharedPointer<OneBook> full = secondFile();
    commits = commitsOf(full);
    const double pull = timedSync(full, true, true);
    const double pullCommits = (commitsOf(full) - commits) / chapters;
    // A copy taken as whole already, so its pull brings the structure without texts.
    const QSharedPointer<OneBook> bare = secondFile();
    if (!bare || !bare->setPullUnfinished(false)) {
        return 1;
    }
    commits = commitsOf(bare);
    const double merge = timedSync(bare, true, false);
    const double mergeCommits = (commitsOf(bare) - commits) / chapters;
    const QSharedPointer<OneBook> watched = secondFile();
    double watchedPull = -1;
    double longestWrite = 0;
    int writes = 0;
    if (watched) {
        WindowWrites window(watched);
        watchedPull = timedSync(watched, true, true);
        if (!window.refusal.isEmpty()) {
            std::printf("# a write of the window was refused: %s\n", qPrintable(window.refusal));
            watchedPull = -1;
        }
        longestWrite = window.longestMs;
        writes = window.writes;
    }
    if (structure < 0 || push < 0 || pull < 0 || merge < 0 || watchedPull < 0) {
        return 1;
    }

    run.report(QStringLiteral("sync-push-structure"), structure, QStringLiteral("s"));
    run.report(QStringLiteral("sync-push-structure-commits"), structureCommits, QStringLiteral("per-chapter"));
    run.report(QStringLiteral("sync-push-texts"), push, QStringLiteral("s"));
    run.report(QStringLiteral("sync-push-texts-per-chapter"), push * 1000 / chapters, QStringLiteral("ms"));
    run.report(QStringLiteral("sync-push-texts-commits"), pushCommits, QStringLiteral("per-chapter"));
    run.report(QStringLiteral("sync-pull-full"), pull, QStringLiteral("s"));
    run.report(QStringLiteral("sync-pull-full-per-chapter"), pull * 1000 / chapters, QStringLiteral("ms"));
    run.report(QStringLiteral("sync-pull-full-commits"), pullCommits, QStringLiteral("per-chapter"));
    run.report(QStringLiteral("sync-pull-no-texts"), merge, QStringLiteral("s"));
    run.report(QStringLiteral("sync-pull-no-texts-commits"), mergeCommits, QStringLiteral("per-chapter"));
    run.report(QStringLiteral("sync-pull-window-write-longest"), longestWrite, QStringLiteral("ms"));
    run.report(QStringLiteral("sync-pull-window-write-target"), 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("sync-pull-window-writes"), writes, QStringLiteral("writes"));
    return 0;
}

} // namespace

GV_BENCH("sync", "push a 3,000-chapter book (or [chapters]) to the service double, pull it with and without texts",
         syncWorkload);
