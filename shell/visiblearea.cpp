#include "shell/visiblearea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect VisibleArea::areaFor(const QWidget* widget, const QPoint& target)
{
    if (!widget->isWindow() && widget->parentWidget()) {
        return QRect(QPoint(0, 0), widget->parentWidget()->size());
    }
    QScreen* screen = QGuiApplication::screenAt(target);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen ? screen->availableGeometry() : QRect();
}

QPoint VisibleArea::clamp(const QPoint& target, const QSize& size, const QRect& area)
{
    QPoint result = target;
    if (result.x() < area.left()) {
        result.setX(area.left());
    } else if (result.x() > area.left() + area.width() - size.width()) {
        result.setX(area.left() + area.width() - size.width());
    }
    if (result.y() < area.top()) {
        result.setY(area.top());
    } else if (result.y() > area.top() + area.height() - size.height()) {
        result.setY(area.top() + area.height() - size.height());
    }
    return result;
}
