#include "core/threadwait.h"

#include "core/threadpool.h"

#include <QDebug>
#include <QEventLoop>
#include <QThread>

ThreadWait::ThreadWait(int count)
    : m_count(count)
    , m_loop(new QEventLoop)
{
}

ThreadWait::~ThreadWait()
{
    // Lets a down() that is still quitting the loop finish first.
    QMutexLocker locker(&m_mutex);
    if (m_loop->thread() == QThread::currentThread()) {
        delete m_loop;
    } else {
        // Its thread may be delivering a quit to it right now.
        m_loop->deleteLater();
    }
}

int ThreadWait::wait()
{
    {
        QMutexLocker locker(&m_mutex);
        const int count = m_count.loadAcquire();
        if (count <= 0) {
            return count;
        }
    }
    PoolSlotRelease slot;
    // The quit of the last down() is queued to this thread, so it ends the loop even
    // when it was sent before exec() began.
    return m_loop->exec();
}

void ThreadWait::down()
{
    QMutexLocker locker(&m_mutex);
    if (m_count.fetchAndSubOrdered(1) - 1 > 0) {
        return;
    }
    if (m_loop->isRunning()) {
        qDebug("ThreadWait::down: ThreadWait quit");
    }
    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}
