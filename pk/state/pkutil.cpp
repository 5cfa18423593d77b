/*
 * Keeps the state of the user's PK session in statics shared by all callers: the websocket client,
 * the typed count, the current room and its chat lines. The client's presence gates counting and
 * sending, while the room, count and chat outlive it until they are reset. pkRoom and
 * getChatContents hand out references, so callers can change that state directly.
 */
#include "pk/state/pkutil.h"

#include "service/pkwebsocketclient.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"

#include <QJsonDocument>

#include <cmath>

QPointer<PkWebSocketClient> PkUtil::pkWebSocketClient;
int PkUtil::count = 0;
PkRoom PkUtil::room;
PkUtil::ChatList PkUtil::chatContents;

PkWebSocketClient* PkUtil::connectNoticeWebsocket()
{
    closeNoticeWebsocket();
    // Created without a parent, so closeNoticeWebsocket is what disposes of it.
    pkWebSocketClient = new PkWebSocketClient();
    return pkWebSocketClient;
}

void PkUtil::closeNoticeWebsocket()
{
    if (!pkWebSocketClient) {
        return;
    }
    PkWebSocketClient* client = pkWebSocketClient;
    // Cleared before closing, so code that runs during the close already finds no client;
    // deleteLater lets a handler of the client that led here return first.
    pkWebSocketClient = nullptr;
    client->close();
    client->disconnect();
    client->deleteLater();
}

PkWebSocketClient* PkUtil::getPkClient()
{
    return pkWebSocketClient;
}

void PkUtil::addPkCount(int n)
{
    if (pkWebSocketClient) {
        count += n;
    }
}

int PkUtil::pkCount()
{
    return count;
}

void PkUtil::resetPkCount()
{
    count = 0;
}

void PkUtil::setPkRoom(const PkRoom& newRoom)
{
    room = newRoom;
}

PkRoom& PkUtil::pkRoom()
{
    return room;
}

void PkUtil::resetPkRoom()
{
    count = 0;
    chatContents.clear();
    // An empty JSON object is what isStayingRoom reads as being in no room.
    room = PkRoom(QJsonObject());
}

bool PkUtil::isStayingRoom()
{
    return !room.getJson().isEmpty() && room.id() > 0;
}

PkUtil::ChatList& PkUtil::getChatContents()
{
    return chatContents;
}

void PkUtil::resetChatContents()
{
    chatContents.clear();
}

namespace {

QSharedPointer<ChatContent> makeLine(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    auto line = QSharedPointer<ChatContent>::create();
    line->setId(QVariant());
    line->setDialogId(0);
    line->setUserId(userId);
    line->setType(type);
    line->setContent(content);
    line->setUpdatedAt(time);
    line->setCreatedAt(time);
    return line;
}

} // namespace

void PkUtil::appendChat(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    const QDateTime at = time.isNull() ? QDateTime::currentDateTime() : time;
    // Measured from the last line: a gap of exactly DIVIDER_GAP_SECONDS, or an earlier time, adds
    // no divider.
    if (chatContents.isEmpty()
        || at.toSecsSinceEpoch() - chatContents.last()->createdAt().toSecsSinceEpoch() > DIVIDER_GAP_SECONDS) {
        chatContents.append(makeLine(OneChat::TimeDivider, 0, QString(), at));
    }
    chatContents.append(makeLine(type, userId, content, at));
    if (chatContents.size() > CHAT_LIMIT) {
        // Drops the oldest lines in a batch, so trimming is not repeated at each new line.
        chatContents.remove(0, CHAT_DROP);
    }
}

bool PkUtil::sendChat(int type, const QString& text)
{
    PkNotice notice{QJsonObject()};
    notice.setType(type);
    notice.setMsg(text);
    if (!pkWebSocketClient) {
        return false;
    }
    const QByteArray frame = QJsonDocument(notice.getJson()).toJson(QJsonDocument::Compact);
    return pkWebSocketClient->sendMsg(QString::fromUtf8(frame));
}

std::pair<int, int> PkUtil::getAddTickAndExpCount(int place, int players)
{
    // Places count from 0, and the upper half, rounded up, earns more. Five players give half = 3:
    // places 0 to 2 get {3, 200}, {2, 100} and {1, 50}, the rest {0, 20}. Three give half = 2: {1,
    // 50}, {1, 30}, {0, 20}.
    const int half = int(std::ceil(float(players) * 0.5f));
    if (place >= half) {
        return {0, 20};
    }
    if (half < 3) {
        return place == 0 && half == 2 ? std::pair{1, 50} : std::pair{1, 30};
    }
    switch (place) {
    case 0:
        return {3, 200};
    case 1:
        return {2, 100};
    case 2:
        return {1, 50};
    default:
        return {1, 30};
    }
}
