#pragma once

#include <QFrame>

// The shade under an in-window dialog: a child of the parent window covering all of it
// (it takes the window's size again whenever it is repainted), either tinted
// rgba(0,0,0,100) or transparent. It covers the window's widgets, so they get no mouse
// input while it shows, and reports a left press on the shade itself (not on the
// dialog) as maskPress().
class MaskWidget : public QFrame
{
    Q_OBJECT
public:
    MaskWidget(QWidget* parent, bool showMaskColor);

    void setIsShowMaskColor(bool show);

signals:
    void maskPress();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
