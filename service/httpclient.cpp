#include "service/httpclient.h"

#include "core/appconfig.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

const QString HttpClient::CONNECT_FAILED_TEXT = QStringLiteral("无法连接到服务器，或服务器维护中");
const QString HttpClient::TOO_LARGE_TEXT = QStringLiteral("服务器返回的数据过大，已取消");

namespace {

// What Qt may hold of a reply before the client takes it.
constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;

// The reply's error text without the address it was sent to: the log names no host.
QString errorText(const QNetworkReply* reply)
{
    QString text = reply->errorString();
    text.replace(reply->url().toString(), reply->url().path());
    const QString host = reply->url().host();
    if (!host.isEmpty()) {
        text.replace(host, QStringLiteral("<host>"));
    }
    return QStringLiteral("%1 (error %2, status %3)")
        .arg(text)
        .arg(int(reply->error()))
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

// A request body that reads forward only. Qt sends a request again by rewinding its body,
// which this one refuses once any of it was read: the request then fails instead. (Qt
// rewinds a QBuffer's bytes without asking the buffer.)
class OnceBody : public QIODevice
{
public:
    OnceBody(const QByteArray& data, QObject* parent)
        : QIODevice(parent)
        , m_data(data)
    {
        open(ReadOnly | Unbuffered);
    }

    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 position) override { return position >= pos() && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = qMax<qint64>(0, qMin(maxSize, m_data.size() - pos()));
        memcpy(data, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_data;
};

// How the request whose failure callback runs on this thread failed.
enum class Failure { Other, Unsent, ResendRefused, Unanswered };
thread_local Failure currentFailure = Failure::Other;

// Whether a status is one that a gateway, proxy or content network on the way gives for
// the server behind it: no whole answer from it in time, none at all, or it out of reach
// (502, 503, 504, and 520 to 524). That tells nothing of whether the server ran the request,
// and the words that come with it are the gateway's, not the server's.
bool isGatewayStatus(int status)
{
    return status == 502 || status == 503 || status == 504 || (status >= 520 && status <= 524);
}

// Whether the server itself answered: a status came, and not a gateway's.
bool answeredByServer(const QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && !isGatewayStatus(status.toInt());
}

// Whether the transfer failed on the way (the connection closed or stalled, the client gave
// up on time), not by what came: after a status, the answer broke off before its end. (A
// redirect that is not followed is an answer that came whole.)
bool brokeOff(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError
           && error != QNetworkReply::TooManyRedirectsError && error != QNetworkReply::InsecureRedirectError;
}

// Calls a failed request's callback with failedUnsent() and failedResendRefused() telling how
// it failed. A callback may run a nested loop in which other callbacks run: each sees its
// own answer.
void callFailed(const HttpCallback& callback, const QByteArray& body, const QString& message, Failure how)
{
    const Failure outer = currentFailure;
    currentFailure = how;
    callback(false, body, message);
    currentFailure = outer;
}

} // namespace

bool HttpClient::failedUnsent()
{
    return currentFailure == Failure::Unsent;
}

bool HttpClient::failedResendRefused()
{
    return currentFailure == Failure::ResendRefused;
}

bool HttpClient::failedUnanswered()
{
    return currentFailure == Failure::ResendRefused || currentFailure == Failure::Unanswered;
}

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , m_transferTimeout(AppConfig::serviceTimeoutMs())
    , m_deadline(AppConfig::serviceDeadlineMs())
    , m_serviceMaxBytes(AppConfig::serviceMaxBytes())
    , m_downloadMaxBytes(AppConfig::downloadMaxBytes())
{
    qRegisterMetaType<HttpClient::ReplyCap>();
    qRegisterMetaType<HttpClient::Resend>();
    connect(this, &HttpClient::startRequest, this, &HttpClient::doRequest, Qt::QueuedConnection);
    // Worth a warning only when the service cannot be reached: no TLS.
    const QStringList schemes = QNetworkAccessManager().supportedSchemes();
    if (!schemes.contains(QLatin1String("https"))) {
        qWarning("HttpClient::HttpClient: no https, only %s", qPrintable(schemes.join(QLatin1Char(','))));
    }
}

QNetworkAccessManager* HttpClient::managerForNextRequest(const QUrl& url)
{
    // A host's manager whose free connections may have sat idle past the bound is given up,
    // also when the next request is for another host: none of its connections may carry a
    // request any more. Its idle connections go with it; replies on their way finish on it.
    for (auto it = m_hosts.begin(); it != m_hosts.end();) {
        if (it->freeConnections > 0 && it->freeSince.elapsed() > KEPT_IDLE_MS) {
            if (!m_replies.contains(it->manager)) {
                it->manager->deleteLater();
            }
            it = m_hosts.erase(it);
        } else {
            ++it;
        }
    }
    // QUrl keeps scheme and host in lower case.
    const QString key = QStringLiteral("%1://%2:%3")
                            .arg(url.scheme(), url.host())
                            .arg(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    Host& host = m_hosts[key];
    if (!host.manager) {
        host.manager = new QNetworkAccessManager(this);
        connect(host.manager, &QNetworkAccessManager::finished, this, &HttpClient::replyResult, Qt::QueuedConnection);
    } else if (host.freeConnections > 0) {
        // The request takes one of the free connections, maybe the newest: the oldest may
        // still wait.
        --host.freeConnections;
    }
    return host.manager;
}

void HttpClient::replyDone(QNetworkAccessManager* manager)
{
    const auto host = std::find_if(m_hosts.begin(), m_hosts.end(), [manager](const Host& h) { return h.manager == manager; });
    if (host != m_hosts.end() && host->freeConnections++ == 0) {
        host->freeSince.start();
    }
    if (--m_replies[manager] > 0) {
        return;
    }
    m_replies.remove(manager);
    if (host == m_hosts.end()) {
        manager->deleteLater();
    }
}

void HttpClient::get(const QString& url, const HttpParams& params, const HttpCallback& callback,
                     const HttpParams& headers, const ProgressListener& downloadProgress, ReplyCap cap)
{
    postRequest(false, url, headers, params, QByteArray(), callback, downloadProgress, cap);
}

void HttpClient::post(const QString& url, const HttpParams& params, const HttpCallback& callback,
                      const HttpParams& headers, const ProgressListener& downloadProgress, Resend resend)
{
    postRequest(true, url, headers, params, QByteArray(), callback, downloadProgress, ServiceReply, resend);
}

void HttpClient::post(const QString& url, const QByteArray& body, const HttpCallback& callback,
                      const HttpParams& headers, const ProgressListener& downloadProgress, Resend resend)
{
    postRequest(true, url, headers, HttpParams(), body, callback, downloadProgress, ServiceReply, resend);
}

void HttpClient::request(bool post, const QString& url, const HttpParams& params, const HttpCallback& callback,
                         const HttpParams& headers, const ProgressListener& downloadProgress)
{
    postRequest(post, url, headers, params, QByteArray(), callback, downloadProgress);
}

void HttpClient::postRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                             const QByteArray& body, const HttpCallback& callback,
                             const ProgressListener& downloadProgress, ReplyCap cap, Resend resend)
{
    emit startRequest(post, url, headers, params, body, callback, downloadProgress, cap, resend);
}

void HttpClient::doRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                           const QByteArray& body, const HttpCallback& callback,
                           const ProgressListener& downloadProgress, HttpClient::ReplyCap cap,
                           HttpClient::Resend resend)
{
    QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Addresses may come from the service (head images): never local files or the like.
        qWarning("HttpClient::doRequest: not sent, scheme \"%s\" is not http or https", qPrintable(scheme));
        callFailed(callback, QByteArray(), CONNECT_FAILED_TEXT, Failure::Unsent);
        return;
    }

