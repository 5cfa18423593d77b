/*
 * Passes the base class's connection hooks and received objects on as Qt signals, with no
 * filtering of its own.
 */
#include "service/pkwebsocketclient.h"

#include "service/cloudutil.h"

PkWebSocketClient::PkWebSocketClient(QObject* parent)
    : WebSocketClient("PkWebSocketClient", QStringLiteral("拼字Websocket"), &CloudUtil::WebSocketPkUrl, parent)
{
    doConnect();
}

PkWebSocketClient::~PkWebSocketClient()
{
    // Must run here: once this destructor has ended, virtual calls no longer reach
    // connectionClosed() of this class.
    close();
}

bool PkWebSocketClient::sendMsg(const QString& text)
{
    return sendText(text);
}

void PkWebSocketClient::connectStarted()
{
    emit pkRoomStartConnect();
}

void PkWebSocketClient::connectionOpened()
{
    emit pkRoomConnected();
}

void PkWebSocketClient::connectionClosed()
{
    emit pkRoomDisconnected();
}

void PkWebSocketClient::objectReceived(const QJsonObject& object)
{
    emit onNoticeReceive(PkNotice(object));
}
