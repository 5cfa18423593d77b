// gvbench: runs one benchmark workload and prints "<figure> <value> <unit>" lines.
//   gvbench list             names the workloads
//   gvbench <workload> [...] runs one
//   gvbench smoke            runs every workload at a tiny scale
// Workloads run with their own temporary HOME, so they never touch a user's data, and log
// as the program does: debug lines are dropped, the others go to the log file in that
// HOME. So stdout holds the figure lines and "#" comments only.
#include "bench.h"

#include "core/logfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Entry {
    QString summary;
    BenchWorkload workload;
};

QMap<QString, Entry>& workloads()
{
    static QMap<QString, Entry> map;
    return map;
}

} // namespace

void BenchRun::report(const QString& figure, double value, const QString& unit) const
{
    std::printf("%s %.6g %s\n", qPrintable(figure), value, qPrintable(unit));
    std::fflush(stdout);
}

double timed(const std::function<void()>& work, int runs)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = run == 0 ? seconds : qMin(best, seconds);
    }
    return best;
}

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

BenchRegistration::BenchRegistration(const char* name, const char* summary, BenchWorkload workload)
{
    workloads().insert(QString::fromLatin1(name), {QString::fromUtf8(summary), std::move(workload)});
}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        qunsetenv(var);
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(customMessageHandler);
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    const QString name = args.isEmpty() ? QStringLiteral("list") : args.takeFirst();
    if (name == QLatin1String("list")) {
        for (auto it = workloads().cbegin(); it != workloads().cend(); ++it) {
            std::printf("%-16s %s\n", qPrintable(it.key()), qPrintable(it->summary));
        }
        return 0;
    }
    if (name == QLatin1String("smoke")) {
        int failures = 0;
        for (auto it = workloads().cbegin(); it != workloads().cend(); ++it) {
            std::printf("# %s\n", qPrintable(it.key()));
            const int rc = it->workload(BenchRun{true, args});
            if (rc != 0) {
                std::printf("# %s failed with %d\n", qPrintable(it.key()), rc);
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    const auto found = workloads().constFind(name);
    if (found == workloads().cend()) {
        std::fprintf(stderr, "gvbench: unknown workload %s (see gvbench list)\n", qPrintable(name));
        return 2;
    }
    const int rc = found->workload(BenchRun{false, args});
    if (rc != 0) {
        std::fprintf(stderr, "gvbench: %s failed with %d\n", qPrintable(name), rc);
    }
    return rc;
}
