/*
 * Checks both directions of the account, profile, social, ranking and message calls against a
 * service double in the same process. For the way out, requests() runs the call of each row and
 * compares the last entry of the double's request log with the row's method, path and fields. For
 * the way back, the other tests plan a fault that answers in the endpoint's place, make the call
 * and compare the ids, counts or texts handed to the callback. The double and the signed-in writer
 * are shared, so what one row changes there stays for the next.
 */
#include "replywait.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A callback of any shape that reports (ok) to one place.
struct AnyCallback {
    // Copies of the callback share this one Reply, so the test sees the result whichever copy is
    // called, and a late answer still finds it alive.
    std::shared_ptr<Reply<bool>> reply;
    // Serves the calls that report no value. The ok flag also fills the unused value field, and
    // the last field, done, is what requests() waits for.
    void operator()(bool ok, const QString& message) const
    {
        *reply = {ok, ok, message, true};
    }
    // Serves the calls that report a value, which is dropped here; the number of arguments decides
    // between the two operators.
    template <typename T>
    void operator()(const T&, bool ok, const QString& message) const
    {
        *reply = {ok, ok, message, true};
    }
};

// Starts one service call with the callback it is given.
using Call = std::function<void(const AnyCallback& callback)>;

QMap<QString, QString> stringMap(const QByteArray& json)
{
    QMap<QString, QString> map;
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // toString() gives an empty text for a number, so a row has to write its values as text:
        // "50", not 50.
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

// QJsonDocument takes an array or an object; a value of another type comes out as {}, because
// toObject() then gives an empty object.
QByteArray compact(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// A reply whose data is the JSON text, or a refusal for "fail".
DoubleReply replyWith(const QByteArray& data)
{
    // The word is not valid JSON, so it cannot be mistaken for data.
    if (data == "fail") {
        return DoubleReply::failure("拒绝", 400);
    }
    // The brackets let a bare value through the parser, which is only sure to take an array or an
    // object: 3 becomes [3], and first() gives back the 3.
    return DoubleReply::success(QJsonDocument::fromJson("[" + data + "]").array().first());
}

} // namespace

// QTest stores a column's values through Qt's meta type system. The macro specializes a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)

// What every account, profile, social, ranking and message call sends, and how each list
// rule turns the reply's data into records.
class TestUserEndpoints : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void requests_data();
    void requests();
    void objectsOnlyLists_data();
    void objectsOnlyLists();
    void everyElementLists_data();
    void everyElementLists();
    void nonEmptyObjectLists_data();
    void nonEmptyObjectLists();
    void counts_data();
    void counts();
    void recordsAndTexts();
    void listsCutToTheSizeAsked();

private:
    void signInWriter();

    ServiceDouble m_service;
    // Both ids are 0 until initTestCase() runs; Qt Test calls the data functions after that, so
    // the rows can build on them.
    qint64 m_writer = 0;
    qint64 m_reader = 0;
};

void TestUserEndpoints::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    DoubleState& state = m_service.state();
    m_writer = state.addUser("writer@gavro.test", "secret",
                             QJsonObject{{"name", "作者"}, {"pkTicketCount", 60}, {"lockCancelCount", 20}});
    m_reader = state.addUser("reader@gavro.test", "pw", QJsonObject{{"name", "读者"}});
    // The getNewVersion row expects a success, so the message it asks for by name has to exist.
    state.appMsgs.insert("window_version", QJsonObject{{"name", "window_version"}, {"value", "10011"}});
    signInWriter();
}

// Clears a planned answer that a failed test may not have used, which the next call to that path
// would otherwise get. The login is kept.
void TestUserEndpoints::cleanup()
{
    m_service.clearFaults();
}

void TestUserEndpoints::signInWriter()
{
    // The profile goes in with the token because some calls, such as getUserNotice, send the
    // user's own id without being given it.
    CloudUtil::setToken(m_service.state().issueToken(m_writer), m_service.state().users.value(m_writer).profile);
}

