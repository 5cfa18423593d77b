#pragma once

#include "service/pkrecords.h"

class QLabel;
class QWidget;

// The labels that describe the current room in the connection panel and the summary
// window. show() fills them: the number, kind, target, members and state texts
// (PkRoomTexts), and the icons: the lock for a private room, the computer unless the room
// is for phones only (1), the phone unless it is for computers only (2).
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
};
