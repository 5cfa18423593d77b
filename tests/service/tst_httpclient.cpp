/*
 * Sends requests through CloudUtil and HttpClient to servers inside the test and checks both ends:
 * what arrived, and what the callback was told. The service double records requests and can be
 * given a fault for a path; RawServer and ChunkedServer work on plain sockets for replies that
 * need control over lengths, pace and resets. The servers are shared by the tests, so cleanup()
 * empties the doubles' records and faults after each row. The time and size limits come from the
 * environment, which initTestCase() sets before the first request, since a client takes them when
 * it is constructed.
 */
#include "servicetest.h"

#include "core/appconfig.h"
#include "core/gziputil.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A plain HTTP server on a loopback port for replies the double does not give, one per
// connection. Paths: "trickle" declares 100,000 bytes and sends one every 100 ms;
// "declared/<n>" sends n bytes with their length; "undeclared/<n>" sends n bytes without;
// "gzip/<n>" sends n zero bytes gzip-compressed.
class RawServer : public QTcpServer
{
public:
    RawServer() { connect(this, &QTcpServer::newConnection, this, &RawServer::accept); }
    // The port is known once listen() has succeeded, so a url taken earlier would name port 0.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path); }

private:
    void accept()
    {
        // One signal may stand for several waiting connections, so the loop takes them until
        // nextPendingConnection() returns null.
        while (QTcpSocket* socket = nextPendingConnection()) {
            // The socket is also the context object: the lambda is disconnected when the socket is
            // destroyed and cannot be called with a dead pointer.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    // Runs whenever bytes arrive, so it may see a request in parts. It collects them on the
    // socket, waits for the blank line that ends the head, and answers once.
    static void answer(QTcpSocket* socket)
    {
        // The request so far lives on its socket: a later socket may get a freed one's address.
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        // Waits on as long as the head is incomplete. The second condition keeps bytes that arrive
        // after the answer from starting another one on the same connection.
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) {
            return;
        }
        socket->setProperty("answered", true);
        // "GET /gzip/5000 HTTP/1.1" has "/gzip/5000" as its second word; without the slash it
        // splits into "gzip" and "5000".
        const QList<QByteArray> path = request.split(' ').value(1).mid(1).split('/');
        // A path without a number gives 0, since value() returns an empty array for a missing
        // part.
        const qint64 size = path.value(1).toLongLong();
        if (path.value(0) == "trickle") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n");
            // A child of the socket, so it stops when the socket is deleted after the client hangs
            // up. At ten bytes a second the declared 100,000 would take almost three hours, far
            // past any limit of the tests.
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(100);
        } else if (path.value(0) == "gzip") {
            // A run of zeros shrinks to a small fraction, so the declared length of the packed
            // bytes says little about the size once unpacked. The client has to count what it
            // unpacks.
            const QByteArray bomb = GZipUtil::gzipCompress(QByteArray(size, '\0'));
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
                          "Connection: close\r\nContent-Length: "
                          + QByteArray::number(bomb.size()) + "\r\n\r\n");
            socket->write(bomb);
            socket->disconnectFromHost();
        } else if (path.value(0) == "declared") {
            // The length goes out ahead of the body, so a client can refuse an oversized reply
            // from the head alone.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(size) + "\r\n\r\n");
            socket->write(QByteArray(size, 'b'));
            socket->disconnectFromHost();
        } else {
            // Without a length, the closing of the connection marks the end of the body; the
            // client learns the size only by reading.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            socket->write(QByteArray(size, 'b'));
            // Closes after the bytes still queued have been written, so the body is not cut short.
            socket->disconnectFromHost();
        }
    }
};

// A server on its own thread that answers one request with up to size bytes in chunks,
// as fast as the connection takes them, until the client resets it; written() is what
// the connection took by then (what the client read, and what the kernels' buffers on
// both ends hold: a few MB on loopback).
class ChunkedServer
{
public:
    // Binds to port 0, which lets the kernel pick a free one, and asks for it with getsockname().
    // If one of the calls fails, m_port stays 0 and a request to url() cannot reach this server.
    explicit ChunkedServer(qint64 size)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_listener, 1) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        // Started in the body, when the members are all initialised: the atomics that the thread
        // writes to are declared after m_thread, so starting it in the initialiser list would be
        // too early.
        m_thread = std::thread([this, size] { serve(size); });
    }
    // The shutdown wakes a thread that still waits in accept() because no client came. The
    // listener is closed after the join, so the thread never works on a descriptor number that has
    // been given away.
    ~ChunkedServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/chunked").arg(m_port); }
    bool ended() const { return m_ended.load(); }
    qint64 written() const { return m_written.load(); }

