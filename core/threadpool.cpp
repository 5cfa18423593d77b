/*
 * Sizes the global pool and gives back the slots of its waiting threads.
 */
#include "core/threadpool.h"

#include <QThread>
#include <QThreadPool>

void ThreadPool::raiseGlobalPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // Never lowers the limit: with 4 cores it becomes at least 8, with 16 at least 16.
    pool->setMaxThreadCount(qMax(pool->maxThreadCount(), qMax(MIN_THREADS, QThread::idealThreadCount())));
}

PoolSlotRelease::PoolSlotRelease()
    : m_released(QThreadPool::globalInstance()->contains(QThread::currentThread()))
{
    if (m_released) {
        QThreadPool::globalInstance()->releaseThread();
    }
}

PoolSlotRelease::~PoolSlotRelease()
{
    if (m_released) {
        QThreadPool::globalInstance()->reserveThread();
    }
}
