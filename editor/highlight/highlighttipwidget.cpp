#include "editor/highlight/highlighttipwidget.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

HighlightTipWidget::HighlightTipWidget(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HighlightTipWidget::followRightEdge(QAbstractScrollArea* scrollArea)
{
    area = scrollArea;
    area->installEventFilter(this);
    area->verticalScrollBar()->parentWidget()->installEventFilter(this);
    placeOnRightEdge();
    show();
}

void HighlightTipWidget::placeOnRightEdge()
{
    const QRect contents = area->contentsRect();
    setGeometry(area->width() - STRIP_WIDTH, contents.top(), STRIP_WIDTH, contents.height());
    raiseOverScrollBar();
}

void HighlightTipWidget::raiseOverScrollBar()
{
    // Raising repaints the scroll bar under the strip, so a strip without marks, which
    // draws nothing, stays where it is.
    if (area && !tips.isEmpty()) {
        raise();
    }
}

bool HighlightTipWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (area && watched == area && event->type() == QEvent::Resize) {
        placeOnRightEdge();
    } else if (area && event->type() == QEvent::ZOrderChange && watched == area->verticalScrollBar()->parentWidget()) {
        // Qt raises the vertical scroll bar over its siblings whenever it lays the scroll
        // bars out (on every keystroke near the end of a text).
        raiseOverScrollBar();
    }
    return QWidget::eventFilter(watched, event);
}

void HighlightTipWidget::showHeightTip(const QList<HighlightTip>& tps)
{
    // The strip lies over the scroll bar, which repaints with it: the same marks again
    // (most keystrokes) paint nothing.
    if (tps == tips) {
        return;
    }
    tips = tps;
    raiseOverScrollBar();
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
            y = int(float(stripHeight) * (float(tip.y) / float(tip.documentHeight)));
        }
        painter.fillRect(QRect(0, y, width(), 2), tip.color);
    }
}
