#pragma once

#include <QAtomicInt>
#include <QMutex>

class QEventLoop;

// A counting wait: wait() runs a nested event loop of the constructing thread until down()
// was called as often as the count says. down() may come from any thread, at any moment,
// also before wait() or between its check and the start of its loop. The last reference may
// go in any thread too: the loop is then deleted later in its own thread, after the quit a
// down() queued to it has been delivered.
class ThreadWait
{
public:
    explicit ThreadWait(int count);
    ~ThreadWait();
    ThreadWait(const ThreadWait&) = delete;
    ThreadWait& operator=(const ThreadWait&) = delete;

    // The count at once when it is 0 or less; otherwise the loop's result: 0 when the
    // count ran down, another value when the thread's loops were told to exit (the
    // application quitting or logging out) and the wait was cut short.
    int wait();
    void down();

private:
    QAtomicInt m_count;
    QEventLoop* m_loop;
    // Held by down() while it touches the loop, so a wait that returns (and its owner
    // that destroys this object) never races a down() still at work.
    QMutex m_mutex;
};
