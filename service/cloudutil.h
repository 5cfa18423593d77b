#pragma once

#include "service/cloudrecords.h"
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
    // A plain GET of an absolute http or https address: no service headers, no envelope.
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

    // Cloud copies of books, under "cloud/action/". Members only: without membership
    // nothing is sent and the callback runs at once, on the calling thread, with an empty
    // result, ok false and "您不是会员". Otherwise the callback runs once on the GUI
    // thread; on failure a record wraps the reply's error object and a list is empty.
    using CloudBooksCallback = std::function<void(const QList<CloudBook>& list, bool ok, const QString& message)>;
    using UploadBookCallback = std::function<void(const UploadBook& record, bool ok, const QString& message)>;
    using UploadChapCallback = std::function<void(const UploadChap& record, bool ok, const QString& message)>;
    using CloudTextCallback = std::function<void(const QString& text, bool ok, const QString& message)>;
    using CloudStatusCallback = std::function<void(bool ok, const QString& message)>;
    // The user's cloud books; elements of the reply that are no objects are skipped.
    static void getCloudBooks(const CloudBooksCallback& callback);
    // One cloud book with its volumes and their chapter records (without texts), in cloud order.
    static void getCloudBook(qint64 bookId, const UploadBookCallback& callback);
    // One chapter's encoded text (CloudManager::decryptText); empty when the reply holds no text.
    static void getCloudChapterText(qint64 chapId, const CloudTextCallback& callback);
    // One chapter's record, with its encoded text.
    static void getCloudChapter(qint64 chapId, const UploadChapCallback& callback);
    // The book's structure as one JSON body; the reply carries the cloud ids, the local ids
    // echoed in "position" and, per chapter, whether its text is wanted ("canUpload").
    static void uploadBookMsg(const UploadBook& book, const UploadBookCallback& callback);
    // One chapter's encoded text (CloudManager::encryptText) with its record; the reply's
    // "md5" and "textUpdatedAt" are the chapter's new cloud marks.
    static void uploadChapterText(const UploadChap& chap, const QString& textBase64, const UploadChapCallback& callback);
    // Deletions, by records holding only their ids ("bookId"; "subId"; "subId" and "chapId").
    static void deleteUserBooks(const QList<UploadBook>& books, const CloudStatusCallback& callback);
    static void deleteUserSubs(const QList<UploadSub>& subs, const CloudStatusCallback& callback);
    static void deleteUserChaps(const QList<UploadChap>& chaps, const CloudStatusCallback& callback);

private:
    // The completion that reads the reply envelope for the caller's callback.
    static HttpCallback envelope(const CloudCallback& callback);
    static HttpClient* client(const char* caller);

    static std::atomic<HttpClient*> httpClient;
    static QMutex tokenMutex;
    static QString TOKEN;
    static std::atomic<qint64> USER_ID;
};
