/*
 * Answers HTTPS requests from a table of endpoints over one shared state, and spoils chosen
 * answers on demand. A request arrives at handle(), which logs it, takes at most one fault for it,
 * lets answer() check access and run the endpoint, has keepState() commit the changes, and then
 * sends, delays, holds or cuts the reply. Replies held back wait in m_held until releaseHeld() or
 * dropHeld(). Addresses contain the ports actually bound, so start() must succeed before
 * serviceUrl() or useAsService() gives usable values.
 */
#include "servicedouble.h"

#include "doublestore.h"
#include "endpoints.h"

#include "core/appconfig.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <utility>

namespace {

QString tlsFile(const char* name)
{
    return QStringLiteral(GV_DOUBLE_TLS_DIR "/") + QLatin1String(name);
}

QSslConfiguration serverConfiguration()
{
    QSslConfiguration config;
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(tlsFile("server.pem"));
    if (!chain.isEmpty()) {
        config.setLocalCertificate(chain.first());
    }
    QFile keyFile(tlsFile("server.key"));
    if (keyFile.open(QIODevice::ReadOnly)) {
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    }
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Offering nothing but HTTP/1.1 keeps a client that also speaks HTTP/2 from negotiating it.
    config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    return config;
}

// Gives keys such as "GET user/action/userInfo". Paths carry no leading slash, because
// serviceUrl() already ends in one.
QString endpointKey(const QString& method, const QString& path)
{
    return method + QLatin1Char(' ') + path;
}

} // namespace

Fault Fault::delay(int ms)
{
    Fault fault;
    fault.delayMs = ms;
    return fault;
}

Fault Fault::trickle(int delayMs, int spreadMs)
{
    Fault fault;
    fault.delayMs = delayMs;
    fault.spreadMs = spreadMs;
    return fault;
}

Fault Fault::hang()
{
    Fault fault;
    fault.noAnswer = true;
    return fault;
}

Fault Fault::hold()
{
    Fault fault;
    fault.held = true;
    return fault;
}

Fault Fault::holdBody(int spreadMs)
{
    Fault fault;
    fault.bodyHeld = true;
    fault.spreadMs = spreadMs;
    return fault;
}

Fault Fault::cutBody()
{
    Fault fault;
    fault.bodyCut = true;
    return fault;
}

Fault Fault::dropConnection()
{
    Fault fault;
    fault.drop = true;
    return fault;
}

Fault Fault::resetKeptConnection()
{
    Fault fault;
    fault.resetKept = true;
    return fault;
}

Fault Fault::goAwayAfterRunning()
{
    Fault fault;
    fault.goAway = true;
    return fault;
}

Fault Fault::dropAfterRunning()
{
    Fault fault;
    fault.runThenDrop = true;
    return fault;
}

Fault Fault::dropThenRunLater(int ms)
{
    Fault fault;
    fault.drop = true;
    fault.runAnyway = true;
    fault.delayMs = ms;
    return fault;
}

Fault Fault::dropThenRunOnRelease()
{
    Fault fault;
    fault.drop = true;
    fault.runAnyway = true;
    fault.held = true;
    return fault;
}

// The endpoint's own reply is thrown away in handle(); what it changed stays.
Fault Fault::answerAfterRunning(const DoubleReply& reply)
{
    Fault fault;
    fault.reply = reply;
    fault.runAnyway = true;
    return fault;
}

Fault Fault::answer(const DoubleReply& reply)
{
    Fault fault;
    fault.reply = reply;
    return fault;
}

Fault Fault::editEnvelope(std::function<void(QJsonObject& envelope)> edit)
{
    Fault fault;
    fault.edit = std::move(edit);
    return fault;
}

ServiceDouble::ServiceDouble(QObject* parent)
    : QObject(parent)
    , appSign(AppConfig::get(AppConfig::AppSign))
    , m_push(QStringLiteral("/push/websocket"), m_state, this)
    , m_pk(QStringLiteral("/pk/websocket"), m_state, this)
{
    // m_state is declared before both channels, so it is already built when they receive it above.
    m_https.setSslConfiguration(serverConfiguration());
    connect(&m_https, &QSslServer::startedEncryptionHandshake, this, [this](QSslSocket* socket) {
        if (cutHandshakes > 0) {
            --cutHandshakes;
            socket->abort();
        }
    });
    connect(&m_https, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_https.nextPendingConnection()) {
            // Being a child of the double is what lets stop() find the connection through
            // findChildren().
            auto* connection = new HttpConnection(socket, this);
            connect(connection, &HttpConnection::requestReceived, this, &ServiceDouble::handle);
        }
    });
    addEndpoints(coreEndpoints());
    addEndpoints(cloudEndpoints());
    addEndpoints(accountEndpoints() + socialEndpoints() + messageEndpoints());
    addEndpoints(pkEndpoints(*this));
}

