// Workload of the bookshelf's whole-list cloud sync against the local service double, no
// pause between chapters, on a pool of 2 threads: 20 books of 300 chapters pushed from one
// computer ("云端同步" over an empty cloud), then made and pulled with every text on a
// second one (the same user's shelf without the files). Prints the seconds of each run;
// a run that does not end within 10 minutes counts as a pool deadlock and fails.
#include "bench.h"
#include "benchbytes.h"
#include "benchservice.h"

#include "bookshelf/booklistwidget.h"
#include "shell/loadingdialog.h"
#include "store/dbutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QThreadPool>
#include <QWidget>

namespace {

// One "云端同步" run on a new shelf in window; its seconds, or -1 when it hung.
double timedShelfSync(QWidget& window)
{
    auto* page = new BookListWidget(&window);
    page->resize(window.size());
    page->show();
    QElapsedTimer timer;
    timer.start();
    while ((page->findChild<LoadingDialog*>() || page->getGroups().isEmpty()) && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    auto* button = page->findChild<QPushButton*>(QStringLiteral("cloudSync"));
    timer.restart();
    button->click();
    while (!button->isEnabled() && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double seconds = button->isEnabled() ? timer.nsecsElapsed() / 1e9 : -1;
    delete page;
    return seconds;
}

int shelfSyncWorkload(const BenchRun& run)
{
    ServiceDouble service;
    const qint64 userId = signInToDouble(service);
    if (userId == 0) {
        return 1;
    }
    const int pool = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int books = run.scale(20, 2);
    const QList<QByteArray> texts = makeBook(run.scale(300, 5));
    QStringList written;
    for (int i = 0; i < books; ++i) {
        const QSharedPointer<OneBook> book = writeSyncBook(userId, QStringLiteral("书架之书%1").arg(i + 1), texts, 3);
        if (!book) {
            return 1;
        }
        written << book->getFile()->fileName();
    }
    QWidget window;
    window.resize(900, 700);
    window.show();
    const double push = timedShelfSync(window);

    // The second computer: the same user without the files written here.
    for (const QString& path : std::as_const(written)) {
        DBUtil::removeDatabase(path);
        QFile::remove(path);
    }
    const QDir folder = QFileInfo(written.constFirst()).dir();
    const qsizetype before = folder.entryList({QStringLiteral("*.gvb")}).size();
    const double pull = timedShelfSync(window);
    QThreadPool::globalInstance()->setMaxThreadCount(pool);
    const int made = int(folder.entryList({QStringLiteral("*.gvb")}).size() - before);
    if (push < 0 || pull < 0) {
        std::printf("# shelf-sync: a run did not end: pool deadlock\n");
        return 1;
    }
    if (made != books) {
        std::printf("# shelf-sync: %d books made of %d\n", made, books);
        return 1;
    }
    std::printf("# shelf-sync: no pool deadlock with a pool of 2 threads\n");
    run.report(QStringLiteral("shelf-sync-push"), push, QStringLiteral("s"));
    run.report(QStringLiteral("shelf-sync-pull-new"), pull, QStringLiteral("s"));
    return 0;
}

} // namespace

GV_BENCH("shelf-sync", "bookshelf cloud sync of 20 books of 300 chapters against the service double, pool of 2",
         shelfSyncWorkload);
