#include "pk/pkroomlabels.h"

#include <QLabel>

namespace {

bool countsMinutes(const PkRoom& room)
{
    return room.pkType() % 2 != 0;
}

} // namespace

QString PkRoomLabels::kindText(const PkRoom& room)
{
    return (room.pkType() >= 2 ? QStringLiteral("锁定") : QString())
           + (countsMinutes(room) ? QStringLiteral("时间房") : QStringLiteral("字数房"));
}

QString PkRoomLabels::targetText(const PkRoom& room)
{
    return QStringLiteral("目标%1%2").arg(room.pkCount()).arg(countsMinutes(room) ? QStringLiteral("分钟") : QStringLiteral("字"));
}

void PkRoomLabels::show(const PkRoom& room) const
{
    number->setText(QStringLiteral("房间号：%1").arg(room.id()));
    kind->setText(kindText(room));
    target->setText(targetText(room));
    members->setText(QStringLiteral("%1/%2").arg(room.nowLen()).arg(room.maxLen()));
    state->setText(room.isStart() ? QStringLiteral("拼字中") : QStringLiteral("等待中"));
    lock->setVisible(room.isLock());
    computer->setVisible(room.equipmentLimit() != 1);
    phone->setVisible(room.equipmentLimit() != 2);
}
