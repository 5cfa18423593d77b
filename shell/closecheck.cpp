#include "shell/closecheck.h"

#include "shell/gvdialog.h"
#include "shell/loginwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace {

// An end asked from outside that has not come yet.
bool endWanted = false;
// Whether an ask of it waits for the caller of endMayCome to return.
bool askQueued = false;
// The question of the close check asked last, while it is open.
QPointer<GvDialog> openQuestion;
// The work the end asked from outside is held for, as the holding page named it; empty
// while none holds it.
QString heldFor;

} // namespace

void CloseCheck::endUnasked()
{
    endWanted = true;
    askEnd();
}

void CloseCheck::askEnd()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* main = qobject_cast<MainWindow*>(window);
        if (!main || !main->isVisible()) {
            continue;
        }
        if (main->isClosing()) {
            // A close asked again while one is under way does nothing: that one's question
            // is withdrawn, and when it is over, refused, it lets the end come.
            if (openQuestion) {
                openQuestion->reject();
            }
            return;
        }
        endWanted = false;
        {
            const Unasked questionsSkipped;
            main->close();
        }
        if (!endWanted) {
            // Not held again: the end came, or nothing waits for work any more.
            heldFor.clear();
        }
        return;
    }
    endWanted = false;
    heldFor.clear();
    for (QWidget* window : windows) {
        if (qobject_cast<LoginWindow*>(window) && window->isVisible()) {
            QCoreApplication::exit(0);
            return;
        }
    }
}

bool CloseCheck::holdEnd(const QString& waitsFor)
{
    if (!isUnasked()) {
        return false;
    }
    endWanted = true;
    if (waitsFor == heldFor) {
        return false;
    }
    heldFor = waitsFor;
    return true;
}

void CloseCheck::endMayCome()
{
    if (!endWanted || askQueued) {
        return;
    }
    askQueued = true;
    QTimer::singleShot(0, qApp, [] {
        askQueued = false;
        if (endWanted) {
            askEnd();
        }
    });
}

bool CloseCheck::endHeld()
{
    return endWanted;
}

bool CloseCheck::ask(GvDialog* question)
{
    const QPointer<GvDialog> before = openQuestion;
    openQuestion = question;
    const bool accepted = runDialog(question);
    openQuestion = before;
    return accepted;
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
