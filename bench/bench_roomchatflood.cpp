// Workload of a room chat flood: 10,000 lines of the other members reach the PK session as
// the PK socket hands them over, a read of frames at a time, with the connection panel,
// the room chat window and the summary window open; the event loop applies them.
#include "bench.h"
#include "benchstretch.h"

#include "pk/pkconnectionwidget.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "store/chat/chatcontent.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>

#include <algorithm>

namespace {

constexpr qint64 FLOOD_VIEWER = 300001;
constexpr int FLOOD_MEMBERS = 20;
// The frames one read of the socket holds: some 64 KiB of chat lines.
constexpr int FRAMES_PER_READ = 500;

// A waiting room of 20 members, the viewer owning it.
PkRoom floodedRoom()
{
    QJsonArray members;
    for (int i = 0; i < FLOOD_MEMBERS; ++i) {
        members.append(QJsonObject{{"id", FLOOD_VIEWER + i}, {"name", QStringLiteral("写手%1").arg(i)}, {"count", 0}});
    }
    return PkRoom(QJsonObject{{"id", 100001},
                              {"userId", FLOOD_VIEWER},
                              {"userName", "写手0"},
                              {"pkType", 0},
                              {"pkCount", 2000},
                              {"pkMsg", "只有拼字，才有码字的动力！"},
                              {"isStart", false},
                              {"maxLen", FLOOD_MEMBERS},
                              {"nowLen", FLOOD_MEMBERS},
                              {"canChat", true},
                              {"userList", members}});
}

int roomChatFloodWorkload(const BenchRun& run)
{
    // A PK address nothing answers on: the frames come from the workload itself.
    qputenv("GAVRO_PK_WS_URL", "ws://127.0.0.1:9/pk/websocket");
    CloudUtil::setToken(QStringLiteral("bench-token"), QJsonObject{{"id", FLOOD_VIEWER}, {"name", "写手0"}});
    PkConnectionWidget panel;
    PkUtil::setPkRoom(floodedRoom());
    panel.openPkRoomMessageWindow();
    panel.openPkRoomChatWindow();
    if (!panel.chatWindow() || !panel.messageWindow()) {
        return 1;
    }
    QApplication::processEvents();

    const int lines = run.scale(10000, 200);
    QList<QByteArray> frames;
    frames.reserve(lines);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < lines; ++i) {
        const QJsonObject frame{{"type", 206},
                                {"msg", QStringLiteral("第%1句：今天的进度怎么样？写到第三章了吗？").arg(i)},
                                {"fromUserId", FLOOD_VIEWER + 1 + i % (FLOOD_MEMBERS - 1)},
                                {"time", now + i}};
        frames << QJsonDocument(frame).toJson(QJsonDocument::Compact);
    }

    // Each turn of the event loop: one read of the socket, its frames turned into notices
    // as the PK client does, then what the turn runs. GUI time is the sum of the turns, a
    // stall the longest; the last turns lay the list out.
    PkSession* session = PkUtil::session();
    FloodFigures figures;
    Stretch step;
    int next = 0;
    while (next < lines || session->pendingChatLines() > 0) {
        step.start();
        for (const int end = std::min(lines, next + FRAMES_PER_READ); next < end; ++next) {
            session->onNoticeReceive(PkNotice(QJsonDocument::fromJson(frames.at(next)).object()));
        }
        QApplication::processEvents();
        figures.add(step);
    }
    for (int settle = 0; settle < 2; ++settle) {
        step.start();
        QApplication::processEvents();
        figures.add(step);
    }
    auto* list = panel.chatWindow()->findChild<QListView*>(QStringLiteral("chatListView"));
    const int rows = list ? list->model()->rowCount() : 0;
    const QString last = rows > 0 ? list->model()->index(rows - 1, 0).data(Qt::UserRole)
                                        .value<QSharedPointer<ChatContent>>()->content()
                                  : QString();
    if (!last.startsWith(QStringLiteral("第%1句").arg(lines - 1))) {
        return 1;
    }
    figures.report(run, QStringLiteral("room-chat-flood"));
    run.report(QStringLiteral("room-chat-flood-unread"), panel.messageWindow()->unreadChatCount(), QStringLiteral("lines"));
    PkUtil::resetPkRoom();
    return 0;
}

} // namespace

GV_BENCH("room-chat-flood",
         "10,000 room chat lines from 19 members, a socket read of 500 frames a turn, with the room windows open: GUI "
         "time (target < 2 s) and the longest stall (target < 50 ms)",
         roomChatFloodWorkload);
