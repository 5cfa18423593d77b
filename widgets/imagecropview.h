#pragma once

#include "widgets/gvwidgets_global.h"

#include <QPixmap>
#include <QWidget>

// Chooses the part of an image to keep: a crop rectangle of the crop size's aspect stands
// in the middle of the view, and the image under it can be zoomed, dragged and turned by
// quarter turns while it always covers the rectangle. The result is the covered part of
// the image at exactly the crop size.
class GVWIDGETS_EXPORT ImageCropView : public QWidget
{
    Q_OBJECT
public:
    explicit ImageCropView(QWidget* parent = nullptr);

    void setImage(const QPixmap& image);
    // The crop rectangle follows at the next repaint, the zoom limits at the next
    // setImage or resize.
    void setCropScale(int width, int height);
    // The covered part at the crop size; null without an image or before the view has room.
    QPixmap getCroppedImage();
    // The zoom is brought within its limits at the next repaint.
    void setZoom(float zoom);
    void resetZoom();
    float getZoom() const;
    float getMinZoom() const;
    float getDefaultZoom() const;
    float getMaxZoom() const;
    void rotate90(bool clockwise);

    // Places the crop rectangle and derives the zoom limits from it.
    void changeImage();
    // Places the crop rectangle in the view.
    void setCropRect();
    // Brings the zoom within its limits and moves the image over the crop rectangle.
    void setImageRect();

signals:
    void onZoomChanged(float zoom);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize sizeAtZoom(float atZoom) const;
    void changeZoom(float newZoom);

    // The source is drawn scaled by the painter: a zoomed copy of a large photo would
    // take hundreds of megabytes.
    QPixmap source;
    QSize shownSize;
    QPoint offset;
    QSize cropSize{120, 160};
    QRect cropRect;
    QPoint lastMousePos;
    float zoom = 0;
    float minZoom = 0;
    float maxZoom = 2;
    float defaultZoom = 1;
    bool dragging = false;
};
