/*
 * Shows an image under a fixed crop rectangle and cuts out the part beneath it. The state is the
 * unscaled source, its zoom and its offset in view coordinates; input handlers change these and
 * ask for a repaint. setCropRect must run before setImageRect, which corrects zoom and offset
 * against the rectangle. Painting and cropping both run the pair first, so they work from the same
 * corrected state.
 */
#include "widgets/imagecropview.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWheelEvent>

#include <cmath>

ImageCropView::ImageCropView(QWidget* parent)
    : QWidget(parent)
{
    // Moves without a pressed button must arrive too, so that the open hand shows on hovering.
    setMouseTracking(true);
}

void ImageCropView::setImage(const QPixmap& image)
{
    source = image;
    offset = QPoint(0, 0);
    // A zoom of 0 makes changeImage start the new image at its smallest covering zoom.
    zoom = 0;
    changeImage();
}

void ImageCropView::setCropScale(int width, int height)
{
    // Both sides must be positive, as they serve as divisors for the aspect and the zoom limits.
    cropSize = QSize(width, height);
}

QPixmap ImageCropView::getCroppedImage()
{
    // The zoom or crop size may have changed since the last repaint, so both are settled again
    // here.
    setCropRect();
    setImageRect();
    if (source.isNull() || zoom <= 0 || cropRect.isEmpty()) {
        return QPixmap();
    }
    // View coordinates become source pixels by taking off the offset and dividing by the zoom.
    // With an offset of -40, a crop left of 20 and a zoom of 0.5, the part starts at 60 / 0.5 =
    // 120, and a width of 120 spans 240 pixels.
    const QRect part(int(std::lround((cropRect.left() - offset.x()) / zoom)),
                     int(std::lround((cropRect.top() - offset.y()) / zoom)),
                     int(std::lround(cropRect.width() / zoom)),
                     int(std::lround(cropRect.height() / zoom)));
    const QPixmap cropped = source.copy(part);
    if (cropped.size() == cropSize) {
        return cropped;
    }
    return cropped.scaled(cropSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void ImageCropView::setZoom(float newZoom)
{
    // Receivers first hear the value as given; if it is out of range, setImageRect emits the
    // corrected one later.
    zoom = newZoom;
    emit onZoomChanged(zoom);
    update();
}

void ImageCropView::resetZoom()
{
    setZoom(defaultZoom);
}

float ImageCropView::getZoom() const
{
    return zoom;
}

float ImageCropView::getMinZoom() const
{
    return minZoom;
}

float ImageCropView::getDefaultZoom() const
{
    return defaultZoom;
}

float ImageCropView::getMaxZoom() const
{
    return maxZoom;
}

void ImageCropView::rotate90(bool clockwise)
{
    source = source.transformed(QTransform().rotate(clockwise ? 90 : -90), Qt::SmoothTransformation);
    setImageRect();
    update();
}

void ImageCropView::changeImage()
{
    setCropRect();
    if (source.isNull()) {
        update();
        return;
    }
    const int a = cropSize.width();
    const int b = cropSize.height();
    const int cw = cropRect.width();
    const int ch = cropRect.height();
    // The default zoom maps one source pixel to one pixel of the result. If a view 60 wide shrinks
    // a 120 × 160 crop to 60 × 80, that is 0.5.
    if (cw == width()) {
        defaultZoom = float(cw) / a;
    } else if (ch == height()) {
        defaultZoom = float(ch) / b;
    } else {
        defaultZoom = 1;
    }
    // The smallest zoom at which the image covers the crop rectangle.
    if (source.height() * (float(a) / source.width()) >= b) {
        minZoom = float(cw) / source.width();
    } else {
        minZoom = float(ch) / source.height();
    }
    // A small image may need more than the default to cover the rectangle; raising the default
    // first also keeps maxZoom above minZoom.
    defaultZoom = qMax(defaultZoom, minZoom);
    maxZoom = defaultZoom + 1;
    if (minZoom >= zoom) {
        changeZoom(minZoom);
    }
    update();
}

void ImageCropView::setCropRect()
{
    const int a = cropSize.width();
    const int b = cropSize.height();
    const int w = width();
    const int h = height();
    if (w >= a && h >= b) {
        const int left = (w - a) / 2;
        const int top = (h - b) / 2;
        cropRect = QRect(left, top, a, b);
        return;
    }
    // The crop size does not fit, so the largest rectangle of its aspect is used. For 120 × 160 in
    // a view of 200 × 80, the full width would need a height of 266, so the height decides and the
    // rectangle is 60 × 80.
    const int fittedHeight = int(float(b) / float(a) * float(w));
    if (h < fittedHeight) {
        const int fittedWidth = int(float(a) / float(b) * float(h));
        cropRect = QRect((w - fittedWidth) / 2, 0, fittedWidth, h);
    } else {
        cropRect = QRect(0, (h - fittedHeight) / 2, w, fittedHeight);
    }
}

void ImageCropView::setImageRect()
{
    if (source.isNull()) {
        return;
    }
    if (zoom < minZoom) {
        changeZoom(minZoom);
    } else if (zoom > maxZoom) {
        changeZoom(maxZoom);
    }
    // When the crop rectangle outgrew the image (a turn, a new crop size), the image is
    // enlarged to cover it again: to its width first, then to its height if still short.
    QSize target = sizeAtZoom(zoom);
    if (target.width() < cropRect.width()) {
        minZoom = float(cropRect.width()) / source.width();
        changeZoom(minZoom);
        target = sizeAtZoom(zoom);
    }
    // A 200 × 400 image at 0.6, once turned, shows as 240 × 120 over a 120 × 160 crop; the zoom
    // rises to 160 / 200 = 0.8, giving 320 × 160.
    if (target.height() < cropRect.height()) {
        minZoom = float(cropRect.height()) / source.height();
        changeZoom(minZoom);
        target = sizeAtZoom(zoom);
    }
    shownSize = target;

    // Keep the image over the crop rectangle.
    offset.setX(qMin(offset.x(), cropRect.left()));
    // QRect's right() is the last pixel inside, hence the + 1. With a crop from 40 to 159 and an
    // image 150 wide at 0, the offset becomes 10 and the image ends at 159.
    if (offset.x() + shownSize.width() <= cropRect.right()) {
        offset.setX(cropRect.right() - shownSize.width() + 1);
    }
    offset.setY(qMin(offset.y(), cropRect.top()));
    if (offset.y() + shownSize.height() <= cropRect.bottom()) {
        offset.setY(cropRect.bottom() - shownSize.height() + 1);
    }
}

QSize ImageCropView::sizeAtZoom(float atZoom) const
{
    // Rounding matters: a float zoom may yield 119.99999, and cutting that to 119 would leave the
    // crop uncovered.
    return QSize(int(std::lround(source.width() * double(atZoom))),
                 int(std::lround(source.height() * double(atZoom))));
}

// Unlike setZoom this requests no repaint, so setImageRect can call it while painting.
void ImageCropView::changeZoom(float newZoom)
{
    zoom = newZoom;
    emit onZoomChanged(zoom);
}

void ImageCropView::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        lastMousePos = event->position().toPoint();
    }
    // The flag only picks the cursor; moving the image depends on the left button.
    dragging = true;
    setCursor(Qt::ClosedHandCursor);
}