    QUrlQuery query;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        query.addQueryItem(it.key(), QString::fromUtf8(QUrl::toPercentEncoding(it.value().toString())));
    }
    if (!post && !query.isEmpty()) {
        target.setQuery(query);
    }

    QNetworkRequest request(target);
    // TLS keeps Qt's default protocols and full verification of the server.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        request.setRawHeader(it.key().toUtf8(), it.value().toByteArray());
    }
    // The service's headers carry the token: they never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         headers.isEmpty() ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(m_transferTimeout);
    // The cap on what arrives (counted after decompression) bounds a compressed bomb.
    request.setDecompressedSafetyCheckThreshold(-1);

    QNetworkAccessManager* manager = managerForNextRequest(target);
    QNetworkReply* reply = nullptr;
    if (post) {
        const bool json = !body.isNull() || query.isEmpty();
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          json ? QStringLiteral("application/json;charset=UTF-8")
                               : QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8"));
        const QByteArray data = !body.isNull() ? body : query.query().toUtf8();
        if (resend == SendOnce) {
            // Qt reads the body from the device itself, never from a copy of its own.
            request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            auto* device = new OnceBody(data, nullptr);
            reply = manager->post(request, device);
            device->setParent(reply);
        } else {
            reply = manager->post(request, data);
        }
    } else {
        reply = manager->get(request);
    }
    ++m_replies[manager];
    m_pending.insert(reply, {callback, cap == Download ? m_downloadMaxBytes : m_serviceMaxBytes, {}, QString(), false});
    reply->setReadBufferSize(READ_BUFFER_BYTES);
    // Qt tells when the request, or a part of its body, has been written.
    connect(reply, &QNetworkReply::requestSent, this, [this, reply] { markWritten(reply); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this, reply](qint64 sent, qint64) {
        if (sent > 0) {
            markWritten(reply);
        }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        // An answer came, so the request was written, also where Qt never said so (a POST
        // without a body).
        markWritten(reply);
        checkSize(reply, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeData(reply); });
    QTimer::singleShot(m_deadline, reply, [this, reply] {
        giveUp(reply, CONNECT_FAILED_TEXT, QStringLiteral("no answer within %1 ms").arg(m_deadline));
    });
    if (downloadProgress) {
        // The answer has begun once its status and headers are in, though no byte of its
        // body may come for a while.
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, downloadProgress] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            downloadProgress(0, length.isValid() ? length.toLongLong() : -1);
        }, Qt::QueuedConnection);
        connect(reply, &QNetworkReply::downloadProgress, reply, downloadProgress, Qt::QueuedConnection);
    }
}

