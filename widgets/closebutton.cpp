/*
 * Takes its size from the style's close indicator metrics and leaves the keyboard focus where it
 * is when clicked.
 */
#include "widgets/closebutton.h"

#include <QStyle>

CloseButton::CloseButton(QWidget* parent)
    : SvgPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("关闭标签"));
}

QSize CloseButton::sizeHint() const
{
    return QSize(style()->pixelMetric(QStyle::PM_TabCloseIndicatorWidth, nullptr, this),
                 style()->pixelMetric(QStyle::PM_TabCloseIndicatorHeight, nullptr, this));
}

QSize CloseButton::minimumSizeHint() const
{
    return sizeHint();
}

void CloseButton::showEvent(QShowEvent* event)
{
    // A tab only moves the button and never sizes it, so the button sizes itself on each show.
    resize(sizeHint());
    SvgPushButton::showEvent(event);
}
