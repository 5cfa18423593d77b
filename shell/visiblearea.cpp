#include "shell/visiblearea.h"

#include "core/gvsettings.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("windowGeometry");

bool framed(const QWidget* window)
{
    return window->isWindow() && !window->windowFlags().testFlag(Qt::FramelessWindowHint)
           && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

// The frame the platform reports for the window; none while it does not know it yet.
QMargins knownFrame(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Whether the window manager is done with the window: the platform shows it, framed.
bool placed(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && handle->isExposed() && !knownFrame(window).isNull();
}

const QString FRAME_WATCH = QStringLiteral("frameWatch");

// Fits its window again once the window manager has placed and framed it: when the
// platform shows the window with a frame it knows. A window manager may place a window
// itself after the program fitted it (under the pointer, or centred, frame and all), and
// its decorations may arrive only after the window is mapped. Then it goes; also when the
// window hides.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget* window, bool lowerMinimum)
        : QObject(window)
        , window(window)
        , lowerMinimum(lowerMinimum)
    {
        setObjectName(FRAME_WATCH);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Hide:
            stop();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            if (placed(window)) {
                stop();
                // Not in the middle of the event: a paint must not move its window.
                QMetaObject::invokeMethod(
                    window.data(), [guard = window, lower = lowerMinimum] {
                        if (guard) {
                            VisibleArea::fitWindow(guard, lower);
                        }
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void stop()
    {
        window->removeEventFilter(this);
        setObjectName(QString());
        deleteLater();
    }

    QPointer<QWidget> window;
    bool lowerMinimum;
};

// Where the frame's top-left corner of a window stands: the platform's own account once it
// knows the frame (the widget's copy of the frame is the one it had at its last move or
// resize, none when that came before the window manager framed the window); else a moved
// window has it at its position (moving a window places its frame), and one the platform
// places still has only its inside's.
QPoint frameCorner(const QWidget* window, const QMargins& frame)
{
    if (!knownFrame(window).isNull()) {
        return window->windowHandle()->framePosition();
    }
    return window->testAttribute(Qt::WA_Moved) ? window->pos()
                                               : window->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

// Runs a step once the platform shows its window (see VisibleArea::whenOnScreen).
class OnExpose : public QObject
{
public:
    OnExpose(QWidget* window, const QString& name, std::function<void()> step)
        : QObject(window)
        , step(std::move(step))
    {
        setObjectName(name);
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            setObjectName(QString());
            deleteLater();
            step();
        }
        return false;
    }

private:
    std::function<void()> step;
};

bool floatsAbove(const QWidget* window)
{
    return window->isWindow() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
           && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip;
}

} // namespace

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

QMargins VisibleArea::frameOf(const QWidget* window)
{
    if (!framed(window)) {
        return QMargins();
    }
    const QMargins own = knownFrame(window);
    if (!own.isNull()) {
        return own;
    }
    // Windows of one program get the same decorations.
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != window && framed(other)) {
            const QMargins shown = knownFrame(other);
            if (!shown.isNull()) {
                return shown;
            }
        }
    }
    const QStyle* style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    return QMargins(border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border, border, border);
}

QScreen* VisibleArea::screenOf(const QWidget* window)
{
    for (const QPoint& point : {window->geometry().center(), window->pos()}) {
        if (QScreen* screen = QGuiApplication::screenAt(point)) {
            return screen;
        }
    }
    if (const QWidget* parent = window->parentWidget()) {
        if (QScreen* screen = parent->window()->screen()) {
            return screen;
        }
    }
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

QRect VisibleArea::roomOn(const QScreen* screen, const QWidget* window)
{
    return screen ? screen->availableGeometry().marginsRemoved(frameOf(window)) : QRect();
}

void VisibleArea::moveFrame(QWidget* window, const QPoint& corner)
{
    const QMargins frame = knownFrame(window);
    if (frame.isNull()) {
        window->move(corner);
        return;
    }
    window->setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), window->size()));
}

void VisibleArea::fitWindow(QWidget* window, bool lowerMinimum)
{
    if (!window->isWindow() || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        return;
    }
    const QScreen* screen = screenOf(window);
    if (!screen) {
        return;
    }
    const QMargins frame = frameOf(window);
    const QRect area = screen->availableGeometry();
    const QSize room = area.marginsRemoved(frame).size();
    if (lowerMinimum && !room.isEmpty() && window->minimumSize() != window->minimumSize().boundedTo(room)) {
        window->setMinimumSize(window->minimumSize().boundedTo(room));
    }
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) {
        window->resize(size);
    }
    const QPoint corner = frameCorner(window, frame);
    QPoint target = clamp(corner, size.grownBy(frame), area);
    target = QPoint(qMax(target.x(), area.left()), qMax(target.y(), area.top()));
    if (target != corner) {
        VisibleArea::moveFrame(window, target);
    }
    if (window->isVisible() && !placed(window) && framed(window)
        && !window->findChild<QObject*>(FRAME_WATCH, Qt::FindDirectChildrenOnly)) {
        new FrameWatch(window, lowerMinimum);
    }
}

