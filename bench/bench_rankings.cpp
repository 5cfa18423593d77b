// Workload of the rankings page: three lists of 100 users each filled from a reply whose
// users (and head images) are already in the profile cache, and repaints of the page.
// The page sits in a window with the program's main sheet. Prints the fill of all three
// lists of a new page up to the first paint (median of 5 pages; target under 200 ms), a
// refill of the filled lists, the old rows' removal included (median of 9), a repaint of
// the page (median of 21), and the service requests the repaints sent (target 0).
#include "bench.h"
#include "benchservice.h"

#include "core/constants.h"
#include "core/utils.h"
#include "service/userrecords.h"
#include "social/rankwidget.h"
#include "social/userrankwidget.h"
#include "store/cache/cachemanager.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <memory>

namespace {

// A ranked user with a cached profile and a head image on disk; every third a member.
User cachedUser(const ServiceDouble& service, qint64 id, int place)
{
    const QString url = service.url(QStringLiteral("img/rank-%1.png").arg(id));
    const QString folder = Constants::getCachePath() + QStringLiteral("img/");
    QDir().mkpath(folder);
    QImage head(64, 64, QImage::Format_ARGB32);
    head.fill(QColor::fromHsv(place * 7 % 360, 160, 220));
    head.save(folder + Utils::md5(url), "PNG");
    const QDateTime vipEnd = QDateTime::currentDateTime().addDays(place % 3 == 0 ? 300 : -1);
    const QString name = QStringLiteral("第%1名作者").arg(place);
    UserDataCache cached(id, name, QString(), url, QString(), place % 2 == 0, vipEnd);
    CacheManager::getInstance()->saveUserCache(cached);
    return User(QJsonObject{{"id", id},
                            {"name", name},
                            {"userImgUrl", url},
                            {"dayCount", 20000 - place * 100},
                            {"allCount", 5000000 - place * 1000},
                            {"experience", 200000 - place * 1500}});
}

// Waits (at most 10 s) until the page's lists have their first replies from the double.
bool firstLoadsEnd(const UserRankWidget& page)
{
    const auto loaded = [&page] {
        for (int type = 0; type < 3; ++type) {
            if (!page.rankWidget(type)->findChild<SvgToolButton*>(QStringLiteral("refreshButton"))->isEnabled()) {
                return false;
            }
        }
        return true;
    };
    QElapsedTimer wait;
    wait.start();
    while (!loaded() && wait.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return loaded();
}

int rankingsWorkload(const BenchRun& run)
{
    const int count = run.scale(100, 5);
    ServiceDouble service;
    if (signInToDouble(service) == 0) {
        return 1;
    }
    QList<User> users;
    for (int place = 1; place <= count; ++place) {
        users << cachedUser(service, 1000 + place, place);
    }

    // In a window with the program's main sheet, as the home page has it.
    QWidget window;
    Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
    window.resize(1200, 800);
    window.show();
    // Fills the three lists of the page, up to the first paint after the event loop's
    // turn (the earlier rows go, the lists lay out); ms.
    const auto fill = [&users](UserRankWidget& page) {
        QElapsedTimer timer;
        timer.start();
        for (int type = 0; type < 3; ++type) {
            page.rankWidget(type)->setRankList(users);
        }
        QApplication::processEvents();
        page.repaint();
        return timer.nsecsElapsed() / 1e6;
    };

    QList<double> fills;
    std::unique_ptr<UserRankWidget> page;
    for (int i = 0; i < run.scale(5, 1); ++i) {
        page = std::make_unique<UserRankWidget>(&window);
        page->resize(window.size());
        page->show();
        if (!firstLoadsEnd(*page)) {
            std::printf("# rankings: the first loads did not end\n");
            return 1;
        }
        fills << fill(*page);
    }
    run.report(QStringLiteral("rankings-fill-3x%1").arg(count), median(fills), QStringLiteral("ms"));
    QList<double> refills;
    for (int i = 0; i < run.scale(9, 1); ++i) {
        refills << fill(*page);
    }
    run.report(QStringLiteral("rankings-refill-3x%1").arg(count), median(refills), QStringLiteral("ms"));

    const qsizetype before = service.requests.size();
    QList<double> repaints;
    for (int i = 0; i < run.scale(21, 2); ++i) {
        QElapsedTimer timer;
        timer.start();
        page->repaint();
        repaints << timer.nsecsElapsed() / 1e6;
        QApplication::processEvents();
    }
    run.report(QStringLiteral("rankings-repaint"), median(repaints), QStringLiteral("ms"));
    run.report(QStringLiteral("rankings-repaint-requests"), double(service.requests.size() - before),
               QStringLiteral("requests"));
    CloudUtil::logout();
    return 0;
}

} // namespace

GV_BENCH("rankings", "three ranking lists of 100 cached users filled and repainted; requests sent by repaints",
         rankingsWorkload);
