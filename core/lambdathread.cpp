/*
 * Each static start function builds a heap object, connects its completion and hands it to the
 * pool, where run does the job and emits the matching signal.
 */
#include "core/lambdathread.h"

#include <QThreadPool>

void LambdaThread::startVoid(std::function<void()> job, const QObject* receiver,
                             std::function<void()> completion)
{
    auto* thread = new LambdaThread;
    thread->m_voidJob = std::move(job);
    if (receiver && completion) {
        // Connected before the start, since a quick job could otherwise emit with nobody
        // listening.
        connect(thread, &LambdaThread::finishedVoid, receiver, std::move(completion), Qt::QueuedConnection);
    }
    thread->start();
}

void LambdaThread::startResult(std::function<void*()> job, const QObject* receiver,
                               std::function<void(void*)> completion)
{
    auto* thread = new LambdaThread;
    thread->m_resultJob = std::move(job);
    if (receiver && completion) {
        connect(thread, &LambdaThread::finishedResult, receiver, std::move(completion), Qt::QueuedConnection);
    }
    thread->start();
}

void LambdaThread::start()
{
    // The pool may delete the object any time after it is queued, so the callers touch nothing of
    // it afterwards.
    setAutoDelete(true);
    QThreadPool::globalInstance()->start(this, 0);
}

void LambdaThread::run()
{
    if (m_voidJob) {
        m_voidJob();
        emit finishedVoid();
    } else {
        emit finishedResult(m_resultJob());
    }
}
