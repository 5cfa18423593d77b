#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What a book file holds, read on a read-only connection of its own (the program's
// connections to the file stay untouched): the name, the cloud id, and per live chapter of
// the volumes ("<volume>/<chapter>") its text and its history versions. Any thread.
struct StoredBook {
    QString name;
    qint64 cloudId = 0;
    QMap<QString, QString> chapters;
    QMap<QString, QStringList> history;

    // Empty (no name) when the file cannot be read.
    static StoredBook read(const QString& path);
};
