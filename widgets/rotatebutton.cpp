/*
 * Paints the bevel upright and only the label through a turned painter, so the frame stays in
 * place.
 */
#include "widgets/rotatebutton.h"

#include <QPainter>
#include <QStyleOptionButton>

RotateButton::RotateButton(QWidget* parent, const double& rotate)
    : QPushButton(parent)
    , rotate(rotate)
{
}

void RotateButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    // The label is laid out in the turned frame: width and height swap places.
    const int w = contentsRect().width();
    const int h = contentsRect().height();
    painter.translate(w / 2.0, h / 2.0);
    painter.rotate(rotate);
    // Without margins, a 30 by 100 button turned by 90 degrees gives the label 100 by 30; centred
    // and turned, it covers the button again.
    option.rect = QRect(option.rect.topLeft(), QSize(h, w));
    painter.translate(-h / 2.0, -w / 2.0);
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
}
