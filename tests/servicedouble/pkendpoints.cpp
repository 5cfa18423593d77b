// The double's PK rooms: the nine room calls and the notices the PK channel carries to
// the members (types 200 to 210). Rooms live in DoubleState::pkRooms as room records;
// every notice goes to the members' PK connections.
#include "endpoints.h"

#include "pksession/pkrewards.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>

namespace {

enum PkNoticeType {
    ROOM_MSG = 200,
    USER_IN = 201,
    USER_OUT = 202,
    ROOM_START = 203,
    ROOM_FINISH = 204,
    ROOM_UPDATE = 205,
    USER_CHAT = 206,
    USER_READY = 207,
    USER_COUNT = 208,
    USER_KICK = 209,
    ROOM_CLOSE = 210,
};

// The targets the room form offers: words for the even room types, minutes for the odd ones.
constexpr int WORDS_MIN = 500;
constexpr int WORDS_MAX = 10000;
constexpr int MINUTES_MIN = 10;
constexpr int MINUTES_MAX = 120;

QString compactText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject notice(int type, const QString& msg, qint64 fromUserId = 0)
{
    return {{"type", type}, {"msg", msg}, {"fromUserId", fromUserId}, {"time", QDateTime::currentMSecsSinceEpoch()}};
}

QJsonArray members(const QJsonObject& room)
{
    return room.value("userList").toArray();
}

void setMembers(QJsonObject& room, const QJsonArray& list)
{
    room.insert("userList", list);
    room.insert("nowLen", list.size());
}

qsizetype memberIndex(const QJsonObject& room, qint64 userId)
{
    const QJsonArray list = members(room);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value("id").toInteger() == userId) {
            return i;
        }
    }
    return -1;
}

// The room the user is a member of; 0 when none.
qint64 roomOf(const DoubleState& state, qint64 userId)
{
    for (auto it = state.pkRooms.cbegin(); it != state.pkRooms.cend(); ++it) {
        if (memberIndex(it.value(), userId) >= 0) {
            return it.key();
        }
    }
    return 0;
}

QJsonObject newMember(const DoubleState& state, qint64 userId, qint64 roomId)
{
    const QJsonObject profile = state.users.value(userId).profile;
    return {{"id", userId},           {"name", profile.value("name")}, {"userImgUrl", profile.value("userImgUrl")},
            {"pkRoomId", roomId},     {"count", 0},                    {"ready", false},
            {"isReady", "false"}};
}

// Whether the user holds the tickets a start takes, token tickets and room tickets together.
bool holdsStartTickets(const DoubleState& state, qint64 userId)
{
    const QJsonObject profile = state.users.value(userId).profile;
    return profile.value("tokenTicketCount").toInteger() + profile.value("pkTicketCount").toInteger()
           >= DoubleState::PK_START_TICKETS;
}

// Takes the start's tickets from a user who holds them, token tickets first.
void payStart(DoubleState& state, qint64 userId)
{
    QJsonObject& profile = state.users[userId].profile;
    const qint64 tokens = profile.value("tokenTicketCount").toInteger();
    const qint64 fromTokens = qMin(tokens, DoubleState::PK_START_TICKETS);
    profile.insert("tokenTicketCount", tokens - fromTokens);
    profile.insert("pkTicketCount",
                   profile.value("pkTicketCount").toInteger() - (DoubleState::PK_START_TICKETS - fromTokens));
}

void setOwner(const DoubleState& state, QJsonObject& room, qint64 userId)
{
    const QJsonObject profile = state.users.value(userId).profile;
    room.insert("userId", userId);
    room.insert("userName", profile.value("name"));
    room.insert("userImgUrl", profile.value("userImgUrl"));
}

// Sends the notice to every member of the room but one.
void broadcast(ServiceDouble& service, const QJsonObject& room, const QJsonObject& frame, qint64 exceptUserId = 0)
{
    for (const QJsonValue& member : members(room)) {
        const qint64 id = member.toObject().value("id").toInteger();
        if (id != exceptUserId) {
            service.pk().send(id, frame);
        }
    }
}