// Each row holds a call and the request it has to cause. Rows run in the order written and act on
// the same double, so emailRegister stands before forgetPassword, which uses the same address.
void TestUserEndpoints::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    // "json": the body exactly; "form" and "query": the fields; "empty": no body.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("ok");

    const QString writer = QString::number(m_writer);
    const QString reader = QString::number(m_reader);
    // The lambdas run after this function has returned, so they capture the id by value.
    const qint64 reader64 = m_reader;
    auto form = [](const QJsonObject& fields) { return compact(fields); };

    // The body is compared byte for byte. The password goes out as 32 upper-case hex digits and
    // not as the text typed.
    QTest::newRow("login") << Call([](const AnyCallback& c) { CloudUtil::login("writer@gavro.test", "secret", c); })
                           << "POST" << "acl/login/email" << "json"
                           << QByteArray(R"({"email":"writer@gavro.test","password":"5EBE2294ECD0E0F08EAB7690D2A6EE69"})")
                           << true;
    QTest::newRow("getScanLoginCode") << Call([](const AnyCallback& c) { CloudUtil::getScanLoginCode(c); })
                                      << "POST" << "acl/login/getScanLoginCode" << "empty" << QByteArray() << true;
    // The code is made up, so the call is refused, yet the request is checked like the others.
    QTest::newRow("getScanToken") << Call([](const AnyCallback& c) { CloudUtil::getScanToken("c0de", c); })
                                  << "POST" << "acl/login/getScanToken" << "json" << QByteArray(R"({"code":"c0de"})")
                                  << false;
    QTest::newRow("loginByToken") << Call([](const AnyCallback& c) { CloudUtil::loginByToken(c); })
                                  << "POST" << "acl/login/token" << "empty" << QByteArray() << true;
    QTest::newRow("sendEmailCode") << Call([](const AnyCallback& c) { CloudUtil::sendEmailCode("new@gavro.test", true, c); })
                                   << "POST" << "acl/login/sendEmailCode" << "json"
                                   << QByteArray(R"({"email":"new@gavro.test","noBind":true})") << true;
    QTest::newRow("emailRegister")
        << Call([this](const AnyCallback& c) {
               // The code is planted when the row runs, not when the table is built, so its time
               // stamp is fresh at the call.
               m_service.state().social.emailCodes.insert("new@gavro.test", {"135790", QDateTime::currentMSecsSinceEpoch()});
               CloudUtil::emailRegister("new@gavro.test", "135790", "", c);
           })
        << "POST" << "acl/login/register" << "json"
        << QByteArray(R"({"code":"135790","email":"new@gavro.test","password":"D41D8CD98F00B204E9800998ECF8427E"})")
        << true;
    QTest::newRow("forgetPassword")
        << Call([this](const AnyCallback& c) {
               m_service.state().social.emailCodes.insert("new@gavro.test", {"246801", QDateTime::currentMSecsSinceEpoch()});
               CloudUtil::forgetPassword("new@gavro.test", "246801", "密码 123", c);
           })
        << "POST" << "acl/login/forgetPassword" << "json"
        << QByteArray(R"({"code":"246801","email":"new@gavro.test","password":"0844A13ADEE6863D874AF00F669FFE6E"})")
        << true;

    QTest::newRow("getUserInfo") << Call([reader64](const AnyCallback& c) { CloudUtil::getUserInfo(reader64, c); })
                                 << "GET" << "user/action/userInfo" << "query" << form({{"userId", reader}}) << true;
    // Just the field set in the User goes out; the body names no user, so the token has to tell
    // whose profile changes.
    QTest::newRow("changeUserInfo")
        << Call([](const AnyCallback& c) { CloudUtil::changeUserInfo(User(QJsonObject{{"sign", "日更万字"}}), c); })
        << "POST" << "user/action/changeInfo" << "json" << QByteArray(R"({"sign":"日更万字"})") << true;
    QTest::newRow("getUserFansAndFollowsCount")
        << Call([reader64](const AnyCallback& c) { CloudUtil::getUserFansAndFollowsCount(reader64, c); })
        << "GET" << "user/friend/userFansAndFollowsCount" << "query" << form({{"userId", reader}}) << true;
    // The first argument picks the path: true asks for the fans, false for the follows. The
    // numbers are the offset and then the count, which the next row, with 50 twice, cannot show.
    QTest::newRow("getUserFollowsOrFans fans")
        << Call([](const AnyCallback& c) { CloudUtil::getUserFollowsOrFans(true, 0, 50, c); })
        << "POST" << "user/friend/userFans" << "form" << form({{"count", "50"}, {"offset", "0"}}) << true;
    QTest::newRow("getUserFollowsOrFans follows")
        << Call([](const AnyCallback& c) { CloudUtil::getUserFollowsOrFans(false, 50, 50, c); })
        << "POST" << "user/friend/userFollows" << "form" << form({{"count", "50"}, {"offset", "50"}}) << true;
    // The flag picks the path: false adds the friend, true, as in the next row, deletes it.
    QTest::newRow("followUser") << Call([reader64](const AnyCallback& c) { CloudUtil::followUser(reader64, false, c); })
                                << "POST" << "user/friend/addUserFriend" << "form" << form({{"followUserId", reader}})
                                << true;
    QTest::newRow("followUser unfollow")
        << Call([reader64](const AnyCallback& c) { CloudUtil::followUser(reader64, true, c); })
        << "POST" << "user/friend/deleteUserFriend" << "form" << form({{"followUserId", reader}}) << true;
    QTest::newRow("isFriend") << Call([reader64](const AnyCallback& c) { CloudUtil::isFriend(reader64, c); })
                              << "POST" << "user/friend/isFriend" << "form" << form({{"followUserId", reader}}) << true;
    QTest::newRow("getUserTodayRecord")
        << Call([reader64](const AnyCallback& c) { CloudUtil::getUserTodayRecord(reader64, c); })
        << "POST" << "user/action/getUserTodayRecord" << "form" << form({{"userId", reader}}) << true;
    QTest::newRow("getUserLive") << Call([reader64](const AnyCallback& c) { CloudUtil::getUserLive(reader64, 20, 10, c); })
                                 << "GET" << "user/action/userLive" << "query"
                                 << form({{"offset", "20"}, {"size", "10"}, {"userId", reader}}) << true;
    QTest::newRow("getSignInDay") << Call([](const AnyCallback& c) { CloudUtil::getSignInDay(c); })
                                  << "POST" << "user/action/signInDayCount" << "empty" << QByteArray() << true;
    QTest::newRow("signInDay") << Call([](const AnyCallback& c) { CloudUtil::signInDay(c); })
                               << "POST" << "user/action/signInDay" << "empty" << QByteArray() << true;
    QTest::newRow("getUserTaskList") << Call([](const AnyCallback& c) { CloudUtil::getUserTaskList(c); })
                                     << "POST" << "user/action/taskList" << "empty" << QByteArray() << true;

    const QJsonArray records{
        QJsonObject{{"id", 1}, {"count", 120}, {"createAt", qint64(1700000000000)}, {"useTime", 60000}, {"isBlackHome", 0}, {"upload", 0}},
        QJsonObject{{"id", 2}, {"count", 80}, {"createAt", qint64(1700000060000)}, {"useTime", 30000}, {"isBlackHome", 1}, {"upload", 0}},
    };
    // The whole array travels as JSON text inside one form field, so the expected value is a
    // string and not a nested array.
    const QString recordText = QString::fromUtf8(compact(records));
    QTest::newRow("uploadDayCount") << Call([records](const AnyCallback& c) { CloudUtil::uploadDayCount(records, c); })
                                    << "POST" << "user/action/addDayCount" << "form"
                                    << form({{"addList", recordText}}) << true;
    // An empty list is still sent, as [], and the request count in requests() would show if the
    // client left the call out.
    QTest::newRow("uploadDayCount nothing")
        << Call([](const AnyCallback& c) { CloudUtil::uploadDayCount(QJsonArray(), c); })
        << "POST" << "user/action/addDayCount" << "form" << form({{"addList", "[]"}}) << true;

    QTest::newRow("dayCountRank") << Call([](const AnyCallback& c) { CloudUtil::dayCountRank(c); })
                                  << "POST" << "user/action/dayCountRank" << "empty" << QByteArray() << true;
    QTest::newRow("allCountRank") << Call([](const AnyCallback& c) { CloudUtil::allCountRank(c); })
                                  << "POST" << "user/action/allCountRank" << "empty" << QByteArray() << true;
    QTest::newRow("exprRank") << Call([](const AnyCallback& c) { CloudUtil::exprRank(c); })
                              << "POST" << "user/action/exprRank" << "empty" << QByteArray() << true;
    // The user variants of the ranks send no id either, so the token alone says whose rank is
    // meant.
    QTest::newRow("userDayCountRank") << Call([](const AnyCallback& c) { CloudUtil::userDayCountRank(c); })
                                      << "POST" << "user/action/userDayCountRank" << "empty" << QByteArray() << true;
    QTest::newRow("userAllCountRank") << Call([](const AnyCallback& c) { CloudUtil::userAllCountRank(c); })
                                      << "POST" << "user/action/userAllCountRank" << "empty" << QByteArray() << true;
    QTest::newRow("userExprRank") << Call([](const AnyCallback& c) { CloudUtil::userExprRank(c); })
                                  << "POST" << "user/action/userExprRank" << "empty" << QByteArray() << true;
    QTest::newRow("giveTicketTo") << Call([reader64](const AnyCallback& c) { CloudUtil::giveTicketTo(reader64, 5, c); })
                                  << "POST" << "user/action/giveTickTo" << "form"
                                  << form({{"count", "5"}, {"toUserId", reader}}) << true;
    QTest::newRow("transformToTicket") << Call([](const AnyCallback& c) { CloudUtil::transformToTicket(2, c); })
                                       << "POST" << "user/action/changeKeyToTick" << "form" << form({{"count", "2"}})
                                       << true;

    // 12:00:00.999 local time goes out in whole seconds.
    const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0, 0, 999));
    // Rounding to the nearest second would send 12:00:01, one more than expected. The expected
    // value is worked out from the same date in local time, so the row does not depend on the time
    // zone.
    QTest::newRow("getNoReadNoticeCount")
        << Call([noon](const AnyCallback& c) { CloudUtil::getNoReadNoticeCount(noon, c); })
        << "GET" << "push/notice/getUserNoticeCount" << "query"
        << form({{"lastTime", QString::number(QDateTime(noon.date(), QTime(12, 0)).toSecsSinceEpoch())}, {"userId", writer}})
        << true;
    // The caller gives the count alone; the client adds offset 0 and its own user id.
    QTest::newRow("getUserNotice") << Call([](const AnyCallback& c) { CloudUtil::getUserNotice(5, c); })
                                   << "GET" << "push/notice/getUserNotice" << "query"
                                   << form({{"count", "5"}, {"offset", "0"}, {"userId", writer}}) << true;
    QTest::newRow("getUserNoReadChat") << Call([](const AnyCallback& c) { CloudUtil::getUserNoReadChat(c); })
                                       << "POST" << "push/chat/getUserChats" << "empty" << QByteArray() << true;
    // The text holds characters that have a meaning in a form. Sent unescaped, "&c=d" would arrive
    // as a second field c, and "+" as a space.
    QTest::newRow("sendChat")
        << Call([reader64](const AnyCallback& c) { CloudUtil::sendChat(0, reader64, "你好 a+b&c=d#%", c); })
        << "POST" << "push/chat/sendChat" << "form"
        << form({{"content", "你好 a+b&c=d#%"}, {"toUserId", reader}, {"type", "0"}}) << true;
    QTest::newRow("getNewVersion") << Call([](const AnyCallback& c) { CloudUtil::getNewVersion(c); })
                                   << "GET" << "push/appMsg/getAppMsg" << "query"
                                   << form({{"name", "window_version"}}) << true;
}

