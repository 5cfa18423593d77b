/*
 * Keeps one socket in a loop of connect, report and retry, and leaves what a channel does at each
 * step to the virtual hooks. doConnect() attaches the socket's signals and opens it; a disconnect
 * detaches them and arms a timer, whose tick attaches and opens the same socket again. Every
 * attempt after the first has to pass through release(), or the slots would be connected twice and
 * each message handled twice.
 */
#include "service/websocketclient.h"

#include "service/cloudutil.h"

#include <QJsonDocument>
#include <QTimerEvent>
#include <QUrl>
#include <QWebSocket>

WebSocketClient::WebSocketClient(const char* className, const QString& channel, QString (*baseUrl)(),
                                 QObject* parent)
    : QObject(parent)
    , m_className(className)
    , m_channel(channel)
    , m_baseUrl(baseUrl)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13))
{
    m_socket->setMaxAllowedIncomingMessageSize(MAX_MESSAGE_SIZE);
}

WebSocketClient::~WebSocketClient()
{
    // The derived part is already gone here, so connectionClosed() runs this class's empty
    // version, not the client's.
    close();
    if (m_socket) {
        m_socket->deleteLater();
    }
}

void WebSocketClient::doConnect()
{
    if (!m_socket) {
        return;
    }
    connect(m_socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WebSocketClient::onError);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::onMessage);
    qDebug("%s::doConnect: %s开始连接", m_className, qUtf8Printable(m_channel));
    connectStarted();
    m_socket->open(QUrl(QStringLiteral("%1/%2").arg(m_baseUrl(), CloudUtil::getToken())));
}

void WebSocketClient::close()
{
    release();
    connectionClosed();
}

void WebSocketClient::release()
{
    if (m_reconnectTimerId != -1) {
        killTimer(m_reconnectTimerId);
        m_reconnectTimerId = -1;
    }
    if (m_socket) {
        // Detached before closing, so the socket's own disconnected signal can't reach
        // onDisconnected() and start a retry.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    }
}

void WebSocketClient::reconnect()
{
    close();
    m_reconnectTimerId = startTimer(RECONNECT_MS, Qt::CoarseTimer);
}

bool WebSocketClient::sendText(const QString& text)
{
    if (!m_socket || !m_socket->isValid()) {
        return false;
    }
    return m_socket->sendTextMessage(text) > 0;
}

void WebSocketClient::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_reconnectTimerId) {
        QObject::timerEvent(event);
        return;
    }
    // The disconnection was reported when the timer was armed.
    release();
    // release() has also stopped the timer, which would otherwise repeat, so each wait gives one
    // attempt.
    doConnect();
}

void WebSocketClient::onConnected()
{
    qDebug("%s::onConnected: %s连接成功", m_className, qUtf8Printable(m_channel));
    connectionOpened();
}

void WebSocketClient::onDisconnected()
{
    qDebug("%s::onDisconnected: %s连接断开", m_className, qUtf8Printable(m_channel));
    // reconnect() reports the close once more through close(), so an override must bear repeated
    // calls.
    connectionClosed();
    if (m_reconnectTimerId == -1) {
        reconnect();
    }
}

void WebSocketClient::onMessage(const QString& text)
{
    // Room messages carry passwords: the text is only ever logged at debug level.
    qDebug("%s::onMessage: %s收到消息：%s", m_className, qUtf8Printable(m_channel), qUtf8Printable(text));
    // Invalid JSON or a top-level array gives an empty object here and is dropped without a
    // report.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!object.isEmpty()) {
        objectReceived(object);
    }
}

void WebSocketClient::onError(QAbstractSocket::SocketError error)
{
    qDebug("%s::onError: %s错误:%d", m_className, qUtf8Printable(m_channel), int(error));
}
