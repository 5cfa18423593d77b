/*
 * Draws an icon with one line of text below it, both at half opacity, and fits the widget to them
 * while painting. The icon is rendered only in tint(), so callers tint before they paint.
 */
#include "shell/iconnote.h"

#include "core/utils.h"

#include <QPainter>
#include <QWidget>

namespace {
constexpr int ICON_SIZE = 32;
}

IconNote::IconNote(const QString& svgPath)
    : path(svgPath)
{
}

void IconNote::tint(const QColor& newColor)
{
    if (newColor == color) {
        return;
    }
    color = newColor;
    icon = Utils::changeSvgColor(path, color, QSize(ICON_SIZE, ICON_SIZE), QStringLiteral("#333333"));
}

void IconNote::paint(QWidget* widget, QPainter* painter, const QString& text, double angle) const
{
    painter->setOpacity(0.5);
    QFont font = painter->font();
    font.setPixelSize(14);
    painter->setFont(font);
    const QFontMetrics metrics = painter->fontMetrics();
    const QRect before = widget->geometry();
    // A text 100 pixels wide asks for 130 by 76. It is elided to the width less 20, here 110, so
    // it is shortened only when the maximum width holds the widget back.
    widget->resize(qMin(widget->maximumWidth(), metrics.horizontalAdvance(text) + 30),
                   qMin(widget->maximumHeight(), ICON_SIZE + 14 + 30));

    const QString elided = metrics.elidedText(text, Qt::ElideMiddle, widget->width() - 20);
    const QRect contents = widget->contentsRect();
    const int cx = contents.right() / 2;
    const int cy = contents.bottom() / 2;
    painter->drawText(QPoint(cx - metrics.horizontalAdvance(elided) / 2, cy + 24), elided);

    painter->save();
    // With the origin at the icon's centre the angle turns it in place. Unrotated it spans cy - 24
    // to cy + 8, above the text's baseline at cy + 24.
    painter->translate(cx, cy - 8);
    painter->rotate(angle);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(-ICON_SIZE / 2, -ICON_SIZE / 2, icon);
    painter->restore();

    if (QWidget* parent = widget->parentWidget()) {
        widget->move(parent->width() / 2 - widget->width() / 2, parent->height() / 2 - widget->height() / 2);
    } else if (widget->size() != before.size()) {
        // A window of its own keeps its centre where it was placed.
        widget->move(before.center() - widget->rect().center());
    }
}