private:
    // Runs on m_thread and handles a single client: reads the request up to its blank line, then
    // sends chunks until size bytes of content are out or a send fails.
    void serve(qint64 size)
    {
        // Negative after the destructor's shutdown; the body is then skipped and just m_ended is
        // set.
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0) {
            QByteArray request;
            char part[4096];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t got = ::recv(client, part, sizeof(part), 0);
                if (got <= 0) {
                    break;
                }
                request.append(part, got);
            }
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
            // The size line is hexadecimal: 10000 is 65,536 bytes of content. With that line and
            // the closing line break, one chunk is 65,545 bytes on the wire.
            const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'c') + "\r\n";
            // MSG_NOSIGNAL turns a write to a reset connection into an error return. Without it,
            // SIGPIPE would end the whole test program.
            bool open = ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
            // Counts content alone, while m_written counts wire bytes, the size lines included.
            for (qint64 sent = 0; open && sent < size; sent += 0x10000) {
                // send() may take just part of the buffer, and the next call goes on from there:
                // after 40,000 of 65,545 bytes, 25,545 remain. Starting again at the beginning
                // would break the chunk framing.
                for (qsizetype from = 0; open && from < chunk.size();) {
                    const ssize_t out = ::send(client, chunk.constData() + from, size_t(chunk.size() - from), MSG_NOSIGNAL);
                    // The client's reset shows up here as a failed send and ends both loops; the
                    // two lines below then add 0 and not the error's -1.
                    open = out > 0;
                    from += open ? out : 0;
                    m_written += open ? out : 0;
                }
            }
            ::close(client);
        }
        // Set last, so once ended() is true, written() no longer changes.
        m_ended = true;
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    // Written on the server's thread and read on the test's, hence atomic, like the count below.
    std::atomic<bool> m_ended{false};
    std::atomic<qint64> m_written{0};
};

// How a row sends its request.
enum Call { CloudGet, CloudPostForm, CloudPostBody, ClientPostBoth };

// Kept as text because the limits are handed over through environment variables. The time-out
// bounds a pause without data and the deadline the whole request; with 3 s below 5 s, a stalled
// reply meets the first and a trickling one the second.
const QString TIMEOUT_MS = QStringLiteral("3000");
const QString DEADLINE_MS = QStringLiteral("5000");
// Larger than the download cap, so a reply of 300,000 bytes tells the two apart: a service call
// may have it, a download may not.
constexpr qint64 SERVICE_CAP = 300000;
constexpr qint64 DOWNLOAD_CAP = 200000;

// Serves the endpoints where a test looks at the request, its order or its timing and has no use
// for the answer's content.
DoubleReply nothing(ServiceDouble&, const DoubleRequest&)
{
    return DoubleReply::success();
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void requestShape_data();
    void requestShape();
    void tokenHeaderFollowsLogin();
    void failures_data();
    void failures();
    void answerCutMidBody_data();
    void answerCutMidBody();
    void idleConnectionIsNotReused_data();
    void idleConnectionIsNotReused();
    void callbackOutlastsAnIdleSpell();
    void callbacksRunOnTheGuiThread();
    void repliesCompleteInReplyOrder();
    void stalledRequestTimesOut();
    void onlyHttpAddresses();
    void redirects_data();
    void redirects();
    void downloadIsPlain();
    void tricklingReplyMeetsTheDeadline();
    void replySizeCap_data();
    void replySizeCap();
    void replyHoldsTheMemoryOfItsBytes();
    void fastChunkedReplyStopsNearItsCap();

private:
    ServiceDouble m_service;
    ServiceDouble m_otherHost;
    RawServer m_raw;
};

void TestHttpClient::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // These four have to be set before the shared client exists. A client constructed earlier
    // would run with its own limits, and the tests for time and size would fail or take far
    // longer.
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", TIMEOUT_MS.toUtf8());
    qputenv("GAVRO_SERVICE_DEADLINE_MS", DEADLINE_MS.toUtf8());
    qputenv("GAVRO_SERVICE_MAX_BYTES", QByteArray::number(SERVICE_CAP));
    qputenv("GAVRO_DOWNLOAD_MAX_BYTES", QByteArray::number(DOWNLOAD_CAP));
    QVERIFY(m_raw.listen(QHostAddress::LocalHost));
    QVERIFY(m_otherHost.start());
    QVERIFY(startService(m_service));
    // Plain endpoints that are open without a login, so that requests without a token succeed too.
    m_service.addEndpoints({{"POST", "shape/post", Access::Open, nothing},
                            {"GET", "shape/get", Access::Open, nothing},
                            {"GET", "fast", Access::Open, nothing},
                            {"GET", "slow", Access::Open, nothing}});
    // Needed by the row "get keeps its own query", which asks the double's own endpoint for this
    // message.
    m_service.state().appMsgs.insert("window_version", QJsonObject{{"name", "window_version"}, {"value", "10011"}});
    // Starts the tests without a token; requestShape() checks that the header is then missing
    // altogether.
    CloudUtil::logout();
}

// Qt Test calls this after each data row, also after a failed one, so counts such as
// requests.size() start from 0 and a fault does not reach the next row.
void TestHttpClient::cleanup()
{
    m_service.requests.clear();
    m_service.clearFaults();
    m_otherHost.requests.clear();
    m_otherHost.clearFaults();
}

