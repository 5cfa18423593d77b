// Workloads of the catalogue: its chapter list over a book of one volume with 3,000
// chapters and over one of 50 volumes with 60 chapters each: loading the lists and
// building the model, a full repaint of the visible rows, and one drag-move persisted;
// and the catalogue panel loading such a book.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "catalogue/cataloguewidget.h"
#include "catalogue/chapterlistdelegate.h"
#include "catalogue/chapterlistmodel.h"
#include "store/dbutil.h"
#include "store/transutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace {

// A book of the given volumes and chapters per volume behind the related material, all
// in the cloud and in step, with chapter rows only (the list never reads texts).
bool writeCatalogueBook(const QString& path, int volumes, int chapters)
{
    const QSharedPointer<OneBook> book = BookManager::newBookFile(path);
    if (!book) {
        return false;
    }
    if (!book->setYunId(77)) {
        return false;
    }
    BookDaoMaster& master = book->getMaster();
    const QDateTime time(QDate(2024, 3, 5), QTime(21, 7, 9, 123));
    try {
        TransUtil::transaction(master.file, [&] {
            master.execSql(QStringLiteral("insert into GvSub(name,subType,subNext,isDelete) values('默认大纲',2,-1,0)"));
            qint64 next = -1;
            for (int v = volumes; v >= 1; --v) {
                next = master
                           .execSql(QStringLiteral("insert into GvSub(name,subType,subNext,yunId,yunUpdatedAt,updatedAt,"
                                                   "createdAt,isDelete) values(?,0,?,?,?,?,?,0)"),
                                    {QStringLiteral("第%1卷").arg(v), next, 1000 + v, time, time, time})
                           .lastInsertId()
                           .toLongLong();
                qint64 chapterNext = -1;
                for (int c = chapters; c >= 1; --c) {
                    chapterNext =
                        master
                            .execSql(QStringLiteral("insert into GvChapter(subId,name,count,selection,textId,nextId,yunId,md5,"
                                                    "yunMd5,yunUpdatedAt,yunTextUpdatedAt,updatedAt,createdAt,"
                                                    "textUpdatedAt,isDelete) values(?,?,?,0,0,?,?,'A','A',?,?,?,?,?,0)"),
                                     {next, QStringLiteral("第%1章 风起于青萍之末").arg(c), 2000 + c, chapterNext,
                                      50000 + v * chapters + c, time, time, time, time, time})
                            .lastInsertId()
                            .toLongLong();
                }
            }
            master.execSql(QStringLiteral("insert into GvSub(name,subType,subNext,isDelete) values('作品相关',1,?,0)"),
                           {next});
        });
    } catch (const QString& error) {
        std::printf("# catalogue-model could not write the book: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

int catalogueModelWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    struct Shape {
        const char* name;
        int volumes;
        int chapters;
    };
    const QList<Shape> shapes = {{"1x3000", 1, run.scale(3000, 30)}, {"50x60", run.scale(50, 3), run.scale(60, 4)}};
    for (const Shape& shape : shapes) {
        const QString name = QString::fromLatin1(shape.name);
        const QString path = dir.filePath(name + QStringLiteral(".gvb"));
        if (!writeCatalogueBook(path, shape.volumes, shape.chapters)) {
            return 1;
        }
        DBUtil::removeDatabase(path);

        // What the panel's load job does, then what its completion does on the GUI thread.
        QElapsedTimer timer;
        timer.start();
        const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
        for (const QSharedPointer<OneSubsection>& sub : book->getCacheSubs(false)) {
            sub->getCacheChapters(false);
        }
        const double loadMillis = timer.nsecsElapsed() / 1e6;
        QListView view;
        view.setUniformItemSizes(true);
        view.resize(260, 800);
        timer.start();
        auto* model = new ChapterListModel(book, &view);
        auto* delegate = new ChapterListDelegate(&view);
        view.setModel(model);
        view.setItemDelegate(delegate);
        for (int group = 0; group < model->groupCount(); ++group) {
            model->setGroupExpend(group, true);
        }
        const double modelMillis = timer.nsecsElapsed() / 1e6;
        const int rows = model->rowCount();
        run.report(QStringLiteral("catalogue-load-") + name, loadMillis, QStringLiteral("ms"));
        run.report(QStringLiteral("catalogue-model-") + name, modelMillis, QStringLiteral("ms"));

        // A full repaint of the rows in sight, in the middle of the list.
        view.show();
        QApplication::processEvents();
        view.scrollTo(model->index(rows / 2), QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        QPixmap target(view.viewport()->size());
        view.viewport()->render(&target); // icons rendered once, fonts loaded
        const double repaint = timed([&] { view.viewport()->render(&target); }, run.scale(20, 2)) * 1e3;
        run.report(QStringLiteral("catalogue-repaint-") + name, repaint, QStringLiteral("ms"));

        // The last chapter of the first volume dragged before its second one.
        const std::unique_ptr<QMimeData> data(model->mimeData({model->index(model->realPosition(1, shape.chapters - 1))}));
        timer.start();
        const bool moved = model->dropMimeData(data.get(), Qt::MoveAction, model->realPosition(1, 1), 0, QModelIndex());
        const double moveMillis = timer.nsecsElapsed() / 1e6;
        if (!moved) {
            std::printf("# catalogue-model: the drag-move of %s failed\n", shape.name);
            return 1;
        }
        run.report(QStringLiteral("catalogue-drag-move-") + name, moveMillis, QStringLiteral("ms"));
        view.hide();
    }
    return 0;
}

// The panel's load of a book: its pool job over a freshly opened file, its completion on
// the GUI thread (models, delegates, expanding and scrolling to the last chapter of the
// last volume, opening it), and the whole load from the panel's show to its lists.
int catalogueLoadWorkload(const BenchRun& run)
{
    useBenchKey();
    QTemporaryDir dir;
    const QList<QPair<QString, QPair<int, int>>> shapes = {
        {QStringLiteral("1x3000"), {1, run.scale(3000, 30)}},
        {QStringLiteral("50x60"), {run.scale(50, 3), run.scale(60, 4)}}};
    QWidget host;
    host.resize(260, 800);
    host.show();
    for (const auto& [name, shape] : shapes) {
        const QString path = dir.filePath(name + QStringLiteral(".gvb"));
        if (!writeCatalogueBook(path, shape.first, shape.second)) {
            return 1;
        }
        {
            // The last chapter of the last volume was edited last.
            const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
            const QSharedPointer<OneSubsection> last = book->getCacheSubs(false).constLast();
            book->setSelectType(0);
            book->setSelectSub(last->sortId());
            book->setSelectChap(last->getCacheChapters(false).constLast()->sortId());
        }
        DBUtil::removeDatabase(path);

        QElapsedTimer timer;
        const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(path));
        timer.start();
        CatalogueWidget::loadCaches(book);
        run.report(QStringLiteral("catalogue-load-job-") + name, timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));
        {
            // Shown, the panel starts its own load; its completion is timed before that
            // load's completion arrives (which then finds everything in place).
            CatalogueWidget panel(&host, book);
            panel.resize(host.size());
            panel.show();
            timer.start();
            panel.buildLists();
            run.report(QStringLiteral("catalogue-load-gui-") + name, timer.nsecsElapsed() / 1e6,
                       QStringLiteral("ms"));
            QThreadPool::globalInstance()->waitForDone();
            QApplication::processEvents();
        }
        DBUtil::removeDatabase(path);

        const QSharedPointer<OneBook> fresh = BookManager::openOneBook(QFile(path));
        CatalogueWidget panel(&host, fresh);
        panel.resize(host.size());
        const auto* list = panel.findChild<QListView*>(QStringLiteral("chapterListView"));
        timer.start();
        panel.show();
        while (!list->model()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        run.report(QStringLiteral("catalogue-load-total-") + name, timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));
    }
    return 0;
}

} // namespace

GV_BENCH("catalogue-load", "catalogue panel loading 1 x 3,000 and 50 x 60 chapters: pool job, GUI completion, total",
         catalogueLoadWorkload);
GV_BENCH("catalogue-model", "chapter list of 1 x 3,000 and 50 x 60 chapters: load, model, repaint, drag-move",
         catalogueModelWorkload);
