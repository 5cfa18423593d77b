#pragma once

#include "doublechannel.h"
#include "doublehttp.h"
#include "doublestate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QString>

#include <functional>
#include <optional>

class DoubleStore;
class ServiceDouble;

// Who may call an endpoint. Every call must carry the configured "AppSign".
enum class Access {
    Open,   // anybody
    User,   // a valid token: the request's userId is its user
    Member, // a valid token of a user whose membership runs
};

// One endpoint of the service: the handler answers a request that passed the access check.
struct Endpoint {
    QString method;
    QString path;
    Access access;
    std::function<DoubleReply(ServiceDouble& service, const DoubleRequest& request)> handler;
};

// A fault the double injects into the requests of one path (an empty path: every
// request); of several, the first added that matches hits. The request is logged anyway.
struct Fault {
    // Answers this much later (with drop and runAnyway: runs the endpoint this much later).
    int delayMs = 0;
    // Writes the answer's body in pieces over this many ms, the first with the head: a
    // large answer arriving slowly.
    int spreadMs = 0;
    // Never answers, keeping the connection open (the endpoint does not run).
    bool noAnswer = false;
    // Runs the endpoint and keeps its answer until releaseHeld() (with drop and runAnyway:
    // runs the endpoint then, never on dropHeld()).
    bool held = false;
    // Runs the endpoint and writes the answer's status and headers at once (with the first
    // piece of its body when spreadMs is above 0), the rest of the body on releaseHeld().
    bool bodyHeld = false;
    // Runs the endpoint, writes the answer's status and headers (with the first of the
    // body's pieces when spreadMs is above 0), then closes the connection once they went
    // out: the rest of the body never comes.
    bool bodyCut = false;
    // Closes the connection without an answer.
    bool drop = false;
    // On a kept connection (one that answered a request before): resets it without running
    // the request, as a connection dropped silently while idle (by a gateway on the way, or
    // the service's idle close crossing the request). Requests on new connections pass by.
    bool resetKept = false;
    // Runs the endpoint and keeps what it changed, then stops the double instead of
    // answering: the service went away, and a request sent again is refused.
    bool goAway = false;
    // Runs the endpoint and keeps what it changed, then closes the connection without an
    // answer: the answer is lost, the double stays up and answers a request sent again.
    bool runThenDrop = false;
    // Answers this instead of the endpoint (error statuses, malformed bodies).
    std::optional<DoubleReply> reply;
    // With drop or reply: the endpoint runs all the same and keeps what it changed, as behind
    // a gateway that cut the program off (and passes the request on) or answered for the
    // service (a time-out of its own while the service stores the request).
    bool runAnyway = false;
    // Changes the envelope the endpoint answered (wrong types, missing keys).
    std::function<void(QJsonObject& envelope)> edit;
    // How many requests it hits; -1: all of them.
    int times = -1;
    // How many matching requests it lets through untouched before it hits.
    int skip = 0;

    static Fault delay(int ms);
    static Fault trickle(int delayMs, int spreadMs);
    static Fault hang();
    static Fault hold();
    static Fault holdBody(int spreadMs);
    static Fault cutBody();
    static Fault dropConnection();
    static Fault resetKeptConnection();
    static Fault goAwayAfterRunning();
    static Fault dropAfterRunning();
    static Fault dropThenRunLater(int ms);
    // Closes the connection without an answer; the endpoint runs on releaseHeld(), as a
    // request a gateway passes on once the program gave it up.
    static Fault dropThenRunOnRelease();
    static Fault answerAfterRunning(const DoubleReply& reply);
    static Fault answer(const DoubleReply& reply);
    static Fault editEnvelope(std::function<void(QJsonObject& envelope)> edit);
};

// The ports of the double's three servers; 0: one the system picks.
struct DoublePorts {
    quint16 service = 0;
    quint16 push = 0;
    quint16 pk = 0;
};

// The service's local double: HTTPS with a test certificate on a loopback port (trusted
// only through the test certificate authority, caFile()), plus the push and PK
// WebSocket endpoints. Endpoints come from tables (endpoints.h); every request is logged.
// It runs in the event loop of the thread that made it.
class ServiceDouble : public QObject
{
    Q_OBJECT
public:
    explicit ServiceDouble(QObject* parent = nullptr);

    // Listens on the wanted ports where they are free and on ports the system picks for
    // the others; false when one of the three cannot listen at all.
    bool start(const DoublePorts& wanted = DoublePorts());
    DoublePorts ports() const;
    // Closes the servers and every connection (a later request is refused).
    void stop();

    // "https://127.0.0.1:<port>/", the base every service path is appended to.
    QString serviceUrl() const;
    QString url(const QString& path) const;
    DoubleChannel& push() { return m_push; }
    DoubleChannel& pk() { return m_pk; }
    static QString caFile();
    // Points this process's configuration values (service and WebSocket addresses, extra
    // certificate authority) at the double; CloudUtil::initDefault then trusts it.
    void useAsService() const;

    // The signature requests must carry; the configured one unless a test sets another.
    QString appSign;
    DoubleState& state() { return m_state; }

    // Push channel: sends the notice to every connected push device of the user but the
    // one that connected with exceptToken (the device a chat came from); how many got it.
    int pushToUser(qint64 userId, const QJsonObject& notice, const QString& exceptToken = QString())
    {
        return m_push.send(userId, notice, exceptToken);
    }

    // Adds endpoints; one with the method and path of an earlier one replaces it.
    void addEndpoints(const QList<Endpoint>& endpoints);
    void addFault(const QString& path, const Fault& fault);
    void clearFaults();
    // Sends the answers, or the rest of their bodies, held back (Fault::hold,
    // Fault::holdBody) on the connections still open, and runs the requests held back
    // (Fault::dropThenRunOnRelease); how many.
    int releaseHeld();
    // Closes the connections of the answers held back instead: the answers are lost, the
    // requests held back never run; how many.
    int dropHeld();
    // How many answers and requests are held back.
    int heldCount() const { return int(m_held.size()); }

    // Every request received, in arrival order, also those refused or never answered.
    QList<DoubleRequest> requests;
    // How many of the next new connections are closed as their TLS handshake begins: the
    // client cannot have written any of its request.
    int cutHandshakes = 0;

    // With a store, what a request changed is committed to it before the answer leaves;
    // an answer that cannot be kept is replaced by a failure (500). Not owned.
    void setStore(DoubleStore* store) { m_store = store; }
    // Commits the state to the store, if there is one; false when it refuses.
    bool keepState();

signals:
    // The first bytes of an answer to a request of the path were written, and its last.
    void answerBegun(const QString& path);
    void answerWritten(const QString& path);

private:
    void handle(HttpConnection* connection, const DoubleRequest& received);
    DoubleReply answer(DoubleRequest& request);
    // kept: the request came on a connection that answered before.
    std::optional<Fault> takeFault(const QString& path, bool kept);

    QSslServer m_https;
    DoubleState m_state;
    DoubleChannel m_push;
    DoubleChannel m_pk;
    QHash<QString, Endpoint> m_endpoints;
    QList<QPair<QString, Fault>> m_faults;
    struct HeldAnswer {
        QPointer<HttpConnection> connection;
        std::function<void()> send;
        // A request whose connection is gone: send runs it.
        bool detached = false;
    };
    QList<HeldAnswer> m_held;
    DoubleStore* m_store = nullptr;
};
