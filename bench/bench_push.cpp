// Workload of the push channel: a burst of chat notices over a loopback WebSocket,
// each parsed into a record and handed on by the push client.
#include "bench.h"

#include "service/cloudutil.h"
#include "service/noticewebsocketclient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

namespace {

// Chat notices to user 1 of a few lengths, as the service sends them.
QStringList chatFrames(int count)
{
    QStringList frames;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        // The mix depends on i alone, so every run sends the same variety: i = 7 gives an android
        // notice of type 3 from user 4 with the sentence four times. Repeating comes before arg,
        // which then fills the number into every copy.
        const QJsonObject notice{{"equipment", i % 2 ? "android" : "windows"}, {"type", i % 7 == 0 ? 3 : 0},
                                 {"fromUserId", 2 + i % 5},                    {"toUserId", 1},
                                 {"msg", QString("今天写了%1字，你呢？").repeated(1 + i % 4).arg(i)},
                                 {"time", now + i}};
        frames << QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact));
    }
    return frames;
}

int pushBurstWorkload(const BenchRun& run)
{
    const int count = run.scale(1000, 20);
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    // No port is given, so the system picks a free one; serverPort() is known only after this
    // succeeds.
    if (!server.listen(QHostAddress::LocalHost)) {
        return 1;
    }
    // Stays null until the event loop delivers the connection. The server owns the socket, so it
    // is not deleted here.
    QWebSocket* peer = nullptr;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    // Address and token are in place before the client is constructed, since nothing below tells
    // it to connect.
    qputenv("GAVRO_PUSH_WS_URL", QStringLiteral("ws://127.0.0.1:%1/push/websocket").arg(server.serverPort()).toUtf8());
    CloudUtil::setToken(QStringLiteral("bench-token"), QJsonObject{{"id", 1}});

    NoticeWebSocketClient client;
    int received = 0;
    QObject::connect(&client, &NoticeWebSocketClient::onNoticeReceive, [&received](const ChatNotice&) { ++received; });
    if (!spinUntil([&peer] { return peer != nullptr; }, 10000)) {
        return 1;
    }
    // Built before the clock starts, so making the JSON is not part of the figure.
    const QStringList frames = chatFrames(count);
    bool complete = true;
    const double seconds = timed([&] {
        received = 0;
        for (const QString& frame : frames) {
            peer->sendTextMessage(frame);
        }
        // The wait stands before the && so that it runs even after an earlier failure, while one
        // incomplete burst still marks the whole workload as failed.
        complete = spinUntil([&] { return received == count; }, 10000) && complete;
    });
    run.report(QStringLiteral("push-burst"), seconds * 1000, QStringLiteral("ms"));
    // Seconds to microseconds, shared over the frames: 50 ms for 1,000 frames is 50 us each.
    run.report(QStringLiteral("push-burst-per-frame"), seconds * 1e6 / count, QStringLiteral("us"));
    client.close();
    return complete ? 0 : 1;
}

} // namespace

GV_BENCH("push-burst", "1,000 push frames over a loopback WebSocket, parsed into records (target < 50 ms)",
         pushBurstWorkload);
