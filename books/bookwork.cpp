#include "books/bookwork.h"

#include "books/onebook.h"
#include "core/threadpool.h"
#include "store/dbutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QHash>
#include <QMultiHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace {

QMutex mutex;
// Woken whenever the work on a file ends.
QWaitCondition idle;
// file -> how much work on it runs; a file without work has no entry.
QHash<QString, int> running;
// The event loops of the waits on the GUI thread, by file; told to quit when its work ends.
QMultiHash<QString, QEventLoop*> waiting;
// GUI thread only.
BookWork::WaitNote waitNote;

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Blocked, handing a pool thread's slot back meanwhile. Called with the mutex held.
bool waitBlocked(const QString& file, QDeadlineTimer deadline)
{
    const PoolSlotRelease slot;
    while (running.contains(file)) {
        if (!idle.wait(&mutex, deadline)) {
            break;
        }
    }
    return !running.contains(file);
}

// In event loops of the GUI thread until the work ends or the deadline passes. Called with
// the mutex held; returns with it held.
void waitInLoop(QMutexLocker<QMutex>& locker, const QString& file, QDeadlineTimer deadline)
{
    QEventLoop loop;
    waiting.insert(file, &loop);
    locker.unlock();
    QTimer bound;
    bound.setSingleShot(true);
    bound.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::function<void()> hideNote;
    QTimer note;
    note.setSingleShot(true);
    QObject::connect(&note, &QTimer::timeout, &loop, [&hideNote] {
        if (waitNote && !hideNote) {
            hideNote = waitNote();
        }
    });
    note.start(BookWork::NOTE_DELAY_MS);
    bool loopsEnded = false;
    for (;;) {
        locker.relock();
        if (!running.contains(file) || deadline.hasExpired()) {
            break;
        }
        bound.start(int(qMax<qint64>(1, deadline.remainingTime())));
        locker.unlock();
        // A quit posted meanwhile waits in the queue for this loop.
        if (loop.exec() != 0) {
            // The thread's event loops were told to end (the program ends): no loop runs
            // until they have, so the rest of the wait is blocked.
            locker.relock();
            loopsEnded = true;
            break;
        }
    }
    waiting.remove(file, &loop);
    if (loopsEnded) {
        waitBlocked(file, deadline);
    }
    if (hideNote) {
        locker.unlock();
        hideNote();
        locker.relock();
    }
}

} // namespace

struct BookWork::Count {
    Count(const QSharedPointer<OneBook>& book)
        : book(book)
        , file(book->getFile()->fileName())
    {
        QMutexLocker locker(&mutex);
        ++running[file];
    }
    // The book goes after the count: the last holder's close finds no work of its own.
    ~Count()
    {
        QMutexLocker locker(&mutex);
        const auto entry = running.find(file);
        if (entry == running.end() || --*entry > 0) {
            return;
        }
        running.erase(entry);
        idle.wakeAll();
        for (auto loop = waiting.constFind(file); loop != waiting.cend() && loop.key() == file; ++loop) {
            QMetaObject::invokeMethod(*loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }
    Q_DISABLE_COPY_MOVE(Count)

    const QSharedPointer<OneBook> book;
    const QString file;
};

BookWork::BookWork(const QSharedPointer<OneBook>& book)
    : held(book ? QSharedPointer<Count>::create(book) : QSharedPointer<Count>())
{
}

bool BookWork::isRunning(const QString& file)
{
    QMutexLocker locker(&mutex);
    return running.contains(file);
}

bool BookWork::closeWhenIdle(const QString& file, int waitMs)
{
    const QDeadlineTimer deadline(qMax(0, waitMs));
    QMutexLocker locker(&mutex);
    if (running.contains(file) && waitMs > 0) {
        if (onGuiThread()) {
            waitInLoop(locker, file, deadline);
        } else {
            waitBlocked(file, deadline);
        }
    }
    if (running.contains(file)) {
        qWarning() << "BookWork::closeWhenIdle: work on the book still runs, not closed:" << file;
        return false;
    }
    // Under the lock: no work is counted on the file until its connections are closed.
    DBUtil::removeDatabase(file);
    return true;
}

void BookWork::setWaitNote(WaitNote note)
{
    waitNote = std::move(note);
}
