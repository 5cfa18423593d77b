#pragma once

#include "service/pkrecords.h"
#include "service/websocketclient.h"

// The PK channel: the notices of the PK room the user is in (types 200 to 210), and the
// room chat the user sends. Connects in its constructor and reconnects by itself
// (WebSocketClient); the signals report each step, so a drop and recovery reads
// pkRoomDisconnected twice (the report, then the close that arms the timer),
// pkRoomStartConnect, pkRoomConnected. The first pkRoomStartConnect is emitted inside
// the constructor, before anybody can be connected to it.
class PkWebSocketClient : public WebSocketClient
{
    Q_OBJECT
public:
    explicit PkWebSocketClient(QObject* parent = nullptr);
    // Closes, so the disconnection is reported while the client is whole.
    ~PkWebSocketClient() override;

    // Sends one text frame; false (nothing sent, nothing queued) unless connected.
    bool sendMsg(const QString& text);

signals:
    void onNoticeReceive(const PkNotice& notice);
    void pkRoomStartConnect();
    void pkRoomConnected();
    void pkRoomDisconnected();

protected:
    void connectStarted() override;
    void connectionOpened() override;
    void connectionClosed() override;
    void objectReceived(const QJsonObject& object) override;
};
