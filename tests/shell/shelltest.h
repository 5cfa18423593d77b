#pragma once

#include "core/utils.h"

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QWidget>

// What the shell tests share: one fixed font, so sizes do not depend on the machine,
// and host windows carrying the program's main sheet, as the real windows do.
namespace ShellTest {

inline void useFixedFont()
{
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

// A shown top-level window of that size with the main sheet.
inline QWidget* newHost(const QSize& size)
{
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("host"));
    Utils::SetWidgetStyleSheet(host, QStringLiteral(":/res/skin/main.qss"));
    host->resize(size);
    host->show();
    return host;
}

// A mouse event with an explicit global position (dragging moves the window under the
// pointer, so the local position alone does not say where the pointer is).
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, const QPoint& global,
                      Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace ShellTest
