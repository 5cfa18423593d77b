/*
 * Paints the sign-in streak as a strip of seven day slots. setSignDay() stores the streak and asks
 * for a repaint; paintEvent() then gets the first day from firstShownDay() and each slot's reward
 * from getAddExpr().
 */
#include "social/signdayview.h"

#include "shell/painting.h"
#include "core/utils.h"

#include <QPainter>

namespace {

// Indexed by day - 1, so it needs SLOTS entries.
constexpr int EXPERIENCE[7] = {5, 10, 15, 20, 30, 40, 50};
constexpr int SLOTS = 7;
constexpr int SLOT_WIDTH = 50;

using Painting::edges;

} // namespace

SignDayView::SignDayView(QWidget* parent)
    : QWidget(parent)
{
    // Seven slots of 50 pixels make the width of 350.
    setFixedSize(350, 60);
}

void SignDayView::setSignDay(int days)
{
    signDay = days;
    update();
}

int SignDayView::getAddExpr(int day)
{
    if (day <= 0) {
        return 0;
    }
    // Day 3 reads index 2 and gives 15; day 9 is capped to 7 and gives 50.
    return EXPERIENCE[qMin(day, SLOTS) - 1];
}

int SignDayView::firstShownDay(int streak)
{
    // A streak of 6 starts at day 1; a streak of 9 starts at day 4 and ends at day 10, the next to
    // sign.
    return streak < SLOTS ? 1 : streak - SLOTS + 2;
}

void SignDayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor base = palette().color(QPalette::Text);
    const QColor contrast = Utils::getTextColorByBackgroundColor(base);
    const int h = height() - 1;
    const int first = firstShownDay(signDay);
    QFont small = painter.font();
    small.setPixelSize(10);
    const QFont normal = painter.font();
    for (int k = 0; k < SLOTS; ++k) {
        const int day = first + k;
        const int x = SLOT_WIDTH * k;
        const bool signedDay = day <= signDay;
        const double opacity = signedDay ? 1 : 0.05;
        painter.setPen(Qt::NoPen);
        painter.setOpacity(opacity);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(base);
        painter.drawRect(edges(x, 0, x + 47, h));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(signedDay ? contrast : base);
        painter.drawEllipse(edges(x + 9, 8, x + 38, 37));
        // Back to full opacity, or the texts of unsigned days would be as faint as their slots.
        painter.setOpacity(1);
        painter.setPen(base);
        painter.setFont(normal);
        painter.drawText(edges(x, 10, x + 47, 35), Qt::AlignCenter, QStringLiteral("+%1").arg(getAddExpr(day)));
        painter.setPen(signedDay ? contrast : base);
        painter.setFont(small);
        painter.drawText(edges(x, h - 25, x + 47, h), Qt::AlignCenter, QStringLiteral("第%1天").arg(day));
    }
}
