/*
 * Keeps the latest list of marks and paints it as bars on the strip, working out their positions
 * anew on each repaint.
 */
#include "editor/highlighttipwidget.h"

#include <QPainter>

HighlightTipWidget::HighlightTipWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HighlightTipWidget::showHeightTip(const QList<HighlightTip>& tps)
{
    tips = tps;
    update();
}

void HighlightTipWidget::paintEvent(QPaintEvent*)
{
    // Marks are placed on the whole strip, also when only a part of it is repainted.
    const int stripHeight = height();
    QPainter painter(this);
    topPosition = -1;
    for (const HighlightTip& tip : std::as_const(tips)) {
        if (topPosition < 0 || tip.y < topPosition) {
            topPosition = tip.y;
        }
        int y = tip.y;
        if (tip.documentHeight > stripHeight) {
            // A mark at y 1200 of a 2400 px document lands at 300 on a 600 px strip.
            y = int(float(stripHeight) * (float(tip.y) / float(tip.documentHeight)));
        }
        painter.fillRect(QRect(0, y, width(), 2), tip.color);
    }
}
