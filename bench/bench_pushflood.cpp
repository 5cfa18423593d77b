// Workload of a push flood: a burst of chat pushes queued on the messages page at once,
// with one conversation open, applied by the event loop in steps.
#include "bench.h"
#include "benchservice.h"

#include "service/messagerecords.h"
#include "social/chatdialoglistmodel.h"
#include "social/chatpage.h"
#include "social/mymessagewidget.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace {

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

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
    // loop until the queue is applied; a stall is the longest of these.
    QElapsedTimer step;
    step.start();
    for (const ChatNotice& notice : std::as_const(notices)) {
        page.onNoticeReceive(notice);
    }
    double gui = elapsedMs(step);
    double worst = gui;
    int turns = 0;
    while (page.pendingPushCount() > 0 && turns < pushes) {
        step.restart();
        QApplication::processEvents();
        const double ms = elapsedMs(step);
        gui += ms;
        worst = std::max(worst, ms);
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
    run.report(QStringLiteral("push-flood-turns"), turns, QStringLiteral("turns"));
    return 0;
}

} // namespace

GV_BENCH("push-flood", "10,000 chat pushes from 20 peers queued at once with a chat page open, applied by the event "
                       "loop: GUI time (target < 2 s) and the longest stall (target < 50 ms)",
         pushFloodWorkload);
