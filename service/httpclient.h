#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QNetworkReply;

// Request headers or parameters, sent in key order.
using HttpParams = QMap<QString, QVariant>;
// Completion of one request: ok, the body the server sent, and the failure text.
using HttpCallback = std::function<void(bool ok, const QByteArray& body, const QString& message)>;
// Download progress of one request; total is -1 when the reply carries no length.
using ProgressListener = std::function<void(qint64 received, qint64 total)>;

Q_DECLARE_METATYPE(HttpCallback)
Q_DECLARE_METATYPE(ProgressListener)

// The program's one HTTP layer. Any thread may start a request: it is handed to the
// client's thread (the GUI thread) by a queued signal, sent there, and its callback runs
// there too, also for a request started on that thread, in a later pass of its loop.
// Every request has a transfer time-out, after which it fails like a lost connection.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // Used when a request fails without a message of the server's own.
    static const QString CONNECT_FAILED_TEXT;

    explicit HttpClient(QObject* parent);

    // GET; the parameters, when there are any, replace the URL's query.
    void get(const QString& url, const HttpParams& params, const HttpCallback& callback,
             const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener());
    // POST of the parameters as a form, or of an empty JSON-typed body when there are none.
    void post(const QString& url, const HttpParams& params, const HttpCallback& callback,
              const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener());
    // POST of a JSON body.
    void post(const QString& url, const QByteArray& body, const HttpCallback& callback,
              const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener());
    void request(bool post, const QString& url, const HttpParams& params, const HttpCallback& callback,
                 const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener());
    // A non-null body wins over the parameters.
    void postRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                     const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress);

signals:
    void startRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                      const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress);

private:
    void doRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                   const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress);
    void replyResult(QNetworkReply* reply);

    QNetworkAccessManager m_manager;
    QHash<QNetworkReply*, HttpCallback> m_pending;
    const int m_transferTimeout;
};
