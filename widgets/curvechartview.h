#pragma once

#include "widgets/gvwidgets_global.h"

#include <QList>
#include <QString>
#include <QWidget>

// One point of a CurveChartView: the label under the axis, the count and the tip's first
// line (the label when empty).
struct ChartPoint
{
    QString label;
    qint64 value = 0;
    QString text;
};

// Counts drawn as a filled, smoothed curve over a horizontal axis, with five value labels
// on the left, labels under the points and, under the mouse, a ring on the nearest point
// and a tip "共 %1 字". Colours follow the palette's Text colour.
class GVWIDGETS_EXPORT CurveChartView : public QWidget
{
    Q_OBJECT
public:
    explicit CurveChartView(QWidget* parent = nullptr);

    void setPoints(const QList<ChartPoint>& points);
    // Labels stand under every interval-th point once there are more than 7; values
    // of 0 and below are ignored.
    void setXAxisInterval(int interval);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ChartPoint> points;
    int hoverX = 0;
    int xAxisInterval = 5;
};
