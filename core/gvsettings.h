#pragma once

#include <QString>
#include <QVariant>

// The program's persistent preferences, by group and key, over the platform settings
// store of organisation "GavroWrite", application "DesktopApplication". Every call opens
// the store anew. Writes belong to the GUI thread; reads may come from any thread.
class GvSettings
{
public:
    static QVariant getAppSetting(const QString& group, const QString& key,
                                  const QVariant& defaultValue = QVariant());
    // The store holds the signed-in token: it is kept readable by its owner only.
    static void setAppSetting(const QString& group, const QString& key, const QVariant& value);
};
