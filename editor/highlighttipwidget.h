#pragma once

#include "editor/highlightfinder.h"

#include <QList>
#include <QWidget>

// The thin marks strip beside a text: one 2-px bar in the finder's colour per mark, at
// the mark's document y, scaled to the strip's height when the document is taller.
// Mouse events pass through it. Its owner places it.
class HighlightTipWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HighlightTipWidget(QWidget* parent = nullptr);

    // The smallest document y of the marks painted last; -1 when there were none.
    int getTopPosition() const { return topPosition; }

public slots:
    void showHeightTip(const QList<HighlightTip>& tps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<HighlightTip> tips;
    int topPosition = -1;
};
