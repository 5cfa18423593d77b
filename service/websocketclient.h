#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimerEvent;
class QWebSocket;

// What the push and PK channel clients share: one socket that opens "<base>/<token>"
// with the token current at each attempt, reconnects 2000 ms after every disconnect
// until close(), and hands every incoming non-empty JSON object to the client.
//
// States: connecting (constructor of a client, or the reconnect timer) -> connected ->
// waiting (a disconnect: socket detached, timer armed) -> connecting ...; close() from
// any state ends it for good (owners make a new client instead). The address is a
// configuration value and may be wss:// (verified like HTTPS); it is never logged, the
// token being part of it. Incoming messages above MAX_MESSAGE_SIZE bytes make the socket
// drop the connection, and the usual retry follows. GUI thread only.
class WebSocketClient : public QObject
{
    Q_OBJECT
public:
    static constexpr int RECONNECT_MS = 2000;
    static constexpr qint64 MAX_MESSAGE_SIZE = 1024 * 1024;

    ~WebSocketClient() override;

    // Kills the reconnect timer, detaches the socket from the client and closes it
    // normally (1000).
    void close();

protected:
    // className and channel name the log lines ("NoticeWebSocketClient", "消息推送Websocket");
    // baseUrl reads the channel's configured address. Clients call doConnect() at the
    // end of their constructor.
    WebSocketClient(const char* className, const QString& channel, QString (*baseUrl)(), QObject* parent);

    void doConnect();
    void reconnect();
    // Sends one text frame; false unless the socket is open and took the bytes.
    bool sendText(const QString& text);

    // The client's part of each step.
    virtual void connectStarted() {}
    virtual void connectionOpened() {}
    virtual void connectionClosed() {}
    virtual void objectReceived(const QJsonObject& object) = 0;

    void timerEvent(QTimerEvent* event) override;

private:
    // close() without the report: kills the timer, detaches and closes the socket.
    void release();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString& text);
    void onError(QAbstractSocket::SocketError error);

    const char* const m_className;
    const QString m_channel;
    QString (*const m_baseUrl)();
    QPointer<QWebSocket> m_socket;
    int m_reconnectTimerId = -1;
};
