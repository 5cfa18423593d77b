#pragma once
// Helpers of the PK page tests beside the room tests' ones: dialogs answered as they come
// up and rooms of the double.

#include "shell/basedialog.h"
#include "tests/service/pktest.h"
#include "tests/pk/pkroomtest.h"

#include <QLineEdit>
#include <QTest>

namespace PkTest {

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


// A room of the double owned by the user (its only member), with the given state (a started
// one started now); returns its id.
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
                                         {"startTime", started ? QDateTime::currentMSecsSinceEpoch() : 0},
                                         {"maxLen", 10},
                                         {"nowLen", 1},
                                         {"canChat", true},
                                         {"equipmentLimit", 0},
                                         {"userList", QJsonArray{member}}});
    return id;
}

} // namespace PkTest
