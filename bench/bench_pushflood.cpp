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

namespace {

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
    figures.add(step);
    return applyQueue(centre, pushes, figures);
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
    fewPeers.report(run, QStringLiteral("push-flood"));

    // One push from each of many senders: every push makes a conversation.
    const int senders = run.scale(3000, 100);
    const qsizetype before = centre.conversations().size();
    FloodFigures manySenders;
    if (!runFlood(centre, userId, 600000, senders, senders, manySenders)
        || centre.conversations().size() != before + senders) {
        return 1;
    }
    manySenders.report(run, QStringLiteral("push-flood-many-senders"));

    // The next workload of a smoke run signs in as the same user: it finds no conversations.
    forgetConversations(userId);
    return 0;
}

} // namespace

GV_BENCH("push-flood", "10,000 chat pushes from 20 peers queued at once with a chat page open, then 3,000 from "
                       "3,000 new senders, applied by the event loop: GUI time (target < 2 s) and the longest stall "
                       "(target < 50 ms) of each",
         pushFloodWorkload);
