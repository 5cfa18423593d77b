#pragma once

#include "widgets/gvwidgets_global.h"

#include <QColor>
#include <QIcon>
#include <QPointF>
#include <QVariant>
#include <QWidget>

class AbstractTabBarModel;
class CloseButton;
class CustomTabBar;
class QMouseEvent;

// One tab of a CustomTabBar. It shows the model row at its place in the bar's list and
// reads every value through the role accessors below; without a bar or model, or with a
// value of the wrong type, an accessor gives its default. Style sheets address it as
// CustomTab with the :selected (current tab) and :hover states.
class GVWIDGETS_EXPORT CustomTab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor selectColor READ selectColor WRITE setSelectColor)
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
public:
    explicit CustomTab(QWidget* parent = nullptr);

    // The raw value of any role of this tab's row; invalid without bar or model.
    QVariant data(int role) const;
    QString text() const;
    QIcon icon() const;
    QColor textColor() const;
    QColor selectColor() const;
    // Role 4. The widget's own tool tip (QWidget::toolTip) is what painting chose to show.
    QString toolTip() const;
    Qt::Alignment textAlignment() const;
    // Role 6 and role 7, each at least 50.
    int maxWidth() const;
    int minWidth() const;
    bool closeable() const;
    bool movable() const;
    bool onlyRead() const;
    QIcon readOnlyIcon() const;

    // Write roles 3 and 1 through the model's setData; the tab shows them at its next repaint.
    void setSelectColor(const QColor& color);
    void setIcon(const QIcon& icon);

    bool isSelected() const;
    AbstractTabBarModel* model() const;

    // The width, plus the distance still to glide unless dragging or swapping places, so
    // the next tab is laid out after a neighbour that is still on its way.
    int realWidth() const;
    // Sets the place the layout wants the tab at, and moves it there at once or leaves
    // the gliding to the bar's timer.
    void realMove(const QPoint& point, bool force);
    // While dragged: moves the tab past each neighbour its centre has travelled into.
    void checkMove() const;

signals:
    void onClosed(CustomTab* tab);
    void onPressed(CustomTab* tab, QMouseEvent* event);
    void onClicked(CustomTab* tab, QMouseEvent* event);
    void onDoubleClicked(CustomTab* tab, QMouseEvent* event);
    void onRightMouseClicked(CustomTab* tab, QMouseEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class CustomTabBar;

    CustomTabBar* bar() const;
    template <typename T>
    T valueOf(int role, const T& fallback) const;
    // The neighbour due to be passed on the way to the tab under the centre, or -1.
    int dueNeighbour() const;

    CloseButton* closeButton;

    // Motion, driven by the bar.
    QPoint target;
    bool animating = false;
    bool dragging = false;
    bool follow = true;
    bool swapping = false;
    bool fresh = true;

    // The last press.
    bool pressed = false;
    Qt::MouseButton pressButton = Qt::NoButton;
    QPointF pressGlobal;
    QPointF pressTarget;
};
