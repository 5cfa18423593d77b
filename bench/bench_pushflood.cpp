// Workload of push floods: a burst of chat pushes queued on the message centre at once,
// with one conversation open on the messages page, applied by the event loop in steps;
// first from a few peers, then one push from each of many new senders.
#include "bench.h"
#include "benchservice.h"

#include "service/messagerecords.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"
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

// GUI time of a flood: handing the pushes over (as the socket does), then every turn of the
// event loop until the queue is applied; a stall is the longest of these. Each is counted
// without the waits for a processor, and as wall time.
struct FloodFigures {
    double gui = 0;
    double worst = 0;
    double wall = 0;
    double worstWall = 0;
    int turns = 0;
};

// Queues pushes chat pushes from peers senders (ids from firstPeer on) at once and runs the
// event loop until they are applied; false when they were not all applied.
bool runFlood(MessageCentre& centre, qint64 userId, qint64 firstPeer, int pushes, int peers, FloodFigures& figures)
{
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
    Stretch step;
    step.start();
    for (const ChatNotice& notice : std::as_const(notices)) {
        centre.onNoticeReceive(notice);
    }
    figures.gui = step.ownMs();
    figures.worst = figures.gui;
    figures.wall = step.wallMs();
    figures.worstWall = figures.wall;
    while (centre.pendingPushCount() > 0 && figures.turns < pushes) {
        step.start();
        QApplication::processEvents();
        const double own = step.ownMs();
        const double ms = step.wallMs();
        figures.gui += own;
        figures.worst = std::max(figures.worst, own);
        figures.wall += ms;
        figures.worstWall = std::max(figures.worstWall, ms);
        ++figures.turns;
    }
    return centre.pendingPushCount() == 0;
}

void reportFlood(const BenchRun& run, const QString& row, const FloodFigures& figures)
{
    run.report(row + QStringLiteral("-gui"), figures.gui, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-gui-target"), 2000, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-worst-stall"), figures.worst, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-stall-target"), 50, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-gui-wall"), figures.wall, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-worst-stall-wall"), figures.worstWall, QStringLiteral("ms"));
    run.report(row + QStringLiteral("-turns"), figures.turns, QStringLiteral("turns"));
}

int pushFloodWorkload(const BenchRun& run)
{
    BenchMessages messages;
    if (!openMessages(messages)) {
        return 1;
    }
    const qint64 userId = messages.userId;
    MessageCentre& centre = *messages.centre;

    // Many pushes from few peers, one of whose conversations is open.
    const qint64 firstPeer = 500000;
    const int peers = 20;
    const QSharedPointer<OneChat> open = messages.page->openChat(true, firstPeer, QString());
    QApplication::processEvents();
    const int pushes = run.scale(10000, 200);
    FloodFigures fewPeers;
    if (!runFlood(centre, userId, firstPeer, pushes, peers, fewPeers)) {
        return 1;
    }
    ChatPage* chatPage = messages.page->chatPage(*open);
    if (!chatPage || !chatPage->getModel() || chatPage->getModel()->rowCount() < pushes / peers) {
        return 1;
    }
    reportFlood(run, QStringLiteral("push-flood"), fewPeers);

    // One push from each of many senders: every push makes a conversation.
    const int senders = run.scale(3000, 100);
    const qsizetype before = centre.conversations().size();
    FloodFigures manySenders;
    if (!runFlood(centre, userId, 600000, senders, senders, manySenders)
        || centre.conversations().size() != before + senders) {
        return 1;
    }
    reportFlood(run, QStringLiteral("push-flood-many-senders"), manySenders);

    // The next workload of a smoke run signs in as the same user: it finds no conversations.
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(userId)) {
        ChatManager::getInstance()->deleteChat(chat->id().toLongLong());
    }
    return 0;
}

} // namespace

GV_BENCH("push-flood", "10,000 chat pushes from 20 peers queued at once with a chat page open, then 3,000 from "
                       "3,000 new senders, applied by the event loop: GUI time (target < 2 s) and the longest stall "
                       "(target < 50 ms) of each",
         pushFloodWorkload);
