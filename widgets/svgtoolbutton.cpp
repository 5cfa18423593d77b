/*
 * Connects QToolButton's painting to SvgButtonBase and works out where the marker goes relative to
 * the icon.
 */
#include "widgets/svgtoolbutton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

SvgToolButton::SvgToolButton(QWidget* parent)
    : QToolButton(parent)
    , SvgButtonBase(this)
{
}

void SvgToolButton::flushIcon(const QStyleOptionToolButton* option)
{
    retint(option->palette, option->state);
}

void SvgToolButton::flushOwnIcon()
{
    QStyleOptionToolButton option;
    initStyleOption(&option);
    flushIcon(&option);
}

void SvgToolButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    flushIcon(&option);
    // The option was filled before flushIcon() could change the icon.
    option.icon = icon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const QRect& r = option.rect;
    const QSize& iconSize = option.iconSize;
    const int centreX = (r.left() + r.right()) / 2;
    const int dotRight = centreX + iconSize.width() / 2;
    // With text under it the icon sits near the top, so the point is measured from the top edge;
    // otherwise from a vertically centred icon.
    const int dotTop = option.toolButtonStyle == Qt::ToolButtonTextUnderIcon
        ? r.top() + 3
        : (r.top() + r.bottom()) / 2 - iconSize.height() / 2 + 1;
    paintRedPoint(&painter, QRect(QPoint(dotRight - 3, dotTop), QPoint(dotRight, dotTop + 3)),
                  [&](int width, int pixelSize) {
                      // The width is subtracted, so the badge's right edge stays put and more
                      // digits grow it leftwards: a 24 px icon puts that edge 16 px right of the
                      // centre.
                      return QPoint(centreX + iconSize.width() / 3 * 2 - width - 2,
                                    (r.top() + r.bottom()) / 2 - iconSize.height() / 3 - pixelSize / 2);
                  });
}