QList<QRect> VisibleArea::floatingWindows(const QWidget* except)
{
    QList<QRect> frames;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window != except && window->isVisible() && !window->isMinimized() && floatsAbove(window)) {
            frames << window->frameGeometry();
        }
    }
    return frames;
}

QPoint VisibleArea::clearOf(const QRect& rect, const QList<QRect>& obstacles, const QRect& area)
{
    const auto covers = [&obstacles](const QRect& place) {
        return std::any_of(obstacles.begin(), obstacles.end(), [&place](const QRect& o) { return o.intersects(place); });
    };
    if (!covers(rect)) {
        return rect.topLeft();
    }
    QList<QPoint> places;
    for (const QRect& o : obstacles) {
        places << QPoint(o.left() - rect.width(), rect.top()) << QPoint(o.right() + 1, rect.top())
               << QPoint(rect.left(), o.top() - rect.height()) << QPoint(rect.left(), o.bottom() + 1);
    }
    QPoint best = rect.topLeft();
    int bestDistance = -1;
    for (const QPoint& place : std::as_const(places)) {
        const QRect moved(place, rect.size());
        if (!area.contains(moved) || covers(moved)) {
            continue;
        }
        const int distance = (place - rect.topLeft()).manhattanLength();
        if (bestDistance < 0 || distance < bestDistance) {
            best = place;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

// Moves a shown window out from under the floating windows (keepClearOfFloatingWindows).
void keepWindowClear(QWidget* window)
{
    const QList<QRect> obstacles = VisibleArea::floatingWindows(window);
    if (obstacles.isEmpty() || floatsAbove(window) || !window->isVisible()
        || (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        return;
    }
    const QScreen* screen = VisibleArea::screenOf(window);
    if (!screen) {
        return;
    }
    const QMargins frame = VisibleArea::frameOf(window);
    const QPoint corner = frameCorner(window, frame);
    const QPoint target = VisibleArea::clearOf(QRect(corner, window->size().grownBy(frame)), obstacles, screen->availableGeometry());
    if (target != corner) {
        VisibleArea::moveFrame(window, target);
    }
}

} // namespace

void VisibleArea::whenOnScreen(QWidget* window, const QString& name, const std::function<void()>& step)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        step();
    } else if (!window->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        new OnExpose(window, name, step);
    }
}

void VisibleArea::keepClearOfFloatingWindows(QWidget* widget)
{
    if (widget->isWindow()) {
        // Until the platform shows it, a window the window manager places has no place yet.
        const QPointer<QWidget> window(widget);
        whenOnScreen(widget, QStringLiteral("keepClearOnExpose"), [window] {
            if (window) {
                keepWindowClear(window);
            }
        });
        return;
    }
    const QList<QRect> obstacles = floatingWindows(widget->window());
    if (obstacles.isEmpty()) {
        return;
    }
    const QWidget* parent = widget->parentWidget();
    if (!parent) {
        return;
    }
    // Compared on the screen, moved inside the parent.
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    const QRect placed = widget->geometry().translated(origin);
    const QPoint target = clearOf(placed, obstacles, QRect(origin, parent->size()));
    if (target != placed.topLeft()) {
        widget->move(target - origin);
    }
}

void VisibleArea::saveGeometry(const QWidget* window)
{
    GvSettings::setAppSetting(window->objectName(), GEOMETRY_KEY, window->saveGeometry());
}

void VisibleArea::restoreGeometry(QWidget* window)
{
    const QByteArray geometry = GvSettings::getAppSetting(window->objectName(), GEOMETRY_KEY).toByteArray();
    if (!geometry.isEmpty()) {
        window->restoreGeometry(geometry);
    }
}

std::optional<QPoint> VisibleArea::keptCorner(const QWidget* window)
{
    QDataStream stream(GvSettings::getAppSetting(window->objectName(), GEOMETRY_KEY).toByteArray());
    // As QWidget::saveGeometry writes it: a magic number, the version, then the frame.
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 majorVersion = 0;
    quint16 minorVersion = 0;
    QRect frame;
    stream >> magic >> majorVersion >> minorVersion >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB) {
        return std::nullopt;
    }
    return frame.topLeft();
}
