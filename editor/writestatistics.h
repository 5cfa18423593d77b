#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The writing page's statistics since it was made: the words its editors counted, the
// writing and the idle time, and the words waiting to trigger an upload of the day's
// writing records. Time comes from a clock in milliseconds (the system's by default), so
// a test drives it by hand. Ticks split the time since the previous tick: time of a
// hidden page counts nowhere, time more than IDLE_MSECS after the last count report is
// idle, the rest writing time. Plain data; the page owns one and its timer drives tick().
class WriteStatistics
{
public:
    using Clock = std::function<qint64()>;

    // Time after the last report from which on the page counts as idle.
    static constexpr qint64 IDLE_MSECS = 5000;
    // Pending words that start an upload.
    static constexpr qint64 UPLOAD_WORDS = 50;

    // Starts now on the clock (the system's when empty).
    explicit WriteStatistics(const Clock& clock = Clock());

    // One tick of the page's timer.
    void tick(bool hidden);
    // A count reported by an editor (may be negative or 0); true when the pending words
    // reached UPLOAD_WORDS, which then start again from 0.
    bool addCount(qint64 count);
    // The pending words, which start again from 0.
    qint64 takePending();

    qint64 typedCount() const { return typed; }
    qint64 pendingCount() const { return pending; }
    qint64 usedMsecs() const { return used; }
    qint64 idleMsecs() const { return idle; }

    // The labels: the count, the speed in words per hour (rounded up), "● 用时 HH:mm:ss"
    // and "● 闲置 HH:mm:ss" (only the prefix from 24 hours on).
    QString wordCountText() const;
    QString wordSpeedText() const;
    QString useTimeText() const;
    QString freeTimeText() const;

private:
    Clock clock;
    qint64 typed = 0;
    qint64 pending = 0;
    qint64 used = 0;
    qint64 idle = 0;
    qint64 lastTickTime;
    qint64 lastInputTime;
};
