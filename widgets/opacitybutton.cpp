/*
 * Draws the push button through the style with a painter of reduced opacity, so bevel, icon and
 * text fade together.
 */
#include "widgets/opacitybutton.h"

#include <QPainter>
#include <QStyleOptionButton>

OpacityButton::OpacityButton(QWidget* parent)
    : QPushButton(parent)
{
}

OpacityButton::OpacityButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

double OpacityButton::opacity() const
{
    return buttonOpacity;
}

void OpacityButton::setOpacity(double opacity)
{
    buttonOpacity = opacity;
    update();
}

void OpacityButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(buttonOpacity);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The base paintEvent() is not called, as it would draw the button again at full opacity.
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}
