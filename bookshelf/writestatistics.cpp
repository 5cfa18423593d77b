/*
 * Turns writing records into what the cards show: times into whole minutes, and day entries into
 * chart points, which trendPoints queries and passes on in one step.
 */
#include "bookshelf/writestatistics.h"

#include "store/records/writerecordmanager.h"

#include <QDateTime>

namespace WriteStatistics {

qint64 minutesOf(qint64 ms)
{
    // Adding 59999 before the division rounds up: 60001 ms gives 120000 / 60000 = 2.
    return ms <= 0 ? 0 : (ms + 59999) / 60000;
}

QList<ChartPoint> chartPoints(const QList<QPair<qint64, qint64>>& days)
{
    QList<ChartPoint> points;
    points.reserve(days.size());
    for (const auto& [start, words] : days) {
        points.append({QDateTime::fromMSecsSinceEpoch(start).toString(QStringLiteral("MM-dd")), words, QString()});
    }
    return points;
}

QList<ChartPoint> trendPoints(WriteRecordManager* records, qint64 userId, bool month)
{
    return chartPoints(records->getWordRecord(userId, month));
}

} // namespace WriteStatistics
