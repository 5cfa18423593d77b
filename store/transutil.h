#pragma once

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QSqlQuery>
#include <QString>
#include <QThreadStorage>

#include <functional>
#include <optional>
#include <type_traits>

// The transaction state of one thread on one database file.
struct DbTran {
    int depth = 0;             // TransUtil::transaction calls now running
    bool rollbackOnly = false; // an inner level failed: the outermost level rolls back
    QString reason;            // the first inner failure, thrown by the outermost level
    // Write statements prepared in this transaction, by their SQL, run again with new values
    // until it ends (AbstractDao::execWrite).
    QHash<QString, QSharedPointer<QSqlQuery>> statements;
    // Work waiting for the outermost commit (TransUtil::afterCommit), in the order given.
    QList<std::function<void()>> committed;
};

// Nested transactions per thread and file: only the outermost call begins (BEGIN
// IMMEDIATE, so read-then-write work never meets a lock conflict half way) and commits;
// a failure at any level rolls the whole transaction back. Failures are thrown as QString.
//
// The transactions of this process on one file take turns on the file's writer lock
// (writerLock), taken before SQLite's own lock at the outermost level and released once
// that level has ended. Work that plans from memory what its transaction is going to
// write holds the writer lock from planning to applying the outcome; the lock is
// recursive, so the transactions inside that work take it again. Taken in this order
// (writer lock, then SQLite's), a thread never waits for the writer lock while it holds
// SQLite's.
class TransUtil
{
public:
    TransUtil() = delete;

    // Runs work inside the calling thread's transaction on file. Throws the failure's text
    // when the work, the begin or the commit failed, and also when an inner level failed
    // and the work caught it: then nothing was kept and the inner level's text is thrown.
    static void transaction(const QString& file, const std::function<void()>& work);

    // The same for a work that returns a value, handed back only after the commit.
    template <typename Work, typename R = std::invoke_result_t<Work&>,
              std::enable_if_t<!std::is_void_v<R>, int> = 0>
    static R transaction(const QString& file, Work&& work)
    {
        std::optional<R> result;
        transaction(file, std::function<void()>([&] { result.emplace(work()); }));
        return std::move(*result);
    }

    // Runs work once what the calling thread's transaction on file wrote is in the file:
    // at once outside a transaction, else right after the outermost level has committed,
    // still under the file's writer lock; never when the transaction rolls back. What the
    // program holds of the rows goes this way, so it never runs ahead of the file. The work
    // keeps alive what it uses.
    static void afterCommit(const QString& file, std::function<void()> work);

    // Whether the calling thread is inside a transaction on file.
    static bool inTransaction(const QString& file);

    // The calling thread's record for file. The reference is valid until the next call.
    static DbTran& getTran(const QString& file);
    // The writer lock of file, one per file path as the caller spells it.
    static QRecursiveMutex& writerLock(const QString& file);
    // Takes the writer lock of file; while another thread holds it, the calling thread
    // counts as waiting for it (giveWay).
    static void lockWriter(const QString& file);
    // Lets the threads waiting for the writer lock of file go first: returns once as many
    // threads took it as were waiting when called. Long work calls it between its
    // transactions, holding no lock of the file, so that a lock it releases and takes again
    // at once never keeps the others out for the whole work.
    static void giveWay(const QString& file);
    // How many threads now wait for the writer lock of file.
    static int waitingWriters(const QString& file);
    // Ends one level that succeeded: an inner level only counts down; the outermost one
    // commits, or rolls back when doomed. False when the connection refused.
    static bool commit(const QString& file);

private:
    static void begin(const QString& file);
    static void fail(const QString& file, const QString& reason);

    static QThreadStorage<QHash<QString, DbTran>> DB_TRAN;
};
