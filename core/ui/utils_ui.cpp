// UI helpers of Utils that need nothing beyond Qt: window geometry, colours,
// the e-mail check, placeholder colours, SVG icons, the rainbow pen and the membership grade.

#include "core/utils.h"

#include "core/gvsettings.h"

#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QLinearGradient>
#include <QMainWindow>
#include <QPen>
#include <QPixmap>
#include <QRegularExpression>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("geometry");
const QString STATE_KEY = QStringLiteral("windowState");

// The class name is the settings group, so windows of the same class share one saved geometry, and
// renaming a class loses what was saved for it.
QString windowGroup(const QWidget* window)
{
    return QString::fromLatin1(window->metaObject()->className());
}

} // namespace

void Utils::SaveWindowsGeometryAndState(QWidget* window)
{
    if (!window) {
        return;
    }
    const QString group = windowGroup(window);
    GvSettings::setAppSetting(group, GEOMETRY_KEY, window->saveGeometry());
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        // The 0 is the state's version: restoreState refuses a state saved under another number,
        // so both calls must change together.
        GvSettings::setAppSetting(group, STATE_KEY, mainWindow->saveState(0));
    }
}

void Utils::RestoreWindowsGeometryAndState(QWidget* window)
{
    if (!window) {
        return;
    }
    const QString group = windowGroup(window);
    // With nothing saved yet the byte array is empty, and restoreGeometry then leaves the window
    // as it is.
    window->restoreGeometry(GvSettings::getAppSetting(group, GEOMETRY_KEY).toByteArray());
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        mainWindow->restoreState(GvSettings::getAppSetting(group, STATE_KEY).toByteArray(), 0);
    }
}

QColor Utils::getTextColorByBackgroundColor(const QColor& background)
{
    return isLightColor(background.red(), background.green(), background.blue()) ? QColor(49, 50, 52)
                                                                                   : QColor(252, 253, 255);
}

bool Utils::isEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$"));
    return pattern.match(text).hasMatch();
}

void Utils::setEditTextPlaceholderColor(QWidget* edit, QColor color)
{
    if (!edit) {
        return;
    }
    QPalette palette = edit->palette();
    // An invalid colour asks for the default: the widget's text colour at about half opacity (128
    // of 255).
    if (!color.isValid()) {
        color = palette.color(QPalette::Text);
        color.setAlpha(128);
    }
    // Set for each group, so the placeholder keeps its colour when the window loses focus or the
    // field is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::PlaceholderText, QBrush(color));
    }
    edit->setPalette(palette);
}

QIcon Utils::svg(QWidget* widget, const QString& path, QSize size, const QString& placeholder)
{
    QIcon icon;
    if (!widget) {
        return icon;
    }
    const QPalette palette = widget->palette();
    // One pixmap is rendered per mode, so a disabled button shows the palette's disabled text
    // colour.
    const QList<QPair<QColor, QIcon::Mode>> modes = {
        {palette.color(QPalette::Active, QPalette::ButtonText), QIcon::Normal},
        {palette.color(QPalette::Disabled, QPalette::ButtonText), QIcon::Disabled},
    };
    for (const auto& [color, mode] : modes) {
        if (!color.isValid()) {
            continue;
        }
        const QPixmap pixmap = changeSvgColor(path, color, size, placeholder);
        // An SVG that cannot be rendered adds nothing, so the caller gets an empty icon.
        if (!pixmap.isNull()) {
            icon.addPixmap(pixmap, mode, QIcon::Off);
        }
    }
    return icon;
}

QPen Utils::rainbowPen(const QRect& rect)
{
    // QRect::right() is left + width - 1, hence the + 1: a 100 x 50 rectangle at 0,0 gets a
    // gradient ending at 100,50, its true corner.
    QLinearGradient gradient(rect.topLeft(), QPointF(rect.right() + 1, rect.bottom() + 1));
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1.0 / 6, QColor(255, 97, 0));
    gradient.setColorAt(2.0 / 6, QColor(255, 255, 0));
    gradient.setColorAt(3.0 / 6, QColor(0, 255, 0));
    gradient.setColorAt(4.0 / 6, Qt::cyan);
    gradient.setColorAt(5.0 / 6, Qt::blue);
    gradient.setColorAt(1, QColor(255, 0, 255));
    return QPen(QBrush(gradient), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Returns 0 for an invalid or past end, 1 up to 200 days ahead and 2 from 201 days on. daysTo
// counts midnights passed, so an end later today is 0 days away and still gives 1.
int Utils::vipColor(const QDateTime& end)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (!end.isValid() || now >= end) {
        return 0;
    }
    return now.daysTo(end) < 201 ? 1 : 2;
}
