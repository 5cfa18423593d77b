#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A benchmark workload of gvbench. It prints one line per figure through report();
// with quick set it runs at a tiny scale (the smoke test) and its figures mean nothing.
struct BenchRun {
    bool quick = false;
    QStringList args;

    void report(const QString& figure, double value, const QString& unit) const;
    // Workload size: the full value, or the quick one in a smoke run.
    int scale(int full, int quickValue) const { return quick ? quickValue : full; }
};

// Seconds the work takes, the best of a few runs (the first one also pays for fresh memory).
double timed(const std::function<void()>& work, int runs = 3);

// The middle value of the figures (the upper one of an even count); 0 for none.
double median(QList<double> values);

// Milliseconds since the timer started, to the microsecond.
double elapsedMs(const QElapsedTimer& timer);

// Runs the event loop until done() holds or timeoutMs pass; whether done() holds.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);

using BenchWorkload = std::function<int(const BenchRun&)>;

// Registers a workload under its name; used through GV_BENCH at file scope.
struct BenchRegistration {
    BenchRegistration(const char* name, const char* summary, BenchWorkload workload);
};

#define GV_BENCH_CONCAT2(a, b) a##b
#define GV_BENCH_CONCAT(a, b) GV_BENCH_CONCAT2(a, b)
// The registration objects are numbered by __COUNTER__, not by line: files compiled in one
// batch repeat each other's line numbers.
#define GV_BENCH(name, summary, function) \
    static const BenchRegistration GV_BENCH_CONCAT(benchRegistration_, __COUNTER__)(name, summary, function)
