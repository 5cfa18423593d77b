/*
 * Serves profiles, follows, sign-ins, tasks, writing records, rankings and ticket exchanges from
 * the double's shared state. Handlers run after the access check, so request.userId is the token's
 * user, and they check their input before changing anything. Counters live in each user's profile
 * as JSON and are changed in place through references, while replies are mostly built from copies.
 * The stored "dayCount" means something only together with "dayCountDate", which is why
 * todayWords() reads it. Signing in and writing enough words both pay their rewards through
 * finishTask().
 */
#include "endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Limits the ranking lists but not a user's own place: the user in place 101 is missing from the
// list and still gets rankNum 101.
const int RANKING_SIZE = 100;

DoubleReply noSuchUser()
{
    return DoubleReply::failure(QStringLiteral("用户不存在"), 404);
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Compares dates in the machine's local time zone. A missing time reads as 0, a date around the
// start of 1970, and so counts as not today.
bool isToday(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date() == QDate::currentDate();
}

// Words of today: the stored day count belongs to an earlier day once the day is over.
qint64 todayWords(const QJsonObject& profile)
{
    // With 500 words stored under yesterday's date this gives 0; the stored 500 stays until
    // addDayCount() next counts words for today.
    return isToday(profile.value("dayCountDate").toInteger()) ? profile.value("dayCount").toInteger() : 0;
}

bool isOnline(ServiceDouble& service, qint64 userId)
{
    // One open push connection is enough; a user with several devices is online until the last of
    // them disconnects.
    return service.push().connections(userId) > 0;
}

// A user's profile as others see it: no bound e-mail address; today's words and whether
// the user is connected now.
QJsonObject profileFor(ServiceDouble& service, qint64 userId, qint64 viewerId)
{
    // value() returns a copy, so the edits below shape the reply and leave the stored profile
    // alone.
    QJsonObject profile = service.state().users.value(userId).profile;
    if (userId != viewerId) {
        profile.remove("bindEmail");
    }
    profile.insert("dayCount", todayWords(profile));
    profile.insert("online", isOnline(service, userId));
    return profile;
}

// The window of a list that a request's "offset" and "count" (or "size") ask for.
template <typename T>
QList<T> window(const QList<T>& list, qint64 offset, qint64 count)
{
    // A "count" missing from the request parses as 0 and so yields an empty list, not the whole
    // one.
    if (offset < 0 || count <= 0 || offset >= list.size()) {
        return {};
    }
    // With 25 elements, offset 20 and count 10, the result is the last 5.
    return list.mid(offset, qMin<qint64>(count, list.size() - offset));
}

QJsonArray toArray(const QList<QJsonObject>& objects)
{
    QJsonArray array;
    for (const QJsonObject& object : objects) {
        array.append(object);
    }
    return array;
}

QJsonObject taskById(const DoubleState& state, qint64 taskId)
{
    for (const QJsonObject& task : state.social.tasks) {
        if (task.value("id").toInteger() == taskId) {
            return task;
        }
    }
    // An unknown id gives an empty object, whose rewards all read as 0.
    return QJsonObject();
}

// Adds a task's rewards to the user and marks it finished now.
void finishTask(DoubleState& state, qint64 userId, const QJsonObject& task)
{
    // Does not look at whether the task was already finished today; callers must check that first
    // or the rewards are paid twice.
    QJsonObject& profile = state.users[userId].profile;
    profile.insert("experience", profile.value("experience").toInteger() + task.value("exp").toInteger());
    profile.insert("pkTicketCount", profile.value("pkTicketCount").toInteger() + task.value("ticketCount").toInteger());
    profile.insert("lockCancelCount", profile.value("lockCancelCount").toInteger() + task.value("keyCount").toInteger());
    // Overwrites the previous finish time, so one time per user and task is kept. finishedToday()
    // relies on it to tell whether a daily task is open again.
    state.social.taskFinished[userId].insert(task.value("id").toInteger(), now());
    state.social.addLive(userId, QStringLiteral("完成了任务【%1】").arg(task.value("taskName").toString()));
}

bool finishedToday(const DoubleState& state, qint64 userId, qint64 taskId)
{
    // A user or task without an entry reads as time 0, which is not today.
    return isToday(state.social.taskFinished.value(userId).value(taskId));
}

// GET user/action/userInfo?userId.
DoubleReply userInfo(ServiceDouble& service, const DoubleRequest& request)
{
    // A missing or non-numeric id parses as 0 and is then looked up like any other id.
    const qint64 userId = request.queryItems().value("userId").toLongLong();
    if (!service.state().users.contains(userId)) {
        return noSuchUser();
    }
    return DoubleReply::success(profileFor(service, userId, request.userId));
}

// POST user/action/changeInfo, JSON: the keys a user may change, whole user or one key;
// the others (ids, counts, membership) are the service's and stay.
DoubleReply changeInfo(ServiceDouble& service, const DoubleRequest& request)
{
    const QJsonValue body = request.json();
    if (!body.isObject()) {
        return DoubleReply::badRequest();
    }
    const QJsonObject changes = body.toObject();
    // A name that is not a string reads as empty here and is refused as well. Trimming serves the
    // check alone: the name is stored with its spaces as sent.
    if (changes.contains("name") && changes.value("name").toString().trimmed().isEmpty()) {
        return DoubleReply::failure(QStringLiteral("昵称不能为空"), 400);
    }
    if (changes.contains("sex") && !changes.value("sex").isBool()) {
        return DoubleReply::badRequest();
    }
    // Taken after the checks, so a refused request changes none of the keys.
    QJsonObject& profile = service.state().users[request.userId].profile;
    // Keys outside this list are ignored without an error, which lets a client send back the whole
    // user object.
    for (const char* key : {"name", "sex", "QQ", "weiXin", "sign"}) {
        if (changes.contains(key)) {
            profile.insert(key, changes.value(key));
        }
    }
    return DoubleReply::success(profile);
}

qint64 fansCount(const DoubleState& state, qint64 userId)
{
    // follows maps a user to the set of those they follow, so counting fans means looking through
    // the sets of all users.
    return std::count_if(state.social.follows.cbegin(), state.social.follows.cend(),
                         [userId](const QSet<qint64>& followed) { return followed.contains(userId); });
}

// GET user/friend/userFansAndFollowsCount?userId.
DoubleReply fansAndFollowsCount(ServiceDouble& service, const DoubleRequest& request)
{
    const DoubleState& state = service.state();
    const qint64 userId = request.queryItems().value("userId").toLongLong();
    if (!state.users.contains(userId)) {
        return noSuchUser();
    }
    return DoubleReply::success(QJsonObject{{"fansCount", fansCount(state, userId)},
                                            {"followsCount", state.social.follows.value(userId).size()}});
}

// POST user/friend/userFans or userFollows, form "offset", "count": the token's user's.
DoubleReply friends(ServiceDouble& service, const DoubleRequest& request, bool fans)
{
    const DoubleState& state = service.state();
    const qint64 me = request.userId;
    const QSet<qint64> mine = state.social.follows.value(me);
    QList<qint64> ids;
    for (auto it = state.users.cbegin(); it != state.users.cend(); ++it) {
        // Fans are users whose own set contains the caller; follows are users in the caller's set.
        // Walking the users, not the sets, gives both lists the same order and leaves out ids
        // without a user.
        const bool listed = fans ? state.social.follows.value(it.key()).contains(me) : mine.contains(it.key());
        if (listed) {
            ids.append(it.key());
        }
    }
    const QMap<QString, QString> form = request.form();
    QJsonArray list;
    // The window is cut after filtering, so "offset" counts listed friends and not users.
    for (const qint64 id : window(ids, form.value("offset").toLongLong(), form.value("count").toLongLong())) {
        const QJsonObject profile = state.users.value(id).profile;
        // One direction is known from the list itself, so the opposite one is tested. If user 1
        // follows user 2 but not the other way round, user 2 appears in user 1's follows with
        // isEachOther 0.
        const bool eachOther = fans ? mine.contains(id) : state.social.follows.value(id).contains(me);
        list.append(QJsonObject{{"id", id},
                                {"name", profile.value("name")},
                                {"vipOverDate", profile.value("vipOverDate").toInteger()},
                                {"userImgUrl", profile.value("userImgUrl")},
                                {"isOnline", isOnline(service, id)},
                                {"isEachOther", eachOther ? 1 : 0}});
    }
    return DoubleReply::success(list);
}

// POST user/friend/addUserFriend or deleteUserFriend, form "followUserId".
DoubleReply follow(ServiceDouble& service, const DoubleRequest& request, bool unfollow)
{
    DoubleState& state = service.state();
    const qint64 other = request.form().value("followUserId").toLongLong();
    if (!state.users.contains(other)) {
        return noSuchUser();
    }
    if (other == request.userId) {
        return DoubleReply::failure(QStringLiteral("不能关注自己"), 400);
    }
    if (unfollow) {
        // Unfollowing somebody who was not followed changes nothing and still succeeds.
        state.social.follows[request.userId].remove(other);
    } else if (!state.social.follows.value(request.userId).contains(other)) {
        // Reached on a new follow alone, so repeating the request succeeds without adding a second
        // line to the user's live entries.
        state.social.follows[request.userId].insert(other);
        state.social.addLive(request.userId,
                             QStringLiteral("关注了【%1】").arg(state.users.value(other).profile.value("name").toString()));
    }
    return DoubleReply::success();
}

// POST user/friend/isFriend, form "followUserId": whether the token's user follows them.
DoubleReply isFriend(ServiceDouble& service, const DoubleRequest& request)
{
    const qint64 other = request.form().value("followUserId").toLongLong();
    // An unknown user gives false here, not the 404 that follow() answers.
    return DoubleReply::success(service.state().social.follows.value(request.userId).contains(other));
}

// POST user/action/getUserTodayRecord, form "userId": words per hour of today, keyed by
// the hour's start in ms as text.
DoubleReply todayRecord(ServiceDouble& service, const DoubleRequest& request)
{
    const DoubleState& state = service.state();
    const qint64 userId = request.form().value("userId").toLongLong();
    if (!state.users.contains(userId)) {
        return noSuchUser();
    }
    // Adds up the records per hour. 120 words at 14:05 and 80 at 14:50 become 200 under the time
    // of 14:00; an hour without records has no key.
    QMap<qint64, qint64> hours;
    for (const QJsonObject& record : state.social.writeRecords.value(userId)) {
        const qint64 createAt = record.value("createAt").toInteger();
        if (!isToday(createAt)) {
            continue;
        }
        QDateTime hour = QDateTime::fromMSecsSinceEpoch(createAt);
        // Cutting the local time to the full hour gives records of the same hour the same key.
        hour.setTime(QTime(hour.time().hour(), 0));
        hours[hour.toMSecsSinceEpoch()] += record.value("count").toInteger();
    }
    QJsonObject data;
    for (auto it = hours.cbegin(); it != hours.cend(); ++it) {
        data.insert(QString::number(it.key()), it.value());
    }
    return DoubleReply::success(data);
}

// GET user/action/userLive?offset&size&userId: newest first.
DoubleReply userLive(ServiceDouble& service, const DoubleRequest& request)
{
    const QMap<QString, QString> query = request.queryItems();
    QList<QJsonObject> lives = service.state().social.lives.value(query.value("userId").toLongLong());
    // Reverses a copy, so the stored order is untouched. It has to happen before the window is
    // cut, or offset 0 would start at the oldest entry.
    std::reverse(lives.begin(), lives.end());
    return DoubleReply::success(toArray(window(lives, query.value("offset").toLongLong(), query.value("size").toLongLong())));
}

// The streak still counts while the last sign-in was today or yesterday.
qint64 currentStreak(const DoubleSignIn& signIn)
{
    const QDate last = QDateTime::fromMSecsSinceEpoch(signIn.last).date();
    // After a sign-in on Monday the streak still counts on Tuesday (1 day) and is 0 from Wednesday
    // on (2 days). The stored number of days is not reset here; the next sign-in does that.
    return last.daysTo(QDate::currentDate()) <= 1 ? signIn.days : 0;
}

// POST user/action/signInDayCount, empty.
DoubleReply signInDayCount(ServiceDouble& service, const DoubleRequest& request)
{
    // Reads a copy, so asking does not create an entry for a user who has not signed in yet; the
    // counts and times are then 0.
    const DoubleSignIn signIn = service.state().social.signIns.value(request.userId);
    return DoubleReply::success(QJsonObject{{"id", request.userId},
                                            {"userId", request.userId},
                                            {"signInDayCount", signIn.last > 0 ? currentStreak(signIn) : 0},
                                            {"updatedAt", signIn.last},
                                            {"createdAt", signIn.first}});
}

// POST user/action/signInDay, empty: once a day; the rewards as lines of text.
DoubleReply signInDay(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    // Creates the entry on the first sign-in. The reference stays usable to the end, because
    // finishTask() does not touch signIns.
    DoubleSignIn& signIn = state.social.signIns[request.userId];
    if (signIn.last > 0 && isToday(signIn.last)) {
        return DoubleReply::failure(QStringLiteral("今天已经签到过了"), 400);
    }
    // The streak must be read before the next line sets the last sign-in to now, or a broken
    // streak would look unbroken. With 4 days stored, a sign-in yesterday leads to 5 and one three
    // days ago leads to 1.
    signIn.days = (signIn.last > 0 ? currentStreak(signIn) : 0) + 1;
    signIn.last = now();
    // Set once, so "createdAt" keeps the time of the first sign-in.
    if (signIn.first == 0) {
        signIn.first = signIn.last;
    }
    const QJsonObject task = taskById(state, DoubleSocial::SIGN_IN_TASK);
    // The check for a sign-in today, further up, is what keeps this reward to once a day.
    finishTask(state, request.userId, task);
    return DoubleReply::success(QStringLiteral("签到成功，已连续签到%1天\n经验 +%2\n拼字房票 +%3")
                                    .arg(signIn.days)
                                    .arg(task.value("exp").toInteger())
                                    .arg(task.value("ticketCount").toInteger()));
}

// POST user/action/taskList, empty: the tasks with the user's last finish time.
DoubleReply taskList(ServiceDouble& service, const DoubleRequest& request)
{
    const DoubleState& state = service.state();
    QJsonArray list;
    // The loop variable is a copy on purpose: the finish time belongs to the asking user and must
    // not end up in the shared task.
    for (QJsonObject task : state.social.tasks) {
        // The time is 0 for a task the user has not finished yet.
        task.insert("userFinishTime", state.social.taskFinished.value(request.userId).value(task.value("id").toInteger()));
        list.append(task);
    }
    return DoubleReply::success(list);
}

// POST user/action/addDayCount, form "addList": the JSON array of writing records. A
// record already received (same id and time) is not counted again.
DoubleReply addDayCount(ServiceDouble& service, const DoubleRequest& request)
{
    // Malformed or missing JSON gives a null document, which is not an array and is refused.
    const QJsonDocument document = QJsonDocument::fromJson(request.form().value("addList").toUtf8());
    if (!document.isArray()) {
        return DoubleReply::badRequest();
    }
    // A count beyond what one can write in a sitting is no record: the whole list is refused.
    const QJsonArray records = document.array();
    // Checked over the whole list before the first record is counted, so a refused list leaves no
    // part of itself behind. A count exactly at the limit is accepted.
    if (std::any_of(records.cbegin(), records.cend(), [](const QJsonValue& record) {
            return record.toObject().value("count").toInteger() > DoubleSocial::MAX_RECORD_WORDS;
        })) {
        return DoubleReply::badRequest();
    }
    DoubleState& state = service.state();
    QList<QJsonObject>& received = state.social.writeRecords[request.userId];
    QJsonObject& profile = state.users[request.userId].profile;
    for (const QJsonValue& element : records) {
        const QJsonObject record = element.toObject();
        // Searches the list that this loop appends to, so a record repeated within one request is
        // caught like one sent again later.
        const bool known = std::any_of(received.cbegin(), received.cend(), [&record](const QJsonObject& old) {
            return old.value("id") == record.value("id") && old.value("createAt") == record.value("createAt");
        });
        // Elements that are not objects turn into empty records and are skipped.
        if (record.isEmpty() || known) {
            continue;
        }
        // A negative count adds nothing to the totals, but the record is still remembered as
        // received.
        const qint64 count = qMax<qint64>(0, record.value("count").toInteger());
        received.append(record);
        profile.insert("allCount", profile.value("allCount").toInteger() + count);
        // Records of earlier days raise "allCount" alone; the daily numbers are left as they are.
        if (isToday(record.value("createAt").toInteger())) {
            // Read before "dayCountDate" moves to today. With 500 words stored from yesterday, a
            // record of 200 words today gives 200, not 700, and a further 100 then gives 300.
            // "useTime" starts over in the same way.
            const bool sameDay = isToday(profile.value("dayCountDate").toInteger());
            profile.insert("dayCount", todayWords(profile) + count);
            profile.insert("useTime", (sameDay ? profile.value("useTime").toInteger() : 0)
                                          + record.value("useTime").toInteger());
            // Must come after the counts above, since todayWords() would otherwise take
            // yesterday's count for today's.
            profile.insert("dayCountDate", QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch());
        }
    }
    // Tested once after the loop, so words from several records count together. finishedToday()
    // stops later uploads of the same day from paying the reward again.
    if (todayWords(profile) >= DoubleSocial::WRITING_TASK_WORDS
        && !finishedToday(state, request.userId, DoubleSocial::WRITING_TASK)) {
        finishTask(state, request.userId, taskById(state, DoubleSocial::WRITING_TASK));
    }
    return DoubleReply::success();
}

enum class Ranking { Day, All, Experience };

qint64 rankValue(const QJsonObject& profile, Ranking ranking)
{
    switch (ranking) {
    case Ranking::Day:
        // A count left over from an earlier day ranks as 0 words.
        return todayWords(profile);
    case Ranking::All:
        return profile.value("allCount").toInteger();
    case Ranking::Experience:
        return profile.value("experience").toInteger();
    }
    return 0;
}

// Every user id, the highest value first (equal values by id).
QList<qint64> ranked(const DoubleState& state, Ranking ranking)
{
    QList<qint64> ids = state.users.keys();
    // The stable sort with a strict comparison leaves equal values in the order of keys(), so
    // rankList() and ownRank() agree on places when users are level.
    std::stable_sort(ids.begin(), ids.end(), [&state, ranking](qint64 a, qint64 b) {
        return rankValue(state.users.value(a).profile, ranking) > rankValue(state.users.value(b).profile, ranking);
    });
    return ids;
}

// POST user/action/dayCountRank, allCountRank or exprRank, empty: the list in place order.
Endpoint rankList(const QString& path, Ranking ranking)
{
    // The ranking is captured by value, because the handler is called long after this function has
    // returned.
    return {"POST", path, Access::User, [ranking](ServiceDouble& service, const DoubleRequest& request) {
                QJsonArray list;
                for (const qint64 id : window(ranked(service.state(), ranking), 0, RANKING_SIZE)) {
                    // The viewer's id is passed on so that bound e-mail addresses of the other
                    // users stay out of the list.
                    list.append(profileFor(service, id, request.userId));
                }
                return DoubleReply::success(list);
            }};
}

// POST user/action/userDayCountRank, userAllCountRank or userExprRank, empty.
Endpoint ownRank(const QString& path, Ranking ranking)
{
    return {"POST", path, Access::User, [ranking](ServiceDouble& service, const DoubleRequest& request) {
                const DoubleState& state = service.state();
                return DoubleReply::success(
                    QJsonObject{{"rankCount", rankValue(state.users.value(request.userId).profile, ranking)},
                                {"rankNum", ranked(state, ranking).indexOf(request.userId) + 1}});
            }};
}

// POST user/action/giveTickTo, form "count", "toUserId": room tickets to another user.
DoubleReply giveTicket(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QMap<QString, QString> form = request.form();
    const qint64 count = form.value("count").toLongLong();
    const qint64 to = form.value("toUserId").toLongLong();
    // A missing or non-numeric count parses as 0 and is refused here. Negative counts must be
    // refused too, as they would move tickets from the receiver to the giver.
    if (count <= 0) {
        return DoubleReply::badRequest();
    }
    if (!state.users.contains(to)) {
        return noSuchUser();
    }
    if (to == request.userId) {
        return DoubleReply::failure(QStringLiteral("不能赠送给自己"), 400);
    }
    QJsonObject& mine = state.users[request.userId].profile;
    // Tested before either profile changes, so the balance cannot fall below 0 and the tickets of
    // both users together stay the same.
    if (mine.value("pkTicketCount").toInteger() < count) {
        return DoubleReply::failure(QStringLiteral("拼字房票不足"), 400);
    }
    mine.insert("pkTicketCount", mine.value("pkTicketCount").toInteger() - count);
    // The receiver is known to exist at this point, so operator[] does not create a new user.
    QJsonObject& theirs = state.users[to].profile;
    theirs.insert("pkTicketCount", theirs.value("pkTicketCount").toInteger() + count);
    return DoubleReply::success();
}

// POST user/action/changeKeyToTick, form "count": token tickets for 10 lock keys each.
DoubleReply changeKeyToTicket(ServiceDouble& service, const DoubleRequest& request)
{
    const qint64 count = request.form().value("count").toLongLong();
    if (count <= 0) {
        return DoubleReply::badRequest();
    }
    QJsonObject& profile = service.state().users[request.userId].profile;
    const qint64 keys = profile.value("lockCancelCount").toInteger();
    // Dividing the keys rounds down and, unlike multiplying the count, cannot overflow on a huge
    // request. With 25 keys at most 2 tickets are possible, which leaves 5 keys.
    if (count > keys / 10) {
        return DoubleReply::failure(QStringLiteral("锁定钥匙不足"), 400);
    }
    profile.insert("lockCancelCount", keys - count * 10);
    profile.insert("tokenTicketCount", profile.value("tokenTicketCount").toInteger() + count);
    return DoubleReply::success();
}

} // namespace

