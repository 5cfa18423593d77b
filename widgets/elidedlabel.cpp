#include "widgets/elidedlabel.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    int flags = int(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    const int m = margin();
    const QRect textRect = contentsRect().adjusted(m, m, -m, -m);
    int lines = 1;
    if (wordWrap()) {
        lines = qMax(1, int(std::floor(float(textRect.height()) / float(fontMetrics().height()))));
    }
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, lines * textRect.width());
    QPainter painter(this);
    style()->drawItemText(&painter, textRect, flags, option.palette, isEnabled(), shown, foregroundRole());
}
