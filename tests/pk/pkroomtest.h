#pragma once
// Helpers of the PK room tests: a recorder of the room events posted, the toasts shown on
// a widget, and users of the service double signed in.

#include "core/bus.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "service/pkrecords.h"
#include "shell/toastdialog.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"

#include <QJsonArray>
#include <QLabel>
#include <QList>
#include <QObject>

namespace PkTest {

// The events of the ids given, in the order they were posted, and the rooms the PK session
// entered, with the latest.
class EventLog : public QObject
{
    Q_OBJECT
public:
    explicit EventLog(const QList<int>& events)
    {
        EventBus::getDefault()->subscribe(this, events);
        connect(PkUtil::session(), &PkSession::roomEntered, this, [this] {
            ++entered;
            enteredRoom = PkUtil::pkRoom();
        });
    }
    ~EventLog() override { EventBus::getDefault()->unsubscribe(this, {}); }

    QList<int> posted;
    int entered = 0;
    PkRoom enteredRoom;

public slots:
    void onEventBus(int event, void*) { posted << event; }
};

// "<type>:<text>" of every toast on the widget or inside it, oldest first.
inline QStringList toasts(const QWidget* widget)
{
    QStringList shown;
    for (const ToastDialog* toast : widget->findChildren<ToastDialog*>()) {
        const int type = toast->findChild<QWidget*>(QStringLiteral("centralWidget"))->property("type").toInt();
        shown << QStringLiteral("%1:%2").arg(type).arg(ShellTest::shownText(*toast->findChild<QLabel*>(QStringLiteral("text"))));
    }
    return shown;
}

// A user of the double with that name; signs in as that user.
inline qint64 signInAs(ServiceDouble& service, const QString& name)
{
    DoubleState& state = service.state();
    const qint64 id = state.addUser(name + QStringLiteral("@gavro.test"), QStringLiteral("pw"), QJsonObject{{"name", name}});
    CloudUtil::setToken(state.issueToken(id), state.users.value(id).profile);
    return id;
}

// Signs in as that user without a service.
inline void signInLocal(qint64 id)
{
    CloudUtil::setToken(QStringLiteral("local-token"), QJsonObject{{"id", id}, {"name", QStringLiteral("我")}});
}

// The form fields of the latest request to that path.
inline QMap<QString, QString> lastForm(const ServiceDouble& service, const QString& path)
{
    const QList<DoubleRequest> sent = requestsOf(service, path);
    return sent.isEmpty() ? QMap<QString, QString>() : sent.last().form();
}

inline qsizetype requestCount(const ServiceDouble& service, const QString& path)
{
    return requestsOf(service, path).size();
}

struct Member {
    qint64 id;
    QString name;
    int count = 0;
    bool ready = false;
};

// A room of that owner with the members in that order (the owner among them or not).
inline PkRoom room(qint64 owner, const QList<Member>& members, bool started, int pkType = 0)
{
    QJsonArray list;
    for (const Member& member : members) {
        PkUser user{QJsonObject{{"id", member.id}, {"name", member.name}, {"count", member.count}, {"pkRoomId", 1001}}};
        user.setIsReady(member.ready);
        list.append(user.getJson());
    }
    return PkRoom(QJsonObject{{"id", 1001},          {"userId", owner},     {"userName", "房主"},  {"pkType", pkType},
                              {"pkCount", 3000},     {"pkMsg", "一起码字"}, {"isLock", false},    {"password", ""},
                              {"isStart", started},  {"maxLen", 10},        {"nowLen", members.size()},
                              {"startTime", started ? QDateTime::currentMSecsSinceEpoch() : 0},
                              {"canChat", true},     {"equipmentLimit", 0}, {"userList", list}});
}

// The members' ids in the room's order.
inline QList<qint64> memberIds(PkRoom& room)
{
    QList<qint64> ids;
    for (const PkUser& user : room.userList()) {
        ids << user.id();
    }
    return ids;
}

} // namespace PkTest
