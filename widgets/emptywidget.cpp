/*
 * Paints a placeholder, a picture above a line of text, over what the base class has painted, for
 * as long as showEmpty has switched it on.
 */
#include "widgets/emptywidget.h"

#include "widgets/svgutils.h"

#include <QPainter>

EmptyWidget::EmptyWidget(QWidget* parent, Qt::WindowFlags flags)
    : InitWidget(parent, flags)
{
}

void EmptyWidget::showEmpty(bool show, const QString& newText)
{
    emptyShown = show;
    text = newText;
}

void EmptyWidget::paintEvent(QPaintEvent* event)
{
    InitWidget::paintEvent(event);
    if (!emptyShown) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(0.5);
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    const QString shown = text.isEmpty() ? QStringLiteral("暂无数据") : text;
    const QPoint corner = contentsRect().bottomRight();
    const QPoint centre(corner.x() / 2, corner.y() / 2);
    const int textWidth = painter.fontMetrics().horizontalAdvance(shown);
    // drawText takes the baseline, here 16 pixels under the centre; stepping left by half the
    // text's width centres it.
    painter.drawText(QPoint(centre.x() - textWidth / 2, centre.y() + 16), shown);

    // The picture stands on the centre, the text below it.
    painter.translate(centre.x() - 16, centre.y() - 32);
    const QColor color = palette().color(QPalette::Text);
    // The SVG is rendered again only when the Text colour changes; pictureColor starts out
    // invalid, so the first paint renders it.
    if (color != pictureColor) {
        pictureColor = color;
        picture = Utils::changeSvgColorFromFile(QStringLiteral(":res/svg/ic_empty.svg"), color, QSize(32, 32),
                                                QStringLiteral("#333333"));
    }
    painter.drawPixmap(0, 0, picture);
}