void TestUserEndpoints::requests()
{
    QFETCH(Call, call);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QByteArray, fields);
    QFETCH(bool, ok);

    // The count before the call lets the check below prove that it caused exactly one request, so
    // last() is the one to look at.
    const qsizetype before = m_service.requests.size();
    // Read before the call, since a login may replace the token while the request carries the old
    // one.
    const QString token = CloudUtil::getToken();
    auto reply = std::make_shared<Reply<bool>>();
    call(AnyCallback{reply});
    QTRY_VERIFY_WITH_TIMEOUT(reply->done, 15000);
    QCOMPARE(reply->ok, ok);
    QCOMPARE(m_service.requests.size(), before + 1);

    const DoubleRequest& request = m_service.requests.last();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    QCOMPARE(QString::fromUtf8(request.header("token")), token);
    const QByteArray contentType = request.header("Content-Type");
    // A query call must have no body and the other kinds no query, so a field cannot slip out by
    // the wrong way unseen.
    if (kind == "query") {
        QVERIFY(request.body.isEmpty());
        QCOMPARE(request.queryItems(), stringMap(fields));
    } else {
        QVERIFY(request.query.isEmpty());
    }
    // JSON bodies are compared as bytes, so key order and spacing count, while forms and queries
    // are compared as decoded fields in whatever order they were sent.
    if (kind == "json") {
        QVERIFY(contentType.startsWith("application/json"));
        QCOMPARE(request.body, fields);
    } else if (kind == "form") {
        QVERIFY(contentType.startsWith("application/x-www-form-urlencoded"));
        QCOMPARE(request.form(), stringMap(fields));
    } else if (kind == "empty") {
        QVERIFY(contentType.startsWith("application/json"));
        QVERIFY(request.body.isEmpty());
    }
}

