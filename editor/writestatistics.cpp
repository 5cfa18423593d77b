/*
 * Splits elapsed clock time into writing and idle totals and collects word counts until enough are
 * pending for an upload. tick() and addCount() share lastInputTime: each count report, even one of
 * 0, restarts the idle limit that the next ticks are measured against. The text methods just
 * format the totals.
 */
#include "editor/writestatistics.h"

#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

QString timeOfDay(qint64 msecs)
{
    constexpr qint64 day = 24 * 60 * 60 * 1000;
    return msecs < day ? QTime::fromMSecsSinceStartOfDay(int(msecs)).toString(QStringLiteral("HH:mm:ss")) : QString();
}

} // namespace

WriteStatistics::WriteStatistics(const Clock& clock)
    : clock(clock ? clock : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
    , lastTickTime(this->clock())
    , lastInputTime(lastTickTime)
{
}

void WriteStatistics::tick(bool hidden)
{
    const qint64 now = clock();
    const qint64 elapsed = now - lastTickTime;
    // Moved on before the hidden check, so the first tick after the page is shown again does not
    // count the hidden time.
    lastTickTime = now;
    if (hidden) {
        return;
    }
    if (now - lastInputTime > IDLE_MSECS) {
        idle += elapsed;
    } else {
        used += elapsed;
    }
}

bool WriteStatistics::addCount(qint64 count)
{
    // Deleting lowers the total to 0 at the least but still counts as activity: with 10 typed, a
    // report of -30 leaves 0 typed and adds 30 pending.
    typed = qMax<qint64>(0, typed + count);
    pending += qAbs(count);
    lastInputTime = clock();
    if (pending < UPLOAD_WORDS) {
        return false;
    }
    // The surplus is dropped: 45 pending plus 30 gives 75, returns true and restarts at 0, not at
    // 25.
    pending = 0;
    return true;
}

qint64 WriteStatistics::takePending()
{
    const qint64 words = pending;
    pending = 0;
    return words;
}

QString WriteStatistics::wordCountText() const
{
    return QString::number(typed);
}

QString WriteStatistics::wordSpeedText() const
{
    if (used == 0) {
        return QStringLiteral("0");
    }
    // 100 words in 420000 ms give about 857.14 an hour, shown as 858; the check above avoids
    // dividing by zero.
    return QString::number(qint64(std::ceil(double(typed) / double(used) * 1000 * 60 * 60)));
}

QString WriteStatistics::useTimeText() const
{
    return QStringLiteral("● 用时 ") + timeOfDay(used);
}

QString WriteStatistics::freeTimeText() const
{
    return QStringLiteral("● 闲置 ") + timeOfDay(idle);
}
