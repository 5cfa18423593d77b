#include "social/viplook.h"

#include "widgets/svglabel.h"

#include <QStyle>

void VipLook::apply(QLabel* vipLabel, SvgLabel* name, bool vip, bool svip)
{
    vipLabel->setVisible(vip);
    vipLabel->setText(svip ? QStringLiteral("SVIP") : QStringLiteral("VIP"));
    vipLabel->setProperty("vipLabel", vip);
    vipLabel->setProperty("svip", svip);
    name->setProperty("vip", vip);
    name->setShowRainbowColor(svip);
    for (QWidget* widget : {static_cast<QWidget*>(vipLabel), static_cast<QWidget*>(name)}) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}
