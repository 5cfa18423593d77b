// Workloads of the application core: the log handler and the settings store.
#include "bench.h"

#include "core/gvsettings.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// Times two services by calling them in a loop and dividing the elapsed time by the number of
// calls. The log workload has threads write warnings at once and reports lines per second. The
// settings workload stores a known value, reads it back many times, then times writes to another
// key, and fails if the reads don't add up.
int logWorkload(const BenchRun& run)
{
    const int threads = 4;
    const int perThread = run.scale(5000, 50);
    QElapsedTimer timer;
    timer.start();
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([perThread] {
            for (int i = 0; i < perThread; ++i) {
                qWarning("Bench::log: chapter %d failed to sync: 无法连接到服务器，或服务器维护中", i);
            }
        });
        workers.last()->start();
    }
    // The clock runs until the last thread has ended, and a QThread must not be destroyed while it
    // still runs, so wait() comes before delete.
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    run.report(QStringLiteral("log-lines-per-second"), threads * perThread / seconds, QStringLiteral("lines/s"));
    return 0;
}

int settingsWorkload(const BenchRun& run)
{
    const int reads = run.scale(10000, 20);
    const int writes = run.scale(200, 5);
    GvSettings::setAppSetting(QStringLiteral("EditPage"), QStringLiteral("fontSize"), 18);
    QElapsedTimer timer;
    timer.start();
    int sum = 0;
    for (int i = 0; i < reads; ++i) {
        sum += GvSettings::getAppSetting(QStringLiteral("EditPage"), QStringLiteral("fontSize"), 16).toInt();
    }
    const double readMicros = timer.nsecsElapsed() / 1e3 / reads;
    timer.restart();
    for (int i = 0; i < writes; ++i) {
        GvSettings::setAppSetting(QStringLiteral("BookListView"), QStringLiteral("sortType"), i);
    }
    const double writeMillis = timer.nsecsElapsed() / 1e6 / writes;
    run.report(QStringLiteral("settings-read"), readMicros, QStringLiteral("us"));
    run.report(QStringLiteral("settings-write"), writeMillis, QStringLiteral("ms"));
    // Stored 18 and fallback 16 differ on purpose: 10,000 reads must sum to 180,000, and a single
    // fallback would give 179,998.
    return sum == 18 * reads ? 0 : 1;
}

} // namespace

GV_BENCH("log", "log handler lines per second from 4 threads", logWorkload);
GV_BENCH("settings", "settings store read and write cost", settingsWorkload);