void TestUserEndpoints::objectsOnlyLists_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("ok");
    // The 5 is dropped and the objects around it kept, which gives 4 and 9.
    QTest::newRow("objects and a number") << QByteArray(R"([{"id":4},5,{"id":9}])") << QList<qint64>{4, 9} << true;
    // An object without an id still makes a record, whose id reads as 0.
    QTest::newRow("empty object kept") << QByteArray(R"([{}])") << QList<qint64>{0} << true;
    // A reply of the wrong shape gives an empty list but stays a success, because ok follows the
    // envelope and not the data.
    QTest::newRow("no array") << QByteArray(R"({"id":4})") << QList<qint64>{} << true;
    QTest::newRow("null") << QByteArray("null") << QList<qint64>{} << true;
    QTest::newRow("refused") << QByteArray("fail") << QList<qint64>{} << false;
}

void TestUserEndpoints::objectsOnlyLists()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, ok);
    for (const bool fans : {true, false}) {
        m_service.addFault(fans ? "user/friend/userFans" : "user/friend/userFollows", Fault::answer(replyWith(data)));
        const auto reply = waitReply<QList<Friend>>([fans](auto c) { CloudUtil::getUserFollowsOrFans(fans, 0, 50, c); });
        QVERIFY(reply.done);
        QCOMPARE(idsOf(reply.value), ids);
        QCOMPARE(reply.ok, ok);
    }
}

