// Utils::requireCloseAllWindow: the close check before a logout.

#include "core/utils.h"

#include "shell/closecheck.h"
#include "shell/gvwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>

bool Utils::requireCloseAllWindow()
{
    const CloseCheck::Logout logout;
    // Guarded: a window asked may run a question in a nested loop, in which other windows
    // go (the settings window closed, the PK room windows when the room closes).
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows << widget;
    }
    for (const QPointer<QWidget>& widget : std::as_const(windows)) {
        if (auto* window = qobject_cast<GvWindow*>(widget.data())) {
            if (!window->requireClose()) {
                return false;
            }
        } else if (auto* mainWindow = qobject_cast<MainWindow*>(widget.data())) {
            if (!mainWindow->requireClose()) {
                return false;
            }
        }
    }
    return true;
}