// The first four columns are what the caller passes in, the others what the double must receive.
void TestHttpClient::requestShape_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("sentPath");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QByteArray>("sentBody");

    const QString json = "application/json;charset=UTF-8";
    const QString form = "application/x-www-form-urlencoded;charset=UTF-8";
    // Holds the characters that mean something in a form or a query, plus a space and a Chinese
    // one; a wrong encoding would split the value or cut it short.
    const QString awkward = QString::fromUtf8("a+b c&d=中/=%#?");
    // With no fields the post is sent as JSON with an empty body, not as an empty form.
    QTest::newRow("post without fields")
        << int(CloudPostForm) << "shape/post" << QVariantMap() << QByteArray()
        << "POST" << "shape/post" << json << QVariantMap() << QByteArray("");
    // Numbers and booleans travel as their text; + & = / % ? are percent-encoded in
    // the body, spaces and Chinese are sent as they are.
    QTest::newRow("post form")
        << int(CloudPostForm) << "shape/post"
        << QVariantMap{{"textBase64", awkward}, {"count", 7}, {"isLock", true}} << QByteArray()
        << "POST" << "shape/post" << form
        << QVariantMap{{"textBase64", awkward}, {"count", "7"}, {"isLock", "true"}}
        << QByteArray("count=7&isLock=true&textBase64=a%2Bb c%26d%3D中%2F%3D%25#%3F");
    QTest::newRow("post json")
        << int(CloudPostBody) << "shape/post" << QVariantMap() << QByteArray(R"({"b":[1],"a":"中"})")
        << "POST" << "shape/post" << json << QVariantMap() << QByteArray(R"({"b":[1],"a":"中"})");
    // Both are given, and the field a=1 must appear nowhere: the body goes out unchanged and as
    // JSON.
    QTest::newRow("post body wins over fields")
        << int(ClientPostBoth) << "shape/post" << QVariantMap{{"a", 1}} << QByteArray(R"({"x":1})")
        << "POST" << "shape/post" << json << QVariantMap() << QByteArray(R"({"x":1})");
    // Fields passed in displace the query in the address: the received items are userId and s,
    // without old=1.
    QTest::newRow("get fields replace the query")
        << int(CloudGet) << "shape/get?old=1" << QVariantMap{{"userId", 5}, {"s", awkward}} << QByteArray()
        << "GET" << "shape/get" << QString() << QVariantMap{{"userId", "5"}, {"s", awkward}} << QByteArray("");
    // With no fields passed, the query in the address must survive, since setting an empty one
    // would wipe the name.
    QTest::newRow("get keeps its own query")
        << int(CloudGet) << "push/appMsg/getAppMsg?name=window_version" << QVariantMap() << QByteArray()
        << "GET" << "push/appMsg/getAppMsg" << QString() << QVariantMap{{"name", "window_version"}}
        << QByteArray("");
}

void TestHttpClient::requestShape()
{
    QFETCH(int, call);
    QFETCH(QString, path);
    QFETCH(QVariantMap, params);
    QFETCH(QByteArray, body);
    QFETCH(QString, method);
    QFETCH(QString, sentPath);
    QFETCH(QString, contentType);
    QFETCH(QVariantMap, fields);
    QFETCH(QByteArray, sentBody);

    const CallResult result = cloudCall([&](const CloudCallback& callback) {
        switch (Call(call)) {
        case CloudGet:
            CloudUtil::get(path, params, callback);
            break;
        case CloudPostForm:
            CloudUtil::post(path, params, callback);
            break;
        case CloudPostBody:
            CloudUtil::post(path, body, callback);
            break;
        case ClientPostBoth:
            // Calls the client directly because this row needs fields and a body in one request,
            // while the CloudUtil::post() calls above take one of them. The lambda turns the
            // client's callback into the cloud kind, with a null value for the data.
            CloudUtil::getDefault()->postRequest(true, CloudUtil::GavroYunUrl() + path, CloudUtil::defaultHeader(),
                                                 params, body, [callback](bool ok, const QByteArray&, const QString& m) {
                                                     callback(QJsonValue(), ok, m);
                                                 }, ProgressListener());
            break;
        }
    });
    // Tells a callback that never came from one that reported a failure.
    QVERIFY(result.done);
    QVERIFY2(result.ok, qPrintable(result.message));

    // Also shows that the request was not repeated, and makes first() below valid.
    QCOMPARE(m_service.requests.size(), 1);
    const DoubleRequest& request = m_service.requests.first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, sentPath);
    QCOMPARE(QString::fromUtf8(request.header("Content-Type")), contentType);
    // Compares the raw bytes, order included. A QVariantMap is sorted by key, so the form row goes
    // out as count, isLock, textBase64 although it was written down in another order.
    QCOMPARE(request.body, sentBody);
    QVariantMap received;
    // A GET carries its fields in the query, a POST in its body.
    const QMap<QString, QString> items = method == "GET" ? request.queryItems() : request.form();
    // A JSON body has no key=value pairs to read, so those rows expect an empty map. GET rows have
    // an empty content type and do come through here.
    if (contentType != "application/json;charset=UTF-8") {
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            received.insert(it.key(), it.value());
        }
    }
    QCOMPARE(received, fields);

    QCOMPARE(QString::fromUtf8(request.header("AppSign")), AppConfig::get(AppConfig::AppSign));
    QCOMPARE(request.header("appPkgName"), QByteArray("com.gavro.write"));
    QCOMPARE(request.header("appVersion"), QByteArray("10010"));
    QCOMPARE(request.header("equipment"), QByteArray("windows"));
    // No one is signed in, so the header must be absent and not merely empty.
    QVERIFY(!request.hasHeader("token"));
}

