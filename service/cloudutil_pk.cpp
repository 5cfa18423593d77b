// The PK room calls of CloudUtil.
#include "service/cloudreplies.h"
#include "service/cloudutil.h"

namespace {

// A failed reply also reaches the callback with a PkRoom, built from whatever object the data
// holds or from an empty one, so ok must be looked at before the room.
CloudCallback roomReply(const CloudUtil::PkRoomCallback& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        callback(PkRoom(data.toObject()), ok, message);
    };
}

} // namespace

void CloudUtil::getPkRoomList(int offset, int count, const PkRoomListCallback& callback)
{
    get("pk/action/getPkRooms", {{"offset", offset}, {"count", count}},
        CloudReplies::everyElement(CloudReplies::atMost(count, callback)));
}

void CloudUtil::createPkRoom(const PkRoom& room, const PkRoomCallback& callback)
{
    HttpParams params;
    const QJsonObject json = room.getJson();
    // Each key the room's JSON holds becomes a form parameter under its own name. A field that was
    // never set is therefore not sent, and one without an accessor is.
    for (auto it = json.begin(); it != json.end(); ++it) {
        params.insert(it.key(), it.value().toVariant());
    }
    post("pk/action/createPkRoom", params, roomReply(callback));
}

void CloudUtil::enterPkRoom(qint64 pkRoomId, const QString& password, const PkEntryCallback& callback)
{
    post("pk/action/enterPkRoom", {{"pkRoomId", pkRoomId}, {"password", password}},
         [callback](const QJsonValue& data, bool ok, const QString& message) {
             // Callers get a number instead of a bool, to tell apart the reasons for a refusal. A
             // success is always 200. On failure the code is read from data itself: {"code": 403}
             // gives 403, while data without a code, or that is no object, gives 0.
             const int code = ok ? 200 : int(Response(data.toObject()).code());
             callback(PkRoom(data.toObject()), code, message);
         });
}

void CloudUtil::leavePkRoom(const PkStatusCallback& callback)
{
    post("pk/action/leavePkRoom", HttpParams(), CloudReplies::status(callback));
}

void CloudUtil::updatePkRoomMsg(const PkRoom& room, const PkStatusCallback& callback)
{
    // Just these seven fields go out, each of them on every call, so the room passed in must hold
    // the values to keep as well as the changed ones. No room id is among them.
    const HttpParams params{
        {"pkType", room.pkType()}, {"pkCount", room.pkCount()}, {"pkMsg", room.pkMsg()},
        {"isLock", room.isLock()}, {"password", room.password()}, {"maxLen", room.maxLen()},
        {"canChat", room.canChat()},
    };
    post("pk/action/updatePkRoom", params, CloudReplies::status(callback));
}

void CloudUtil::startPkRoom(const PkRoomCallback& callback)
{
    post("pk/action/startPkRoom", HttpParams(), roomReply(callback));
}

void CloudUtil::readyPkRoom(bool isReady, const PkStatusCallback& callback)
{
    // As with leaving and starting, no room id is sent; the request carries only the new state.
    post("pk/action/prepare", {{"isReady", isReady}}, CloudReplies::status(callback));
}

void CloudUtil::kickPkUser(qint64 userId, const PkStatusCallback& callback)
{
    post("pk/action/kickPkUser", {{"kickUserId", userId}}, CloudReplies::status(callback));
}

void CloudUtil::addPkUserCount(int addCount, const PkStatusCallback& callback)
{
    // Run twice it would count twice: the caller gives the count back for a later upload only
    // when the service surely did not take it.
    post("pk/action/addPkUserCount", {{"addCount", addCount}}, CloudReplies::status(callback), ProgressListener(),
         HttpClient::SendOnce);
}
