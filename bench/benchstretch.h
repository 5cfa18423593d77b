#pragma once
// The flood workloads' measure of the GUI thread: stretches of it timed as wall time and
// as the time the program held it, and the figures of a run of event loop turns.

#include "bench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>

// How long the calling thread has been ready to run while the processor ran something
// else, in ms (Linux; 0 elsewhere): on a loaded machine that is the machine's time, not
// the program's.
inline double runQueueWaitMs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    return stats.open(QIODevice::ReadOnly) ? stats.readAll().split(' ').value(1).toLongLong() / 1e6 : 0;
}

// A stretch of the GUI thread: wall time, and of it the time the program held the thread
// (waits for a processor left out).
struct Stretch {
    QElapsedTimer wall;
    double waitedAtStart = 0;
    void start()
    {
        waitedAtStart = runQueueWaitMs();
        wall.start();
    }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    double ownMs() const { return wallMs() - (runQueueWaitMs() - waitedAtStart); }
};

// The stretches of a flood: GUI time (their sum) and the worst stall (the longest), each
// without the waits for a processor and as wall time, and the number of stretches.
struct FloodFigures {
    double gui = 0;
    double worst = 0;
    double wall = 0;
    double worstWall = 0;
    int turns = 0;

    void add(const Stretch& stretch)
    {
        const double own = stretch.ownMs();
        const double ms = stretch.wallMs();
        gui += own;
        worst = std::max(worst, own);
        wall += ms;
        worstWall = std::max(worstWall, ms);
        ++turns;
    }

    // "<name>-gui", "-gui-target" (guiTargetMs, none when 0), "-worst-stall", "-stall-target"
    // (50 ms), "-gui-wall", "-worst-stall-wall" and "-turns".
    void report(const BenchRun& run, const QString& name, int guiTargetMs = 2000) const
    {
        run.report(name + QStringLiteral("-gui"), gui, QStringLiteral("ms"));
        if (guiTargetMs > 0) {
            run.report(name + QStringLiteral("-gui-target"), guiTargetMs, QStringLiteral("ms"));
        }
        run.report(name + QStringLiteral("-worst-stall"), worst, QStringLiteral("ms"));
        run.report(name + QStringLiteral("-stall-target"), 50, QStringLiteral("ms"));
        run.report(name + QStringLiteral("-gui-wall"), wall, QStringLiteral("ms"));
        run.report(name + QStringLiteral("-worst-stall-wall"), worstWall, QStringLiteral("ms"));
        run.report(name + QStringLiteral("-turns"), turns, QStringLiteral("turns"));
    }
};
