/*
 * Parses HTTP/1.1 requests from a socket by hand and writes JSON or raw replies back. A connection
 * takes one request at a time: requestReceived hands it out, reading stops, and the answer, given
 * in one call or as a head followed by the rest, sets reading going again, so requests sent in a
 * row are answered in order. A request that is malformed, too long or without a clear length is
 * refused with 400 and the connection shut. replyHead() must come before replyRest(), which sends
 * what the former left over.
 */
#include "doublehttp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <utility>

namespace {

// A form field as a form encodes it: "+" for a space, "%XX" for a byte.
QString decoded(QByteArray part)
{
    // The plus signs go first, because decoding may produce new ones: "a+b%2Bc" becomes "a b+c".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

QByteArray DoubleRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return header.second;
        }
    }
    return QByteArray();
}

bool DoubleRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QMap<QString, QString> DoubleRequest::queryItems() const
{
    QMap<QString, QString> items;
    for (const auto& item : QUrlQuery(query).queryItems(QUrl::FullyDecoded)) {
        // Of a repeated name the last value wins.
        items.insert(item.first, item.second);
    }
    return items;
}

QMap<QString, QString> DoubleRequest::form() const
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        // Only the first "=" divides: "a=b=c" is field a with value "b=c".
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0) {
            fields.insert(decoded(pair), QString());
        } else {
            fields.insert(decoded(pair.left(equals)), decoded(pair.mid(equals + 1)));
        }
    }
    return fields;
}

QJsonValue DoubleRequest::json() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // Undefined tells a malformed or empty body apart from a valid empty object.
        return QJsonValue(QJsonValue::Undefined);
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

DoubleReply DoubleReply::success(const QJsonValue& data)
{
    const QJsonObject envelope{{"code", 200}, {"message", ""}, {"success", true}, {"data", data}};
    return raw(200, QJsonDocument(envelope).toJson(QJsonDocument::Compact), "application/json;charset=UTF-8");
}

DoubleReply DoubleReply::failure(const QString& message, int code)
{
    const QJsonObject envelope{{"code", code}, {"message", message}, {"success", false}, {"data", QJsonValue()}};
    // The HTTP status stays 200; the failure shows only in the envelope.
    return raw(200, QJsonDocument(envelope).toJson(QJsonDocument::Compact), "application/json;charset=UTF-8");
}

DoubleReply DoubleReply::badRequest()
{
    return failure(QStringLiteral("参数错误"), 400);
}

DoubleReply DoubleReply::raw(int status, const QByteArray& body, const QByteArray& contentType)
{
    DoubleReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

DoubleReply DoubleReply::redirect(const QString& location)
{
    DoubleReply reply = raw(302, QByteArray(), "text/plain");
    reply.headers.append({"Location", location.toUtf8()});
    return reply;
}

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
{
    m_socket->setParent(this);
    // While an answer is pending nothing is read, so this limit keeps a busy client's data from
    // piling up here.
    m_socket->setReadBufferSize(1024 * 1024);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readRequests);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Data that came before readyRead was connected would otherwise wait for the next signal.
    readRequests();
}

void HttpConnection::readRequests()
{
    if (m_reading) {
        // A request answered at once: the loop below goes on with the next one.
        return;
    }
    m_reading = true;
    while (!m_answering && !m_refused) {
        m_buffer += m_socket->readAll();
        if (!takeRequest()) {
            break;
        }
    }
    m_reading = false;
}

bool HttpConnection::takeRequest()
{
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 || headEnd > MAX_HEAD_BYTES) {
        // A head that has not ended yet waits for more data, but only while the buffer is within
        // the limit.
        if (headEnd > MAX_HEAD_BYTES || m_buffer.size() > MAX_HEAD_BYTES) {
            refuse();
        }
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    // Splitting at the line feed leaves a carriage return at the end, which trimmed() removes.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 3) {
        refuse();
        return false;
    }
    DoubleRequest request;
    request.method = QString::fromLatin1(requestLine.at(0));
    const QByteArray target = requestLine.at(1);
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    // Paths go on without the leading slash, the way the endpoint table spells them.
    if (request.path.startsWith(QLatin1Char('/'))) {
        request.path.remove(0, 1);
    }
    request.query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon >= 0) {
            request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
    }
    const qint64 length = bodyLength(request);
    if (length < 0) {
        refuse();
        return false;
    }
    const qsizetype bodyStart = headEnd + 4;
    // Nothing has been removed yet, so the head is simply parsed again when more data arrives.
    if (m_buffer.size() < bodyStart + length) {
        return false;
    }
    request.body = m_buffer.mid(bodyStart, length);
    m_buffer.remove(0, bodyStart + length);
    // Set before the signal, since a slot may answer during it and so clear the flag; set
    // afterwards, it would block the connection for good.
    m_answering = true;
    emit requestReceived(this, request);
    return true;
}