// The owner's settings from a form, checked as the room form checks them; the refusal
// text, or empty when the room took them.
QString applySettings(QJsonObject& room, const QMap<QString, QString>& form, bool withDeviceLimit)
{
    bool allNumbers = true;
    auto number = [&form, &allNumbers](const char* key, int fallback) {
        if (!form.contains(key)) {
            return fallback;
        }
        bool ok = false;
        const int value = form.value(key).toInt(&ok);
        allNumbers = allNumbers && ok;
        return value;
    };
    auto flag = [&form](const char* key) { return form.value(key) == QLatin1String("true"); };
    const int pkType = number("pkType", -1);
    const int pkCount = number("pkCount", 0);
    const int maxLen = number("maxLen", 0);
    const int equipmentLimit = withDeviceLimit ? number("equipmentLimit", 0) : room.value("equipmentLimit").toInt();
    const QString pkMsg = form.value("pkMsg");
    const bool isLock = flag("isLock");
    const QString password = isLock ? form.value("password") : QString();
    const bool targetOffered = pkType % 2 == 1 ? pkCount >= MINUTES_MIN && pkCount <= MINUTES_MAX
                                               : pkCount >= WORDS_MIN && pkCount <= WORDS_MAX;
    if (!allNumbers || pkType < 0 || pkType > 3 || !targetOffered || equipmentLimit < 0 || equipmentLimit > 2) {
        return QStringLiteral("房间信息有误");
    }
    if (pkMsg.trimmed().isEmpty()) {
        return QStringLiteral("请输入附加信息");
    }
    if (isLock && password.size() != 6) {
        return QStringLiteral("请输入6位密码");
    }
    if (maxLen < qMax(qsizetype(1), members(room).size())) {
        return QStringLiteral("房间人数上限不能少于房间现有人数");
    }
    room.insert("pkType", pkType);
    room.insert("pkCount", pkCount);
    room.insert("pkMsg", pkMsg);
    room.insert("isLock", isLock);
    room.insert("password", password);
    room.insert("maxLen", maxLen);
    room.insert("canChat", flag("canChat"));
    room.insert("equipmentLimit", equipmentLimit);
    return QString();
}

// The contest ends: the final counts to every member, highest first, each member granted
// the tickets and experience of their place (what the result card shows); the room waits
// for the next start with every member not ready, as the notice tells them. A member on no
// PK connection gets the result when connecting next.
void finish(ServiceDouble& service, qint64 roomId)
{
    DoubleState& state = service.state();
    QJsonObject& room = state.pkRooms[roomId];
    room.insert("isStart", false);
    QJsonArray list = members(room);
    for (QJsonValueRef member : list) {
        QJsonObject record = member.toObject();
        record.insert("ready", false);
        record.insert("isReady", "false");
        member = record;
    }
    setMembers(room, list);
    QList<QJsonObject> ranked;
    for (const QJsonValue& member : std::as_const(list)) {
        ranked << member.toObject();
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("count").toInteger() > b.value("count").toInteger();
    });
    QJsonArray order;
    for (qsizetype place = 0; place < ranked.size(); ++place) {
        order.append(ranked.at(place));
        const auto [tickets, experience] = PkRewards::ofPlace(int(place), int(ranked.size()));
        const qint64 userId = ranked.at(place).value("id").toInteger();
        if (state.users.contains(userId)) {
            QJsonObject& profile = state.users[userId].profile;
            profile.insert("pkTicketCount", profile.value("pkTicketCount").toInteger() + tickets);
            profile.insert("experience", profile.value("experience").toInteger() + experience);
        }
    }
    QJsonObject result = room;
    result.insert("userList", order);
    const QJsonObject frame = notice(ROOM_FINISH, compactText(result));
    for (const QJsonValue& member : std::as_const(list)) {
        const qint64 id = member.toObject().value("id").toInteger();
        if (service.pk().send(id, frame) == 0) {
            state.pkResultsDue.insert(id, result);
        }
    }
}

bool isTimeRoom(const QJsonObject& room)
{
    return room.value("pkType").toInt() % 2 == 1;
}

// Ends every time contest whose minutes have passed since the start time it holds, by the
// clock that time was read from. Every room is checked every second, so a contest read back
// from the kept state ends as one started here does, at once when its minutes passed while
// the double was down (a long timer may wake up to a second early: the result would miss a
// minute).
void finishDueContests(ServiceDouble& service)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<qint64> due;
    for (auto it = service.state().pkRooms.cbegin(); it != service.state().pkRooms.cend(); ++it) {
        const qint64 end = it->value("startTime").toInteger() + it->value("pkCount").toInteger() * 60000;
        if (it->value("isStart").toBool() && isTimeRoom(*it) && now >= end) {
            due << it.key();
        }
    }
    for (const qint64 roomId : std::as_const(due)) {
        finish(service, roomId);
    }
    if (!due.isEmpty()) {
        service.keepState();
    }
}

