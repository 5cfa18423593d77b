#pragma once

#include "widgets/curvechartview.h"

#include <QList>
#include <QPair>

class WriteRecordManager;

// The arithmetic of the writing statistics cards, apart from their widgets.
namespace WriteStatistics {

// A writing time in whole minutes, rounded up: 0 ms is 0, 1 to 60000 ms are 1.
qint64 minutesOf(qint64 ms);

// One chart point per (day start in ms, words) entry, in the same order: the label is the
// local day "MM-dd", the value the words, the text empty.
QList<ChartPoint> chartPoints(const QList<QPair<qint64, qint64>>& days);

// The week's (from Monday) or the month's (from the 1st) points of the user's records.
QList<ChartPoint> trendPoints(WriteRecordManager* records, qint64 userId, bool month);

} // namespace WriteStatistics
