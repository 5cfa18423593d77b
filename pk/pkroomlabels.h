#pragma once

#include "service/pkrecords.h"

#include <QString>

class QLabel;
class QWidget;

// How the PK pages describe a room in words and icons: the room list's tiles, the
// connection panel and the summary window. show() fills a set of labels: "房间号：%1",
// the kind, the target, "%1/%2" members, "拼字中" or "等待中", and the icons: the lock for
// a private room, the computer unless the room is for phones only (1), the phone unless
// it is for computers only (2).
struct PkRoomLabels {
    QLabel* number = nullptr;
    QLabel* kind = nullptr;
    QLabel* target = nullptr;
    QLabel* members = nullptr;
    QLabel* state = nullptr;
    QWidget* lock = nullptr;
    QWidget* computer = nullptr;
    QWidget* phone = nullptr;

    void show(const PkRoom& room) const;

    // "字数房" or "时间房" (odd types count minutes), "锁定" in front for the locked types.
    static QString kindText(const PkRoom& room);
    // "目标%1字" or "目标%1分钟".
    static QString targetText(const PkRoom& room);
};
