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

// Orders the room's members by typed count, highest first (equal counts in any order).
inline void sortByCount(PkRoom& room)
{
    QList<PkUser>& users = room.userList();
    std::sort(users.begin(), users.end(), [](const PkUser& a, const PkUser& b) { return a.count() > b.count(); });
}

} // namespace PkRoomProgress
