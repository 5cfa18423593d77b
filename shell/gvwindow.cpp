/*
 * Hides the form's title bar on a separate window and keeps the window within its screen on
 * showing. Both setTitleBar() overloads end in hideTitleBar().
 */
#include "shell/gvwindow.h"

#include "shell/titlebar.h"
#include "shell/visiblearea.h"

#include <QShowEvent>

GvWindow::GvWindow(QWidget* parent, Qt::WindowFlags flags)
    : InitWidget(parent, flags)
{
}

void GvWindow::setTitleBar(TitleBar* bar, QWidget*)
{
    hideTitleBar(bar);
}

void GvWindow::setTitleBar(TitleBar* bar, QLayout*)
{
    hideTitleBar(bar);
}

void GvWindow::hideTitleBar(TitleBar* bar)
{
    bar->close();
    const int barHeight = bar->height();
    setMinimumHeight(qMax(minimumHeight() - barHeight, 0));
    setMaximumHeight(maximumHeight() - barHeight);
}

void GvWindow::saveWindowGeometry()
{
    VisibleArea::saveGeometry(this);
}

void GvWindow::restoreWindowGeometry()
{
    VisibleArea::restoreGeometry(this);
}

void GvWindow::showEvent(QShowEvent* event)
{
    InitWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // window then stays where the user had it.
    if (!event->spontaneous()) {
        VisibleArea::fitWindow(this);
        VisibleArea::keepClearOfFloatingWindows(this);
    }
}
