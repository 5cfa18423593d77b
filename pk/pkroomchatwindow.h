#pragma once
// LOCAL SHIM, not committed: stands in until the real window lands.
#include "service/pkrecords.h"
#include <QWidget>
class PkRoomChatWindow : public QWidget
{
public:
    explicit PkRoomChatWindow(PkRoom& room, QWidget* parent = nullptr) : QWidget(parent), room(room) { resize(800, 600); }
    void setPkRoom(const PkRoom&) {}
    PkRoom& room;
};