void TestHttpClient::tokenHeaderFollowsLogin()
{
    // The same call is sent twice, with a login and after logout, so that the token header is the
    // one difference looked for.
    const auto send = [] { return cloudCall([](const CloudCallback& c) { CloudUtil::post("shape/post", HttpParams(), c); }); };
    CloudUtil::setToken("tok-1", QJsonObject{{"id", 3}});
    QVERIFY(send().ok);
    CloudUtil::logout();
    // The client must look at the login for each request: a header remembered from the first call
    // would show up here.
    QVERIFY(send().ok);
    QCOMPARE(m_service.requests.size(), 2);
    QCOMPARE(m_service.requests.at(0).header("token"), QByteArray("tok-1"));
    QVERIFY(!m_service.requests.at(1).hasHeader("token"));
}

void TestHttpClient::failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Whether the callback learns that nothing of the request was sent.
    QTest::addColumn<bool>("unsent");
    // Whether it learns that the request may have reached the service and no answer came.
    QTest::addColumn<bool>("unanswered");

    const QString fixed = HttpClient::CONNECT_FAILED_TEXT;
    // An error status whose JSON has a text message: the callback gets that text and the body as
    // it came.
    QTest::newRow("status 500 with a message")
        << "500json" << QByteArray(R"({"message":"服务器忙"})") << "服务器忙" << false << false;
    QTest::newRow("status 502 with html")
        << "502html" << QByteArray("<html>bad gateway</html>") << fixed << false << true;
    // A message that is the number 5 is not shown as text; the fixed words take its place. The
    // service did answer, so neither flag is set.
    QTest::newRow("message not a text") << "500number" << QByteArray(R"({"message":5})") << fixed << false << false;
    // A gateway's status is no answer of the service's, and its words are not the service's.
    for (const int status : {502, 503, 504, 520, 521, 522, 523, 524}) {
        QTest::addRow("gateway status %d with a message", status)
            << QString("gateway/%1").arg(status) << QByteArray(R"({"message":"Endpoint request timed out"})") << fixed
            << false << true;
    }
    QTest::newRow("connection dropped") << "dropped" << QByteArray() << fixed << false << true;
    // The empty path makes failures() use the address of a double that has been stopped. No
    // connection came about, so the request counts as unsent.
    QTest::newRow("connection refused") << QString() << QByteArray() << fixed << true << false;
    // Qt sends the request again on a new connection, which is refused: it was sent all the same.
    QTest::newRow("service gone before answering, sent again and refused")
        << "gone" << QByteArray() << fixed << false << true;
    // The connection was made but not the encryption on it, so nothing of the request can have
    // gone out: unsent, like a refused connection.
    QTest::newRow("TLS handshake cut") << "cut" << QByteArray() << fixed << true << false;
    QTest::newRow("no TLS answer, given up while connecting") << "silent" << QByteArray() << fixed << true << false;
}

void TestHttpClient::failures()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, unsent);
    QFETCH(bool, unanswered);

    const QHash<QString, Fault> faults{
        {"500json", Fault::answer(DoubleReply::raw(500, R"({"message":"服务器忙"})", "application/json"))},
        {"502html", Fault::answer(DoubleReply::raw(502, "<html>bad gateway</html>", "text/html"))},
        {"500number", Fault::answer(DoubleReply::raw(500, R"({"message":5})", "application/json"))},
        {"dropped", Fault::dropConnection()},
    };
    // The status is read from the path itself: "gateway/503" answers with 503.
    if (path.startsWith("gateway/")) {
        m_service.addFault(path, Fault::answer(DoubleReply::raw(path.section('/', 1).toInt(), body, "application/json")));
    } else {
        // For a path not in the table this adds a default Fault to m_service, which has no effect
        // on the row, since its url is pointed elsewhere below.
        m_service.addFault(path, faults.value(path));
    }
    QString url = m_service.url(path);
    // Declared out here so that it is still running when the request is made; inside the branch it
    // would be gone by then.
    ServiceDouble gone;
    if (path.isEmpty()) {
        ServiceDouble stopped;
        QVERIFY(stopped.start());
        // The address is taken while the double runs and has a port. After stop() nothing listens
        // there, and the connection is refused.
        url = stopped.url("x");
        stopped.stop();
    } else if (path == "gone") {
        QVERIFY(gone.start());
        gone.addFault(path, Fault::goAwayAfterRunning());
        url = gone.url(path);
    } else if (path == "cut") {
        QVERIFY(gone.start());
        gone.cutHandshakes = 1;
        url = gone.url(path);
    } else if (path == "silent") {
        // Takes the connection and says nothing, so the TLS handshake never ends.
        url = m_raw.url(path).replace("http:", "https:");
    }
    // The log goes on from test to test, so the check below compares with the count from before
    // the request.
    const int logged = logLines("HttpClient::replyResult:");
    bool toldUnsent = false;
    bool toldUnanswered = false;
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        // The two answers hold while the callback runs and are back to false afterwards, as
        // checked below. They have to be read in here and carried out in local variables.
        CloudUtil::getDefault()->get(url, HttpParams(), [&, callback](bool ok, const QByteArray& body, const QString& text) {
            toldUnsent = HttpClient::failedUnsent();
            toldUnanswered = HttpClient::failedUnanswered();
            callback(ok, body, text);
        });
    });
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.body, body);
    QCOMPARE(result.message, message);
    QCOMPARE(toldUnsent, unsent);
    QCOMPARE(toldUnanswered, unanswered);
    // Outside a callback both read false, so a later caller cannot take over the reason of an
    // earlier failure.
    QVERIFY(!HttpClient::failedUnsent());
    QVERIFY(!HttpClient::failedUnanswered());
    // One critical line per failure, naming no address.
    QCOMPARE(logLines("HttpClient::replyResult:"), logged + 1);
    // An absolute count, unlike the one above: no test before this one may have logged the address
    // either.
    QCOMPARE(logLines("127.0.0.1"), 0);
}