bool ServiceDouble::start(const DoublePorts& wanted)
{
    // A wanted port of 0 skips the first attempt, and a wanted port that is taken falls through to
    // the second, where the system picks one. Callers therefore have to read the result from
    // ports().
    const bool https = (wanted.service != 0 && m_https.listen(QHostAddress::LocalHost, wanted.service))
                       || m_https.listen(QHostAddress::LocalHost, 0);
    return https && m_push.listen(wanted.push) && m_pk.listen(wanted.pk);
}

DoublePorts ServiceDouble::ports() const
{
    return {m_https.serverPort(), m_push.port(), m_pk.port()};
}

// The state, the faults, the request log and the entries in m_held survive this call.
void ServiceDouble::stop()
{
    m_https.close();
    for (HttpConnection* connection : findChildren<HttpConnection*>()) {
        connection->drop();
    }
    m_push.close();
    m_pk.close();
}

QString ServiceDouble::serviceUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(m_https.serverPort());
}

QString ServiceDouble::url(const QString& path) const
{
    return serviceUrl() + path;
}

QString ServiceDouble::caFile()
{
    return tlsFile("ca.pem");
}

void ServiceDouble::useAsService() const
{
    qputenv("GAVRO_SERVICE_URL", serviceUrl().toUtf8());
    qputenv("GAVRO_PUSH_WS_URL", m_push.url().toUtf8());
    qputenv("GAVRO_PK_WS_URL", m_pk.url().toUtf8());
    qputenv("GAVRO_EXTRA_CA_FILE", caFile().toUtf8());
}

void ServiceDouble::addEndpoints(const QList<Endpoint>& endpoints)
{
    for (const Endpoint& endpoint : endpoints) {
        m_endpoints.insert(endpointKey(endpoint.method, endpoint.path), endpoint);
    }
}

void ServiceDouble::addFault(const QString& path, const Fault& fault)
{
    m_faults.append({path, fault});
}

void ServiceDouble::clearFaults()
{
    m_faults.clear();
}

int ServiceDouble::releaseHeld()
{
    // The list is emptied before anything is sent, so an answer that gets held while this loop
    // runs lands in the new list and waits for the next release.
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    for (const HeldAnswer& answer : held) {
        // An answer is sent only while its connection is open.
        if (answer.connection || answer.detached) {
            answer.send();
        }
    }
    // Entries whose connection had closed in the meantime are counted too.
    return int(held.size());
}

int ServiceDouble::dropHeld()
{
    const QList<HeldAnswer> held = std::exchange(m_held, {});
    for (const HeldAnswer& answer : held) {
        // A request held back without its connection never runs.
        if (answer.connection) {
            answer.connection->drop();
        }
    }
    return int(held.size());
}

// Walks the faults in the order they were added. With skip 1 and times 2, the first matching
// request passes, the second and third are hit, and the fault is then removed. A fault that skips
// a request lets the search go on, so a later fault can still hit that request.
std::optional<Fault> ServiceDouble::takeFault(const QString& path, bool kept)
{
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        auto& [faultPath, fault] = m_faults[i];
        // A resetKept fault on a new connection is passed over before its skip count is touched.
        if ((!faultPath.isEmpty() && faultPath != path) || (fault.resetKept && !kept)) {
            continue;
        }
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        // Copied first, because removeAt() would leave the reference pointing at a removed
        // element.
        const Fault taken = fault;
        if (fault.times > 0 && --fault.times == 0) {
            m_faults.removeAt(i);
        }
        return taken;
    }
    return std::nullopt;
}

