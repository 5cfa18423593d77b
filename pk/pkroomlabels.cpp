#include "pk/pkroomlabels.h"

#include "pk/state/pkroomtexts.h"

#include <QLabel>

void PkRoomLabels::show(const PkRoom& room) const
{
    number->setText(QStringLiteral("房间号：%1").arg(room.id()));
    kind->setText(PkRoomTexts::kindText(room));
    target->setText(PkRoomTexts::targetText(room));
    members->setText(QStringLiteral("%1/%2").arg(room.nowLen()).arg(room.maxLen()));
    state->setText(room.isStart() ? QStringLiteral("拼字中") : QStringLiteral("等待中"));
    lock->setVisible(room.isLock());
    computer->setVisible(room.equipmentLimit() != 1);
    phone->setVisible(room.equipmentLimit() != 2);
}
