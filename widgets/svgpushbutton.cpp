/*
 * Connects QPushButton's painting to the icon handling in SvgButtonBase.
 */
#include "widgets/svgpushbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

SvgPushButton::SvgPushButton(QWidget* parent)
    : QPushButton(parent)
    , SvgButtonBase(this)
{
}

void SvgPushButton::flushIcon(const QStyleOptionButton* option)
{
    retint(option->palette, option->state);
}

void SvgPushButton::flushOwnIcon()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    flushIcon(&option);
}

void SvgPushButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    flushIcon(&option);
    // flushIcon() may just have replaced the button's icon, while the option still holds the
    // earlier one.
    option.icon = icon();
    painter.drawControl(QStyle::CE_PushButton, option);

    const QRect& r = option.rect;
    // QRect includes both corner points, so the point spans 4 by 4 pixels, offsets 2 to 5.
    paintRedPoint(&painter, QRect(QPoint(r.x() + 2, r.y() + 2), QPoint(r.x() + 5, r.y() + 5)),
                  [&r](int, int) { return QPoint(r.x() + 3, r.y() + 3); });
}