void ServiceDouble::handle(HttpConnection* connection, const DoubleRequest& received)
{
    requests.append(received);
    const std::optional<Fault> fault = takeFault(received.path, connection->answered() > 0);
    if (fault && fault->noAnswer) {
        return;
    }
    if (fault && (fault->drop || fault->resetKept)) {
        connection->drop();
        if (fault->drop && fault->runAnyway) {
            // Captures the request by value, since this may run long after handle() has returned.
            const auto run = [this, received] {
                DoubleRequest request = received;
                answer(request);
                keepState();
            };
            if (fault->held) {
                m_held.append({nullptr, run, true});
            } else {
                QTimer::singleShot(fault->delayMs, this, run);
            }
        }
        return;
    }
    DoubleRequest request = received;
    if (fault && (fault->goAway || fault->runThenDrop)) {
        // The endpoint runs and its changes are committed before the connection goes, so a
        // repeated request meets the changed state.
        answer(request);
        keepState();
        if (fault->goAway) {
            stop();
        } else {
            connection->drop();
        }
        return;
    }
    // A canned reply without runAnyway skips the endpoint altogether.
    DoubleReply reply = !fault || !fault->reply || fault->runAnyway ? answer(request) : DoubleReply();
    if (fault && fault->reply) {
        reply = *fault->reply;
    }
    // Committed before sending, so a client does not see success for a change the store refused.
    // The failure also replaces a canned reply.
    if (!keepState()) {
        reply = DoubleReply::failure(QStringLiteral("服务器繁忙，请稍后再试"), 500);
    }
    // Works on whichever reply was chosen above; a body that is not a JSON object reaches edit as
    // an empty envelope.
    if (fault && fault->edit) {
        QJsonObject envelope = QJsonDocument::fromJson(reply.body).object();
        fault->edit(envelope);
        reply.body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    }
    const int spreadMs = fault ? fault->spreadMs : 0;
    const auto send = [this, connection, reply, spreadMs, path = received.path] {
        emit answerBegun(path);
        connection->reply(reply, spreadMs, [this, path] { emit answerWritten(path); });
    };
    // The first matching branch wins: a cut body goes before a held body, then a held answer, then
    // a delay. A delay set together with one of the others has no effect here.
    if (fault && fault->bodyCut) {
        emit answerBegun(received.path);
        connection->replyHead(reply, spreadMs);
        connection->close();
    } else if (fault && fault->bodyHeld) {
        emit answerBegun(received.path);
        connection->replyHead(reply, spreadMs);
        m_held.append({connection, [this, connection, path = received.path] {
                           connection->replyRest([this, path] { emit answerWritten(path); });
                       }});
    } else if (fault && fault->held) {
        m_held.append({connection, send});
    } else if (fault && fault->delayMs > 0) {
        // With the connection as context, the timer's call is cancelled if the connection is
        // destroyed first.
        QTimer::singleShot(fault->delayMs, connection, send);
    } else {
        send();
    }
}

bool ServiceDouble::keepState()
{
    return !m_store || m_store->commit(m_state);
}

DoubleReply ServiceDouble::answer(DoubleRequest& request)
{
    // Stored files are served before the table lookup and need neither signature nor token.
    if (request.method == QLatin1String("GET") && m_state.files.contains(request.path)) {
        const bool png = request.path.endsWith(QLatin1String(".png"));
        return DoubleReply::raw(200, m_state.files.value(request.path),
                                png ? "image/png" : "application/octet-stream");
    }
    const auto it = m_endpoints.constFind(endpointKey(request.method, request.path));
    if (it == m_endpoints.cend()) {
        return DoubleReply::raw(404, R"({"code":404,"message":"no such endpoint","success":false})",
                                "application/json;charset=UTF-8");
    }
    // The signature is checked before the token, so a request lacking both gets 403, not 401.
    if (QString::fromUtf8(request.header("AppSign")) != appSign) {
        return DoubleReply::failure(QStringLiteral("非法请求"), 403);
    }
    if (it->access != Access::Open) {
        // A user id of 0 means the token belongs to nobody. The id is written into the request
        // because the handler reads it from there.
        request.userId = m_state.userOf(QString::fromUtf8(request.header("token")));
        if (request.userId == 0) {
            return DoubleReply::failure(QStringLiteral("登录已失效，请重新登录"), 401);
        }
        if (it->access == Access::Member && !m_state.isMember(request.userId)) {
            return DoubleReply::failure(QStringLiteral("您不是会员"), 403);
        }
    }
    return it->handler(*this, request);
}
