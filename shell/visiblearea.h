#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

// Where windows and in-window dialogs may stand. A top-level window stays inside the
// available geometry of the screen under the point it moves to (the primary screen when
// no screen is there); a widget inside a window stays inside its parent's rectangle.
//
// Every top-level window of the program opens whole on its screen, frame included
// (fitWindow): the main window, the separate windows (GvWindow) and the window dialogs.
namespace VisibleArea {

// The allowed rectangle for the widget's top-left corner moving to target: the parent's
// rectangle from (0, 0) for a child widget, the screen's available geometry for a window.
QRect areaFor(const QWidget* widget, const QPoint& target);

// The target pulled inside area so that a rectangle of that size fits: a left or top
// edge outside moves to the area's edge, a right or bottom edge outside moves the
// rectangle back. An area smaller than the size is not the caller's concern here.
QPoint clamp(const QPoint& target, const QSize& size, const QRect& area);

// The frame the platform draws around a top-level window: its own once the platform
// knows it (on some platforms only after the first show); before that the frame of
// another shown window of the program, else a title bar of the style's height. None for
// a frameless window or a child widget.
QMargins frameOf(const QWidget* window);

// The screen a top-level window belongs to: the screen under its centre, else under its
// top-left corner, else that of its parent's window, else its own.
QScreen* screenOf(const QWidget* window);

// The room for the window's inside on the screen: the available geometry less the frame.
QRect roomOn(const QScreen* screen, const QWidget* window);

// Moves a top-level window so that its frame's top-left corner is at corner. Once the
// platform knows the frame, the inside goes to corner plus that frame: QWidget::move() goes
// by the frame the widget heard of at its last move or resize, which is none when that came
// before the window manager framed the window. Until then QWidget::move().
void moveFrame(QWidget* window, const QPoint& corner);

// Fits a top-level window on its screen, frame included: larger than the room it shrinks
// to it (not below its minimum size, unless lowerMinimum lets the minimum give way), and
// its frame moves inside the available geometry (a window that cannot fit stands at the
// top-left corner, its title bar reachable). A shown window fits again once the window
// manager has placed and framed it (the platform shows it with a frame it knows): the
// frame may only have been guessed, and the window manager may have placed the window
// anew. Maximised, full-screen and minimised windows are left to the platform.
void fitWindow(QWidget* window, bool lowerMinimum = false);

// The frames of the program's shown windows that float above all others
// (Qt::WindowStaysOnTopHint), but for except.
QList<QRect> floatingWindows(const QWidget* except);

// The place nearest to rect's own, inside area, where rect covers none of the obstacles:
// beside one of them, left, right, above or below. rect's own place when it covers none,
// or when no such place is free.
QPoint clearOf(const QRect& rect, const QList<QRect>& obstacles, const QRect& area);

// Runs step now when the platform shows the window already, else once it does (its first
// expose): a window shown without activation, or placed by the window manager, has its
// place and stacking only then. A step of the same name still waiting is not asked twice.
void whenOnScreen(QWidget* window, const QString& name, const std::function<void()>& step);

// Moves a window, or a widget inside its window (an in-window dialog), out from under the
// program's floating windows when its area has room (clearOf), so that none covers its
// controls: a window on its screen, frame included, a widget inside its parent. A floating
// window itself, and maximised, full-screen and minimised windows, stay where they are. A
// window is moved once it is on screen (whenOnScreen).
void keepClearOfFloatingWindows(QWidget* widget);

// The window's geometry kept in the settings under its object name, key "windowGeometry".
void saveGeometry(const QWidget* window);
// Gives the window the geometry saveGeometry kept; nothing kept leaves it as it is.
void restoreGeometry(QWidget* window);
// The top-left corner of the frame in the geometry saveGeometry kept; none when nothing
// readable is kept.
std::optional<QPoint> keptCorner(const QWidget* window);

} // namespace VisibleArea
