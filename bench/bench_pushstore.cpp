// Workload of the message centre's store: the unread chats fetched at start-up filed into
// their conversations, a stream of pushes while a chat page is open, then a sign-in to a
// flood of unread chats.
#include "bench.h"
#include "benchservice.h"

#include "service/cloudreplies.h"
#include "service/messagerecords.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>

namespace {

// Files the unread chats as the centre does at start-up: the import, then the event loop's
// turns until they are applied, each a stretch of figures; false when they were not all
// applied.
bool runImport(MessageCentre& centre, const QList<ChatMsg>& unread, FloodFigures& figures)
{
    Stretch step;
    step.start();
    centre.importChats(unread);
    figures.add(step);
    return applyQueue(centre, int(unread.size()), figures);
}

int pushStoreWorkload(const BenchRun& run)
{
    BenchMessages messages;
    if (!openMessages(messages)) {
        return 1;
    }
    const qint64 userId = messages.userId;
    MessageCentre& centre = *messages.centre;

    // Start-up import: 100 peers, 20 of them already in the list.
    const int peers = run.scale(100, 5);
    const qint64 firstPeer = 500000;
    for (int i = 0; i < peers / 5; ++i) {
        centre.conversationWith(firstPeer + i, QString());
    }
    const QList<ChatMsg> unread = unreadChats(userId, firstPeer, peers, run.scale(2000, 50));
    FloodFigures import;
    if (!runImport(centre, unread, import) || centre.conversations().size() != peers + 1) {
        return 1;
    }
    // Filed in turns: the window answers between them; the wall time is until all are filed.
    run.report(QStringLiteral("startup-import"), import.wall, QStringLiteral("ms"));
    run.report(QStringLiteral("startup-import-worst-stall"), import.worst, QStringLiteral("ms"));

    // Pushes at 100 a second into 5 conversations, one of them open.
    const QSharedPointer<OneChat> open = messages.page->openChat(true, firstPeer, QString());
    QApplication::processEvents();
    const int pushes = run.scale(1000, 20);
    // The handler (queued, then store, unread count, list refresh, the open page's new
    // rows), and the same with the repaint it causes.
    QList<double> handler;
    QList<double> withRepaint;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < pushes; ++i) {
        const ChatNotice notice(QJsonObject{{"type", 0},
                                            {"fromUserId", firstPeer + i % 5},
                                            {"toUserId", userId},
                                            {"msg", QStringLiteral("推送%1").arg(i)},
                                            {"time", QDateTime::currentMSecsSinceEpoch()}});
        QElapsedTimer one;
        one.start();
        centre.onNoticeReceive(notice);
        // The centre applies its queued pushes on the next turns of the event loop.
        while (centre.pendingPushCount() > 0) {
            QApplication::processEvents();
        }
        handler << elapsedMs(one);
        QApplication::processEvents();
        withRepaint << elapsedMs(one);
        const qint64 due = qint64(i + 1) * 10;
        if (!run.quick && clock.elapsed() < due) {
            QThread::msleep(ulong(due - clock.elapsed()));
        }
    }
    ChatPage* chatPage = messages.page->chatPage(*open);
    if (!chatPage || !chatPage->getModel() || chatPage->getModel()->rowCount() < pushes / 5) {
        return 1;
    }
    for (QList<double>* times : {&handler, &withRepaint}) {
        std::sort(times->begin(), times->end());
    }
    run.report(QStringLiteral("push-handler-median"), median(handler), QStringLiteral("ms"));
    run.report(QStringLiteral("push-handler-p95"), handler.at(int(handler.size() * 0.95)), QStringLiteral("ms"));
    run.report(QStringLiteral("push-repainted-median"), median(withRepaint), QStringLiteral("ms"));
    run.report(QStringLiteral("push-repainted-p95"), withRepaint.at(int(withRepaint.size() * 0.95)),
               QStringLiteral("ms"));

    // A sign-in to 40,000 unread chats from 4,000 new senders. The service's reply is read
    // on the GUI thread before the import: its read is a figure of its own.
    const int floodSenders = run.scale(4000, 20);
    const QList<ChatMsg> flood = unreadChats(userId, 700000, floodSenders, run.scale(40000, 200));
    QJsonArray listed;
    for (const ChatMsg& message : flood) {
        listed.append(message.getJson());
    }
    const QByteArray reply = QJsonDocument(QJsonObject{{"success", true}, {"data", listed}}).toJson();
    QElapsedTimer read;
    read.start();
    QList<ChatMsg> replied;
    CloudReplies::nonEmptyObjects<ChatMsg>([&replied](const QList<ChatMsg>& list, bool, const QString&) { replied = list; })(
        QJsonDocument::fromJson(reply).object().value(QStringLiteral("data")), true, QString());
    const double readMs = elapsedMs(read);
    const qsizetype before = centre.conversations().size();
    FloodFigures signIn;
    if (replied.size() != flood.size() || !runImport(centre, replied, signIn)
        || centre.conversations().size() != before + floodSenders) {
        return 1;
    }
    // Its whole GUI time has no target: spread over turns, it holds nothing up.
    signIn.report(run, QStringLiteral("startup-flood"), 0);
    run.report(QStringLiteral("startup-flood-reply-read"), readMs, QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("push-store", "2,000 unread chats from 100 peers filed at start-up in turns, the time until all are filed and "
                       "the longest stall (target < 50 ms); 100 pushes a second for 10 s "
                       "with a chat page open, GUI time per push (target < 2 ms); 40,000 unread chats from 4,000 new "
                       "senders filed at start-up, the longest stall (target < 50 ms)",
         pushStoreWorkload);
