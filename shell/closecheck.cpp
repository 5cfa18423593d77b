#include "shell/closecheck.h"

#include <QApplication>
#include <QWidget>

namespace {
bool loggingOut = false;
}

CloseCheck::Logout::Logout()
    : before(loggingOut)
{
    loggingOut = true;
}

CloseCheck::Logout::~Logout()
{
    loggingOut = before;
}

bool CloseCheck::isLogout()
{
    return loggingOut;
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