// The checks every call in a room makes: the caller's room, and that the caller owns it
// when asked. Fills the refusal when one applies.
qint64 callersRoom(ServiceDouble& service, const DoubleRequest& request, bool ownerOnly, DoubleReply& refusal)
{
    const qint64 roomId = roomOf(service.state(), request.userId);
    if (roomId == 0) {
        refusal = DoubleReply::failure(QStringLiteral("您未加入拼字房间"), 400);
    } else if (ownerOnly && service.state().pkRooms.value(roomId).value("userId").toInteger() != request.userId) {
        refusal = DoubleReply::failure(QStringLiteral("您不是房主"), 403);
        return 0;
    }
    return roomId;
}

// GET pk/action/getPkRooms: newest first, without passwords.
DoubleReply getPkRooms(ServiceDouble& service, const DoubleRequest& request)
{
    const QMap<QString, QString> query = request.queryItems();
    const int offset = qMax(0, query.value("offset").toInt());
    const int count = qMax(0, query.value("count").toInt());
    const QList<QJsonObject> rooms = service.state().pkRooms.values();
    QJsonArray page;
    for (qsizetype i = rooms.size() - 1 - offset; i >= 0 && page.size() < count; --i) {
        QJsonObject room = rooms.at(i);
        room.remove("password");
        page.append(room);
    }
    return DoubleReply::success(page);
}

// POST pk/action/createPkRoom: the creator owns the new room and is its first member.
DoubleReply createPkRoom(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    if (roomOf(state, request.userId) != 0) {
        return DoubleReply::failure(QStringLiteral("您已加入拼字房间，不能重复加入"), 400);
    }
    if (!holdsStartTickets(state, request.userId)) {
        return DoubleReply::failure(QStringLiteral("拼字房票不足"), 400);
    }
    const qint64 roomId = state.nextPkRoomId;
    QJsonObject room{{"id", roomId}, {"isStart", false}, {"startTime", 0}};
    setOwner(state, room, request.userId);
    setMembers(room, {newMember(state, request.userId, roomId)});
    const QString refusal = applySettings(room, request.form(), true);
    if (!refusal.isEmpty()) {
        return DoubleReply::failure(refusal, 400);
    }
    ++state.nextPkRoomId;
    state.pkRooms.insert(roomId, room);
    return DoubleReply::success(room);
}

// POST pk/action/enterPkRoom: a locked room wants its password (-10); the others learn
// of the new member (201). Entering the room one is in again gives the room.
DoubleReply enterPkRoom(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QMap<QString, QString> form = request.form();
    const qint64 roomId = form.value("pkRoomId").toLongLong();
    if (!state.pkRooms.contains(roomId)) {
        return DoubleReply::failure(QStringLiteral("拼字房间不存在"), 404);
    }
    QJsonObject& room = state.pkRooms[roomId];
    const qint64 current = roomOf(state, request.userId);
    if (current == roomId) {
        return DoubleReply::success(room);
    }
    if (current != 0) {
        return DoubleReply::failure(QStringLiteral("您已加入拼字房间，不能重复加入"), 400);
    }
    if (!holdsStartTickets(state, request.userId)) {
        return DoubleReply::failure(QStringLiteral("拼字房票不足"), 400);
    }
    if (room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字已开始，无法加入"), 400);
    }
    if (members(room).size() >= room.value("maxLen").toInt()) {
        return DoubleReply::failure(QStringLiteral("拼字房间人数已满"), 400);
    }
    if (room.value("isLock").toBool() && !form.value("password").isEmpty()
        && !state.wrongPkPasswords.allows(request.userId)) {
        return DoubleReply::failure(QStringLiteral("密码错误次数过多，请稍后再试"), 429);
    }
    if (room.value("isLock").toBool() && form.value("password") != room.value("password").toString()) {
        if (!form.value("password").isEmpty()) {
            state.wrongPkPasswords.count(request.userId);
        }
        return DoubleReply::failure(form.value("password").isEmpty() ? QStringLiteral("该房间需要密码")
                                                                      : QStringLiteral("房间密码错误"),
                                    -10);
    }
    const QJsonObject member = newMember(state, request.userId, roomId);
    QJsonArray list = members(room);
    list.append(member);
    setMembers(room, list);
    broadcast(service, room, notice(USER_IN, compactText(member)), request.userId);
    return DoubleReply::success(room);
}

