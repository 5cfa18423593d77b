#include "shell/gvwindow.h"

#include "core/gvsettings.h"
#include "shell/titlebar.h"
#include "shell/visiblearea.h"

#include <QShowEvent>

namespace {
const QString GEOMETRY_KEY = QStringLiteral("windowGeometry");
}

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
    GvSettings::setAppSetting(objectName(), GEOMETRY_KEY, saveGeometry());
}

void GvWindow::restoreWindowGeometry()
{
    const QByteArray geometry = GvSettings::getAppSetting(objectName(), GEOMETRY_KEY).toByteArray();
    if (!geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
}

void GvWindow::showEvent(QShowEvent* event)
{
    InitWidget::showEvent(event);
    if (!event->spontaneous()) {
        VisibleArea::fitWindow(this);
    }
}
