// Workload of the book sync against the local service double, without the pause between
// chapters: a new book of 3,000 chapters in 30 volumes (5 million characters) pushed, its
// structure first and then its texts, then pulled into a second book file with every text
// and into a third without texts. SQLite commits are read from each book file's change
// counter.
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

int syncWorkload(const BenchRun& run)
{
    ServiceDouble service;
    const qint64 userId = signInToDouble(service);
    if (userId == 0) {
        return 1;
    }

    const QList<QByteArray> texts = makeBook(run.scale(3000, 30));
    const double chapters = texts.size();
    const QSharedPointer<OneBook> book = writeSyncBook(userId, QStringLiteral("同步之书"), texts, run.scale(30, 3));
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
    if (structure < 0 || push < 0 || pull < 0 || merge < 0) {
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
    return 0;
}

} // namespace

GV_BENCH("sync", "push a 3,000-chapter book to the service double, pull it with and without texts, no pause",
         syncWorkload);
