/*
 * Recomputes its own width limits from the layout's visible children each time it is painted, so
 * showing or hiding a child takes effect at the next repaint.
 */
#include "widgets/autominwidthlayout.h"

#include <QLayout>

AutoMinWidthLayout::AutoMinWidthLayout(QWidget* parent)
    : QWidget(parent)
{
}

void AutoMinWidthLayout::updateMinMaxWidth()
{
    QLayout* box = layout();
    if (!box) {
        return;
    }
    // The sums are 64-bit because a child without a limit counts QWIDGETSIZE_MAX (16777215), and
    // 129 of those overflow an int.
    const qint64 spacing = box->spacing();
    qint64 minimum = 0;
    qint64 maximum = 0;
    for (int i = 0; i < box->count(); ++i) {
        const QWidget* child = box->itemAt(i)->widget();
        if (!child || !child->isVisibleTo(this)) {
            continue;
        }
        minimum += child->minimumWidth() + spacing;
        maximum += child->maximumWidth() + spacing;
    }
    setMaximumWidth(int(qMin<qint64>(maximum, QWIDGETSIZE_MAX)));
    setMinimumWidth(int(qMin<qint64>(minimum, QWIDGETSIZE_MAX)));
}

void AutoMinWidthLayout::paintEvent(QPaintEvent* event)
{
    updateMinMaxWidth();
    QWidget::paintEvent(event);
}
