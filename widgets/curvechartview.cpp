/*
 * Draws the whole chart in paintEvent from the stored points and the last mouse position. Setters
 * and mouse moves only store their value; the next repaint derives the scale, the slots and the
 * hovered point afresh. The drawing order matters: background, axis and labels come first, then
 * the filled curve, then the hover line, ring and tip on top of it.
 */
#include "widgets/curvechartview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <cmath>

namespace {

// The top of the value scale: the largest value, at least 50, and above 1000 rounded up
// to whole thousands.
qint64 scaleTop(const QList<ChartPoint>& points)
{
    // The floor of 50 keeps the divisor of the curve's heights above zero. 1234 gives (1 + 1) *
    // 1000 = 2000, while 2000 itself stays.
    qint64 top = 50;
    for (const ChartPoint& point : points) {
        top = qMax(top, point.value);
    }
    if (top > 1000 && top % 1000 != 0) {
        top = (top / 1000 + 1) * 1000;
    }
    return top;
}

// A colour that stands out on c: near white on a dark c, near black on a light one.
QColor contrastColor(const QColor& c)
{
    // The weights add up to 32, so the test asks whether the weighted mean is below 4096 / 32 =
    // 128.
    return 11 * c.red() + 16 * c.green() + 5 * c.blue() < 4096 ? QColor(252, 253, 255) : QColor(0, 1, 3);
}

} // namespace

CurveChartView::CurveChartView(QWidget* parent)
    : QWidget(parent)
{
    // Moves must arrive without a button held, or the tip would not follow the pointer.
    setMouseTracking(true);
}

void CurveChartView::setPoints(const QList<ChartPoint>& newPoints)
{
    points = newPoints;
    update();
}

void CurveChartView::setXAxisInterval(int interval)
{
    // paintEvent takes the point index modulo the interval, so it must stay above 0.
    if (interval > 0) {
        xAxisInterval = interval;
    }
}

void CurveChartView::mouseMoveEvent(QMouseEvent* event)
{
    hoverX = qRound(event->position().x());
    update();
}

void CurveChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const QRect r = rect();
    const int axisY = r.bottom() - 20;
    const QColor c = palette().color(QPalette::Text);
    painter.setPen(c);
    painter.setOpacity(0.3);
    painter.drawLine(r.left() + 30, axisY, r.right() - 10, axisY);
    painter.setOpacity(1);
    QFont font;
    font.setPixelSize(10);
    painter.setFont(font);

    const qint64 top = scaleTop(points);
    const qint64 unit = top / 5;
    const double step = (r.bottom() - r.top() - 29) / 5.0;
    for (int k = 1; k <= 5; ++k) {
        painter.drawText(QRectF(-40, axisY - k * step, 70, step), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(unit * k));
    }
    if (points.isEmpty()) {
        return;
    }

    const int n = int(points.size());
    // Each point owns a slot and lies in its middle. In a widget 760 wide, 7 points get (759 - 59)
    // / 7 = 100 each, the first at 40 + 50 = 90.
    const double slot = double(r.right() - r.left() - 59) / n;
    const double plotHeight = r.bottom() - r.top() - 39;
    const double firstX = r.left() + 40;
    QList<QPointF> curve;
    curve.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double x = i * slot + firstX;
        if (n <= 7) {
            painter.drawText(QRectF(x, axisY, slot, 20), Qt::AlignHCenter, points[i].label);
        } else if (i % xAxisInterval == 0) {
            painter.drawText(QRectF(x - 46, axisY, 100, 20), Qt::AlignHCenter, points[i].label);
        }
        curve << QPointF(x + slot / 2, axisY - double(points[i].value) / double(top) * plotHeight);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path(curve.first());
    for (int i = 0; i + 1 < n; ++i) {
        // Both control points lie halfway across, each at the height of its own end, so the curve
        // runs level through the points and stays between the heights of two neighbours.
        const double mid = (curve[i].x() + curve[i + 1].x()) / 2;
        path.cubicTo(QPointF(mid, curve[i].y()), QPointF(mid, curve[i + 1].y()), curve[i + 1]);
    }
    // Going down to the axis and back below the first point bounds the area that the brush fills.
    path.lineTo(curve.last().x(), axisY);
    path.lineTo(curve.first().x(), axisY);
    painter.setBrush(c);
    painter.drawPath(path);

    // A chart too narrow for its points has no slots to hover.
    if (hoverX <= 0 || slot <= 0) {
        return;
    }
    // With slots of 100 starting at 40, a pointer at 260 gives (260 - 40 - 50) / 100 = 1.7, so
    // point 2.
    const long idx = std::lround((hoverX - firstX - slot / 2) / slot);
    if (idx < 0 || idx >= n) {
        // 0 stands for no hover, so a pointer outside the slots shows nothing until it moves
        // again.
        hoverX = 0;
        return;
    }
    const QPointF p = curve[int(idx)];
    const int lineX = int(idx * slot + firstX + slot / 2);
    painter.setPen(QColor(128, 128, 128, 200));
    painter.drawLine(lineX, r.top() + 10, lineX, axisY);

    const QColor contrast = contrastColor(c);
    painter.setPen(c);
    painter.setBrush(contrast);
    painter.drawEllipse(QRectF(p.x() - 3, p.y() - 3, 6, 6));

    // The tip is 70 wide and stands 10 to the right of the point, or in about the last third 10 to
    // its left (80 - 70), to keep clear of the right edge.
    const double boxX = p.x() < (r.right() - 20) / 3 * 2 ? p.x() + 10 : p.x() - 80;
    const QRectF box(boxX, r.top() + 10, 70, 40);
    painter.setPen(contrast);
    painter.setBrush(c);
    painter.drawRoundedRect(box, 5, 5);
    const ChartPoint& point = points[int(idx)];
    const QRectF textBox = box.adjusted(5, 5, -5, -5);
    painter.drawText(textBox, Qt::AlignTop, point.text.isEmpty() ? point.label : point.text);
    painter.drawText(textBox, Qt::AlignBottom, QStringLiteral("共 %1 字").arg(point.value));
}