void HttpClient::markWritten(QNetworkReply* reply)
{
    const auto it = m_pending.find(reply);
    if (it != m_pending.end()) {
        it->written = true;
    }
}

void HttpClient::checkSize(QNetworkReply* reply, qint64 size)
{
    const auto it = m_pending.constFind(reply);
    if (it != m_pending.cend() && size > it->maxBytes) {
        giveUp(reply, TOO_LARGE_TEXT, QStringLiteral("the reply passed its cap of %1 bytes").arg(it->maxBytes));
    }
}

void HttpClient::takeData(QNetworkReply* reply)
{
    const auto it = m_pending.find(reply);
    if (it == m_pending.end() || !it->failure.isEmpty() || !reply->isOpen()) {
        return;
    }
    // A read reserves all it asks for: no more than arrived, up to one byte past the cap.
    it->body += reply->read(qMin(reply->bytesAvailable(), it->maxBytes + 1 - it->body.size()));
    checkSize(reply, it->body.size());
}

void HttpClient::giveUp(QNetworkReply* reply, const QString& message, const QString& reason)
{
    const auto it = m_pending.find(reply);
    if (it == m_pending.end() || !it->failure.isEmpty() || reply->isFinished()) {
        return;
    }
    it->failure = message;
    qCritical("HttpClient::giveUp: %s, %s", qPrintable(reply->url().path()), qPrintable(reason));
    reply->abort();
}

void HttpClient::replyResult(QNetworkReply* reply)
{
    // A callback may run the event loop, in which the manager can be given up: it stays
    // until this reply is done with.
    QNetworkAccessManager* const manager = reply->manager();
    const auto it = m_pending.find(reply);
    if (it != m_pending.end()) {
        takeData(reply);
        const Pending pending = it.value();
        m_pending.erase(it);
        QByteArray body = pending.failure.isEmpty() ? pending.body : QByteArray();
        if (reply->error() == QNetworkReply::NoError && body.size() > pending.maxBytes) {
            // The last bytes passed the cap.
            qCritical("HttpClient::giveUp: %s, the reply passed its cap of %lld bytes",
                      qPrintable(reply->url().path()), pending.maxBytes);
            body.clear();
            // Given up before its end, it cannot tell what the server made of the request.
            callFailed(pending.callback, body, TOO_LARGE_TEXT, Failure::Unanswered);
        } else if (reply->error() != QNetworkReply::NoError) {
            qCritical("HttpClient::replyResult: %s", qPrintable(errorText(reply)));
            QString message = pending.failure;
            if (message.isEmpty() && answeredByServer(reply)) {
                message = QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
            }
            if (message.isEmpty()) {
                message = CONNECT_FAILED_TEXT;
            }
            Failure how = Failure::Other;
            if (pending.failure != TOO_LARGE_TEXT && !pending.written) {
                // No byte of it left: refused, no TLS, or given up while connecting. (Qt sends a
                // request again on a new connection when its connection closes before the
                // answer; the first one counts as written.)
                how = Failure::Unsent;
            } else if (pending.failure.isEmpty() && reply->error() == QNetworkReply::ContentReSendError) {
                // Only a body sent once refuses to be read again.
                how = Failure::ResendRefused;
            } else if (pending.failure == TOO_LARGE_TEXT || !answeredByServer(reply) || brokeOff(reply)) {
                // Written, or maybe written, and no answer came, or one that broke off or was
                // given up as too large before its end, which would have told: the server may
                // have run it.
                how = Failure::Unanswered;
            }
            callFailed(pending.callback, body, message, how);
        } else {
            pending.callback(true, body, QString());
        }
    }
    reply->close();
    reply->deleteLater();
    replyDone(manager);
}
