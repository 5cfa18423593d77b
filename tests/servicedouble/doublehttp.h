#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpSocket;

// One HTTP request as the service double received it.
struct DoubleRequest {
    QString method;
    // Without the leading "/" and without the query.
    QString path;
    // The query as sent (percent-encoded).
    QString query;
    // Names and values in the order they arrived.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The token's user, once the double has checked the token (0 before and for open endpoints).
    qint64 userId = 0;

    // By name in any case; null when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    QMap<QString, QString> queryItems() const;
    // The body as a form: pairs split at "&", each at its first "=", decoded as forms are
    // ("+" is a space, "%2B" a plus sign).
    QMap<QString, QString> form() const;
    // The body as JSON; undefined when it is no JSON text.
    QJsonValue json() const;
};

// The answer to one request.
struct DoubleReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json;charset=UTF-8";
    QList<QPair<QByteArray, QByteArray>> headers;

    // The service's envelope: {"code", "message", "success", "data"}, status 200.
    static DoubleReply success(const QJsonValue& data = QJsonValue());
    static DoubleReply failure(const QString& message, int code);
    // The failure for missing or malformed parameters.
    static DoubleReply badRequest();
    static DoubleReply raw(int status, const QByteArray& body, const QByteArray& contentType);
    static DoubleReply redirect(const QString& location);
};

// One client connection of the double's HTTPS server: reads HTTP/1.1 requests with
// Content-Length bodies, one at a time, and keeps the connection for the next one. A
// request with a head over MAX_HEAD_BYTES, a body over MAX_BODY_BYTES, or a length that
// is missing (but on GET and HEAD), negative, not a number, given twice differently or
// chunked gets 400 and the connection closes.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype MAX_HEAD_BYTES = 64 * 1024;
    static constexpr qint64 MAX_BODY_BYTES = 32 * 1024 * 1024;

    HttpConnection(QTcpSocket* socket, QObject* parent);

    // Answers the request last received, the body in pieces over spreadMs when that is
    // above 0, and calls written once the last byte is handed to the socket; the next
    // request is read after it.
    void reply(const DoubleReply& reply, int spreadMs = 0, const std::function<void()>& written = {});
    // The first part of reply: the answer's status and headers, with the first of the body's
    // pieces when spreadMs is above 0. The rest waits for replyRest.
    void replyHead(const DoubleReply& reply, int spreadMs = 0);
    // The rest of the answer replyHead began, in pieces over its spreadMs; then as reply.
    void replyRest(const std::function<void()>& written = {});
    // Closes the connection without an answer.
    void drop();
    // Closes the connection once what was written went out: an answer begun ends there.
    void close();
    // How many requests the connection answered.
    int answered() const { return m_answered; }

signals:
    void requestReceived(HttpConnection* connection, const DoubleRequest& request);

private:
    void readRequests();
    // Takes one whole request from the buffer and hands it on; false when none is whole
    // yet or the connection was refused.
    bool takeRequest();
    // The body's length by the head; -1 when it must be refused.
    static qint64 bodyLength(const DoubleRequest& request);
    void refuse();
    // The answer is written whole: written is called, and the next request read.
    void endAnswer(const std::function<void()>& written);

    // How many pieces a body spread over time is written in.
    static constexpr qsizetype PIECES = 20;

    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_answering = false;
    bool m_reading = false;
    bool m_refused = false;
    int m_answered = 0;
    // Of the answer begun: the body not written yet, the size of its pieces (0: written at
    // once) and the time they are spread over.
    QByteArray m_rest;
    qsizetype m_piece = 0;
    int m_spreadMs = 0;
};
