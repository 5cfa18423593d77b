/*
 * Shows a tinted SVG as the label's pixmap and can overlay the label's text with a rainbow. Each
 * paint first lets flushIcon() compare the palette's colour with the last one rendered and replace
 * the pixmap if they differ, then QLabel draws, then the gradient text follows. A new file or
 * placeholder resets the remembered colour, which forces a new rendering.
 */
#include "widgets/svglabel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionFrame>

SvgLabel::SvgLabel(QWidget* parent)
    : QLabel(parent)
{
}

void SvgLabel::setSvgFile(const QString& path)
{
    lastColor = QColor();
    if (svg.load(path)) {
        QStyleOptionFrame option;
        initStyleOption(&option);
        flushIcon(&option);
    } else if (!pixmap().isNull()) {
        // setPixmap() discards the label's other content, so a label without a pixmap is left
        // alone and keeps its text, even though each paint retries the file.
        setPixmap(QPixmap());
    }
}

QString SvgLabel::getSvgFile() const
{
    return svg.file();
}

void SvgLabel::setReplaceStr(const QString& replace)
{
    svg.replaceStr = replace;
    lastColor = QColor();
    update();
}

QString SvgLabel::getReplaceStr() const
{
    return svg.replaceStr;
}

void SvgLabel::setShowRainbowColor(bool show)
{
    showRainbowColor = show;
    update();
}

bool SvgLabel::getShowRainbowColor() const
{
    return showRainbowColor;
}

void SvgLabel::flushIcon(const QStyleOptionFrame* option)
{
    if (svg.file().isEmpty()) {
        return;
    }
    if (!svg.isLoaded()) {
        // Passes a copy, since load() assigns the string that file() refers to. After a successful
        // load the nested flushIcon() has already set the pixmap.
        setSvgFile(QString(svg.file()));
        return;
    }
    const QColor color = option->palette.color(QPalette::Active, QPalette::ButtonText);
    if (color != lastColor) {
        lastColor = color;
        setPixmap(getSvgPixmap(color));
    }
}

QPixmap SvgLabel::getSvgPixmap(const QColor& color) const
{
    return svg.render(color, QSize(-1, -1));
}

void SvgLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    pressed = true;
}

void SvgLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    const bool wasPressed = pressed;
    pressed = false;
    if (wasPressed) {
        emit onClick();
    }
}

void SvgLabel::paintEvent(QPaintEvent* event)
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    flushIcon(&option);
    QLabel::paintEvent(event);
    if (!showRainbowColor) {
        return;
    }
    // The text again, over the label's own painting, with a pen running through the hues.
    const int m = margin();
    const QRect textRect = contentsRect().adjusted(m, m, -m, -m);
    int flags = int(alignment());
    if (wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    // Spreads the hues over the text, not the label: 60 px of text in a 200 px label still runs
    // from red to magenta. Text wider than the label is capped at the label's width.
    const int width = qMin(textRect.width(), option.fontMetrics.horizontalAdvance(text()));
    QLinearGradient gradient(textRect.left(), textRect.top(), textRect.left() + width, textRect.bottom() + 1);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1.0 / 6, QColor(255, 97, 0));
    gradient.setColorAt(1.0 / 3, QColor(255, 255, 0));
    gradient.setColorAt(1.0 / 2, Qt::green);
    gradient.setColorAt(2.0 / 3, Qt::cyan);
    gradient.setColorAt(5.0 / 6, Qt::blue);
    gradient.setColorAt(1, QColor(255, 0, 255));
    QPainter painter(this);
    painter.setPen(QPen(QBrush(gradient), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // No text role is passed, so the style draws with the painter's gradient pen and not with a
    // palette colour.
    style()->drawItemText(&painter, textRect, flags, option.palette, isEnabled(), text());
}
