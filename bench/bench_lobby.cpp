// Workload of the PK lobby: one page of 56 rooms (the page size of a 1440-pixel screen),
// each of its own owner with a head image on the service double. Prints the page applied
// on the GUI thread (56 owners written to the profile cache, 56 head downloads started, the
// rows added) together with the first paint of all 56 tiles (median of 11; target under
// 100 ms), and a repaint of the tiles a 1300 x 800 page shows (median of 21; target under 8 ms).
#include "bench.h"
#include "benchservice.h"

#include "pk/pkroomwidget.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int PAGE_ROOMS = 56;

// Runs the event loop until done() holds, at most ms; whether it held.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// A page of rooms of new owners (ids from firstOwner on), every image address on the double.
QList<PkRoom> roomPage(ServiceDouble& service, qint64 firstOwner)
{
    QList<PkRoom> rooms;
    for (int i = 0; i < PAGE_ROOMS; ++i) {
        const qint64 owner = firstOwner + i;
        rooms << PkRoom(QJsonObject{{"id", 100000 + owner},
                                    {"userId", owner},
                                    {"userName", QStringLiteral("写手%1号").arg(owner)},
                                    {"userImgUrl", service.url(QStringLiteral("img/head%1.png").arg(owner % 8))},
                                    {"pkType", i % 4},
                                    {"pkCount", 2000},
                                    {"pkMsg", QStringLiteral("今晚一起拼字，不见不散")},
                                    {"isLock", i % 3 == 0},
                                    {"isStart", i % 5 == 0},
                                    {"maxLen", 10},
                                    {"nowLen", 1 + i % 10},
                                    {"equipmentLimit", i % 3}});
    }
    return rooms;
}

int lobbyWorkload(const BenchRun& run)
{
    ServiceDouble service;
    if (signInToDouble(service) == 0) {
        return 1;
    }
    QImage head(64, 64, QImage::Format_RGB32);
    head.fill(Qt::darkCyan);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    head.save(&png, "PNG");
    for (int i = 0; i < 8; ++i) {
        service.state().files.insert(QStringLiteral("img/head%1.png").arg(i), png.data());
    }

    QElapsedTimer timer;
    QList<double> applied;
    for (int i = 0; i < run.scale(11, 2); ++i) {
        PkRoomWidget page;
        // Two columns of 28 rows: every tile of the page in sight.
        page.resize(1300, 100 * PAGE_ROOMS / 2 + 200);
        page.show();
        auto* view = page.findChild<QListView*>(QStringLiteral("roomListView"));
        auto* refresh = page.findChild<QToolButton*>(QStringLiteral("refreshButton"));
        if (!waitFor([view, refresh] { return view->model() && refresh->isEnabled(); }, 5000)) {
            std::printf("# lobby: the page did not load\n");
            return 1;
        }
        QApplication::processEvents();
        const QList<PkRoom> rooms = roomPage(service, 1000 + i * PAGE_ROOMS);
        timer.start();
        page.applyPkRoomList(rooms, true, QString());
        view->viewport()->repaint();
        applied << timer.nsecsElapsed() / 1e6;
        if (view->model()->rowCount() != PAGE_ROOMS
            || !view->viewport()->rect().contains(view->visualRect(view->model()->index(PAGE_ROOMS - 1, 0)))) {
            std::printf("# lobby: the rooms are not all in sight\n");
            return 1;
        }
        if (i + 1 == run.scale(11, 2)) {
            waitFor([] { return false; }, 500); // the head images arrive
            // The repaint of what a 1300 x 800 page shows (two columns of seven rows).
            page.resize(1300, 800);
            QApplication::processEvents();
            QPixmap target(view->viewport()->size());
            view->viewport()->render(&target);
            QList<double> repaints;
            for (int r = 0; r < run.scale(21, 3); ++r) {
                timer.start();
                view->viewport()->render(&target);
                repaints << timer.nsecsElapsed() / 1e6;
            }
            run.report(QStringLiteral("lobby-repaint"), median(repaints), QStringLiteral("ms"));
        }
    }
    run.report(QStringLiteral("lobby-apply"), median(applied), QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("lobby", "the PK lobby applying a page of 56 rooms: cache writes, head downloads, all tiles painted (target under "
                  "100 ms); repaint",
         lobbyWorkload);
