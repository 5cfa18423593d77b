// The room windows of the connection panel: both parentless, created on demand,
// remembered by weak references and deleted later when closed.
#include "pk/pkconnectionwidget.h"

#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"

#include <QApplication>

void PkConnectionWidget::openPkRoomMessageWindow()
{
    if (pkRoomMessageWidget) {
        return;
    }
    pkRoomMessageWidget = new PkRoomMessageWidget(session);
    connect(pkRoomMessageWidget, &PkRoomMessageWidget::chatWindowWanted, this, &PkConnectionWidget::openPkRoomChatWindow);
    pkRoomMessageWidget->show();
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
    pkRoomChatWindow->raise();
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