// POST pk/action/leavePkRoom: the others learn who left and who owns the room now (202);
// the last one out ends the room.
DoubleReply leavePkRoom(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, false, refusal);
    if (roomId == 0) {
        return refusal;
    }
    DoubleState& state = service.state();
    QJsonObject& room = state.pkRooms[roomId];
    QJsonArray list = members(room);
    list.removeAt(memberIndex(room, request.userId));
    if (list.isEmpty()) {
        state.pkRooms.remove(roomId);
        return DoubleReply::success();
    }
    setMembers(room, list);
    if (room.value("userId").toInteger() == request.userId) {
        setOwner(state, room, list.first().toObject().value("id").toInteger());
    }
    broadcast(service, room, notice(USER_OUT, QString::number(room.value("userId").toInteger()), request.userId));
    return DoubleReply::success();
}

// POST pk/action/updatePkRoom: the owner's new settings to every member (200).
DoubleReply updatePkRoom(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, true, refusal);
    if (roomId == 0) {
        return refusal;
    }
    QJsonObject room = service.state().pkRooms.value(roomId);
    if (room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字中，无法更变"), 400);
    }
    const QString problem = applySettings(room, request.form(), false);
    if (!problem.isEmpty()) {
        return DoubleReply::failure(problem, 400);
    }
    service.state().pkRooms.insert(roomId, room);
    broadcast(service, room, notice(ROOM_MSG, compactText(room), request.userId));
    return DoubleReply::success();
}

// POST pk/action/startPkRoom: once every other member is ready and every member holds the
// start's tickets, which it takes; counts start at 0 (203). A time room ends by itself after
// its minutes (finishDueContests).
DoubleReply startPkRoom(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, true, refusal);
    if (roomId == 0) {
        return refusal;
    }
    DoubleState& state = service.state();
    QJsonObject& room = state.pkRooms[roomId];
    if (room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字已开始"), 400);
    }
    QJsonArray list = members(room);
    for (QJsonValueRef member : list) {
        QJsonObject record = member.toObject();
        if (record.value("id").toInteger() != request.userId && !record.value("ready").toBool()) {
            return DoubleReply::failure(QStringLiteral("还有成员未准备"), 400);
        }
        record.insert("count", 0);
        member = record;
    }
    for (const QJsonValue& member : std::as_const(list)) {
        if (!holdsStartTickets(state, member.toObject().value("id").toInteger())) {
            return DoubleReply::failure(QStringLiteral("拼字房票不足"), 400);
        }
    }
    for (const QJsonValue& member : std::as_const(list)) {
        payStart(state, member.toObject().value("id").toInteger());
    }
    const qint64 startTime = QDateTime::currentMSecsSinceEpoch();
    setMembers(room, list);
    room.insert("isStart", true);
    room.insert("startTime", startTime);
    broadcast(service, room, notice(ROOM_START, compactText(room)));
    return DoubleReply::success(room);
}

// POST pk/action/prepare: a member's readiness to every member (207).
DoubleReply prepare(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, false, refusal);
    if (roomId == 0) {
        return refusal;
    }
    QJsonObject& room = service.state().pkRooms[roomId];
    if (room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字已开始"), 400);
    }
    const bool ready = request.form().value("isReady") == QLatin1String("true");
    QJsonArray list = members(room);
    const qsizetype index = memberIndex(room, request.userId);
    QJsonObject member = list.at(index).toObject();
    member.insert("ready", ready);
    member.insert("isReady", ready ? "true" : "false");
    list.replace(index, member);
    setMembers(room, list);
    broadcast(service, room, notice(USER_READY, ready ? "true" : "false", request.userId));
    return DoubleReply::success();
}

// POST pk/action/kickPkUser: before the start, the owner removes a member; every member,
// the removed one included, learns of it (209).
DoubleReply kickPkUser(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, true, refusal);
    if (roomId == 0) {
        return refusal;
    }
    QJsonObject& room = service.state().pkRooms[roomId];
    const qint64 kicked = request.form().value("kickUserId").toLongLong();
    const qsizetype index = memberIndex(room, kicked);
    if (room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字中，无法踢出用户"), 400);
    }
    if (index < 0 || kicked == request.userId) {
        return DoubleReply::failure(QStringLiteral("该用户不在房间中"), 400);
    }
    broadcast(service, room, notice(USER_KICK, QString::number(kicked)));
    QJsonArray list = members(room);
    list.removeAt(index);
    setMembers(room, list);
    return DoubleReply::success();
}

