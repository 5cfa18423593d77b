// The room windows of the connection panel: both parentless, created on demand,
// remembered by weak references and deleted later when closed.
#include "pk/pkconnectionwidget.h"

#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "shell/visiblearea.h"

#include <QApplication>
#include <QWindow>

namespace {

const QString RAISE_ON_EXPOSE = QStringLiteral("raiseOnExpose");

// Raises its window once the platform shows it. A window shown without activation is put
// by window managers where a window that gets no keyboard goes, behind the active one; a
// raise asked before it is on screen is lost, one asked after it holds.
class RaiseOnExpose : public QObject
{
public:
    explicit RaiseOnExpose(QWidget* window)
        : QObject(window)
        , window(window)
    {
        setObjectName(RAISE_ON_EXPOSE);
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            setObjectName(QString());
            window->raise();
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window;
};

// Brings a shown window in front of the program's other windows without activating it.
void raiseWhenShown(QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    if (!handle || handle->isExposed()) {
        window->raise();
    } else if (!window->findChild<QObject*>(RAISE_ON_EXPOSE, Qt::FindDirectChildrenOnly)) {
        new RaiseOnExpose(window);
    }
}

} // namespace

void PkConnectionWidget::openPkRoomMessageWindow()
{
    if (pkRoomMessageWidget) {
        return;
    }
    pkRoomMessageWidget = new PkRoomMessageWidget(session);
    connect(pkRoomMessageWidget, &PkRoomMessageWidget::chatWindowWanted, this, &PkConnectionWidget::openPkRoomChatWindow);
    pkRoomMessageWidget->show();
    // It floats above the chat window: not over its buttons and newest lines.
    if (isChatWindowVisible()) {
        VisibleArea::keepClearOfFloatingWindows(pkRoomChatWindow);
    }
}

void PkConnectionWidget::closePkRoomMessageWindow()
{
    if (pkRoomMessageWidget) {
        pkRoomMessageWidget->close();
        pkRoomMessageWidget->deleteLater();
        pkRoomMessageWidget = nullptr;
    }
}

void PkConnectionWidget::openPkRoomChatWindow()
{
    showPkRoomChatWindow();
    pkRoomChatWindow->activateWindow();
}

void PkConnectionWidget::showPkRoomChatWindow()
{
    if (!pkRoomChatWindow) {
        pkRoomChatWindow = new PkRoomChatWindow(session);
        // Shown by the room's own events too: only the user's choice activates it.
        pkRoomChatWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    pkRoomChatWindow->showNormal();
    raiseWhenShown(pkRoomChatWindow);
    QApplication::alert(pkRoomChatWindow);
}

void PkConnectionWidget::closePkRoomChatWindow()
{
    if (pkRoomChatWindow) {
        pkRoomChatWindow->close();
        pkRoomChatWindow->deleteLater();
        pkRoomChatWindow = nullptr;
    }
}

bool PkConnectionWidget::isChatWindowVisible() const
{
    return pkRoomChatWindow && pkRoomChatWindow->isVisible();
}

PkRoomChatWindow* PkConnectionWidget::chatWindow() const
{
    return pkRoomChatWindow;
}

PkRoomMessageWidget* PkConnectionWidget::messageWindow() const
{
    return pkRoomMessageWidget;
}
