#pragma once

#include "widgets/initwidget.h"

// An InitWidget that can paint an empty state over itself: the host's empty picture,
// tinted in the palette's Text colour, with a text beneath ("暂无数据" by default).
// Subclasses call its paintEvent from their own.
class GVWIDGETS_EXPORT EmptyWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit EmptyWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Only stores the state; the next repaint shows it.
    void showEmpty(bool show, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture;
    bool emptyShown = false;
    QColor pictureColor;
    QString text;
};
