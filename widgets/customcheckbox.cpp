/*
 * Replaces the mouse release and the painting of QCheckBox, while its checked state, signals and
 * label stay in use. The style draws the label; the switch is then drawn at the right end in the
 * colour of the painter's pen.
 */
#include "widgets/customcheckbox.h"

#include <QPainter>
#include <QStyleOptionButton>

CustomCheckBox::CustomCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
}

void CustomCheckBox::mouseReleaseEvent(QMouseEvent*)
{
    // QCheckBox's own release handling would only toggle inside the box; it also would
    // have cleared the pressed look, so that is done here.
    setDown(false);
    setChecked(!isChecked());
    // The state is read again because the checked button of an exclusive group refuses to be
    // unchecked.
    emit clicked(isChecked());
}

void CustomCheckBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!option.state.testFlag(QStyle::State_Enabled)) {
        // This dims the label; the switch sets opacities of its own below.
        painter.setOpacity(0.5);
    }
    option.rect.adjust(5, 5, -5, -5);
    style()->drawControl(QStyle::CE_CheckBoxLabel, &option, &painter, this);

    const QRect& r = option.rect;
    const int h = r.height();
    const int radius = h / 2;
    const QColor color = painter.pen().color();
    const QRectF track(r.right() - 34, r.top(), 35, h);
    painter.setOpacity(0.1);
    if (isChecked()) {
        painter.setBrush(color);
        painter.drawRoundedRect(track, radius, radius);
        painter.setOpacity(1);
        // At a height of 20 the radius is 10 and the knob spans right - 18 to right - 3, 16
        // pixels; unchecked it spans right - 32 to right - 17.
        painter.drawEllipse(QRect(QPoint(r.right() - 2 * radius + 2, r.top() + 2),
                                  QPoint(r.right() - 3, r.top() + 2 * radius - 3)));
    } else {
        painter.drawRoundedRect(track, radius, radius);
        painter.setBrush(color);
        painter.drawEllipse(QRect(QPoint(r.right() - 32, r.top() + 2),
                                  QPoint(r.right() - 37 + 2 * radius, r.top() - 3 + 2 * radius)));
    }
}
