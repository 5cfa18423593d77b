/*
 * Reads and writes values under "group/key" in a per-user native store; a write is also synced at
 * once and narrows the file's permissions.
 */
#include "core/gvsettings.h"

#include <QFile>
#include <QSettings>

namespace {

const QString ORGANISATION = QStringLiteral("GavroWrite");
const QString APPLICATION = QStringLiteral("DesktopApplication");

QString fullKey(const QString& group, const QString& key)
{
    return group + QLatin1Char('/') + key;
}

} // namespace

QVariant GvSettings::getAppSetting(const QString& group, const QString& key, const QVariant& defaultValue)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, ORGANISATION, APPLICATION);
    return settings.value(fullKey(group, key), defaultValue);
}

void GvSettings::setAppSetting(const QString& group, const QString& key, const QVariant& value)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, ORGANISATION, APPLICATION);
    settings.setValue(fullKey(group, key), value);
    // Comes before the permission check, so that the check sees the file this write leaves behind.
    settings.sync();
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A mode of 0644 becomes 0600, while 0600 is left alone; a store without a file, such as the
    // Windows registry, is skipped.
    if (QFile::exists(settings.fileName()) && (QFile::permissions(settings.fileName()) & others)) {
        QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
}
