/*
 * Switches the application's skin by swapping a registered Qt resource file and composing style
 * sheets from it. Callers hand widgets and sheet paths to SetWidgetStyleSheet, which remembers
 * them in the single instance. ChangeSkin later replaces the resource, and restyle composes the
 * sheets again for the remembered widgets. The static skinName is the state shared by both paths:
 * composeSheet reads it to find overrides, so it must be set, and its resource registered, before
 * any sheet is composed.
 */
#include "core/ui/skinmanager.h"

#include "core/bus.h"
#include "core/constants.h"
#include "core/gvsettings.h"
#include "core/utils.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QResource>
#include <QWidget>

#include <algorithm>

namespace {

const QString BUILT_IN_FOLDER = QStringLiteral("res/skin/");
const QString BORDER_RULE = QStringLiteral("\nQMenu,QToolTip,QDialog{border:none;}");

// Appends the sheet's text and a line feed when the file opens; a missing sheet is skipped.
void appendSheet(QString& sheet, const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        sheet += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
}

} // namespace

// The two lists run parallel, and the position is what the settings store, so reordering them
// changes what a saved index means.
const QStringList SkinManager::SKIN_NAMES = {QString(), QStringLiteral("dark")};
const QStringList SkinManager::SKIN_LABEL = {QStringLiteral("默认"), QStringLiteral("夜间")};
QString SkinManager::skinName;

SkinManager* SkinManager::instance()
{
    static SkinManager manager;
    return &manager;
}

QString SkinManager::skinFilePath(const QString& name)
{
    return QStringLiteral("%1/res/skins/skin-%2.rcc").arg(Constants::getAppPath(), name);
}

bool SkinManager::ChangeSkin(const QString& name)
{
    qDebug().noquote() << "SkinManager::ChangeSkin:" << name;
    // After a failed registration skinName still names a skin that was never registered, so
    // unregistering can fail here; that is only logged and the switch goes on.
    if (!skinName.isEmpty() && !QResource::unregisterResource(skinFilePath(skinName))) {
        qDebug().noquote() << QStringLiteral("SkinManager::ChangeSkin: unregisterResource failed: ") + skinFilePath(skinName);
    }
    skinName = name;
    if (!name.isEmpty() && !QResource::registerResource(skinFilePath(name))) {
        qDebug().noquote() << QStringLiteral("SkinManager::ChangeSkin: registerResource failed: ") + skinFilePath(name);
        return false;
    }
    instance()->restyle();
    emit instance()->skinChanged();
    Bus::post<EVENT_SKIN_CHANGED>();
    return true;
}

bool SkinManager::ChangeSkin(int index)
{
    // The index may come from a hand-edited settings file.
    if (index < 0 || index >= SKIN_NAMES.size()) {
        qWarning("SkinManager::ChangeSkin: no skin with index %d", index);
        return false;
    }
    // Passing a QString picks the overload by name. The index is stored only after that succeeds,
    // so a failed switch leaves the saved choice as it was.
    if (!ChangeSkin(SKIN_NAMES.at(index))) {
        return false;
    }
    GvSettings::setAppSetting(QStringLiteral("Settings"), QStringLiteral("skin"), index);
    return true;
}

int SkinManager::getSkinIndex()
{
    return GvSettings::getAppSetting(QStringLiteral("Settings"), QStringLiteral("skin"), 0).toInt();
}

QString SkinManager::getSkinName()
{
    return skinName;
}

QString SkinManager::composeSheet(const QList<QString>& paths)
{
    const QString skinFolder = QStringLiteral("res/skin-%1/").arg(skinName);
    QString sheet;
    for (const QString& path : paths) {
        appendSheet(sheet, path);
        if (!skinName.isEmpty()) {
            // With skin "dark", ":/res/skin/main.css" becomes ":/res/skin-dark/main.css". A path
            // outside the built-in folder comes back unchanged, and the comparison below keeps it
            // from being appended twice.
            const QString overridePath = QString(path).replace(BUILT_IN_FOLDER, skinFolder);
            if (overridePath != path) {
                appendSheet(sheet, overridePath);
            }
        }
        sheet += BORDER_RULE;
    }
    return sheet;
}

void SkinManager::SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths)
{
    if (!widget) {
        return;
    }
    QList<Styled>& styled = instance()->styled;
    // Entries of destroyed widgets are dropped on each call, so the list does not grow with every
    // window ever opened.
    styled.removeIf([](const Styled& each) { return each.widget.isNull(); });
    const auto kept = std::find_if(styled.begin(), styled.end(), [widget](const Styled& each) { return each.widget == widget; });
    if (kept != styled.end()) {
        kept->paths = paths;
    } else {
        styled.append({widget, paths});
    }
    widget->setStyleSheet(composeSheet(paths));
}

void SkinManager::restyle()
{
    styled.removeIf([](const Styled& each) { return each.widget.isNull(); });
    // Setting a sheet runs the widgets' own change handlers, which may style widgets
    // here: walk a copy. Widgets sharing sheets share one composition.
    const QList<Styled> widgets = styled;
    // Keyed by the whole path list, order included, since a later sheet can override an earlier
    // one.
    QHash<QList<QString>, QString> sheets;
    for (const Styled& each : widgets) {
        // Checked again although the list was just purged: a change handler run for an earlier
        // widget may have destroyed this one.
        if (each.widget) {
            auto sheet = sheets.constFind(each.paths);
            if (sheet == sheets.cend()) {
                sheet = sheets.insert(each.paths, composeSheet(each.paths));
            }
            each.widget->setStyleSheet(*sheet);
            if (each.widget->isWindow()) {
                Utils::SetBorderOrTitleBar(each.widget);
            }
        }
    }
}
