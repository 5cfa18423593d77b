#include "widgets/elidedlabel.h"

#include <QPainter>
#include <QStyleOptionFrame>

#include <QTextLayout>

#include <cmath>

namespace {

// How many lines the text takes when wrapped at words to that width.
int wrappedLineCount(QString text, const QFont& font, int width)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count;
}

} // namespace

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
    const QFontMetrics metrics = fontMetrics();
    int lines = 1;
    if (wordWrap()) {
        lines = qMax(1, int(std::floor(float(textRect.height()) / float(metrics.height()))));
    }
    int room = lines * textRect.width();
    QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    // Wrapping loses room at the line ends, so text elided to lines × width can need one
    // line more than there is; it is shortened until the wrapped text fits.
    const int step = qMax(1, metrics.averageCharWidth());
    while (wordWrap() && room > step && wrappedLineCount(shown, font(), textRect.width()) > lines) {
        room -= step;
        shown = metrics.elidedText(text(), Qt::ElideRight, room);
    }
    QPainter painter(this);
    style()->drawItemText(&painter, textRect, flags, option.palette, isEnabled(), shown, foregroundRole());
}
