#pragma once

#include "service/pkrecords.h"

#include <QString>

// The texts a room's settings read as wherever a room is shown: its kind ("锁定" before
// the kind of a locked type, "时间房" for the odd types, else "字数房") and its target
// ("目标" with minutes for the odd types, else words).
namespace PkRoomTexts {

inline bool isTimeRoom(const PkRoom& room)
{
    return room.pkType() % 2 == 1;
}

inline QString kindText(const PkRoom& room)
{
    return (room.pkType() >= 2 ? QStringLiteral("锁定") : QString())
           + (isTimeRoom(room) ? QStringLiteral("时间房") : QStringLiteral("字数房"));
}

inline QString targetText(const PkRoom& room)
{
    return QStringLiteral("目标%1%2").arg(room.pkCount()).arg(isTimeRoom(room) ? QStringLiteral("分钟") : QStringLiteral("字"));
}

} // namespace PkRoomTexts
