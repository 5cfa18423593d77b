#pragma once

#include <QDir>
#include <QString>

// The path of a store's database file in folder; the folder is made, with its parents,
// when it is missing.
inline QString storeFile(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    return folder + name;
}
