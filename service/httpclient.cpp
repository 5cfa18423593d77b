#include "service/httpclient.h"

#include "core/appconfig.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

const QString HttpClient::CONNECT_FAILED_TEXT = QStringLiteral("无法连接到服务器，或服务器维护中");

namespace {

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

} // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , m_manager(this)
    , m_transferTimeout(AppConfig::serviceTimeoutMs())
{
    connect(this, &HttpClient::startRequest, this, &HttpClient::doRequest, Qt::QueuedConnection);
    connect(&m_manager, &QNetworkAccessManager::finished, this, &HttpClient::replyResult, Qt::QueuedConnection);
    qWarning("HttpClient::HttpClient: %s", qPrintable(m_manager.supportedSchemes().join(QLatin1Char(','))));
}

void HttpClient::get(const QString& url, const HttpParams& params, const HttpCallback& callback,
                     const HttpParams& headers, const ProgressListener& downloadProgress)
{
    postRequest(false, url, headers, params, QByteArray(), callback, downloadProgress);
}

void HttpClient::post(const QString& url, const HttpParams& params, const HttpCallback& callback,
                      const HttpParams& headers, const ProgressListener& downloadProgress)
{
    postRequest(true, url, headers, params, QByteArray(), callback, downloadProgress);
}

void HttpClient::post(const QString& url, const QByteArray& body, const HttpCallback& callback,
                      const HttpParams& headers, const ProgressListener& downloadProgress)
{
    postRequest(true, url, headers, HttpParams(), body, callback, downloadProgress);
}

void HttpClient::request(bool post, const QString& url, const HttpParams& params, const HttpCallback& callback,
                         const HttpParams& headers, const ProgressListener& downloadProgress)
{
    postRequest(post, url, headers, params, QByteArray(), callback, downloadProgress);
}

void HttpClient::postRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                             const QByteArray& body, const HttpCallback& callback,
                             const ProgressListener& downloadProgress)
{
    emit startRequest(post, url, headers, params, body, callback, downloadProgress);
}

void HttpClient::doRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                           const QByteArray& body, const HttpCallback& callback,
                           const ProgressListener& downloadProgress)
{
    QUrl target(url, QUrl::TolerantMode);
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Addresses may come from the service (head images): never local files or the like.
        qWarning("HttpClient::doRequest: not sent, scheme \"%s\" is not http or https", qPrintable(scheme));
        callback(false, QByteArray(), CONNECT_FAILED_TEXT);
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

    QNetworkReply* reply = nullptr;
    if (post) {
        const bool json = !body.isNull() || query.isEmpty();
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          json ? QStringLiteral("application/json;charset=UTF-8")
                               : QStringLiteral("application/x-www-form-urlencoded;charset=UTF-8"));
        const QByteArray data = !body.isNull() ? body : query.query().toUtf8();
        reply = m_manager.post(request, data);
    } else {
        reply = m_manager.get(request);
    }
    m_pending.insert(reply, callback);
    if (downloadProgress) {
        connect(reply, &QNetworkReply::downloadProgress, reply, downloadProgress, Qt::QueuedConnection);
    }
}

void HttpClient::replyResult(QNetworkReply* reply)
{
    const auto it = m_pending.find(reply);
    if (it != m_pending.end()) {
        const HttpCallback callback = it.value();
        m_pending.erase(it);
        // A reply aborted by the time-out is closed already.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        if (reply->error() != QNetworkReply::NoError) {
            qCritical("HttpClient::replyResult: %s", qPrintable(errorText(reply)));
            QString message = QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
            if (message.isEmpty()) {
                message = CONNECT_FAILED_TEXT;
            }
            callback(false, body, message);
        } else {
            callback(true, body, QString());
        }
    }
    reply->close();
    reply->deleteLater();
}