QList<Endpoint> socialEndpoints()
{
    using namespace std::placeholders;
    // Paths are written without a leading slash, as ServiceDouble::answer() looks them up. Where
    // two paths share a handler, std::bind fixes its last argument and passes the service and the
    // request through.
    return {
        {"GET", "user/action/userInfo", Access::User, userInfo},
        {"POST", "user/action/changeInfo", Access::User, changeInfo},
        {"GET", "user/friend/userFansAndFollowsCount", Access::User, fansAndFollowsCount},
        {"POST", "user/friend/userFans", Access::User, std::bind(friends, _1, _2, true)},
        {"POST", "user/friend/userFollows", Access::User, std::bind(friends, _1, _2, false)},
        {"POST", "user/friend/addUserFriend", Access::User, std::bind(follow, _1, _2, false)},
        {"POST", "user/friend/deleteUserFriend", Access::User, std::bind(follow, _1, _2, true)},
        {"POST", "user/friend/isFriend", Access::User, isFriend},
        {"POST", "user/action/getUserTodayRecord", Access::User, todayRecord},
        {"GET", "user/action/userLive", Access::User, userLive},
        {"POST", "user/action/signInDayCount", Access::User, signInDayCount},
        {"POST", "user/action/signInDay", Access::User, signInDay},
        {"POST", "user/action/taskList", Access::User, taskList},
        {"POST", "user/action/addDayCount", Access::User, addDayCount},
        rankList("user/action/dayCountRank", Ranking::Day),
        rankList("user/action/allCountRank", Ranking::All),
        rankList("user/action/exprRank", Ranking::Experience),
        ownRank("user/action/userDayCountRank", Ranking::Day),
        ownRank("user/action/userAllCountRank", Ranking::All),
        ownRank("user/action/userExprRank", Ranking::Experience),
        {"POST", "user/action/giveTickTo", Access::User, giveTicket},
        {"POST", "user/action/changeKeyToTick", Access::User, changeKeyToTicket},
    };
}
