#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Request headers or parameters, sent in key order.
using HttpParams = QMap<QString, QVariant>;
// Completion of one request: ok, the body the server sent, and the failure text.
using HttpCallback = std::function<void(bool ok, const QByteArray& body, const QString& message)>;
// Download progress of one request: heard with received 0 once the answer's status and
// headers are in, then as its bytes arrive; total is -1 when the reply carries no length.
using ProgressListener = std::function<void(qint64 received, qint64 total)>;

Q_DECLARE_METATYPE(HttpCallback)
Q_DECLARE_METATYPE(ProgressListener)

// The program's one HTTP layer. Any thread may start a request: it is handed to the
// client's thread (the GUI thread) by a queued signal, sent there, and its callback runs
// there too, also for a request started on that thread, in a later pass of its loop.
//
// Limits (configuration values, read when the client is made): every request fails like a
// lost connection after its transfer time-out (no data moving) and after its deadline
// (from sending to the last byte, however steadily data trickles in). A reply larger than
// its cap (service replies and downloads have caps of their own) is aborted as soon as
// its declared length or the bytes received pass the cap, and fails with TOO_LARGE_TEXT as
// unanswered (failedUnanswered): what the server made of the request is in what was not read.
// Bytes are counted after decompression, as they arrive: Qt may buffer only a bounded
// amount, so a fast reply without a length (or a compressed bomb) stops near its cap.
//
// No request rides a connection that sat idle longer than KEPT_IDLE_MS: a gateway or the
// server may have dropped it meanwhile without a word, and a request written into it is
// lost on the way though the server never saw it. The bound holds per host (scheme, host
// and port), each with an access manager of its own: requests to a host close together
// share their connections, whatever other hosts were asked meanwhile (head images); the
// first after an idle spell opens new ones (a fresh access manager, the previous one kept
// until every reply of it is done with).
//
// A status that a gateway on the way gives for the server behind it (502, 503, 504, 520 to
// 524) is no answer of the server's: the request fails with CONNECT_FAILED_TEXT, whatever
// words came with it, and counts as unanswered. So does an answer that breaks off or stalls
// after its status: what the server made of the request is in the part that never came.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // Used when a request fails without a message of the server's own (a gateway's words
    // are none).
    static const QString CONNECT_FAILED_TEXT;
    // A reply larger than its cap.
    static const QString TOO_LARGE_TEXT;
    // How long a kept connection may sit idle and still carry a request, in ms: well below
    // the keep-alive limits of common servers and gateways.
    static constexpr qint64 KEPT_IDLE_MS = 2000;

    // Which byte cap a request's reply has.
    enum ReplyCap { ServiceReply, Download };
    Q_ENUM(ReplyCap)
    // Whether a POST may reach the server twice. Qt sends a request again by itself, on a
    // new connection, when its connection closes before the answer; the server may have
    // run it already. Sent once, such a request fails instead (ContentReSendError).
    enum Resend { MayResend, SendOnce };
    Q_ENUM(Resend)

    explicit HttpClient(QObject* parent);

    // Inside a failed request's callback, on the client's thread: whether the request failed
    // before any of it was written (no connection, a failed TLS handshake, its time ran out
    // while connecting; or the address not sent at all), so the server cannot have received
    // it. False elsewhere.
    static bool failedUnsent();
    // Inside a failed request's callback, on the client's thread: whether a request sent once
    // failed because Qt would have sent it again (its connection closed before any answer:
    // a kept connection dropped while idle, or the server ran it and went away). The server
    // may or may not have run it. False elsewhere.
    static bool failedResendRefused();
    // Inside a failed request's callback, on the client's thread: whether the request may
    // have reached the server and no whole answer came (its connection closed or timed out
    // after it was written, a refused resend included, or the answer broke off, stalled or
    // passed its cap after its status), so the server may or may not have run it; a
    // gateway's status counts as no answer. False for a request never written and for the
    // server's own answer come whole, an error status too.
    static bool failedUnanswered();

    // GET; the parameters, when there are any, replace the URL's query.
    void get(const QString& url, const HttpParams& params, const HttpCallback& callback,
             const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener(),
             ReplyCap cap = ServiceReply);
    // POST of the parameters as a form, or of an empty JSON-typed body when there are none.
    void post(const QString& url, const HttpParams& params, const HttpCallback& callback,
              const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener(),
              Resend resend = MayResend);
    // POST of a JSON body.
    void post(const QString& url, const QByteArray& body, const HttpCallback& callback,
              const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener(),
              Resend resend = MayResend);
    void request(bool post, const QString& url, const HttpParams& params, const HttpCallback& callback,
                 const HttpParams& headers = HttpParams(), const ProgressListener& downloadProgress = ProgressListener());
    // A non-null body wins over the parameters.
    void postRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                     const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress,
                     ReplyCap cap = ServiceReply, Resend resend = MayResend);

signals:
    void startRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                      const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress,
                      HttpClient::ReplyCap cap, HttpClient::Resend resend);

private:
    // A request in flight: its callback, its byte cap, the body received so far, why the
    // client gave up on it (once it did), and whether any of the request was written.
    struct Pending {
        HttpCallback callback;
        qint64 maxBytes = 0;
        QByteArray body;
        QString failure;
        bool written = false;
    };

    // One host's connections: the access manager its requests go out with, how many of its
    // connections may be free (an upper bound), and since when the oldest of them has been.
    struct Host {
        QNetworkAccessManager* manager = nullptr;
        int freeConnections = 0;
        QElapsedTimer freeSince;
    };

    // The manager the next request to url goes out with: a new one when a connection of
    // the host's current one may have sat idle past KEPT_IDLE_MS. Managers of other hosts
    // idle that long are given up on the way.
    QNetworkAccessManager* managerForNextRequest(const QUrl& url);
    // A reply of the manager is done with, its callback returned: its connection is free
    // from now on; a manager given up is deleted once none of its replies is left.
    void replyDone(QNetworkAccessManager* manager);

    void doRequest(bool post, const QString& url, const HttpParams& headers, const HttpParams& params,
                   const QByteArray& body, const HttpCallback& callback, const ProgressListener& downloadProgress,
                   HttpClient::ReplyCap cap, HttpClient::Resend resend);
    void replyResult(QNetworkReply* reply);
    void markWritten(QNetworkReply* reply);
    // Takes what arrived into the pending body, giving up once it passes the cap.
    void takeData(QNetworkReply* reply);
    // Aborts a reply that passed its cap (size known so far: the larger of the declared
    // length and the bytes received).
    void checkSize(QNetworkReply* reply, qint64 size);
    // Aborts the reply; it completes with message, and reason is logged.
    void giveUp(QNetworkReply* reply, const QString& message, const QString& reason);

    // By "scheme://host:port".
    QHash<QString, Host> m_hosts;
    // Of every manager, a host's current one or one given up: its replies not yet done with
    // (on their way, or in their callback, which may run the event loop for long).
    QHash<QNetworkAccessManager*, int> m_replies;
    QHash<QNetworkReply*, Pending> m_pending;
    const int m_transferTimeout;
    const int m_deadline;
    const qint64 m_serviceMaxBytes;
    const qint64 m_downloadMaxBytes;
};
