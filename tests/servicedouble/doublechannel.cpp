/*
 * Runs a local WebSocket server whose clients are told apart by the token at the end of their URL.
 * accept() turns that token into a user id through the shared state and files the socket under it;
 * the sending, pinging and dropping methods then find a user's sockets by that id. Incoming texts
 * are recorded and signalled, and a socket leaves the table when it is destroyed, not when it
 * disconnects.
 */
#include "doublechannel.h"

#include "doublestate.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QWebSocket>

DoubleChannel::DoubleChannel(const QString& path, const DoubleState& state, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_state(state)
    , m_server(QStringLiteral("service double"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &DoubleChannel::accept);
}

bool DoubleChannel::listen(quint16 port)
{
    // Port 0 skips the first attempt; a port that is taken makes it fail, and the second one lets
    // the system choose.
    return (port != 0 && m_server.listen(QHostAddress::LocalHost, port)) || m_server.listen(QHostAddress::LocalHost, 0);
}

void DoubleChannel::close()
{
    m_server.close();
    // abort() may report the disconnect at once, but that only schedules deletion, so m_sockets
    // does not change under this loop.
    for (QWebSocket* socket : std::as_const(m_sockets)) {
        socket->abort();
    }
}

quint16 DoubleChannel::port() const
{
    return m_server.serverPort();
}

QString DoubleChannel::url() const
{
    return QStringLiteral("ws://127.0.0.1:%1%2").arg(port()).arg(m_path);
}

void DoubleChannel::accept()
{
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        const qint64 userId = m_state.userOf(tokenOf(socket));
        if (userId == 0) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        m_sockets.insert(userId, socket);
        // Removes this pair alone, so the user's other connections stay listed.
        connect(socket, &QObject::destroyed, this, [this, userId, socket] { m_sockets.remove(userId, socket); });
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, userId](const QString& text) {
                    // Recorded before the signal, so a slot of textReceived already finds the
                    // frame in received.
                    received.append({userId, text});
                    emit textReceived(userId, text);
                });
        connect(socket, &QWebSocket::pong, this, [this, userId] { ++m_pongs[userId]; });
        emit opened(userId, socket);
    }
}

QString DoubleChannel::tokenOf(const QWebSocket* socket) const
{
    const QString path = socket->requestUrl().path();
    const QString prefix = m_path + QLatin1Char('/');
    // With m_path "/pk/websocket", "/pk/websocket/abc" gives "abc"; a path without that prefix
    // gives an empty token.
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

int DoubleChannel::send(qint64 userId, const QJsonObject& frame, const QString& exceptToken)
{
    return sendText(userId, QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)), exceptToken);
}

int DoubleChannel::sendText(qint64 userId, const QString& text, const QString& exceptToken)
{
    int sent = 0;
    for (QWebSocket* socket : m_sockets.values(userId)) {
        // A closed socket stays in m_sockets until its deferred deletion, hence the state check.
        if (socket->state() == QAbstractSocket::ConnectedState && (exceptToken.isEmpty() || tokenOf(socket) != exceptToken)) {
            socket->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}

void DoubleChannel::sendTo(QWebSocket* socket, const QJsonObject& frame)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

int DoubleChannel::connections(qint64 userId) const
{
    return int(m_sockets.count(userId));
}

void DoubleChannel::ping(qint64 userId)
{
    for (QWebSocket* socket : m_sockets.values(userId)) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->ping();
        }
    }
}

int DoubleChannel::pongs(qint64 userId) const
{
    return m_pongs.value(userId);
}

void DoubleChannel::dropUser(qint64 userId)
{
    for (QWebSocket* socket : m_sockets.values(userId)) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}