// A reply longer than the list asked for gives only the rows asked for.
void TestUserEndpoints::listsCutToTheSizeAsked()
{
    QByteArray rows;
    // Builds twelve rows with the ids 1 to 12 and a comma before each but the first; the calls
    // below ask for three, so 1, 2, 3 have to remain, in that order.
    for (int id = 1; id <= 12; ++id) {
        rows += (id > 1 ? "," : "") + QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"msg":"x"})";
    }
    const DoubleReply tooMany = replyWith("[" + rows + "]");
    const QList<qint64> asked{1, 2, 3};
    m_service.addFault("user/friend/userFollows", Fault::answer(tooMany));
    QCOMPARE(idsOf(waitReply<QList<Friend>>([](auto c) { CloudUtil::getUserFollowsOrFans(false, 0, 3, c); }).value), asked);
    m_service.addFault("user/action/userLive", Fault::answer(tooMany));
    const qint64 reader = m_reader;
    QCOMPARE(idsOf(waitReply<QList<UserLive>>([reader](auto c) { CloudUtil::getUserLive(reader, 0, 3, c); }).value),
             asked);
    m_service.addFault("push/notice/getUserNotice", Fault::answer(tooMany));
    QCOMPARE(idsOf(waitReply<QList<Notice>>([](auto c) { CloudUtil::getUserNotice(3, c); }).value), asked);
    m_service.addFault("pk/action/getPkRooms", Fault::answer(tooMany));
    QCOMPARE(idsOf(waitReply<QList<PkRoom>>([](auto c) { CloudUtil::getPkRoomList(0, 3, c); }).value), asked);
}

