#pragma once

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// One SQLite connection per database file and thread. A connection opens on the first
// request of its thread and is dropped when that thread finishes or when its file is
// closed for every thread. No other code keeps a QSqlDatabase: callers ask for it each time
// and use it on the asking thread only.
class DBUtil
{
public:
    DBUtil() = delete;

    // The calling thread's connection to file, created and opened on first use. A file
    // that does not open is logged once and its unopened handle is kept, so every statement
    // on it fails with the driver's reason until the connection is removed.
    static QSqlDatabase getDatabase(const QString& file);
    // From now on connections to file open it only when it exists: a missing file (a book
    // moved to the recycle bin) stays missing, and its statements fail. Book files are
    // opened so; only making a new book creates its file.
    static void openExistingOnly(const QString& file);
    // Drops the calling thread's connections to every file (runs when a thread finishes).
    static void removeDatabase();
    // Drops every thread's connection to file; only while no thread works on that file.
    static void removeDatabase(const QString& file);

private:
    // file path as the caller spells it -> native thread id -> connection
    static QHash<QString, QHash<Qt::HANDLE, QSqlDatabase>> db_pool;
    static QSet<QString> existingOnly;
    static QMutex mutex;
};