void TestHttpClient::answerCutMidBody_data()
{
    QTest::addColumn<bool>("post");
    // Whether the rest of the body never comes (the transfer time-out ends the request)
    // rather than the connection closing.
    QTest::addColumn<bool>("stalls");
    QTest::addColumn<int>("status");
    // The stalled rows take about 3 s each, since the transfer time-out has to run out; the cut
    // ones end as soon as the head is in.
    QTest::newRow("GET, cut") << false << false << 200;
    QTest::newRow("POST without a body, cut") << true << false << 200;
    QTest::newRow("GET, stalled") << false << true << 200;
    QTest::newRow("POST without a body, stalled") << true << true << 200;
    QTest::newRow("error status, cut") << false << false << 500;
}

// The answer's body breaks off after its head came: the request was written and the server
// began to answer (whatever Qt told of its sending: nothing, for a POST without a body), but
// what it made of the request is in the part that never came.
void TestHttpClient::answerCutMidBody()
{
    QFETCH(bool, post);
    QFETCH(bool, stalls);
    QFETCH(int, status);
    // The body has 10,011 bytes, far more than the 500 given to holdBody(), so a good part of it
    // is still outstanding when the connection drops or the time-out comes.
    Fault cut = Fault::holdBody(500);
    cut.reply = DoubleReply::raw(status, "{\"data\":\"" + QByteArray(10000, 'x') + "\"}", "application/json");
    m_service.addFault("cutbody", cut);
    const QString url = m_service.url("cutbody");
    // The rest of the body goes nowhere once its head came, or is never sent.
    const ProgressListener headCame = [this, stalls](qint64, qint64) {
        if (!stalls) {
            m_service.dropHeld();
        }
    };
    // Both start as the opposite of what is expected, so a callback that left them alone could not
    // pass the checks.
    bool toldUnsent = true;
    bool toldUnanswered = false;
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        const HttpCallback told = [&, callback](bool ok, const QByteArray& body, const QString& text) {
            toldUnsent = HttpClient::failedUnsent();
            toldUnanswered = HttpClient::failedUnanswered();
            callback(ok, body, text);
        };
        if (post) {
            CloudUtil::getDefault()->post(url, HttpParams(), told, HttpParams(), headCame);
        } else {
            CloudUtil::getDefault()->get(url, HttpParams(), told, HttpParams(), headCame);
        }
    });
    QVERIFY2(result.done, "no answer within 15 s");
    QVERIFY(!result.ok);
    QCOMPARE(result.message, HttpClient::CONNECT_FAILED_TEXT);
    QVERIFY(!toldUnsent);
    QVERIFY(toldUnanswered);
    // In the stalled rows the double still holds the rest of the body; this lets go of it before
    // the next row.
    m_service.dropHeld();
}

void TestHttpClient::idleConnectionIsNotReused_data()
{
    QTest::addColumn<int>("idleMs");
    // Whether a download from another host ends halfway through the idle spell.
    QTest::addColumn<bool>("otherHost");
    QTest::addColumn<bool>("ok");
    // Requests close together share a connection: one reset before the request was read
    // leaves it unanswered.
    QTest::newRow("kept connection reset at once") << 0 << false << false;
    // Half a second beyond the bound, so that a timer firing a little late does not decide the
    // result.
    const int spell = int(HttpClient::KEPT_IDLE_MS + 500);
    QTest::newRow("after an idle spell, a new connection") << spell << false << true;
    // The bound holds per host: a head image from another host leaves the service's
    // connection idle all the same.
    QTest::newRow("after an idle spell with another host's reply in it, a new connection") << spell << true << true;
}

void TestHttpClient::idleConnectionIsNotReused()
{
    QFETCH(int, idleMs);
    QFETCH(bool, otherHost);
    QFETCH(bool, ok);

    // Posts one form with the SendOnce option and returns the result together with the flag, which
    // has to be read inside the callback.
    const auto sendOnce = [this] {
        bool unanswered = false;
        const CallResult result = httpCall([&](const HttpCallback& callback) {
            CloudUtil::getDefault()->post(
                m_service.url("shape/post"), HttpParams{{"n", 1}},
                [&unanswered, callback](bool done, const QByteArray& body, const QString& text) {
                    unanswered = HttpClient::failedUnanswered();
                    callback(done, body, text);
                },
                HttpParams(), ProgressListener(), HttpClient::SendOnce);
        });
        return std::make_pair(result, unanswered);
    };
    // Opens the connection that the second request may or may not find still in use.
    QVERIFY(sendOnce().first.ok);
    if (otherHost) {
        // Ends well within the bound before the next request to the service.
        const int before = int(HttpClient::KEPT_IDLE_MS / 2);
        QTest::qWait(before);
        m_otherHost.state().files.insert("img/other.png", "PNG bytes");
        QVERIFY(httpCall([this](const HttpCallback& c) { CloudUtil::download(m_otherHost.url("img/other.png"), c); }).ok);
        QTest::qWait(idleMs - before);
    } else {
        QTest::qWait(idleMs);
    }
    // Added after the wait and aimed at a kept connection: the second request fails if it reuses
    // the old one and succeeds on a new one. The outcome thus shows which of the two the client
    // took.
    m_service.addFault("shape/post", Fault::resetKeptConnection());
    const auto [result, unanswered] = sendOnce();
    QVERIFY(result.done);
    QCOMPARE(result.ok, ok);
    // A request reset on the kept connection may have arrived, so it is reported as unanswered and
    // the caller can decide what to do.
    QCOMPARE(unanswered, !ok);
    // One for each sendOnce(); a silent second try after the reset would make it three.
    QCOMPARE(requestsOf(m_service, "shape/post").size(), 2);
}

