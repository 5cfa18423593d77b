#pragma once

#include "widgets/gvwidgets_global.h"

#include <QFrame>
#include <QPixmap>

// A round avatar: a faint disc in the foreground colour (stronger under the mouse) with
// the image clipped to a circle over it. onClick() follows every release after a press.
class GVWIDGETS_EXPORT RoundImageView : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QPixmap image READ getImage WRITE setImage)
public:
    explicit RoundImageView(QWidget* parent = nullptr, const QPixmap& image = QPixmap());
    explicit RoundImageView(const QPixmap& image);

    void setImage(const QPixmap& image);
    QPixmap getImage() const;

    // The pixmap squeezed to 2·radius square with corners rounded by 99 px, so the
    // result is a disc up to 198 px. A null pixmap gives a null pixmap.
    static QPixmap PixmapToRound(const QPixmap& pixmap, int radius);

signals:
    void onClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap image;
    bool hovered = false;
    bool pressed = false;
};