// POST pk/action/addPkUserCount: during the contest, a member's new count to every
// member (208); in a word room the first to reach the target ends it (204). A count grows
// at most to what a person types in the time the contest has run (PK_TYPED_PER_SECOND);
// an upload beyond it still succeeds (the program sends a refused one again).
DoubleReply addPkUserCount(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleReply refusal;
    const qint64 roomId = callersRoom(service, request, false, refusal);
    if (roomId == 0) {
        return refusal;
    }
    QJsonObject& room = service.state().pkRooms[roomId];
    bool isNumber = false;
    const qint64 added = request.form().value("addCount").toLongLong(&isNumber);
    if (!isNumber || added < 1) {
        return DoubleReply::failure(QStringLiteral("字数有误"), 400);
    }
    if (!room.value("isStart").toBool()) {
        return DoubleReply::failure(QStringLiteral("拼字未开始"), 400);
    }
    QJsonArray list = members(room);
    const qsizetype index = memberIndex(room, request.userId);
    QJsonObject member = list.at(index).toObject();
    const qint64 before = member.value("count").toInteger();
    const qint64 seconds = qMax<qint64>(0, QDateTime::currentMSecsSinceEpoch() - room.value("startTime").toInteger()) / 1000;
    const qint64 typeable = seconds * DoubleState::PK_TYPED_PER_SECOND;
    const qint64 count = qMax(before, qMin(before + qMin(added, typeable), typeable));
    if (count == before) {
        return DoubleReply::success();
    }
    member.insert("count", count);
    list.replace(index, member);
    setMembers(room, list);
    broadcast(service, room, notice(USER_COUNT, compactText(member)));
    if (room.value("pkType").toInt() % 2 == 0 && count >= room.value("pkCount").toInteger()) {
        finish(service, roomId);
    }
    return DoubleReply::success();
}

} // namespace

void closePkRoom(ServiceDouble& service, qint64 roomId, const QString& reason)
{
    const QJsonObject room = service.state().pkRooms.take(roomId);
    broadcast(service, room, notice(ROOM_CLOSE, reason));
}

QList<Endpoint> pkEndpoints(ServiceDouble& service)
{
    // A member who (re)connects gets the room as it stands, then the result of its last
    // contest when that reached none of the member's connections.
    QObject::connect(&service.pk(), &DoubleChannel::opened, &service, [&service](qint64 userId, QWebSocket* socket) {
        DoubleState& state = service.state();
        const qint64 roomId = roomOf(state, userId);
        const QJsonObject room = state.pkRooms.value(roomId);
        if (roomId != 0) {
            DoubleChannel::sendTo(socket, notice(ROOM_UPDATE, compactText(room)));
        }
        if (state.pkResultsDue.contains(userId)) {
            const QJsonObject result = state.pkResultsDue.take(userId);
            if (roomId != 0 && result.value("id").toInteger() == roomId && !room.value("isStart").toBool()) {
                DoubleChannel::sendTo(socket, notice(ROOM_FINISH, compactText(result)));
            }
            service.keepState();
        }
    });
    auto* contestEnds = new QTimer(&service);
    QObject::connect(contestEnds, &QTimer::timeout, &service, [&service] { finishDueContests(service); });
    contestEnds->start(1000);
    // Room chat {"msg", "type": 0} goes to the other members where the room allows chat.
    QObject::connect(&service.pk(), &DoubleChannel::textReceived, &service, [&service](qint64 userId, const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        const qint64 roomId = roomOf(service.state(), userId);
        const QJsonObject room = service.state().pkRooms.value(roomId);
        const QString msg = frame.value("msg").toString();
        // As many lines a minute as chats: the rest are not passed on.
        if (roomId != 0 && room.value("canChat").toBool() && frame.value("type").toInt(-1) == 0 && !msg.isEmpty()
            && service.state().pkChatsSent.take(userId)) {
            broadcast(service, room, notice(USER_CHAT, msg, userId), userId);
        }
    });
    return {
        {"GET", "pk/action/getPkRooms", Access::User, getPkRooms},
        {"POST", "pk/action/createPkRoom", Access::User, createPkRoom},
        {"POST", "pk/action/enterPkRoom", Access::User, enterPkRoom},
        {"POST", "pk/action/leavePkRoom", Access::User, leavePkRoom},
        {"POST", "pk/action/updatePkRoom", Access::User, updatePkRoom},
        {"POST", "pk/action/startPkRoom", Access::User, startPkRoom},
        {"POST", "pk/action/prepare", Access::User, prepare},
        {"POST", "pk/action/kickPkUser", Access::User, kickPkUser},
        {"POST", "pk/action/addPkUserCount", Access::User, addPkUserCount},
    };
}