void TestUserEndpoints::everyElementLists_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("ok");
    // Here the 5 is not dropped: it becomes a record whose id reads as 0, so three elements give
    // three records.
    QTest::newRow("objects and a number") << QByteArray(R"([{"id":4},5,{"id":9}])") << QList<qint64>{4, 0, 9} << true;
    QTest::newRow("empty") << QByteArray("[]") << QList<qint64>{} << true;
    QTest::newRow("no array") << QByteArray(R"({"id":4})") << QList<qint64>{} << true;
    QTest::newRow("refused") << QByteArray("fail") << QList<qint64>{} << false;
}

void TestUserEndpoints::everyElementLists()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, ok);
    const qint64 reader = m_reader;
    // Path, then the call, reporting the ids it got.
    using IdsCallback = std::function<void(const QList<qint64>&, bool, const QString&)>;
    // The rank calls share one signature, so a function pointer can stand for each. The callback
    // is captured by value, as the answer arrives after the call has returned.
    auto ranks = [](void (*call)(const std::function<void(const QList<User>&, bool, const QString&)>&)) {
        return [call](const IdsCallback& c) {
            call([c](const QList<User>& list, bool ok, const QString& m) { c(idsOf(list), ok, m); });
        };
    };
    const QList<QPair<QString, std::function<void(const IdsCallback&)>>> calls{
        {"user/action/userLive",
         [reader](const IdsCallback& c) {
             CloudUtil::getUserLive(reader, 0, 10, [c](const QList<UserLive>& l, bool ok, const QString& m) { c(idsOf(l), ok, m); });
         }},
        {"user/action/taskList",
         [](const IdsCallback& c) {
             CloudUtil::getUserTaskList([c](const QList<TaskMsg>& l, bool ok, const QString& m) { c(idsOf(l), ok, m); });
         }},
        {"user/action/dayCountRank", ranks(&CloudUtil::dayCountRank)},
        {"user/action/allCountRank", ranks(&CloudUtil::allCountRank)},
        {"user/action/exprRank", ranks(&CloudUtil::exprRank)},
    };
    for (const auto& [path, call] : calls) {
        m_service.addFault(path, Fault::answer(replyWith(data)));
        const auto reply = waitReply<QList<qint64>>(call);
        // The message names the path, since a failure inside the loop would not show which call it
        // was.
        QVERIFY2(reply.done, qPrintable(path));
        QCOMPARE(reply.value, ids);
        QCOMPARE(reply.ok, ok);
    }
}