// A callback may run the event loop for long; an idle spell meanwhile gives up the access
// manager its reply came through, which must outlast that callback.
void TestHttpClient::callbackOutlastsAnIdleSpell()
{
    // The delay lets the fast reply finish first, so nothing else is under way while the slow
    // callback waits.
    m_service.addFault("slow", Fault::delay(300));
    bool fastDone = false;
    bool slowDone = false;
    bool innerOk = false;
    CloudUtil::getDefault()->get(m_service.url("fast"), HttpParams(),
                                 [&fastDone](bool, const QByteArray&, const QString&) { fastDone = true; });
    CloudUtil::getDefault()->get(m_service.url("slow"), HttpParams(), [&](bool, const QByteArray&, const QString&) {
        // Runs the event loop from within the callback for longer than the idle bound, so the next
        // request below starts after an idle spell.
        QTest::qWait(int(HttpClient::KEPT_IDLE_MS) + 300);
        innerOk = httpCall([this](const HttpCallback& c) {
                      CloudUtil::getDefault()->get(m_service.url("fast"), HttpParams(), c);
                  }).ok;
        // Gives pending deletions a chance to run while this callback is still on the stack. If
        // the old manager were destroyed now, the code the callback returns into would work on
        // freed memory.
        QTest::qWait(100);
        slowDone = true;
    });
    // Both requests started before the wait, so both must have ended before the captured locals go
    // out of scope.
    QTRY_VERIFY_WITH_TIMEOUT(fastDone && slowDone, 15000);
    QVERIFY(innerOk);
}

void TestHttpClient::callbacksRunOnTheGuiThread()
{
    constexpr int COUNT = 6;
    QList<CallResultPtr> results;
    // The result objects are made before a thread starts, and each task gets its own pointer, so
    // no thread touches the list itself.
    for (int i = 0; i < COUNT; ++i) {
        results.append(std::make_shared<CallResult>());
    }
    for (int i = 0; i < COUNT; ++i) {
        const CallResultPtr result = results.at(i);
        // Starts the calls from pool threads, which have no event loop of their own; even and odd
        // tasks take the GET and the POST way in.
        QThreadPool::globalInstance()->start([result, i] {
            if (i % 2 == 0) {
                CloudUtil::get("shape/get", HttpParams{{"n", i}}, recordInto(result));
            } else {
                CloudUtil::post("shape/post", HttpParams{{"n", i}}, recordInto(result));
            }
        });
    }
    // Runs the event loop of the main thread while waiting. The callbacks are delivered there, so
    // a plain blocking wait would never see them.
    QVERIFY(QTest::qWaitFor([&] {
        return std::all_of(results.cbegin(), results.cend(), [](const CallResultPtr& r) { return r->done; });
    }, 15000));
    for (const CallResultPtr& result : std::as_const(results)) {
        QVERIFY(result->ok);
        // Compares the thread noted when the callback ran with the one the application object
        // belongs to.
        QCOMPARE(result->thread, QCoreApplication::instance()->thread());
    }
    QCOMPARE(m_service.requests.size(), COUNT);
}

void TestHttpClient::repliesCompleteInReplyOrder()
{
    // Slow is asked for first and answered last; a client that queued its requests or its
    // callbacks would finish it first.
    m_service.addFault("slow", Fault::delay(1500));
    QStringList finished;
    const auto note = [&finished](const QString& name) {
        return [&finished, name](const QJsonValue&, bool ok, const QString&) {
            // A failure changes the recorded name, so the comparison of the list catches it along
            // with a wrong order.
            finished.append(name + (ok ? "" : " failed"));
        };
    };
    CloudUtil::get("slow", HttpParams(), note("slow"));
    CloudUtil::get("fast", HttpParams(), note("fast"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 15000);
    QCOMPARE(finished, QStringList({"fast", "slow"}));
}

void TestHttpClient::stalledRequestTimesOut()
{
    // The double takes the request and never replies, so with no data moving it is the 3 s
    // time-out that ends it, ahead of the 5 s deadline.
    m_service.addFault("stalled", Fault::hang());
    QElapsedTimer timer;
    timer.start();
    const CallResult result = cloudCall([](const CloudCallback& c) { CloudUtil::post("stalled", HttpParams(), c); });
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, HttpClient::CONNECT_FAILED_TEXT);
    // The time-out runs on a coarse timer, which may fire up to 5 % early.
    QVERIFY2(timer.elapsed() >= TIMEOUT_MS.toInt() * 9 / 10, qPrintable(QString::number(timer.elapsed())));
    // The timed-out request is not sent again; the service may have acted on it already.
    QCOMPARE(m_service.requests.size(), 1);
}

