#pragma once
// Helpers of the PK page tests: the signed-in user of the double, dialogs answered as they
// come up, the toasts shown over a widget and a recorder of event posts.

#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/pkrecords.h"
#include "shell/basedialog.h"
#include "shell/toastdialog.h"
#include "tests/service/pktest.h"
#include "tests/shell/shelltest.h"

#include <QLineEdit>
#include <QTest>

namespace PkTest {

// A user of the double with that profile, signed in (profile and token stored).
inline qint64 signIn(ServiceDouble& service, const QString& name, QJsonObject profile = QJsonObject())
{
    profile.insert("name", name);
    const qint64 id = service.state().addUser(name + "@gavro.test", "pw", profile);
    CloudUtil::setToken(service.state().issueToken(id), service.state().users.value(id).profile);
    return id;
}

// Answers the in-window BaseDialogs over host as they come up, one answer each: a null
// string rejects, any other text is typed and accepted. The contents asked are appended
// to asked.
inline void answerDialogs(QObject* context, QWidget* host, QStringList answers, QStringList* asked = nullptr)
{
    if (answers.isEmpty()) {
        return;
    }
    QTimer::singleShot(0, context, [context, host, answers, asked]() mutable {
        BaseDialog* ask = nullptr;
        for (BaseDialog* dialog : host->findChildren<BaseDialog*>()) {
            ask = dialog->isVisible() ? dialog : ask;
        }
        if (!ask) {
            answerDialogs(context, host, answers, asked);
            return;
        }
        const QString answer = answers.takeFirst();
        if (asked) {
            for (QLabel* label : ask->findChildren<QLabel*>()) {
                if (label->objectName() == QLatin1String("content")) {
                    asked->append(label->text());
                }
            }
        }
        if (answer.isNull()) {
            ask->reject();
        } else {
            if (auto* edit = ask->findChild<QLineEdit*>(); edit && edit->isVisible()) {
                edit->setText(answer);
            }
            ask->accept();
        }
        answerDialogs(context, host, answers, asked);
    });
}

// The texts of the toasts over the widget still open, oldest first.
inline QStringList toastTexts(const QWidget* widget)
{
    QStringList texts;
    for (const ToastDialog* toast : widget->findChildren<ToastDialog*>()) {
        if (const auto* label = toast->findChild<QLabel*>(QStringLiteral("text"))) {
            texts << ShellTest::shownText(*label);
        }
    }
    return texts;
}

// Counts the posts of the events, and keeps the room of the last EVENT_PK_ENTER_ROOM.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    explicit EventRecorder(const QList<int>& events) { EventBus::getDefault()->subscribe(this, events); }
    ~EventRecorder() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QHash<int, int> count;
    PkRoom enteredRoom;

public slots:
    void onEventBus(int event, void* msg)
    {
        ++count[event];
        if (event == EVENT_PK_ENTER_ROOM) {
            enteredRoom = *Bus::payload<EVENT_PK_ENTER_ROOM>(msg);
        }
    }
};

} // namespace PkTest

namespace PkTest {

// A room of the double owned by the user (its only member), with the given state; returns
// its id.
inline qint64 addRoom(ServiceDouble& service, qint64 ownerId, bool started = false, const QString& password = QString())
{
    DoubleState& state = service.state();
    const qint64 id = state.nextPkRoomId++;
    const QJsonObject owner = state.users.value(ownerId).profile;
    const QJsonObject member{{"id", ownerId}, {"name", owner.value("name")}, {"pkRoomId", id}, {"count", 0},
                             {"ready", false}, {"isReady", "false"}};
    state.pkRooms.insert(id, QJsonObject{{"id", id},
                                         {"userId", ownerId},
                                         {"userName", owner.value("name")},
                                         {"pkType", 0},
                                         {"pkCount", 2000},
                                         {"pkMsg", "今晚一起拼字"},
                                         {"isLock", !password.isEmpty()},
                                         {"password", password},
                                         {"isStart", started},
                                         {"maxLen", 10},
                                         {"nowLen", 1},
                                         {"canChat", true},
                                         {"equipmentLimit", 0},
                                         {"userList", QJsonArray{member}}});
    return id;
}

// The requests of the double to that path, in order.
inline QList<DoubleRequest> requestsTo(const ServiceDouble& service, const QString& path)
{
    QList<DoubleRequest> found;
    for (const DoubleRequest& request : service.requests) {
        if (request.path == path) {
            found << request;
        }
    }
    return found;
}

} // namespace PkTest
