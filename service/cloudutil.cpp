/*
 * Sends the program's requests to the service and keeps the login whose token they carry. A
 * service call builds its address and headers on the calling thread, passes through send, which
 * hands it to the shared client under clientMutex, and comes back through envelope, which unpacks
 * the reply for the caller's callback. The login lives in the settings store with the token and
 * user id cached in memory: setToken writes both places, while getToken and getUserId fill an
 * empty cache from the store. Requests need initDefault first; after releaseDefault they are
 * dropped.
 */
#include "service/cloudutil.h"

#include "books/onechapter.h"
#include "core/appconfig.h"
#include "core/encryptutil.h"
#include "core/gvsettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>

const QString CloudUtil::Equipment = QStringLiteral("windows");
const QString CloudUtil::AppPackage = QStringLiteral("com.gavro.write");
const QString CloudUtil::AppVersion = QStringLiteral("1.0.1");

std::atomic<HttpClient*> CloudUtil::httpClient{nullptr};
std::atomic<bool> CloudUtil::released{false};
QMutex CloudUtil::clientMutex;
QMutex CloudUtil::tokenMutex;
QString CloudUtil::TOKEN;
// 0 means that no id is cached, which makes getUserId read the stored user.
std::atomic<qint64> CloudUtil::USER_ID{0};
std::atomic<quint64> CloudUtil::LOGIN_CHANGES{0};

