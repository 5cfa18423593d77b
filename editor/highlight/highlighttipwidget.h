#pragma once

#include "editor/highlight/highlightfinder.h"

#include <QList>
#include <QWidget>

class QAbstractScrollArea;

// The thin marks strip beside a text: one 2-px bar in the finder's colour per mark, at
// the mark's document y, scaled to the strip's height when the document is taller.
// Mouse events pass through it. Its owner places it, or has it follow the right edge of a
// scroll area.
class HighlightTipWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int STRIP_WIDTH = 15;

    explicit HighlightTipWidget(QWidget* parent = nullptr);

    // Stands over the area's right edge from now on (STRIP_WIDTH wide, as high as its
    // contents rectangle, over the vertical scroll bar while it shows marks), placed again
    // on every resize. The area is the strip's parent.
    void followRightEdge(QAbstractScrollArea* area);

    // The smallest document y of the marks painted last; -1 when there were none.
    int getTopPosition() const { return topPosition; }

public slots:
    void showHeightTip(const QList<HighlightTip>& tps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeOnRightEdge();
    // Over the area's vertical scroll bar, while there are marks to show.
    void raiseOverScrollBar();

    QAbstractScrollArea* area = nullptr;
    QList<HighlightTip> tips;
    int topPosition = -1;
};
