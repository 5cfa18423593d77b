#pragma once

#include "pksession/pksession.h"

#include <utility>

// The program's PK room, by the names the rest of the program knows: static functions over
// the one PkSession (made on first use, owned by the application object), which holds the
// PK socket client, the room record, the characters typed since the last upload and the
// room chat. The writing page's typed words reach addPkCount through the hook the program
// sets; the PK result card computes its rewards here. GUI thread only, no locks.
class PkUtil
{
public:
    using ChatList = PkSession::ChatList;

    // The program's session.
    static PkSession* session();

    // Tears the current client down (closed, detached, deleted later), then makes a new one
    // (it starts connecting) and returns it.
    static PkWebSocketClient* connectNoticeWebsocket();
    static void closeNoticeWebsocket();
    static PkWebSocketClient* getPkClient();

    // Adds n while a client exists; otherwise nothing.
    static void addPkCount(int n);
    static int pkCount();
    static void resetPkCount();

    static void setPkRoom(const PkRoom& room);
    // The stored room itself: changes made in place are not announced.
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
    static constexpr int CHAT_LIMIT = PkSession::CHAT_LIMIT;
    static constexpr int CHAT_DROP = PkSession::CHAT_DROP;
    static constexpr qint64 DIVIDER_GAP_SECONDS = PkSession::DIVIDER_GAP_SECONDS;
};
