#include "pksession/pkutil.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

PkSession* PkUtil::session()
{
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
