#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where windows and in-window dialogs may stand. A top-level window stays inside the
// available geometry of the screen under the point it moves to (the primary screen when
// no screen is there); a widget inside a window stays inside its parent's rectangle.
namespace VisibleArea {

// The allowed rectangle for the widget's top-left corner moving to target: the parent's
// rectangle from (0, 0) for a child widget, the screen's available geometry for a window.
QRect areaFor(const QWidget* widget, const QPoint& target);

// The target pulled inside area so that a rectangle of that size fits: a left or top
// edge outside moves to the area's edge, a right or bottom edge outside moves the
// rectangle back. An area smaller than the size is not the caller's concern here.
QPoint clamp(const QPoint& target, const QSize& size, const QRect& area);

} // namespace VisibleArea
