// The room windows of the connection panel: both parentless, created on demand,
// remembered by weak references and deleted later when closed.
#include "pk/pkconnectionwidget.h"

#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "pk/state/pkutil.h"
#include "shell/toastdialog.h"

#include <QApplication>

void PkConnectionWidget::openPkRoomMessageWindow()
{
    if (pkRoomMessageWidget) {
        return;
    }
    pkRoomMessageWidget = new PkRoomMessageWidget();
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
        pkRoomChatWindow = new PkRoomChatWindow(PkUtil::pkRoom());
        // Shown by the room's own events too: only the user's choice activates it.
        pkRoomChatWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    pkRoomChatWindow->showNormal();
    pkRoomChatWindow->setPkRoom(PkUtil::pkRoom());
    pkRoomChatWindow->raise();
    QApplication::alert(pkRoomChatWindow);
}

void PkConnectionWidget::closePkRoomChatWindow(const QString& text)
{
    if (pkRoomChatWindow) {
        pkRoomChatWindow->close();
        pkRoomChatWindow->deleteLater();
        pkRoomChatWindow = nullptr;
    }
    if (PkUtil::isStayingRoom() && !text.isEmpty()) {
        ToastDialog::showToastDialog(window(), QStringLiteral("<h3>房间关闭</h3>") + text.toHtmlEscaped(), ToastDialog::Error,
                                     ToastDialog::Bottom | ToastDialog::Right, 0, ToastDialog::LinkCallback(),
                                     Qt::RichText);
    }
}

bool PkConnectionWidget::isChatWindowVisible() const
{
    return pkRoomChatWindow && pkRoomChatWindow->isVisible();
}

void PkConnectionWidget::updateChatWindowRoom()
{
    if (pkRoomChatWindow) {
        pkRoomChatWindow->setPkRoom(PkUtil::pkRoom());
    }
}

PkRoomChatWindow* PkConnectionWidget::chatWindow() const
{
    return pkRoomChatWindow;
}

PkRoomMessageWidget* PkConnectionWidget::messageWindow() const
{
    return pkRoomMessageWidget;
}
