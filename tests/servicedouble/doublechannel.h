#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QWebSocketServer>

class DoubleState;
class QWebSocket;

// One plain WebSocket endpoint of the double (push or PK): clients connect to
// "<path>/<token>"; an unknown token is closed at once with 1008 (policy violated).
class DoubleChannel : public QObject
{
    Q_OBJECT
public:
    // path: "/push/websocket" or "/pk/websocket".
    DoubleChannel(const QString& path, const DoubleState& state, QObject* parent);

    // On the port when it is free (and not 0), else on one the system picks.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    // The address the client takes as its base: "ws://127.0.0.1:<port><path>".
    QString url() const;

    // Sends the frame to every open connection of the user but the one opened with
    // exceptToken (the device that caused it); how many got it.
    int send(qint64 userId, const QJsonObject& frame, const QString& exceptToken = QString());
    // Any text as it stands (malformed frames).
    int sendText(qint64 userId, const QString& text, const QString& exceptToken = QString());
    static void sendTo(QWebSocket* socket, const QJsonObject& frame);
    int connections(qint64 userId) const;
    // Pings every open connection of the user. A client answers a ping only once it has read
    // every frame sent before it: each pong counts in pongs(userId).
    void ping(qint64 userId);
    int pongs(qint64 userId) const;
    // Closes the user's connections as a server going away would (1001).
    void dropUser(qint64 userId);

    // Text frames the clients sent, with the sending user, in arrival order.
    QList<QPair<qint64, QString>> received;

signals:
    // A client of the user connected on this socket (a token the double knows).
    void opened(qint64 userId, QWebSocket* socket);
    // A text frame arrived from a client of the user.
    void textReceived(qint64 userId, const QString& text);

private:
    QString tokenOf(const QWebSocket* socket) const;
    void accept();

    const QString m_path;
    const DoubleState& m_state;
    QWebSocketServer m_server;
    QMultiHash<qint64, QWebSocket*> m_sockets;
    QHash<qint64, int> m_pongs;
};
