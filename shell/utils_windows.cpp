// Utils::requireCloseAllWindow: the close check before a logout.

#include "core/utils.h"

#include "shell/gvwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>

bool Utils::requireCloseAllWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (auto* window = qobject_cast<GvWindow*>(widget)) {
            if (!window->requireClose()) {
                return false;
            }
        } else if (auto* mainWindow = qobject_cast<MainWindow*>(widget)) {
            if (!mainWindow->requireClose()) {
                return false;
            }
        }
    }
    return true;
}