void ImageCropView::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void ImageCropView::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    if (source.isNull() || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint p = event->position().toPoint();
    offset += p - lastMousePos;
    setImageRect();
    // Stored even when the image was held at an edge, so it follows at once when the mouse turns
    // back.
    lastMousePos = p;
    update();
}

void ImageCropView::wheelEvent(QWheelEvent* event)
{
    // The code below divides by the old zoom.
    if (source.isNull() || zoom <= 0) {
        return;
    }
    const float old = zoom;
    zoom += event->angleDelta().y() / 4000.0f;
    // Limits the zoom before the offset is shifted, so the shift matches the zoom really used.
    // From 0.5 to 0.75, a point 100 pixels from the image's left edge moves to 150, so the offset
    // goes back by 50.
    setImageRect();
    qDebug() << "ImageCropView::wheelEvent: zoom" << zoom;
    qDebug() << "ImageCropView::wheelEvent: maxZoom" << maxZoom;

    // The image point under the cursor stays where it is.
    const QPointF p = event->position();
    const double fx = (p.x() - offset.x()) / (source.width() * double(old));
    const double fy = (p.y() - offset.y()) / (source.height() * double(old));
    offset.rx() += int((p.x() - offset.x()) - source.width() * fx * zoom);
    offset.ry() += int((p.y() - offset.y()) - source.height() * fy * zoom);
    emit onZoomChanged(zoom);
    update();
}

void ImageCropView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    // Values stored by setCropScale and setZoom take effect here.
    setCropRect();
    setImageRect();
    if (!source.isNull()) {
        painter.drawPixmap(QRect(offset, shownSize), source);
    }

    const QRegion outside = QRegion(rect()).subtracted(QRegion(cropRect));
    for (const QRect& part : outside) {
        painter.fillRect(part, QColor(0, 0, 0, 200));
    }

    const int left = cropRect.left();
    const int top = cropRect.top();
    const int right = cropRect.right();
    const int bottom = cropRect.bottom();
    painter.setPen(QPen(Qt::white, 3));
    painter.drawLine(left, top, left + 10, top);
    painter.drawLine(left, top, left, top + 10);
    painter.drawLine(right - 10, top, right, top);
    painter.drawLine(right, top, right, top + 10);
    painter.drawLine(left, bottom - 10, left, bottom);
    painter.drawLine(left, bottom, left + 10, bottom);
    painter.drawLine(right, bottom - 10, right, bottom);
    painter.drawLine(right - 10, bottom, right, bottom);

    painter.setPen(QPen(Qt::white, 1));
    painter.setOpacity(0.1);
    const int thirdW = cropRect.width() / 3;
    const int thirdH = cropRect.height() / 3;
    painter.drawLine(left + thirdW, top, left + thirdW, bottom);
    painter.drawLine(right - thirdW, top, right - thirdW, bottom);
    painter.drawLine(left, top + thirdH, right, top + thirdH);
    painter.drawLine(left, bottom - thirdH, right, bottom - thirdH);
}

void ImageCropView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rectangle depends on the view's size, so the limits are derived anew; a zoom still above
    // the minimum is kept.
    changeImage();
}