namespace {

const QString LOGIN_GROUP = QStringLiteral("Login");
const QString TOKEN_KEY = QStringLiteral("UserToken");
const QString USER_KEY = QStringLiteral("UserMsg");

// Storing and reading the token must use the same key, so a changed signature in the configuration
// leaves an already stored token unreadable.
QByteArray tokenKey()
{
    return CloudUtil::AppSign().toUtf8();
}

// Adds the configured extra certificate authority to the trusted ones. Adding one ends
// Qt's lazy loading of the system's authorities, so those are listed first.
void trustExtraAuthority()
{
    const QString file = AppConfig::get(AppConfig::ExtraCaFile);
    if (file.isEmpty()) {
        return;
    }
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
    if (extra.isEmpty()) {
        qWarning("CloudUtil::initDefault: the extra certificate authority file holds no certificate");
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> authorities = config.caCertificates();
    if (authorities.isEmpty()) {
        authorities = QSslConfiguration::systemCaCertificates();
    }
    for (const QSslCertificate& certificate : extra) {
        if (!authorities.contains(certificate)) {
            authorities.append(certificate);
        }
    }
    // The default configuration applies only to connections opened later, which is why initDefault
    // does this before it creates the client.
    config.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace

QString CloudUtil::GavroYunUrl()
{
    return AppConfig::get(AppConfig::ServiceUrl);
}

QString CloudUtil::WebSocketNoticeUrl()
{
    return AppConfig::get(AppConfig::PushSocketUrl);
}

QString CloudUtil::WebSocketPkUrl()
{
    return AppConfig::get(AppConfig::PkSocketUrl);
}

QString CloudUtil::AppSign()
{
    return AppConfig::get(AppConfig::AppSign);
}

void CloudUtil::initDefault(QObject* parent)
{
    trustExtraAuthority();
    // Also where main() does not release the client (the tests), it goes while the
    // application object is whole: once that object's destructor has begun, the network
    // thread still delivering an event of the client's finds no application and crashes.
    static const bool releasedAtExit = [] {
        // The static's initializer runs once per process, so repeated calls of initDefault still
        // register a single exit routine.
        qAddPostRoutine(&CloudUtil::releaseDefault);
        return true;
    }();
    Q_UNUSED(releasedAtExit)
    HttpClient* created = new HttpClient(parent);
    HttpClient* previous = nullptr;
    {
        QMutexLocker locker(&clientMutex);
        // The swap happens under the lock, so a request goes either wholly to the old client or
        // wholly to the new one.
        previous = httpClient.exchange(created);
    }
    if (previous) {
        previous->deleteLater();
    }
}

void CloudUtil::releaseDefault()
{
    HttpClient* client = nullptr;
    {
        // Waits for a request another thread is handing over; after this no thread finds it.
        QMutexLocker locker(&clientMutex);
        // Set before the pointer is cleared, under the same lock, so send can tell a client that
        // was released from one that was never made and logs only the latter.
        released = true;
        client = httpClient.exchange(nullptr);
    }
    // Deleted outside the lock, so threads in send don't wait for the teardown. A second call,
    // such as the exit routine after main() has released the client, gets a null pointer and
    // deletes nothing.
    delete client;
}

HttpClient* CloudUtil::getDefault()
{
    return httpClient.load();
}

HttpParams CloudUtil::defaultHeader()
{
    HttpParams headers;
    headers.insert(QStringLiteral("equipment"), Equipment);
    headers.insert(QStringLiteral("appPkgName"), AppPackage);
    headers.insert(QStringLiteral("AppSign"), AppSign());
    headers.insert(QStringLiteral("appVersion"), AppVersionCode);
    // Logged out the token is empty, and a header with an empty value is not sent at all.
    headers.insert(QStringLiteral("token"), getToken());
    return headers;
}

void CloudUtil::send(const char* caller, const std::function<void(HttpClient&)>& request)
{
    // Handing a request over only posts an event to the client's thread, so the lock never
    // waits for that thread.
    QMutexLocker locker(&clientMutex);
    HttpClient* client = httpClient.load();
    // Without a client the request is not run, so the callback it carries is not called either.
    if (client) {
        request(*client);
    } else if (!released) {
        qCritical("CloudUtil::%s: no HTTP client, initDefault was not called", caller);
    }
}

void CloudUtil::get(const QString& path, const HttpParams& params, const CloudCallback& callback,
                    const ProgressListener& progress)
{
    const QString url = GavroYunUrl() + path;
    // Built before send takes clientMutex: reading the token takes tokenMutex and may read the
    // store, and this way the two locks are never held together.
    const HttpParams headers = defaultHeader();
    send("get", [&](HttpClient& http) { http.get(url, params, envelope(callback), headers, progress); });
}

void CloudUtil::post(const QString& path, const HttpParams& params, const CloudCallback& callback,
                     const ProgressListener& progress, HttpClient::Resend resend)
{
    postForm(path, params, envelope(callback), progress, resend);
}

void CloudUtil::postForm(const QString& path, const HttpParams& params, const HttpCallback& completion,
                         const ProgressListener& progress, HttpClient::Resend resend)
{
    const QString url = GavroYunUrl() + path;
    const HttpParams headers = defaultHeader();
    // Capturing by reference is enough because send runs the function before it returns.
    send("post", [&](HttpClient& http) { http.post(url, params, completion, headers, progress, resend); });
}

void CloudUtil::post(const QString& path, const QByteArray& body, const CloudCallback& callback,
                     const ProgressListener& progress, HttpClient::Resend resend)
{
    const QString url = GavroYunUrl() + path;
    const HttpParams headers = defaultHeader();
    send("post", [&](HttpClient& http) { http.post(url, body, envelope(callback), headers, progress, resend); });
}

void CloudUtil::download(const QString& url, const HttpCallback& callback)
{
    send("download", [&](HttpClient& http) {
        http.get(url, HttpParams(), callback, HttpParams(), ProgressListener(), HttpClient::Download);
    });
}

HttpCallback CloudUtil::envelope(const CloudCallback& callback)
{
    return [callback](bool ok, const QByteArray& body, const QString& message) {
        // A body that is not a JSON object parses to an empty object.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        if (!ok) {
            callback(HttpClient::failedUnanswered() ? QJsonObject() : object, false, message);
            return;
        }
        // A request that succeeded as HTTP can still be refused by the service: then the callback
        // gets the whole reply object and the service's own message.
        const Response response(object);
        if (response.success()) {
            callback(response.data(), true, QString());
        } else {
            callback(object, false, response.message());
        }
    };
}

void CloudUtil::setToken(const QString& token, const QJsonObject& user)
{
    // The store is written before the cache. In the other order, a getToken call after a logout
    // had emptied the cache could load the old token again.
    GvSettings::setAppSetting(LOGIN_GROUP, TOKEN_KEY, EncryptUtil::encryptAES(tokenKey(), token.toUtf8()));
    setUserMsg(user);
    {
        QMutexLocker locker(&tokenMutex);
        TOKEN = token;
    }
    USER_ID.store(User(user).id());
    // Counted last, so code that sees the new count also finds the new token and id in place.
    ++LOGIN_CHANGES;
}

void CloudUtil::logout()
{
    // Both entries are overwritten with empty values, not removed, and the logout counts as a
    // login change like a sign-in.
    setToken(QString(), QJsonObject());
}

// Leaves USER_ID and LOGIN_CHANGES alone; the cached id follows at the next getLoginUser.
void CloudUtil::setUserMsg(const QJsonObject& user)
{
    GvSettings::setAppSetting(LOGIN_GROUP, USER_KEY,
                              QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
}

QString CloudUtil::getToken()
{
    // Held across the store read as well, so an old token read here during a setToken is replaced
    // when that call gets the lock.
    QMutexLocker locker(&tokenMutex);
    if (TOKEN.isEmpty()) {
        const QByteArray stored = GvSettings::getAppSetting(LOGIN_GROUP, TOKEN_KEY).toByteArray();
        TOKEN = QString::fromUtf8(EncryptUtil::decryptAES(tokenKey(), stored));
    }
    return TOKEN;
}

User CloudUtil::getLoginUser()
{
    const QVariant stored = GvSettings::getAppSetting(LOGIN_GROUP, USER_KEY);
    const User user(stored.isValid() ? QJsonDocument::fromJson(stored.toString().toUtf8()).object() : QJsonObject());
    // Every read also refreshes the cached id, which getUserId relies on.
    USER_ID.store(user.id());
    return user;
}

qint64 CloudUtil::getUserId()
{
    const qint64 id = USER_ID.load();
    if (id > 0) {
        return id;
    }
    // Called for its effect on USER_ID. While the stored user has no positive id, each call reads
    // the store again.
    getLoginUser();
    return USER_ID.load();
}

bool CloudUtil::isVip()
{
    return QDateTime::currentDateTime() < getLoginUser().vipOverDate();
}

int CloudUtil::historyLimit()
{
    // Membership is checked on each call, so the limit drops back once it runs out. A default of
    // 5, for example, would give a member 20.
    return OneChapter::DEFAULT_MAX_HISTORY_COUNT * (isVip() ? 4 : 1);
}