void TestUserEndpoints::nonEmptyObjectLists_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("ok");
    // Of the five elements three are skipped: {}, 5 and the text. Unlike in the friend lists, an
    // empty object does not count as a record.
    QTest::newRow("empty object and number skipped")
        << QByteArray(R"([{"id":4},{},5,"x",{"id":9}])") << QList<qint64>{4, 9} << true;
    QTest::newRow("no array") << QByteArray(R"({"id":4})") << QList<qint64>{} << true;
    QTest::newRow("refused") << QByteArray("fail") << QList<qint64>{} << false;
}

void TestUserEndpoints::nonEmptyObjectLists()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, ok);
    m_service.addFault("push/notice/getUserNotice", Fault::answer(replyWith(data)));
    const auto notices = waitReply<QList<Notice>>([](auto c) { CloudUtil::getUserNotice(20, c); });
    QVERIFY(notices.done);
    QCOMPARE(idsOf(notices.value), ids);
    QCOMPARE(notices.ok, ok);

    m_service.addFault("push/chat/getUserChats", Fault::answer(replyWith(data)));
    const auto chats = waitReply<QList<ChatMsg>>([](auto c) { CloudUtil::getUserNoReadChat(c); });
    QVERIFY(chats.done);
    QCOMPARE(idsOf(chats.value), ids);
    QCOMPARE(chats.ok, ok);
}

void TestUserEndpoints::counts_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::newRow("whole number") << QByteArray("3") << 3 << true;
    // A fraction is not cut to 3: a value that is no whole number counts as 0, and so does a
    // number sent as text.
    QTest::newRow("fraction") << QByteArray("3.5") << 0 << true;
    QTest::newRow("number as text") << QByteArray(R"("3")") << 0 << true;
    QTest::newRow("text") << QByteArray(R"("x")") << 0 << true;
    QTest::newRow("refused") << QByteArray("fail") << 0 << false;
}

void TestUserEndpoints::counts()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    QFETCH(bool, ok);
    m_service.addFault("push/notice/getUserNoticeCount", Fault::answer(replyWith(data)));
    const auto reply = waitReply<int>([](auto c) { CloudUtil::getNoReadNoticeCount(QDateTime::currentDateTime(), c); });
    QVERIFY(reply.done);
    QCOMPARE(reply.value, count);
    QCOMPARE(reply.ok, ok);
}

void TestUserEndpoints::recordsAndTexts()
{
    // A refused record call hands over the error object; its text calls an empty text.
    m_service.addFault("user/action/userInfo", Fault::answer(DoubleReply::failure("没有此人", 404)));
    const auto user = waitReply<User>([](auto c) { CloudUtil::getUserInfo(77, c); });
    QVERIFY(!user.ok);
    QCOMPARE(user.message, QString("没有此人"));
    // The value is filled even though the call failed, so a caller has to look at ok before using
    // the record as a user.
    QCOMPARE(user.value.get("code"), QJsonValue(404));

    m_service.addFault("user/action/signInDay", Fault::answer(replyWith("12")));
    // The number 12 is not turned into the text "12": the value stays empty while ok is true.
    const auto notText = waitReply<QString>([](auto c) { CloudUtil::signInDay(c); });
    QVERIFY(notText.ok);
    QCOMPARE(notText.value, QString());

    m_service.addFault("acl/login/sendEmailCode", Fault::answer(replyWith("fail")));
    const auto refused = waitReply<QString>([](auto c) { CloudUtil::sendEmailCode("a@b.cn", false, c); });
    QVERIFY(refused.done && !refused.ok);
    QCOMPARE(refused.value, QString());

    // Data that is no object gives an empty record.
    m_service.addFault("push/appMsg/getAppMsg", Fault::answer(replyWith(R"(["10011"])")));
    const auto appMsg = waitReply<AppMsg>([](auto c) { CloudUtil::getNewVersion(c); });
    QVERIFY(appMsg.ok);
    // ok alone does not tell the caller that a record came: the array is dropped without a
    // refusal.
    QVERIFY(appMsg.value.getJson().isEmpty());
}

QTEST_GUILESS_MAIN(TestUserEndpoints)
#include "tst_userendpoints.moc"
