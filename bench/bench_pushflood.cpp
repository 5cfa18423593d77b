// Workload of a push flood: a burst of chat pushes queued on the message centre at once,
// with one conversation open on the messages page, applied by the event loop in steps.
#include "bench.h"
#include "benchservice.h"
#include "benchstretch.h"

#include "service/messagerecords.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"
#include "store/chat/chatmanager.h"

#include <QApplication>

#include <algorithm>

namespace {

int pushFloodWorkload(const BenchRun& run)
{
    BenchMessages messages;
    if (!openMessages(messages)) {
        return 1;
    }
    const qint64 userId = messages.userId;
    MessageCentre& centre = *messages.centre;
    const qint64 firstPeer = 500000;
    const int peers = 20;
    const QSharedPointer<OneChat> open = messages.page->openChat(true, firstPeer, QString());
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
        centre.onNoticeReceive(notice);
    }
    double gui = step.ownMs();
    double worst = gui;
    double wall = step.wallMs();
    double worstWall = wall;
    int turns = 0;
    while (centre.pendingPushCount() > 0 && turns < pushes) {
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
    ChatPage* chatPage = messages.page->chatPage(*open);
    if (centre.pendingPushCount() > 0 || !chatPage || !chatPage->getModel()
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
