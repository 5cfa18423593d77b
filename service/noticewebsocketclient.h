#pragma once

#include "service/messagerecords.h"
#include "service/websocketclient.h"

// The push channel: chat notices and system notices for the signed-in user, from the
// service only. Connects in its constructor and reconnects by itself (WebSocketClient).
//
// A chat (types below 100, and 100 from a user) or an own message from another device (101
// to 199) that fails the sender checks (SenderCheck) is dropped with a warning. System
// notices (100 from sender 0) and other types pass.
class NoticeWebSocketClient : public WebSocketClient
{
    Q_OBJECT
public:
    explicit NoticeWebSocketClient(QObject* parent = nullptr);

signals:
    void onNoticeReceive(const ChatNotice& notice);

protected:
    void objectReceived(const QJsonObject& object) override;
};
