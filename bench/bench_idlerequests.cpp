// Workload of kept connections: what a request costs on a connection just used, and what
// the first request after an idle spell costs, which opens a new connection (TCP and TLS
// handshakes) rather than ride one that a gateway may have dropped meanwhile. Against the
// service double on loopback, so the figures are the client's own share of the cost.
#include "bench.h"

#include "service/cloudutil.h"
#include "service/httpclient.h"
#include "servicedouble.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// The time of one answered request, in ms; -1 when it failed or timed out.
double oneRequest()
{
    bool done = false;
    bool ok = false;
    QElapsedTimer clock;
    clock.start();
    CloudUtil::get(QStringLiteral("bench/ping"), HttpParams(), [&](const QJsonValue&, bool answered, const QString&) {
        ok = answered;
        done = true;
    });
    const double ms = spinUntil([&done] { return done; }, 10000) ? elapsedMs(clock) : -1;
    return ok ? ms : -1;
}

int idleRequestsWorkload(const BenchRun& run)
{
    ServiceDouble service;
    if (!service.start()) {
        std::printf("# idle-requests: the service double did not start\n");
        return 1;
    }
    service.addEndpoints({{"GET", "bench/ping", Access::Open,
                           [](ServiceDouble&, const DoubleRequest&) { return DoubleReply::success(); }}});
    service.useAsService();
    CloudUtil::initDefault(qApp);

    QList<double> warm;
    QList<double> afterIdle;
    bool ok = oneRequest() >= 0;
    for (int i = 0; ok && i < run.scale(50, 5); ++i) {
        warm << oneRequest();
        ok = warm.last() >= 0;
    }
    for (int i = 0; ok && i < run.scale(5, 1); ++i) {
        spinUntil([] { return false; }, int(HttpClient::KEPT_IDLE_MS) + 200);
        afterIdle << oneRequest();
        ok = afterIdle.last() >= 0;
    }
    if (!ok) {
        std::printf("# idle-requests: a request failed\n");
        return 1;
    }
    run.report(QStringLiteral("request-on-kept-connection"), median(warm), QStringLiteral("ms"));
    run.report(QStringLiteral("request-after-idle-spell"), median(afterIdle), QStringLiteral("ms"));
    run.report(QStringLiteral("new-connection-cost"), median(afterIdle) - median(warm), QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("idle-requests", "requests on a kept connection against the first one after an idle spell past the "
                          "kept-connection bound, which opens a new connection (service double, loopback)",
         idleRequestsWorkload);
