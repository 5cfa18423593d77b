#pragma once

#include "service/pkrecords.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <utility>

class ChatContent;
class PkWebSocketClient;

// The process-wide state of the one PK room the user takes part in: the PK socket client,
// the room record, the characters typed since the last upload and the room chat. Static
// only; lives from start to exit.
//  - Without a client typed counts are dropped and sendChat fails.
//  - A room is "staying" while its JSON is not empty and its id is above 0.
//  - The room chat holds in-memory contents only (null id, dialog 0), oldest first, at most
//    200: appending the 201st drops the oldest 50. A line more than 180 s after the last
//    entry (or the first line) is preceded by a time divider.
// The connection panel creates and tears down the client and applies notices here; the
// room windows read the room and the chat; the writing page feeds addPkCount. GUI thread
// only, no locks.
class PkUtil
{
public:
    using ChatList = QList<QSharedPointer<ChatContent>>;

    // Tears the current client down as closeNoticeWebsocket does, then makes a new one
    // without parent (it starts connecting) and returns it.
    static PkWebSocketClient* connectNoticeWebsocket();
    // Closes the current client (which reports the disconnection), disconnects every
    // receiver, deletes it later and forgets it; nothing without one.
    static void closeNoticeWebsocket();
    static PkWebSocketClient* getPkClient();

    // Adds n while a client exists; otherwise nothing.
    static void addPkCount(int n);
    static int pkCount();
    static void resetPkCount();

    static void setPkRoom(const PkRoom& room);
    // The stored room itself: callers read and change it in place.
    static PkRoom& pkRoom();
    // Count 0, chat empty, room over an empty JSON object.
    static void resetPkRoom();
    static bool isStayingRoom();

    static ChatList& getChatContents();
    static void resetChatContents();
    // Appends a line (time: the given one, else now), a divider first when due.
    static void appendChat(int type, qint64 userId, const QString& content, const QDateTime& time = {});
    // Sends {"type": type, "msg": text} on the PK socket; false without a client or when the
    // frame was not sent.
    static bool sendChat(int type, const QString& text);

    // The reward (tickets, experience) of the 0-based finishing place among players.
    static std::pair<int, int> getAddTickAndExpCount(int place, int players);

    // The room chat's bounds.
    static constexpr int CHAT_LIMIT = 200;
    static constexpr int CHAT_DROP = 50;
    static constexpr qint64 DIVIDER_GAP_SECONDS = 180;

private:
    static QPointer<PkWebSocketClient> pkWebSocketClient;
    static int count;
    static PkRoom room;
    static ChatList chatContents;
};
