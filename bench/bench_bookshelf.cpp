// Workload of the bookshelf: 100 books of 3,000 chapters each, all in the cloud and all
// in the default group of one user. Prints the page's pool load (every book opened, its
// messages read, its word count and cloud status computed) from closed files and again
// with the books already open, the share of the word counts and of the cloud states in
// it, the page's rebuild on the GUI thread over the loaded group (median of 21; target
// under 50 ms) and a full repaint of the 100 tiles (median of 21; target under 16 ms).
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/bookshelfgroups.h"
#include "service/cloudutil.h"
#include "store/dbutil.h"
#include "store/transutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListView>
#include <QPixmap>

namespace {

const qint64 SHELF_USER = 20240101;

// A new book of the user with one volume of chapters, every row in the cloud and in step,
// chapter rows only (nothing on the shelf reads texts); false when it cannot be written.
bool writeShelfBook(int number, int chapters)
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(QStringLiteral("第%1本书 风起于青萍之末").arg(number), SHELF_USER, QImage(), QString(),
                                   true, 5000 + number, QString(), QString());
    if (!book) {
        return false;
    }
    BookDaoMaster& master = book->getMaster();
    const QDateTime time(QDate(2024, 3, 5), QTime(21, 7, 9, 123));
    try {
        TransUtil::transaction(master.file, [&] {
            const qint64 sub =
                master
                    .execSql(QStringLiteral("insert into GvSub(name,subType,subNext,yunId,yunUpdatedAt,updatedAt,"
                                            "createdAt,isDelete) values('第1卷',0,-1,?,?,?,?,0)"),
                             {100 + number, time, time, time})
                    .lastInsertId()
                    .toLongLong();
            master.execSql(QStringLiteral("update GvSub set subNext=? where subType=1"), {sub});
            qint64 next = -1;
            for (int c = chapters; c >= 1; --c) {
                next = master
                           .execSql(QStringLiteral("insert into GvChapter(subId,name,count,selection,textId,nextId,yunId,"
                                                   "md5,yunMd5,yunUpdatedAt,yunTextUpdatedAt,updatedAt,createdAt,"
                                                   "textUpdatedAt,isDelete) values(?,?,?,0,0,?,?,'A','A',?,?,?,?,?,0)"),
                                    {sub, QStringLiteral("第%1章 风起于青萍之末").arg(c), 2000 + c % 1000, next,
                                     number * 10000 + c, time, time, time, time, time})
                           .lastInsertId()
                           .toLongLong();
            }
        });
    } catch (const QString& error) {
        std::printf("# bookshelf could not write book %d: %s\n", number, qPrintable(error));
        return false;
    }
    DBUtil::removeDatabase(book->getFile()->fileName());
    return true;
}

int bookshelfWorkload(const BenchRun& run)
{
    useBenchKey();
    const int bookCount = run.scale(100, 3);
    const int chapters = run.scale(3000, 20);
    QElapsedTimer timer;
    timer.start();
    for (int number = 1; number <= bookCount; ++number) {
        if (!writeShelfBook(number, chapters)) {
            return 1;
        }
    }
    std::printf("# %d books of %d chapters written in %.1f s\n", bookCount, chapters, timer.nsecsElapsed() / 1e9);

    // (a) The pool load, from closed files, then with every book open (a reload).
    timer.start();
    QList<BookGroup> groups = BookShelfGroups::load(SHELF_USER, {}, QString());
    run.report(QStringLiteral("bookshelf-load"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));
    BookGroup group = groups.first();
    if (group.books.size() != bookCount) {
        std::printf("# bookshelf loaded %lld of %d books\n", qint64(group.books.size()), bookCount);
        return 1;
    }
    timer.start();
    groups = BookShelfGroups::load(SHELF_USER, groups, QString());
    run.report(QStringLiteral("bookshelf-reload"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));
    group = groups.first();
    // Where a reload's time goes: the two values the job computes per book.
    timer.start();
    for (const QSharedPointer<OneBook>& book : qAsConst(group.books)) {
        book->getAllWordCount(true);
    }
    run.report(QStringLiteral("bookshelf-word-counts"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));
    timer.start();
    for (const QSharedPointer<OneBook>& book : qAsConst(group.books)) {
        book->getCloudStatus(true);
    }
    run.report(QStringLiteral("bookshelf-cloud-states"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));

    // (c) The page's rebuild over its loaded group: buttons, sort, model reset, empty state.
    CloudUtil::setToken(QStringLiteral("bench-token"), QJsonObject{{"id", SHELF_USER}});
    {
        BookListWidget page;
        page.resize(1200, 800);
        page.show();
        while (page.getGroups().isEmpty() || page.findChild<QWidget*>(QStringLiteral("bookListView"))->isHidden()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        QList<double> rebuilds;
        for (int i = 0; i < run.scale(21, 3); ++i) {
            timer.start();
            page.updateBookGroup();
            rebuilds << timer.nsecsElapsed() / 1e6;
            QApplication::processEvents(); // the old group buttons go
        }
        run.report(QStringLiteral("bookshelf-rebuild"), median(rebuilds), QStringLiteral("ms"));
    }

    // (b) A full repaint of every tile, in a view as the page sets it up and big enough to
    // show them all (ten tiles of 170 x 240 a row).
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setFlow(QListView::LeftToRight);
    view.setWrapping(true);
    view.setResizeMode(QListView::Adjust);
    view.setSpacing(5);
    BookListModel model(&group.books);
    BookListDelegate delegate;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(10 * 170 + 20, (bookCount + 9) / 10 * 240 + 20);
    view.show();
    QApplication::processEvents();
    const QRect shown = view.viewport()->rect();
    for (int row = 0; row < bookCount; ++row) {
        if (!shown.contains(view.visualRect(model.index(row)))) {
            std::printf("# bookshelf: tile %d is not in sight\n", row);
            return 1;
        }
    }
    QPixmap target(view.viewport()->size());
    view.viewport()->render(&target); // icons and covers prepared, fonts loaded
    QList<double> repaints;
    for (int i = 0; i < run.scale(21, 3); ++i) {
        timer.start();
        view.viewport()->render(&target);
        repaints << timer.nsecsElapsed() / 1e6;
    }
    run.report(QStringLiteral("bookshelf-repaint"), median(repaints), QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("bookshelf", "100 books of 3,000 chapters in one group: pool load, reload, repaint of 100 tiles",
         bookshelfWorkload);
