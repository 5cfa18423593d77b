/*
 * Gives code that holds no pointer to the PK session static access to one shared PkSession, so
 * every caller sees the same socket client, room, chat and typed count. The only thing kept here
 * is the pointer to that session. All the functions but the reward calculation go through
 * session(), so whichever runs first creates it, even a plain getter.
 */
#include "pksession/pkutil.h"

#include "pksession/pkrewards.h"

#include <QCoreApplication>
#include <QPointer>

PkSession* PkUtil::session()
{
    // QPointer turns null when the application object deletes its child, so the test below never
    // hands out a dangling session.
    static QPointer<PkSession> one;
    if (!one) {
        one = new PkSession(QCoreApplication::instance());
    }
    return one;
}

PkWebSocketClient* PkUtil::connectNoticeWebsocket()
{
    return session()->openClient();
}

void PkUtil::closeNoticeWebsocket()
{
    session()->closeClient();
}

PkWebSocketClient* PkUtil::getPkClient()
{
    return session()->client();
}

void PkUtil::addPkCount(int n)
{
    session()->addPkCount(n);
}

int PkUtil::pkCount()
{
    return session()->pkCount();
}

void PkUtil::resetPkCount()
{
    session()->resetPkCount();
}

void PkUtil::setPkRoom(const PkRoom& room)
{
    session()->setPkRoom(room);
}

PkRoom& PkUtil::pkRoom()
{
    return session()->pkRoom();
}

void PkUtil::resetPkRoom()
{
    session()->resetPkRoom();
}

bool PkUtil::isStayingRoom()
{
    return session()->isStayingRoom();
}

PkUtil::ChatList& PkUtil::getChatContents()
{
    return session()->getChatContents();
}

void PkUtil::resetChatContents()
{
    session()->resetChatContents();
}

void PkUtil::appendChat(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    session()->appendChat(type, userId, content, time);
}

bool PkUtil::sendChat(int type, const QString& text)
{
    return session()->sendChat(type, text);
}

std::pair<int, int> PkUtil::getAddTickAndExpCount(int place, int players)
{
    return PkRewards::ofPlace(place, players);
}
