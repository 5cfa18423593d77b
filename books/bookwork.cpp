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
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace {

QMutex mutex;
// Woken whenever the work on a file ends.
QWaitCondition idle;
// file -> how much work on it runs; a file without work has no entry.
QHash<QString, int> running;
// file -> how many objects of it live (BookDaoMaster); a file without one has no entry.
QHash<QString, int> objects;
// The event loops of the waits on the GUI thread, by file; told to quit when its work ends.
QMultiHash<QString, QEventLoop*> waiting;
// The completions of whenIdle, by file; posted to their context when its work ends.
struct Completion {
    QPointer<QObject> context;
    std::function<void()> done;
};
QMultiHash<QString, Completion> completions;
// GUI thread only.
BookWork::WaitNote waitNote;

// To the GUI thread, where the context is looked at: it may go meanwhile.
void post(const Completion& completion)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [completion] {
                if (completion.context) {
                    completion.done();
                }
            },
            Qt::QueuedConnection);
    }
}

// The work on file ended: waits and completions learn of it, and with no object of the file
// left, its connections close. Called with the mutex held.
void workEnded(const QString& file)
{
    idle.wakeAll();
    for (auto loop = waiting.constFind(file); loop != waiting.cend() && loop.key() == file; ++loop) {
        QMetaObject::invokeMethod(*loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    const QList<Completion> due = completions.values(file);
    completions.remove(file);
    for (const Completion& completion : due) {
        post(completion);
    }
    if (!objects.contains(file)) {
        DBUtil::removeDatabase(file);
    }
}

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
// the mutex held; returns with it held. False when the thread's loops were told to end.
bool waitInLoop(QMutexLocker<QMutex>& locker, const QString& file, QDeadlineTimer deadline)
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
            // until they have, and the GUI thread never blocks, so the close gives up.
            locker.relock();
            loopsEnded = true;
            break;
        }
    }
    waiting.remove(file, &loop);
    if (hideNote) {
        locker.unlock();
        hideNote();
        locker.relock();
    }
    return !loopsEnded;
}

} // namespace

struct BookWork::Count {
    Count(const QSharedPointer<OneBook>& book, const QString& file)
        : book(book)
        , file(file)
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
        workEnded(file);
    }
    Q_DISABLE_COPY_MOVE(Count)

    const QSharedPointer<OneBook> book;
    const QString file;
};

BookWork::BookWork(const QSharedPointer<OneBook>& book)
    : held(book ? QSharedPointer<Count>::create(book, book->getFile()->fileName()) : QSharedPointer<Count>())
{
}

BookWork::BookWork(const QString& path)
    : held(QSharedPointer<Count>::create(QSharedPointer<OneBook>(), path))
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
            if (!waitInLoop(locker, file, deadline)) {
                qWarning() << "BookWork::closeWhenIdle: the program ends, not closed:" << file;
                return false;
            }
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

void BookWork::whenIdle(const QString& file, QObject* context, std::function<void()> done)
{
    QMutexLocker locker(&mutex);
    const Completion completion{context, std::move(done)};
    if (running.contains(file)) {
        completions.insert(file, completion);
    } else {
        post(completion);
    }
}

void BookWork::objectMade(const QString& file)
{
    QMutexLocker locker(&mutex);
    ++objects[file];
}

void BookWork::objectReleased(const QString& file)
{
    QMutexLocker locker(&mutex);
    const auto entry = objects.find(file);
    if (entry == objects.end() || --*entry > 0) {
        return;
    }
    objects.erase(entry);
    // The last work on the file closes them when it ends.
    if (!running.contains(file)) {
        DBUtil::removeDatabase(file);
    }
}

void BookWork::setWaitNote(WaitNote note)
{
    waitNote = std::move(note);
}
