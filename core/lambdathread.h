#pragma once

#include <QObject>
#include <QRunnable>

#include <functional>

// A job on Qt's global thread pool whose completion runs later in the thread of a
// receiver object. When the receiver is destroyed first, the completion is dropped (and a
// result pointer with it). The pool deletes the job object once it has run, so
// completions use only what they captured. Without a receiver or a completion the job
// just runs.
class LambdaThread : public QObject, public QRunnable
{
    Q_OBJECT
public:
    static void startVoid(std::function<void()> job, const QObject* receiver,
                          std::function<void()> completion);
    // The completion takes over what the job's pointer points to.
    static void startResult(std::function<void*()> job, const QObject* receiver,
                            std::function<void(void*)> completion);

    void run() override;

signals:
    void finishedVoid();
    void finishedResult(void* result);

private:
    LambdaThread() = default;
    void start();

    std::function<void()> m_voidJob;
    std::function<void*()> m_resultJob;
};
