// Workload of a push flood: a burst of chat pushes queued on the messages page at once,
// with one conversation open, applied by the event loop in steps.
#include "bench.h"
#include "benchservice.h"

#include "service/messagerecords.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"
#include "social/mymessagewidget.h"
#include "store/chat/chatmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace {

// How long the calling thread has been ready to run while the processor ran something
// else, in ms (Linux; 0 elsewhere): on a loaded machine that is the machine's time, not
// the program's.
double runQueueWaitMs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    return stats.open(QIODevice::ReadOnly) ? stats.readAll().split(' ').value(1).toLongLong() / 1e6 : 0;
}

// A stretch of the GUI thread: wall time, and of it the time the program held the thread
// (waits for a processor left out).
struct Stretch {
    QElapsedTimer wall;
    double waitedAtStart = 0;
    void start()
    {
        waitedAtStart = runQueueWaitMs();
        wall.start();
    }
    double wallMs() const { return wall.nsecsElapsed() / 1e6; }
    double ownMs() const { return wallMs() - (runQueueWaitMs() - waitedAtStart); }
};

int pushFloodWorkload(const BenchRun& run)
{
    ServiceDouble service;
    const qint64 userId = signInToDouble(service);
    if (userId == 0) {
        return 1;
    }
    MyMessageWidget page;
    page.resize(900, 600);
    page.show();
    const qint64 firstPeer = 500000;
    const int peers = 20;
    const QSharedPointer<OneChat> open = page.openChat(true, firstPeer, QString());
    QApplication::processEvents();

    const int pushes = run.scale(10000, 200);
    QList<ChatNotice> notices;
    notices.reserve(pushes);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < pushes; ++i) {
        notices << ChatNotice(QJsonObject{{"type", i % 50 == 0 ? 3 : 0},
                                          {"fromUserId", firstPeer + i % peers},
                                          {"toUserId", userId},
                                          {"msg", QStringLiteral("第%1条：今天写了多少字？").arg(i)},
                                          {"time", now + i}});
    }
    // GUI time: handing the pushes over (as the socket does), then every turn of the event
    // loop until the queue is applied; a stall is the longest of these. Each is counted
    // without the waits for a processor, and as wall time.
    Stretch step;
    step.start();
    for (const ChatNotice& notice : std::as_const(notices)) {
        page.onNoticeReceive(notice);
    }
    double gui = step.ownMs();
    double worst = gui;
    double wall = step.wallMs();
    double worstWall = wall;
    int turns = 0;
    while (page.pendingPushCount() > 0 && turns < pushes) {
        step.start();
        QApplication::processEvents();
        const double own = step.ownMs();
        const double ms = step.wallMs();
        gui += own;
        worst = std::max(worst, own);
        wall += ms;
        worstWall = std::max(worstWall, ms);
        ++turns;
    }
    ChatPage* chatPage = page.chatPage(*open);
    if (page.pendingPushCount() > 0 || !chatPage || !chatPage->getModel()
        || chatPage->getModel()->rowCount() < pushes / peers) {
        return 1;
    }
    run.report(QStringLiteral("push-flood-gui"), gui, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-gui-target"), 2000, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-worst-stall"), worst, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-stall-target"), 50, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-gui-wall"), wall, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-worst-stall-wall"), worstWall, QStringLiteral("ms"));
    run.report(QStringLiteral("push-flood-turns"), turns, QStringLiteral("turns"));
    // The next workload of a smoke run signs in as the same user: it finds no conversations.
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(userId)) {
        ChatManager::getInstance()->deleteChat(chat->id().toLongLong());
    }
    return 0;
}

} // namespace

GV_BENCH("push-flood", "10,000 chat pushes from 20 peers queued at once with a chat page open, applied by the event "
                       "loop: GUI time (target < 2 s) and the longest stall (target < 50 ms)",
         pushFloodWorkload);
