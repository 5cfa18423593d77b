/*
 * Draws the style's widget background by hand, since a QWidget subclass does not get its
 * style-sheet background by default.
 */
#include "widgets/baseline.h"

#include <QPainter>
#include <QStyleOption>

BaseLine::BaseLine(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void BaseLine::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
