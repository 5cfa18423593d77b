#include "core/ui/skinmanager.h"

#include "core/constants.h"
#include "core/eventbus.h"
#include "core/gvsettings.h"

#include <QDebug>
#include <QFile>
#include <QResource>
#include <QWidget>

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

const QStringList SkinManager::SKIN_NAMES = {QString(), QStringLiteral("dark")};
const QStringList SkinManager::SKIN_LABEL = {QStringLiteral("默认"), QStringLiteral("夜间")};
QString SkinManager::skinName;

QString SkinManager::skinFilePath(const QString& name)
{
    return QStringLiteral("%1/res/skins/skin-%2.rcc").arg(Constants::getAppPath(), name);
}

bool SkinManager::ChangeSkin(const QString& name)
{
    qDebug().noquote() << "SkinManager::ChangeSkin:" << name;
    if (!skinName.isEmpty() && !QResource::unregisterResource(skinFilePath(skinName))) {
        qDebug().noquote() << QStringLiteral("SkinManager::ChangeSkin: unregisterResource failed: ") + skinFilePath(skinName);
    }
    skinName = name;
    if (!name.isEmpty() && !QResource::registerResource(skinFilePath(name))) {
        qDebug().noquote() << QStringLiteral("SkinManager::ChangeSkin: registerResource failed: ") + skinFilePath(name);
        return false;
    }
    EventBus::getDefault()->postEvent(EVENT_SKIN_CHANGED, nullptr);
    return true;
}

bool SkinManager::ChangeSkin(int index)
{
    // The index may come from a hand-edited settings file.
    if (index < 0 || index >= SKIN_NAMES.size()) {
        qWarning("SkinManager::ChangeSkin: no skin with index %d", index);
        return false;
    }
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

void SkinManager::SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths)
{
    if (!widget) {
        return;
    }
    const QString skinFolder = QStringLiteral("res/skin-%1/").arg(skinName);
    QString sheet;
    for (const QString& path : paths) {
        appendSheet(sheet, path);
        if (!skinName.isEmpty()) {
            const QString overridePath = QString(path).replace(BUILT_IN_FOLDER, skinFolder);
            if (overridePath != path) {
                appendSheet(sheet, overridePath);
            }
        }
        sheet += BORDER_RULE;
    }
    widget->setStyleSheet(sheet);
}
