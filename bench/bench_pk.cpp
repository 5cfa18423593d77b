// Workload of a PK contest's notice stream: 20 members whose counts arrive twice a second
// and room chat five times a second, applied by the PK session with the connection panel,
// the room chat window (its chat at the 200-line bound) and the summary window showing it;
// each notice is timed with the repaint it causes.
#include "bench.h"

#include "pk/pkconnectionwidget.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

constexpr qint64 PK_VIEWER = 200001;
constexpr int MEMBERS = 20;

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject member(int i, int count)
{
    return {{"id", PK_VIEWER + i}, {"name", QStringLiteral("写手%1").arg(i)}, {"count", count}, {"ready", true}};
}

// A running word contest of 20 members, the viewer owning it.
PkRoom contest()
{
    QJsonArray members;
    for (int i = 0; i < MEMBERS; ++i) {
        members.append(member(i, 0));
    }
    return PkRoom(QJsonObject{{"id", 100001},
                              {"userId", PK_VIEWER},
                              {"userName", "写手0"},
                              {"pkType", 0},
                              {"pkCount", 100000},
                              {"pkMsg", "只有拼字，才有码字的动力！"},
                              {"isStart", true},
                              {"startTime", QDateTime::currentMSecsSinceEpoch()},
                              {"maxLen", MEMBERS},
                              {"nowLen", MEMBERS},
                              {"canChat", true},
                              {"userList", members}});
}

PkNotice notice(int type, const QString& msg, qint64 from)
{
    return PkNotice(QJsonObject{{"type", type}, {"msg", msg}, {"fromUserId", from},
                                {"time", QDateTime::currentMSecsSinceEpoch()}});
}

double worst(const QList<double>& values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.cbegin(), values.cend());
}

int pkNoticesWorkload(const BenchRun& run)
{
    // A PK address nothing answers on: the panel's socket keeps failing quietly.
    qputenv("GAVRO_PK_WS_URL", "ws://127.0.0.1:9/pk/websocket");
    CloudUtil::setToken(QStringLiteral("bench-token"), QJsonObject{{"id", PK_VIEWER}, {"name", "写手0"}});

    PkConnectionWidget panel;
    PkUtil::setPkRoom(contest());
    for (int i = 0; i < PkUtil::CHAT_LIMIT; ++i) {
        PkUtil::appendChat(0, PK_VIEWER + i % MEMBERS, QStringLiteral("第%1句：今天的进度怎么样？写到第三章了吗？").arg(i));
    }
    panel.openPkRoomMessageWindow();
    panel.openPkRoomChatWindow();
    if (!panel.chatWindow() || !panel.messageWindow()) {
        return 1;
    }

    QApplication::processEvents();

    // Each second: chat, count, chat, chat, count, chat, chat.
    const int seconds = run.scale(60, 2);
    QList<int> counts(MEMBERS, 0);
    QList<double> countNotices;
    QList<double> chatNotices;
    for (int second = 0; second < seconds; ++second) {
        for (int slot = 0; slot < 7; ++slot) {
            const bool isCount = slot == 1 || slot == 4;
            const int who = (second * 7 + slot) % MEMBERS;
            PkNotice next;
            if (isCount) {
                counts[who] += 20 + (second * 37 + who * 11) % 60;
                next = notice(208, compact(member(who, counts[who])), 0);
            } else {
                next = notice(206, QStringLiteral("%1 秒：我又写了一段，你们呢？").arg(second), PK_VIEWER + who);
            }
            QElapsedTimer timer;
            timer.start();
            PkUtil::session()->onNoticeReceive(next);
            // The second round runs what the first scheduled: the views' delayed layouts.
            QApplication::processEvents();
            QApplication::processEvents();
            (isCount ? countNotices : chatNotices) << elapsedMs(timer);
        }
    }
    const QList<double> all = countNotices + chatNotices;
    run.report(QStringLiteral("pk-notices-count"), all.size(), QStringLiteral("notices"));
    run.report(QStringLiteral("pk-notices-median"), median(all), QStringLiteral("ms"));
    run.report(QStringLiteral("pk-notices-worst"), worst(all), QStringLiteral("ms"));
    run.report(QStringLiteral("pk-notices-count-median"), median(countNotices), QStringLiteral("ms"));
    run.report(QStringLiteral("pk-notices-chat-median"), median(chatNotices), QStringLiteral("ms"));
    run.report(QStringLiteral("pk-notices-chat-worst"), worst(chatNotices), QStringLiteral("ms"));
    run.report(QStringLiteral("pk-notices-target"), 3, QStringLiteral("ms"));
    PkUtil::resetPkRoom();
    return 0;
}

} // namespace

GV_BENCH("pk-notices",
         "a contest of 20 members: counts twice and chat five times a second, both room windows open, per notice "
         "with its repaint (target < 3 ms)",
         pkNoticesWorkload);
