/*
 * Shows a pixmap as a circular avatar that can be clicked. The event handlers only keep two flags:
 * hover selects the disc's opacity at the next paint, and a press arms the release that emits
 * onClick(). Painting clips the stored image afresh each time; PixmapToRound() is an independent
 * helper that puts the rounding into the pixmap's mask instead.
 */
#include "widgets/roundimageview.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFrame>

RoundImageView::RoundImageView(QWidget* parent, const QPixmap& image)
    : QFrame(parent)
    , image(image)
{
    setMouseTracking(true);
}

RoundImageView::RoundImageView(const QPixmap& image)
    : RoundImageView(nullptr, image)
{
}

void RoundImageView::setImage(const QPixmap& newImage)
{
    image = newImage;
    update();
}

QPixmap RoundImageView::getImage() const
{
    return image;
}

QPixmap RoundImageView::PixmapToRound(const QPixmap& pixmap, int radius)
{
    if (pixmap.isNull()) {
        return QPixmap();
    }
    const QSize size(2 * radius, 2 * radius);
    QBitmap mask(size);
    mask.fill(Qt::white);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // In a mask bitmap white means transparent and dark means opaque, so this near-black shape
        // is the part that stays visible.
        painter.setBrush(QColor(0, 1, 3));
        painter.drawRoundedRect(0, 0, size.width(), size.height(), 99, 99, Qt::AbsoluteSize);
    }
    QPixmap round = pixmap.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    round.setMask(mask);
    return round;
}

void RoundImageView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    pressed = true;
}

void RoundImageView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const bool wasPressed = pressed;
    // Reset before the signal goes out, so a slot that runs its own event loop finds no press
    // pending.
    pressed = false;
    if (wasPressed) {
        emit onClick();
    }
}

void RoundImageView::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    hovered = true;
    update();
}

void RoundImageView::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    hovered = false;
    update();
}

void RoundImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The extra pixel on each side leaves room for the disc's outline.
    const QMargins margins = contentsMargins() + QMargins(1, 1, 1, 1);
    QRect circle = option.rect.marginsRemoved(margins);
    const QColor color = painter.pen().color();
    painter.setPen(QPen(color, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(color);
    painter.setOpacity(hovered ? 0.2 : 0.1);
    painter.drawEllipse(circle);
    if (image.isNull()) {
        return;
    }
    // Takes that pixel back so the image covers the outline too: in a 40 by 40 widget without
    // margins the disc's rectangle is 38 by 38, the image's 40 by 40.
    circle.adjust(-1, -1, 1, 1);
    painter.setOpacity(1);
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    painter.drawPixmap(circle, image);
}

void RoundImageView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    update();
}
