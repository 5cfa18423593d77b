#include "store/dbutil.h"

#include <QDebug>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>
#include <QThread>
#include <QUrl>

QHash<QString, QHash<Qt::HANDLE, QSqlDatabase>> DBUtil::db_pool;
QSet<QString> DBUtil::existingOnly;
QMutex DBUtil::mutex;

namespace {

qint64 threadNumber(Qt::HANDLE thread)
{
    return qint64(reinterpret_cast<qintptr>(thread));
}

// Unregisters connections whose handles are already closed and released.
void unregister(const char* prefix, const QStringList& names)
{
    for (const QString& name : names) {
        qDebug() << prefix << name;
        QSqlDatabase::removeDatabase(name);
    }
}

} // namespace

QSqlDatabase DBUtil::getDatabase(const QString& file)
{
    QMutexLocker locker(&mutex);
    QHash<Qt::HANDLE, QSqlDatabase>& connections = db_pool[file];
    const Qt::HANDLE thread = QThread::currentThreadId();
    const auto found = connections.constFind(thread);
    if (found != connections.cend()) {
        return *found;
    }
    const QString name = file + QLatin1Char('-') + QString::number(threadNumber(thread));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    qDebug() << "DBUtil::getDatabase:" << threadNumber(thread) << "file:" << file;
    // A chapter save may have to wait behind a long write of a sync or import job on the
    // same file; it waits up to 30 s for the lock instead of failing after the default 5 s.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
    if (existingOnly.contains(file)) {
        // SQLite's "mode=rw" opens the file for writing but never creates it.
        const QByteArray path = QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/");
        db.setDatabaseName(QStringLiteral("file:%1?mode=rw").arg(QString::fromLatin1(path)));
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(file);
    }
    db.setConnectOptions(options);
    QThread* current = QThread::currentThread();
    QObject::connect(current, &QThread::finished, current, [] { removeDatabase(); }, Qt::DirectConnection);
    if (!db.open()) {
        qCritical() << "DBUtil::getDatabase:" << db.lastError().text() << "file:" << file;
    }
    connections.insert(thread, db);
    return db;
}

void DBUtil::openExistingOnly(const QString& file)
{
    QMutexLocker locker(&mutex);
    existingOnly.insert(file);
}

void DBUtil::removeDatabase()
{
    QMutexLocker locker(&mutex);
    const Qt::HANDLE thread = QThread::currentThreadId();
    QStringList names;
    for (auto entry = db_pool.begin(); entry != db_pool.end();) {
        const auto found = entry->find(thread);
        if (found != entry->end()) {
            names << found->connectionName();
            found->close();
            entry->erase(found);
        }
        entry = entry->isEmpty() ? db_pool.erase(entry) : std::next(entry);
    }
    unregister("DBUtil::removeDatabase:", names);
}

void DBUtil::removeDatabase(const QString& file)
{
    QMutexLocker locker(&mutex);
    const auto entry = db_pool.find(file);
    if (entry == db_pool.end()) {
        return;
    }
    QStringList names;
    for (QSqlDatabase& db : *entry) {
        names << db.connectionName();
        db.close();
    }
    db_pool.erase(entry);
    unregister("DBUtil::removeDatabase(filename):", names);
}