qint64 HttpConnection::bodyLength(const DoubleRequest& request)
{
    if (request.hasHeader("Transfer-Encoding")) {
        return -1;
    }
    if (!request.hasHeader("Content-Length")) {
        // Only requests that never carry a body may leave their length out.
        return request.method == QLatin1String("GET") || request.method == QLatin1String("HEAD") ? 0 : -1;
    }
    const QByteArray text = request.header("Content-Length");
    // Lengths that disagree leave the body's end open to either reading.
    for (const auto& [name, value] : request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 && value != text) {
            return -1;
        }
    }
    // Twelve digits fit in 64 bits, so the conversion cannot overflow; a sign or a space also
    // leads to -1.
    bool digits = !text.isEmpty() && text.size() <= 12;
    for (const char c : text) {
        digits = digits && c >= '0' && c <= '9';
    }
    const qint64 length = digits ? text.toLongLong() : -1;
    return length <= MAX_BODY_BYTES ? length : -1;
}

void HttpConnection::refuse()
{
    m_refused = true;
    m_buffer.clear();
    m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
                    "Connection: close\r\n\r\n");
    // Closes only after the bytes written above have gone out.
    m_socket->disconnectFromHost();
}

void HttpConnection::reply(const DoubleReply& reply, int spreadMs, const std::function<void()>& written)
{
    replyHead(reply, spreadMs);
    replyRest(written);
}

void HttpConnection::replyHead(const DoubleReply& reply, int spreadMs)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& header : reply.headers) {
        head += header.first + ": " + header.second + "\r\n";
    }
    head += "Connection: keep-alive\r\n\r\n";
    m_spreadMs = spreadMs;
    // Rounded up, so at most PIECES pieces cover the body: if PIECES were 4, ten bytes would go as
    // 3, 3, 3 and 1. A piece of 0 means no spreading, and only the head is sent now.
    m_piece = spreadMs <= 0 || reply.body.size() < PIECES ? 0 : (reply.body.size() + PIECES - 1) / PIECES;
    m_rest = reply.body.mid(m_piece);
    m_socket->write(head + reply.body.left(m_piece));
}

void HttpConnection::replyRest(const std::function<void()>& written)
{
    if (m_piece == 0) {
        m_socket->write(std::exchange(m_rest, QByteArray()));
        endAnswer(written);
        return;
    }
    // The pieces stop with the connection, which the timer goes with.
    auto* pieces = new QTimer(this);
    // The first piece went with the head, so at most PIECES - 1 intervals remain to fill the time.
    pieces->setInterval(int(m_spreadMs / (PIECES - 1)));
    connect(pieces, &QTimer::timeout, this, [this, pieces, written] {
        m_socket->write(m_rest.left(m_piece));
        m_rest.remove(0, m_piece);
        if (!m_rest.isEmpty()) {
            return;
        }
        // The timer is still emitting its signal here, so it is deleted later and stopped now to
        // prevent another tick.
        pieces->deleteLater();
        pieces->stop();
        endAnswer(written);
    });
    pieces->start();
}

void HttpConnection::endAnswer(const std::function<void()>& written)
{
    // written runs while m_answering is still set, so the next request is taken only after it.
    if (written) {
        written();
    }
    ++m_answered;
    m_answering = false;
    readRequests();
}

void HttpConnection::drop()
{
    // Stops buffered requests from being taken as well. abort() discards what is still unsent,
    // while close() lets it go out.
    m_refused = true;
    m_socket->abort();
}

void HttpConnection::close()
{
    m_refused = true;
    m_socket->disconnectFromHost();
}
