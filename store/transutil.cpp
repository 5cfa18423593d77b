#include "store/transutil.h"

#include "store/dbutil.h"

#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QWaitCondition>

#include <exception>
#include <mutex>

QThreadStorage<QHash<QString, DbTran>> TransUtil::DB_TRAN;

namespace {

// The writer lock of one file and the count of the threads that waited for it.
struct Writer {
    QRecursiveMutex lock;
    QMutex turns;
    QWaitCondition taken;
    quint64 waited = 0; // threads that began to wait for the lock, so far
    quint64 took = 0;   // of them, the ones that took it
};

Writer& writerOf(const QString& file)
{
    static QMutex registryMutex;
    // The writers live as long as the process; a file path costs one small record.
    static QHash<QString, Writer*> writers;
    QMutexLocker locker(&registryMutex);
    Writer*& writer = writers[file];
    if (!writer) {
        writer = new Writer;
    }
    return *writer;
}

} // namespace

DbTran& TransUtil::getTran(const QString& file)
{
    return DB_TRAN.localData()[file];
}

bool TransUtil::inTransaction(const QString& file)
{
    if (!DB_TRAN.hasLocalData()) {
        return false;
    }
    const QHash<QString, DbTran>& trans = DB_TRAN.localData();
    const auto found = trans.constFind(file);
    return found != trans.cend() && found->depth > 0;
}

QRecursiveMutex& TransUtil::writerLock(const QString& file)
{
    return writerOf(file).lock;
}

void TransUtil::lockWriter(const QString& file)
{
    Writer& writer = writerOf(file);
    if (writer.lock.tryLock()) {
        return;
    }
    {
        QMutexLocker locker(&writer.turns);
        ++writer.waited;
    }
    writer.lock.lock();
    QMutexLocker locker(&writer.turns);
    ++writer.took;
    writer.taken.wakeAll();
}

void TransUtil::giveWay(const QString& file)
{
    Writer& writer = writerOf(file);
    QMutexLocker locker(&writer.turns);
    const quint64 waiting = writer.waited;
    while (writer.took < waiting) {
        writer.taken.wait(&writer.turns);
    }
}

int TransUtil::waitingWriters(const QString& file)
{
    Writer& writer = writerOf(file);
    QMutexLocker locker(&writer.turns);
    return int(writer.waited - writer.took);
}

void TransUtil::transaction(const QString& file, const std::function<void()>& work)
{
    // Held from before the begin until the outermost level has committed or rolled back.
    std::unique_lock<QRecursiveMutex> writer;
    if (getTran(file).depth == 0) {
        lockWriter(file);
        writer = std::unique_lock<QRecursiveMutex>(writerLock(file), std::adopt_lock);
        begin(file);
    }
    ++getTran(file).depth;
    try {
        work();
    } catch (const QString& reason) {
        fail(file, reason);
        throw;
    } catch (const std::exception& error) {
        fail(file, QString::fromLocal8Bit(error.what()));
        throw;
    } catch (...) {
        fail(file, QStringLiteral("unknown exception"));
        throw;
    }
    const DbTran ending = getTran(file);
    if (!commit(file)) {
        const QString reason = DBUtil::getDatabase(file).lastError().text();
        fail(file, reason);
        throw reason;
    }
    if (ending.depth == 1 && ending.rollbackOnly) {
        throw ending.reason;
    }
    if (ending.depth == 1) {
        for (const std::function<void()>& committed : ending.committed) {
            committed();
        }
    }
}

void TransUtil::afterCommit(const QString& file, std::function<void()> work)
{
    DbTran& tran = getTran(file);
    if (tran.depth == 0) {
        work();
    } else {
        tran.committed << std::move(work);
    }
}

bool TransUtil::commit(const QString& file)
{
    DbTran& tran = getTran(file);
    if (tran.depth >= 2) {
        --tran.depth;
        return true;
    }
    // Its statements are done with before it ends.
    tran.statements.clear();
    QSqlDatabase db = DBUtil::getDatabase(file);
    const bool ended = tran.rollbackOnly ? db.rollback() : db.commit();
    if (ended) {
        tran = DbTran();
    }
    return ended;
}

void TransUtil::begin(const QString& file)
{
    QSqlDatabase db = DBUtil::getDatabase(file);
    if (!db.isOpen()) {
        throw db.lastError().text();
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        throw query.lastError().text();
    }
}

// A level failed: an inner level dooms the transaction and keeps the first reason; the
// outermost level rolls back and returns to idle even when the rollback fails, since
// SQLite may already have ended the transaction itself (a full disk, for one).
void TransUtil::fail(const QString& file, const QString& reason)
{
    DbTran& tran = getTran(file);
    if (tran.depth > 1) {
        if (!tran.rollbackOnly) {
            tran.rollbackOnly = true;
            tran.reason = reason;
        }
        --tran.depth;
        return;
    }
    tran.statements.clear();
    DBUtil::getDatabase(file).rollback();
    tran = DbTran();
}
