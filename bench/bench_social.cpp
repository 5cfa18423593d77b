// Workload of the follows and fans pages: a page of 50 fans applied to a shown fans page,
// each entry stored in the profile cache (new users: every one a write) and its head image
// download started, then the page painted. The GUI time of one page; target under 60 ms.
#include "bench.h"

#include "service/cloudutil.h"
#include "servicedouble.h"
#include "social/followandfanswidget.h"
#include "social/followrelations.h"
#include "store/cache/cachemanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListView>

#include <cstdio>

namespace {

// Runs the event loop for that long, or until done answers true; done's last answer.
bool runEvents(int ms, const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// A page of fans with ids from first on, each with a head image address at the double.
QList<Friend> fansPage(const ServiceDouble& service, qint64 first, int size)
{
    QList<Friend> page;
    for (int i = 0; i < size; ++i) {
        const qint64 id = first + i;
        Friend fan;
        fan.setId(id);
        fan.setName(QStringLiteral("粉丝%1").arg(id));
        fan.setUserImgUrl(service.url(QStringLiteral("img/%1.png").arg(id)));
        fan.setVipOverDate(QDateTime::currentDateTime().addDays(i % 3 == 0 ? 300 : (i % 3 == 1 ? 30 : -1)));
        fan.setIsOnline(i % 2 == 0);
        fan.setIsEachOther(i % 4 == 0 ? 1 : 0);
        page.append(fan);
    }
    return page;
}

int followsPageWorkload(const BenchRun& run)
{
    const int size = run.scale(50, 5);
    const int runs = run.scale(5, 1);
    ServiceDouble service;
    if (!service.start()) {
        std::printf("# follows-page: the service double did not start\n");
        return 1;
    }
    service.useAsService();
    CloudUtil::initDefault(qApp);
    const qint64 me = service.state().addUser(QStringLiteral("bench@gavro.test"), QStringLiteral("pw"));
    CloudUtil::setToken(service.state().issueToken(me), QJsonObject{{"id", me}});
    CacheManager::getInstance();

    FollowAndFansWidget page(FollowsAndFansListModel::Fans);
    page.resize(320, 600);
    page.show();
    // The first (empty) page of the double and the count.
    if (!runEvents(10000, [&service] { return service.requests.size() >= 2; })) {
        return 1;
    }
    runEvents(200);

    qint64 nextId = 1000000;
    QList<double> applyMs;
    QList<double> paintMs;
    for (int i = 0; i < runs; ++i) {
        const QList<Friend> entries = fansPage(service, nextId, size);
        nextId += size;
        applyMs << timed([&] { page.followRelations()->applyPage(entries); }, 1) * 1000;
        paintMs << timed([&] { page.grab(); }, 1) * 1000;
        // The downloads run out between pages, as the user scrolls.
        runEvents(run.scale(100, 10));
    }
    run.report(QStringLiteral("entries"), size, QStringLiteral("rows"));
    run.report(QStringLiteral("page-apply"), median(applyMs), QStringLiteral("ms"));
    run.report(QStringLiteral("page-paint"), median(paintMs), QStringLiteral("ms"));
    run.report(QStringLiteral("page-gui"), median(applyMs) + median(paintMs), QStringLiteral("ms"));
    return page.model()->rowCount() == size * runs ? 0 : 1;
}

} // namespace

GV_BENCH("follows-page", "a page of 50 fans applied to the fans page with cache writes and head downloads, then painted",
         followsPageWorkload);
