// The room windows of the connection panel: both parentless, created on demand,
// remembered by weak references and deleted later when closed.
#include "pk/pkconnectionwidget.h"

#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "shell/visiblearea.h"

#include <QApplication>
#include <QPointer>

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
    // Shown without activation, it is put behind the active window; raised once on screen it
    // comes in front of the main window without taking the keyboard.
    const QPointer<PkRoomChatWindow> window(pkRoomChatWindow);
    VisibleArea::whenOnScreen(pkRoomChatWindow, QStringLiteral("raiseOnExpose"), [window] {
        if (window) {
            window->raise();
        }
    });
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