void TestHttpClient::onlyHttpAddresses()
{
    // The log line is what shows that the request was turned down before sending. A file that
    // could not be read would also fail, but without this line.
    const int logged = logLines("HttpClient::doRequest: not sent");
    const CallResult result = httpCall([](const HttpCallback& c) { CloudUtil::download("file:///etc/hostname", c); });
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QVERIFY(result.body.isEmpty());
    QCOMPARE(result.message, HttpClient::CONNECT_FAILED_TEXT);
    QCOMPARE(logLines("HttpClient::doRequest: not sent"), logged + 1);
}

void TestHttpClient::redirects_data()
{
    QTest::addColumn<bool>("serviceCall");
    QTest::addColumn<bool>("sameHost");
    QTest::addColumn<bool>("ok");
    QTest::newRow("service call, same host") << true << true << true;
    // The token and the signature must not reach another host.
    QTest::newRow("service call, other host") << true << false << false;
    QTest::newRow("download, other host") << false << false << true;
}

void TestHttpClient::redirects()
{
    QFETCH(bool, serviceCall);
    QFETCH(bool, sameHost);
    QFETCH(bool, ok);
    // A reference, not a copy: the file has to be placed in the running double that the redirect
    // points to.
    ServiceDouble& target = sameHost ? m_service : m_otherHost;
    target.state().files.insert("img/head.png", "PNG bytes");
    m_service.addFault("moved", Fault::answer(DoubleReply::redirect(target.url("img/head.png"))));
    // Signed in, so that the default headers carry a token which a redirect could take along.
    CloudUtil::setToken("tok-2", QJsonObject{{"id", 3}});
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        if (serviceCall) {
            // The default headers are what makes this a service call here; the download in the
            // other branch goes out without them.
            CloudUtil::getDefault()->get(m_service.url("moved"), HttpParams(), callback, CloudUtil::defaultHeader());
        } else {
            CloudUtil::download(m_service.url("moved"), callback);
        }
    });
    CloudUtil::logout();
    QVERIFY(result.done);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.body, ok ? QByteArray("PNG bytes") : QByteArray());
    if (!sameHost) {
        // Looks at the other double itself: a refused redirect must not have reached it even once,
        // while the download is expected there exactly once.
        QCOMPARE(m_otherHost.requests.size(), ok ? 1 : 0);
    }
}

void TestHttpClient::downloadIsPlain()
{
    // 100,000 bytes stay under the download cap of 200,000 and are still enough to pass through
    // the client's reading in earnest.
    const QByteArray image(100000, 'i');
    m_service.state().files.insert("img/big.png", image);
    QList<QPair<qint64, qint64>> progress;
    QList<QThread*> progressThreads;
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        CloudUtil::getDefault()->get(m_service.url("img/big.png"), HttpParams(), callback, HttpParams(),
                                     [&](qint64 received, qint64 total) {
                                         progress.append({received, total});
                                         progressThreads.append(QThread::currentThread());
                                     });
    });
    QVERIFY(result.ok);
    QCOMPARE(result.body, image);
    QVERIFY(!progress.isEmpty());
    // The last report must be the complete one, 100,000 of 100,000; a progress bar would otherwise
    // stop short of its end.
    QCOMPARE(progress.last(), qMakePair(qint64(image.size()), qint64(image.size())));
    QVERIFY(std::all_of(progressThreads.cbegin(), progressThreads.cend(), [](QThread* t) { return t == QCoreApplication::instance()->thread(); }));

    // Signed in on purpose: with no token to send, its absence from the request would prove
    // nothing.
    CloudUtil::setToken("tok-3", QJsonObject{{"id", 3}});
    QVERIFY(httpCall([&](const HttpCallback& c) { CloudUtil::download(m_service.url("img/big.png"), c); }).ok);
    CloudUtil::logout();
    // The plain get() above came first, so the last request is the one made by
    // CloudUtil::download().
    const DoubleRequest& request = m_service.requests.last();
    for (const char* header : {"AppSign", "appPkgName", "appVersion", "equipment", "token"}) {
        QVERIFY2(!request.hasHeader(header), header);
    }
}

// Data keeps moving, so the transfer time-out never fires: the deadline ends the request.
void TestHttpClient::tricklingReplyMeetsTheDeadline()
{
    // Counts lines from giveUp(), which tells an end by the deadline from one by the transfer
    // time-out.
    const int logged = logLines("HttpClient::giveUp:");
    bool toldUnanswered = false;
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        // One byte every 100 ms keeps the pauses far below 3 s. After 5 s about 50 of the 100,000
        // bytes have come, so the reply is nowhere near its end.
        CloudUtil::getDefault()->get(m_raw.url("trickle"), {}, [&, callback](bool ok, const QByteArray& body, const QString& text) {
            toldUnanswered = HttpClient::failedUnanswered();
            callback(ok, body, text);
        });
    });
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, HttpClient::CONNECT_FAILED_TEXT);
    QCOMPARE(logLines("HttpClient::giveUp:"), logged + 1);
    // Given up halfway through its answer.
    QVERIFY(toldUnanswered);
}

