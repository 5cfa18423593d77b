#pragma once

#include "service/httpclient.h"
#include "service/userrecords.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// Completion of every service call, on the GUI thread. On success data is the reply's
// "data" and the message is empty; on failure data is the whole reply object (an empty
// one when there is none) and the message the service's text or the client's fixed text.
using CloudCallback = std::function<void(const QJsonValue& data, bool ok, const QString& message)>;

// The program's client of the service (static only): the one HTTP client, the service
// addresses and fixed request headers, the request wrappers that read the reply
// envelope, and the login state (token, user, membership).
//
// An endpoint function builds its path (no leading slash) and either parameters (sent
// as the query of a GET or as a form) or a JSON body, calls get or post, and turns the
// CloudCallback's data into records:
//
//     void CloudUtil::getUserInfo(qint64 userId, std::function<void(const User&, bool, const QString&)> callback)
//     {
//         get("user/action/userInfo", {{"userId", userId}},
//             [callback](const QJsonValue& data, bool ok, const QString& message) {
//                 callback(User(ok ? data.toObject() : QJsonObject()), ok, message);
//             });
//     }
class CloudUtil
{
public:
    static const QString Equipment;   // header "equipment"
    static const QString AppPackage;  // header "appPkgName"
    static const QString AppVersion;  // the version shown to the user
    // The version code, in the header "appVersion" and in the update check.
    static constexpr int AppVersionCode = 10010;

    // The addresses and the signature are configuration values.
    // The service's base address, ending in "/".
    static QString GavroYunUrl();
    static QString WebSocketNoticeUrl();
    static QString WebSocketPkUrl();
    // The header "AppSign" and the key of the stored token.
    static QString AppSign();

    // Makes the one HTTP client (an earlier one is deleted later) and trusts the
    // configured extra certificate authority beside the system ones. GUI thread.
    static void initDefault(QObject* parent);
    static HttpClient* getDefault();

    // AppSign, appPkgName, appVersion, equipment and token.
    static HttpParams defaultHeader();

    // The service calls, from any thread.
    static void get(const QString& path, const HttpParams& params, const CloudCallback& callback,
                    const ProgressListener& progress = ProgressListener());
    static void post(const QString& path, const HttpParams& params, const CloudCallback& callback,
                     const ProgressListener& progress = ProgressListener());
    static void post(const QString& path, const QByteArray& body, const CloudCallback& callback,
                     const ProgressListener& progress = ProgressListener());
    // A plain GET of an absolute http or https address: no service headers, no envelope,
    // and the download cap on its size.
    static void download(const QString& url, const HttpCallback& callback);

    // The login: the token (stored encrypted under the signature) and the user record
    // (stored as compact JSON). GUI thread.
    static void setToken(const QString& token, const QJsonObject& user);
    static void logout();
    // Replaces the stored user only.
    static void setUserMsg(const QJsonObject& user);

    // From any thread. The token is read from the store while none is cached; an
    // unreadable one gives an empty token.
    static QString getToken();
    // The stored user, read anew on every call.
    static User getLoginUser();
    static qint64 getUserId();
    // Membership: now is strictly before the stored user's "vipOverDate".
    static bool isVip();

private:
    // The completion that reads the reply envelope for the caller's callback.
    static HttpCallback envelope(const CloudCallback& callback);
    static HttpClient* client(const char* caller);

    static std::atomic<HttpClient*> httpClient;
    static QMutex tokenMutex;
    static QString TOKEN;
    static std::atomic<qint64> USER_ID;
};
