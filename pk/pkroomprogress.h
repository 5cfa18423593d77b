#pragma once

#include "service/pkrecords.h"

#include <QDateTime>

#include <algorithm>

// What both room windows read of a running contest.
namespace PkRoomProgress {

// Whole minutes since the room's start, never below 0 (the start time is the service's
// clock, now the local one).
inline qint64 elapsedMinutes(const PkRoom& room, const QDateTime& now = QDateTime::currentDateTime())
{
    return std::max<qint64>(0, room.startTime().secsTo(now) / 60);
}

} // namespace PkRoomProgress
