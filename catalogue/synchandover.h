#pragma once

#include "core/threadwait.h"
#include "service/conflictitem.h"

#include <QCoreApplication>
#include <QList>
#include <QSharedPointer>
#include <QThread>

// What a one-book sync job hands over from its thread to the GUI flow that waits for it:
// the conflicts its pull found and the wait it counts down. Shared with the job's
// callback, which may come after the waiting flow gave up (quitting or logging out cuts
// nested loops short), and freed on the GUI thread, whose loop the wait belongs to.
struct SyncHandover {
    QList<ConflictItem> conflicts;
    ThreadWait done{1};

    static QSharedPointer<SyncHandover> make()
    {
        return QSharedPointer<SyncHandover>(new SyncHandover, [](SyncHandover* handover) {
            if (QThread::currentThread() == qApp->thread()) {
                delete handover;
            } else {
                QMetaObject::invokeMethod(qApp, [handover] { delete handover; }, Qt::QueuedConnection);
            }
        });
    }
};