void TestHttpClient::replySizeCap_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    const QString size = QStringLiteral("%1/%2");
    // The cap itself is still allowed: 300,000 bytes pass here, and the next row is refused with
    // 300,001.
    QTest::newRow("service reply at its cap") << false << size.arg("declared").arg(SERVICE_CAP) << true;
    QTest::newRow("service reply declared too large") << false << size.arg("declared").arg(SERVICE_CAP + 1) << false;
    // 600,000 bytes with no length in the head: the client has to count while it reads and stop on
    // the way.
    QTest::newRow("service reply too large, no length") << false << size.arg("undeclared").arg(2 * SERVICE_CAP) << false;
    QTest::newRow("download at its cap") << true << size.arg("undeclared").arg(DOWNLOAD_CAP) << true;
    // The same 300,000 bytes that pass as a service reply exceed the 200,000 of a download, which
    // shows that each kind has its own cap.
    QTest::newRow("download a service reply may be") << true << size.arg("declared").arg(SERVICE_CAP) << false;
    QTest::newRow("download too large, no length") << true << size.arg("undeclared").arg(SERVICE_CAP) << false;
    // Unpacks to exactly 300,000 bytes, so compression as such is no ground for refusal.
    QTest::newRow("service reply under its cap, compressed") << false << size.arg("gzip").arg(SERVICE_CAP) << true;
    // 20,000,000 zero bytes unpacked, while the declared length is that of the small packed form;
    // a check of the length alone would let it in.
    QTest::newRow("compressed bomb") << false << size.arg("gzip").arg(20 * 1000 * 1000) << false;
}

void TestHttpClient::replySizeCap()
{
    QFETCH(bool, download);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    // Shared with the callback, so a callback that comes after httpCall() has stopped waiting
    // still has something to write to.
    const auto toldUnanswered = std::make_shared<bool>(false);
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        const HttpCallback told = [toldUnanswered, callback](bool ok, const QByteArray& body, const QString& message) {
            *toldUnanswered = HttpClient::failedUnanswered();
            callback(ok, body, message);
        };
        if (download) {
            CloudUtil::download(m_raw.url(path), told);
        } else {
            CloudUtil::getDefault()->get(m_raw.url(path), {}, told);
        }
    });
    QVERIFY(result.done);
    QCOMPARE(result.ok, ok);
    if (ok) {
        // The number in the path is the size asked for; for the compressed row it is the unpacked
        // size, so the body must arrive unpacked.
        QCOMPARE(result.body.size(), path.section('/', 1).toLongLong());
    } else {
        QCOMPARE(result.message, HttpClient::TOO_LARGE_TEXT);
        // What was read before the cap is thrown away, so a caller cannot mistake part of a reply
        // for the whole.
        QVERIFY(result.body.isEmpty());
        // Given up before its end, the answer tells nothing of what the server made of it.
        QVERIFY(*toldUnanswered);
    }
}

// A small reply's body holds about the memory of its bytes, not its cap: a read asks for no
// more than arrived, since it reserves all it asks for.
void TestHttpClient::replyHoldsTheMemoryOfItsBytes()
{
    const CallResult result = httpCall([this](const HttpCallback& callback) {
        CloudUtil::getDefault()->get(m_raw.url(QStringLiteral("declared/1000")), {}, callback);
    });
    QVERIFY(result.done);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.body.size(), 1000);
    // size() alone would not show the waste: capacity() is what the array has reserved. 1,000
    // bytes may hold less than 30,000, where reserving up to the cap would take 300,000.
    QVERIFY2(result.body.capacity() < SERVICE_CAP / 10, qPrintable(QString::number(result.body.capacity())));
}

// A large reply without a length, sent as fast as the client takes it: the client stops
// reading near its cap, so the server cannot push much more than that before the reset.
void TestHttpClient::fastChunkedReplyStopsNearItsCap()
{
    // 32 MiB, well above what the kernels' buffers hold, so that those few MB cannot blur the
    // result below.
    constexpr qint64 cap = 32 * 1024 * 1024;
    // Under load the reply may take long to reach its cap: the client's time limits are
    // generous, so only the cap ends it.
    qputenv("GAVRO_SERVICE_MAX_BYTES", QByteArray::number(cap));
    const QByteArray generous = "120000";
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", generous);
    qputenv("GAVRO_SERVICE_DEADLINE_MS", generous);
    // Takes the limits from the environment as it is constructed, so they are set just before and
    // put back right after. A client of its own leaves the shared one with the small limits.
    HttpClient client(nullptr);
    qputenv("GAVRO_SERVICE_MAX_BYTES", QByteArray::number(SERVICE_CAP));
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", TIMEOUT_MS.toUtf8());
    qputenv("GAVRO_SERVICE_DEADLINE_MS", DEADLINE_MS.toUtf8());
    // Offers 640 MiB, twenty times the cap, so the server cannot run out of data before the client
    // gives up.
    ChunkedServer server(20 * cap);
    const CallResultPtr result = std::make_shared<CallResult>();
    client.get(server.url(), {}, recordBodyInto(result));
    QTRY_VERIFY_WITH_TIMEOUT(result->done, 120000);
    QVERIFY(!result->ok);
    QCOMPARE(result->message, HttpClient::TOO_LARGE_TEXT);
    // The server notices the reset at its next send, a little after the client's callback; reading
    // the count before that could miss the last bytes.
    QTRY_VERIFY(server.ended());
    // The bound of 64 MiB leaves 32 MiB for what sits in the buffers of both ends, and is still a
    // tenth of what a client that read on to the end would take.
    QVERIFY2(server.written() < 2 * cap, qPrintable(QString::number(server.written())));
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
