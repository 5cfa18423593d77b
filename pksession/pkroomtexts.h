#pragma once

#include "service/pkrecords.h"

#include <QString>

// The texts a room reads as wherever it is shown: its number ("房间号：%1"), its kind
// ("锁定" before the kind of a locked type, "时间房" for the odd types, else "字数房"), its
// target ("目标" with minutes for the odd types, else words), its members ("%1/%2") and its
// state ("拼字中" or "等待中").
namespace PkRoomTexts {

inline QString numberText(const PkRoom& room)
{
    return QStringLiteral("房间号：%1").arg(room.id());
}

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

inline QString membersText(const PkRoom& room)
{
    return QStringLiteral("%1/%2").arg(room.nowLen()).arg(room.maxLen());
}

inline QString stateText(const PkRoom& room)
{
    return room.isStart() ? QStringLiteral("拼字中") : QStringLiteral("等待中");
}

} // namespace PkRoomTexts
