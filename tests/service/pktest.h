#pragma once

#include "servicetest.h"

#include "service/pkrecords.h"

// What one PK call's callback received.
struct PkOutcome {
    bool done = false;
    bool ok = false;
    int code = 0;
    QString message;
    PkRoom room;
    QList<PkRoom> rooms;
};
using PkOutcomePtr = std::shared_ptr<PkOutcome>;

inline CloudUtil::PkStatusCallback statusInto(const PkOutcomePtr& out)
{
    return [out](bool ok, const QString& message) {
        out->ok = ok;
        out->message = message;
        out->done = true;
    };
}

inline CloudUtil::PkRoomCallback roomInto(const PkOutcomePtr& out)
{
    return [out](const PkRoom& room, bool ok, const QString& message) {
        out->room = room;
        out->ok = ok;
        out->message = message;
        out->done = true;
    };
}

// Starts a PK call and waits (at most 15 s) for its callback.
inline PkOutcome pkCall(const std::function<void(const PkOutcomePtr&)>& call)
{
    auto out = std::make_shared<PkOutcome>();
    call(out);
    static_cast<void>(QTest::qWaitFor([out] { return out->done; }, 15000));
    return *out;
}

inline PkOutcome enter(qint64 roomId, const QString& password)
{
    return pkCall([&](const PkOutcomePtr& out) {
        CloudUtil::enterPkRoom(roomId, password, [out](const PkRoom& room, int code, const QString& message) {
            *out = {true, code == 200, code, message, room, {}};
        });
    });
}

// The room's contest on the double has run that many seconds more: a count uploaded now
// may hold what a person types meanwhile.
inline void contestRan(ServiceDouble& service, qint64 roomId, int seconds)
{
    QJsonObject& room = service.state().pkRooms[roomId];
    room.insert("startTime", room.value("startTime").toInteger() - qint64(seconds) * 1000);
}

// The room of the creation dialog.
inline PkRoom dialogRoom(bool locked)
{
    return PkRoom(QJsonObject{{"pkType", 0}, {"pkCount", 2000}, {"equipmentLimit", 0}, {"maxLen", 10},
                              {"pkMsg", "今晚一起拼字"}, {"canChat", true}, {"isLock", locked},
                              {"password", locked ? "abc123" : ""}});
}
