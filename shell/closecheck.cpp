#include "shell/closecheck.h"

#include "shell/loginwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QWidget>

void CloseCheck::endUnasked()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<MainWindow*>(window) && window->isVisible()) {
            const Unasked questionsSkipped;
            window->close();
            return;
        }
    }
    for (QWidget* window : windows) {
        if (qobject_cast<LoginWindow*>(window) && window->isVisible()) {
            QCoreApplication::exit(0);
            return;
        }
    }
}

QWidget* CloseCheck::questionWindow(QWidget* page)
{
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    QWidget* own = page->window();
    if (own->isVisible()) {
        return own;
    }
    QWidget* active = QApplication::activeWindow();
    return active ? active : own;
}
