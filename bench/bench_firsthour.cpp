// The first-hour workload: a new user's first hour walked through the running program
// (the e2e test's walk, FirstHourWalk) without pauses, with the time of each step.
#include "bench.h"

#include "tests/e2e/firsthourwalk.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// "1 sign-up and sign-in" -> "step-1-sign-up-and-sign-in"
QString figureName(const QString& step)
{
    QString name = QStringLiteral("step-") + step;
    return name.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(','), QString());
}

int firstHourWorkload(const BenchRun& run)
{
    // The smoke run walks in a process of its own: the walk sets the program up for good
    // (the service's addresses, the pages, the skin), which the other workloads must not meet.
    if (run.quick) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("first-hour")});
        return child.waitForFinished(600000) && child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
    }
    QTemporaryDir work;
    FirstHourWalk walk(work.path());
    const int shot = run.args.indexOf(QStringLiteral("--shot"));
    if (shot >= 0) {
        walk.setWritingPageShot(run.args.value(shot + 1));
    }
    const bool walked = walk.run();
    double total = 0;
    for (const auto& [step, ms] : walk.stepTimes()) {
        run.report(figureName(step), ms, QStringLiteral("ms"));
        total += ms;
    }
    run.report(QStringLiteral("total"), total, QStringLiteral("ms"));
    if (!walked) {
        std::fprintf(stderr, "first-hour: %s\n", qPrintable(walk.failure()));
        return 1;
    }
    return 0;
}

} // namespace

GV_BENCH("first-hour", "a new user's first hour through the windows; the time of each step "
                       "(--shot <png>: the writing page after the typing)",
         firstHourWorkload);
