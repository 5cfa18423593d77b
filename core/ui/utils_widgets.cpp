// The part of Utils over widgets (gvcoreui): style sheets and the native title bar.
#include "core/utils.h"

#include "core/ui/macutils.h"
#include "core/ui/skinmanager.h"

#include <QWidget>

void Utils::SetWidgetStyleSheet(QWidget* widget, const QString& path)
{
    SkinManager::SetWidgetStyleSheet(widget, {path});
}

void Utils::SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths)
{
    SkinManager::SetWidgetStyleSheet(widget, paths);
}

void Utils::SetBorderOrTitleBar(QWidget* window)
{
    if (!window) {
        return;
    }
    const QColor color = window->palette().color(QPalette::Window);
    if (color.isValid()) {
        MacUtils::setTitleBarColor(window, color.red(), color.green(), color.blue(), color.alpha());
    }
}
