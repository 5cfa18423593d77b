// Profile, follow, sign-in, writing-record, ranking and ticket endpoints of CloudUtil
// (user/action/ and user/friend/).

#include "service/cloudreplies.h"

#include <QJsonDocument>

using namespace CloudReplies;

void CloudUtil::getUserInfo(qint64 userId, const RecordCallback<User>& callback)
{
    get(QStringLiteral("user/action/userInfo"), {{"userId", userId}}, record(callback));
}

void CloudUtil::changeUserInfo(const User& user, const StatusCallback& callback)
{
    // The whole object goes out, including keys that User has no accessor for, so a user changed
    // after getUserInfo() returns with all the fields it came with.
    post(QStringLiteral("user/action/changeInfo"), QJsonDocument(user.getJson()).toJson(QJsonDocument::Compact),
         status(callback));
}

// The callback gets the reply's data unconverted, so the caller has to check its JSON type. The
// same holds for isFriend(), getUserTodayRecord(), uploadDayCount() and the three rank calls whose
// names start with "user".
void CloudUtil::getUserFansAndFollowsCount(qint64 userId, const CloudCallback& callback)
{
    get(QStringLiteral("user/friend/userFansAndFollowsCount"), {{"userId", userId}}, callback);
}

void CloudUtil::getUserFollowsOrFans(bool fans, int offset, int count, const ListCallback<Friend>& callback)
{
    // Both lists share parameters and record type, and only the path differs. atMost() wraps the
    // caller's callback, so it works on records already converted, and it is given the same count
    // that the request asks for.
    post(fans ? QStringLiteral("user/friend/userFans") : QStringLiteral("user/friend/userFollows"),
         {{"offset", offset}, {"count", count}}, objectsOnly(atMost(count, callback)));
}

void CloudUtil::followUser(qint64 userId, bool unfollow, const StatusCallback& callback)
{
    // The user is named by "followUserId" in both directions; unfollow only selects the path.
    post(unfollow ? QStringLiteral("user/friend/deleteUserFriend") : QStringLiteral("user/friend/addUserFriend"),
         {{"followUserId", userId}}, status(callback));
}

void CloudUtil::isFriend(qint64 userId, const CloudCallback& callback)
{
    post(QStringLiteral("user/friend/isFriend"), {{"followUserId", userId}}, callback);
}

void CloudUtil::getUserTodayRecord(qint64 userId, const CloudCallback& callback)
{
    post(QStringLiteral("user/action/getUserTodayRecord"), {{"userId", userId}}, callback);
}

// The page length is called "size" here, where getUserFollowsOrFans() sends "count". It serves
// twice: with 20, the request asks for 20 records and atMost() is given 20 as its bound.
void CloudUtil::getUserLive(qint64 userId, int offset, int size, const ListCallback<UserLive>& callback)
{
    get(QStringLiteral("user/action/userLive"), {{"userId", userId}, {"offset", offset}, {"size", size}},
        everyElement(atMost(size, callback)));
}

void CloudUtil::getSignInDay(const RecordCallback<SignIn>& callback)
{
    post(QStringLiteral("user/action/signInDayCount"), HttpParams(), record(callback));
}

void CloudUtil::signInDay(const TextCallback& callback)
{
    post(QStringLiteral("user/action/signInDay"), HttpParams(), text(callback));
}

void CloudUtil::getUserTaskList(const ListCallback<TaskMsg>& callback)
{
    post(QStringLiteral("user/action/taskList"), HttpParams(), everyElement(callback));
}

void CloudUtil::uploadDayCount(const QJsonArray& addList, const CloudCallback& callback)
{
    // The records travel as JSON text in a single form field, so one request carries the entire
    // batch and one answer covers it. An empty array is still sent, as "[]".
    const QString list = QString::fromUtf8(QJsonDocument(addList).toJson(QJsonDocument::Compact));
    // Each record adds its words: sent again by Qt after the service ran it, the service
    // would be asked twice. Records left unconfirmed go again with the next upload; the
    // service knows them by their id and time.
    post(QStringLiteral("user/action/addDayCount"), {{"addList", list}}, callback, ProgressListener(),
         HttpClient::SendOnce);
}

void CloudUtil::dayCountRank(const ListCallback<User>& callback)
{
    // No user or page is sent, and no atMost() bounds the result: the length of the list is the
    // service's choice. The other two list rankings work the same way.
    post(QStringLiteral("user/action/dayCountRank"), HttpParams(), everyElement(callback));
}

void CloudUtil::allCountRank(const ListCallback<User>& callback)
{
    post(QStringLiteral("user/action/allCountRank"), HttpParams(), everyElement(callback));
}

void CloudUtil::exprRank(const ListCallback<User>& callback)
{
    post(QStringLiteral("user/action/exprRank"), HttpParams(), everyElement(callback));
}

void CloudUtil::userDayCountRank(const CloudCallback& callback)
{
    // Unlike dayCountRank(), this passes on the plain data rather than a list of users, and no
    // user id goes with the request.
    post(QStringLiteral("user/action/userDayCountRank"), HttpParams(), callback);
}

void CloudUtil::userAllCountRank(const CloudCallback& callback)
{
    post(QStringLiteral("user/action/userAllCountRank"), HttpParams(), callback);
}

void CloudUtil::userExprRank(const CloudCallback& callback)
{
    post(QStringLiteral("user/action/userExprRank"), HttpParams(), callback);
}

// SendOnce stops a repeat by Qt, not one by the caller. A failed status can also mean that the
// answer was lost after the service gave the tickets, so a failure alone is no ground for calling
// this again.
void CloudUtil::giveTicketTo(qint64 toUserId, int count, const StatusCallback& callback)
{
    // Run twice it would give twice.
    post(QStringLiteral("user/action/giveTickTo"), {{"toUserId", toUserId}, {"count", count}}, status(callback),
         ProgressListener(), HttpClient::SendOnce);
}

// A failure leaves the same doubt as in giveTicketTo(): the conversion may have been made although
// no answer arrived.
void CloudUtil::transformToTicket(int count, const StatusCallback& callback)
{
    // Run twice it would convert twice.
    post(QStringLiteral("user/action/changeKeyToTick"), {{"count", count}}, status(callback), ProgressListener(),
         HttpClient::SendOnce);
}
