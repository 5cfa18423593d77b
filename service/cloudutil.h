#pragma once

#include "service/cloudrecords.h"
#include "service/httpclient.h"
#include "service/messagerecords.h"
#include "service/pkrecords.h"
#include "service/userrecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>

// Completion of every service call, on the GUI thread. On success data is the reply's
// "data" and the message is empty; on failure data is the whole reply object (an empty
// one when there is none, or when no answer of the service's came: a gateway's reply is
// none) and the message the service's text or the client's fixed text.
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
//                 callback(User(data.toObject()), ok, message);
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
    // Deletes the client at the end of main(), so its connections close while the
    // application object still exists; later requests are dropped without a word. Safe
    // while other threads start requests: they hand theirs over before or not at all.
    static void releaseDefault();
    static HttpClient* getDefault();

    // AppSign, appPkgName, appVersion, equipment and token.
    static HttpParams defaultHeader();

    // The service calls, from any thread.
    static void get(const QString& path, const HttpParams& params, const CloudCallback& callback,
                    const ProgressListener& progress = ProgressListener());
    // A request with an effect the service would run a second time is sent once
    // (HttpClient::SendOnce): a lost answer is then a failure.
    static void post(const QString& path, const HttpParams& params, const CloudCallback& callback,
                     const ProgressListener& progress = ProgressListener(),
                     HttpClient::Resend resend = HttpClient::MayResend);
    static void post(const QString& path, const QByteArray& body, const CloudCallback& callback,
                     const ProgressListener& progress = ProgressListener(),
                     HttpClient::Resend resend = HttpClient::MayResend);
    // A plain GET of an absolute http or https address: no service headers, no envelope,
    // and the download cap on its size.
    static void download(const QString& url, const HttpCallback& callback);

    // The login: the token (stored encrypted under the signature) and the user record
    // (stored as compact JSON). GUI thread. Each call is a change of the login, after
    // which the sign-in replies of requests sent before it store nothing.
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
    // The text rows a chapter keeps, its current text included, for the signed-in user:
    // OneChapter::DEFAULT_MAX_HISTORY_COUNT, four times as many for a member.
    static int historyLimit();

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

    // Account, profile, social, ranking and message endpoints. Every callback runs once,
    // on the GUI thread. On failure records wrap the error object, texts are empty, counts 0 and lists empty.
    //
    // Sign-in and account (acl/login/). A password travels only as the upper-case
    // hexadecimal MD5 of its UTF-8 bytes. A sign-in stores the login (setToken, the user
    // without its "token") before calling back; a reply that is no user object, or whose
    // token is missing, is a failed sign-in and leaves an earlier login in place. So does a
    // reply that comes after the login changed since its request went out (another sign-in
    // won, or a sign-out): it fails with LATE_SIGN_IN. login's data is the reply's user
    // object, "token" included.
    static const QString LATE_SIGN_IN;
    static void login(const QString& email, const QString& password, const CloudCallback& callback);
    static void getScanLoginCode(const std::function<void(const QString& code, bool ok, const QString& message)>& callback);
    // Fails with exactly "user" while the scanned code waits for the phone's confirmation,
    // and with exactly "error code" when the service refuses the code.
    static void getScanToken(const QString& code, const std::function<void(bool ok, const QString& message)>& callback);
    // Refreshes the stored user; the token stays the one held. A reply after the login
    // changed stores nothing and fails with LATE_SIGN_IN.
    static void loginByToken(const std::function<void(bool ok, const QString& message)>& callback);
    // noBind: true for a new account, false for a password reset.
    static void sendEmailCode(const QString& email, bool noBind,
                              const std::function<void(const QString& value, bool ok, const QString& message)>& callback);
    static void emailRegister(const QString& email, const QString& code, const QString& password,
                              const std::function<void(bool ok, const QString& message)>& callback);
    static void forgetPassword(const QString& email, const QString& code, const QString& password,
                               const std::function<void(bool ok, const QString& message)>& callback);

    // Profiles, follows, sign-in, writing records, rankings and tickets (user/). The
    // service knows the logged-in user by the token; ids travel only for other users.
    static void getUserInfo(qint64 userId, const std::function<void(const User& user, bool ok, const QString& message)>& callback);
    // Sends the user's whole JSON object: the settings window gives only the changed key.
    static void changeUserInfo(const User& user, const std::function<void(bool ok, const QString& message)>& callback);
    // {"fansCount", "followsCount"}.
    static void getUserFansAndFollowsCount(qint64 userId, const CloudCallback& callback);
    // The logged-in user's fans (fans true) or follows; the array's objects only, also
    // when the reply failed.
    static void getUserFollowsOrFans(bool fans, int offset, int count,
                                     const std::function<void(const QList<Friend>& list, bool ok, const QString& message)>& callback);
    static void followUser(qint64 userId, bool unfollow, const std::function<void(bool ok, const QString& message)>& callback);
    // A JSON boolean: the logged-in user follows that user.
    static void isFriend(qint64 userId, const CloudCallback& callback);
    // An object from today's instants (ms since the epoch, as text) to words written.
    static void getUserTodayRecord(qint64 userId, const CloudCallback& callback);
    static void getUserLive(qint64 userId, int offset, int size,
                            const std::function<void(const QList<UserLive>& list, bool ok, const QString& message)>& callback);
    static void getSignInDay(const std::function<void(const SignIn& signIn, bool ok, const QString& message)>& callback);
    // The service's text about the rewards, lines separated by "\n".
    static void signInDay(const std::function<void(const QString& value, bool ok, const QString& message)>& callback);
    static void getUserTaskList(const std::function<void(const QList<TaskMsg>& list, bool ok, const QString& message)>& callback);
    // addList: today's unreported writing records, objects of "id", "count", "createAt",
    // "useTime", "isBlackHome" and "upload"; sent as one form field of compact JSON.
    static void uploadDayCount(const QJsonArray& addList, const CloudCallback& callback);
    // The rankings in place order: words today ("dayCount"), words in total ("allCount")
    // and experience ("experience").
    static void dayCountRank(const std::function<void(const QList<User>& list, bool ok, const QString& message)>& callback);
    static void allCountRank(const std::function<void(const QList<User>& list, bool ok, const QString& message)>& callback);
    static void exprRank(const std::function<void(const QList<User>& list, bool ok, const QString& message)>& callback);
    // The logged-in user's own entry of a ranking: {"rankCount", "rankNum"}.
    static void userDayCountRank(const CloudCallback& callback);
    static void userAllCountRank(const CloudCallback& callback);
    static void userExprRank(const CloudCallback& callback);
    // Gives room tickets to another user.
    static void giveTicketTo(qint64 toUserId, int count, const std::function<void(bool ok, const QString& message)>& callback);
    // Asks for count token tickets in exchange for lock keys (10 keys each).
    static void transformToTicket(int count, const std::function<void(bool ok, const QString& message)>& callback);

    // System notices, chats and the newest version (push/). The logged-in user's id is
    // sent where a request names the user.
    // Notices newer than lastTime, which travels in whole seconds since the epoch.
    static void getNoReadNoticeCount(const QDateTime& lastTime,
                                     const std::function<void(const int& count, bool ok, const QString& message)>& callback);
    // The newest count notices (always from the first one), non-empty objects only.
    static void getUserNotice(int count, const std::function<void(const QList<Notice>& list, bool ok, const QString& message)>& callback);
    // The logged-in user's chat messages not read yet, non-empty objects only; progress
    // hears the answer's head as it comes and its bytes as they arrive. When it fails,
    // failed hears first how many chats stood whole in what came of the answer (one cut on
    // the way, or one that cannot be read): the service counted every chat it served read.
    static void getUserNoReadChat(const std::function<void(const QList<ChatMsg>& list, bool ok, const QString& message)>& callback,
                                  const ProgressListener& progress = ProgressListener(),
                                  const std::function<void(qsizetype wholeChats)>& failed = {});
    // type: a chat content type (0 text).
    static void sendChat(int type, qint64 toUserId, const QString& content,
                         const std::function<void(bool ok, const QString& message)>& callback);
    // The application message "window_version".
    static void getNewVersion(const std::function<void(const AppMsg& appMsg, bool ok, const QString& message)>& callback);

    // PK rooms. The service knows the user's room from the token, so the calls after
    // enterPkRoom name no room. Each callback runs once, on the GUI thread; a failed call
    // gives an empty list, or a room wrapping the failure object.
    using PkRoomListCallback = std::function<void(const QList<PkRoom>& rooms, bool ok, const QString& message)>;
    using PkRoomCallback = std::function<void(const PkRoom& room, bool ok, const QString& message)>;
    // code: 200 entered; -10 the room wants its (right) password; anything else failed
    // (0 when the request failed on the way).
    using PkEntryCallback = std::function<void(const PkRoom& room, int code, const QString& message)>;
    using PkStatusCallback = std::function<void(bool ok, const QString& message)>;
    static void getPkRoomList(int offset, int count, const PkRoomListCallback& callback);
    // Every key of the room goes as a form field of its own.
    static void createPkRoom(const PkRoom& room, const PkRoomCallback& callback);
    static void enterPkRoom(qint64 pkRoomId, const QString& password, const PkEntryCallback& callback);
    static void leavePkRoom(const PkStatusCallback& callback);
    // The seven settings an owner may change; never the room's id or its device limit.
    static void updatePkRoomMsg(const PkRoom& room, const PkStatusCallback& callback);
    static void startPkRoom(const PkRoomCallback& callback);
    static void readyPkRoom(bool isReady, const PkStatusCallback& callback);
    static void kickPkUser(qint64 userId, const PkStatusCallback& callback);
    // The words typed since the last report.
    static void addPkUserCount(int addCount, const PkStatusCallback& callback);

private:
    // The completion that reads the reply envelope for the caller's callback.
    static HttpCallback envelope(const CloudCallback& callback);
    // post of the parameters with a completion that reads the envelope itself.
    static void postForm(const QString& path, const HttpParams& params, const HttpCallback& completion,
                         const ProgressListener& progress, HttpClient::Resend resend);
    // Runs request with the client under clientMutex, which initDefault and releaseDefault
    // take to replace it: no thread uses a client that is being deleted.
    static void send(const char* caller, const std::function<void(HttpClient&)>& request);

    static std::atomic<HttpClient*> httpClient;
    static std::atomic<bool> released;
    static QMutex clientMutex;
    static QMutex tokenMutex;
    static QString TOKEN;
    static std::atomic<qint64> USER_ID;
    // Counts the changes of the login (setToken).
    static std::atomic<quint64> LOGIN_CHANGES;
};
