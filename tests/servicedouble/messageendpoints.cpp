#include "endpoints.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

const int MAX_CHAT_LENGTH = 1000;
// The chat types a user may send: a text and a PK room invitation. The others (system
// notices, results, the program's own lines) come from the service or the program.
const int TEXT_CHAT = 0;
const int INVITATION_CHAT = 3;
// A chat the sender's other devices get is pushed with this added to its type.
const int OWN_CHAT_TYPE_OFFSET = 110;

// The query's "userId" must be the token's user: nobody reads another user's notices.
bool asksForItself(const DoubleRequest& request)
{
    return request.queryItems().value("userId").toLongLong() == request.userId;
}

DoubleReply notYours()
{
    return DoubleReply::failure(QStringLiteral("无权访问"), 403);
}

// The notices the user sees (their own and those for everybody), newest first.
QList<QJsonObject> noticesOf(const DoubleState& state, qint64 userId)
{
    QList<QJsonObject> list;
    for (const QJsonObject& notice : state.social.notices) {
        if (notice.value("isSendAll").toBool() || notice.value("userId").toInteger() == userId) {
            list.append(notice);
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value("createdAt").toInteger() > b.value("createdAt").toInteger();
    });
    return list;
}

// GET push/notice/getUserNoticeCount?lastTime&userId: notices made after lastTime
// (whole seconds).
DoubleReply noticeCount(ServiceDouble& service, const DoubleRequest& request)
{
    if (!asksForItself(request)) {
        return notYours();
    }
    const qint64 after = request.queryItems().value("lastTime").toLongLong() * 1000;
    const QList<QJsonObject> notices = noticesOf(service.state(), request.userId);
    return DoubleReply::success(int(std::count_if(notices.cbegin(), notices.cend(), [after](const QJsonObject& notice) {
        return notice.value("createdAt").toInteger() > after;
    })));
}

// GET push/notice/getUserNotice?count&offset&userId.
DoubleReply userNotice(ServiceDouble& service, const DoubleRequest& request)
{
    if (!asksForItself(request)) {
        return notYours();
    }
    const QMap<QString, QString> query = request.queryItems();
    const QList<QJsonObject> notices = noticesOf(service.state(), request.userId);
    const qint64 offset = qMax<qint64>(0, query.value("offset").toLongLong());
    QJsonArray list;
    for (const QJsonObject& notice : notices.mid(offset, qMax<qint64>(0, query.value("count").toLongLong()))) {
        list.append(notice);
    }
    return DoubleReply::success(list);
}

// POST push/chat/getUserChats, empty: the user's unread chats, which count as read once
// served.
DoubleReply userChats(ServiceDouble& service, const DoubleRequest& request)
{
    QJsonArray list;
    for (DoubleChat& chat : service.state().social.chats) {
        if (!chat.read && chat.message.value("toUserId").toInteger() == request.userId) {
            chat.read = true;
            list.append(chat.message);
        }
    }
    return DoubleReply::success(list);
}

// POST push/chat/sendChat, form "content", "toUserId", "type": stored for the receiver
// and pushed to the receiver's devices (type) and to the sender's other devices (type
// + 110); the sending device has it already. A chat pushed to the receiver counts as read.
// A sender gets CHATS_PER_MINUTE chats a minute.
DoubleReply sendChat(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QMap<QString, QString> form = request.form();
    const qint64 to = form.value("toUserId").toLongLong();
    const QString content = form.value("content");
    bool typeOk = false;
    const int type = form.value("type").toInt(&typeOk);
    if (!typeOk) {
        return DoubleReply::failure(QStringLiteral("参数错误"), 400);
    }
    if (type != TEXT_CHAT && type != INVITATION_CHAT) {
        return DoubleReply::failure(QStringLiteral("不支持的消息类型"), 400);
    }
    if (!state.users.contains(to)) {
        return DoubleReply::failure(QStringLiteral("用户不存在"), 404);
    }
    if (to == request.userId) {
        return DoubleReply::failure(QStringLiteral("不能给自己发消息"), 400);
    }
    if (content.isEmpty() || content.size() > MAX_CHAT_LENGTH) {
        return DoubleReply::failure(QStringLiteral("消息长度须在1到%1字之间").arg(MAX_CHAT_LENGTH), 400);
    }
    if (!state.social.chatsSent.take(request.userId)) {
        return DoubleReply::failure(QStringLiteral("发送过于频繁，请稍后再试"), 429);
    }
    state.social.addChat(request.userId, to, type, content);
    QJsonObject notice{{"equipment", QString::fromUtf8(request.header("equipment"))},
                       {"type", type},
                       {"fromUserId", request.userId},
                       {"toUserId", to},
                       {"msg", content},
                       {"time", QDateTime::currentMSecsSinceEpoch()}};
    if (service.pushToUser(to, notice) > 0) {
        state.social.chats.last().read = true;
    }
    notice.insert("type", type + OWN_CHAT_TYPE_OFFSET);
    service.pushToUser(request.userId, notice, QString::fromUtf8(request.header("token")));
    return DoubleReply::success();
}

} // namespace

QList<Endpoint> messageEndpoints()
{
    return {
        {"GET", "push/notice/getUserNoticeCount", Access::User, noticeCount},
        {"GET", "push/notice/getUserNotice", Access::User, userNotice},
        {"POST", "push/chat/getUserChats", Access::User, userChats},
        {"POST", "push/chat/sendChat", Access::User, sendChat},
    };
}
