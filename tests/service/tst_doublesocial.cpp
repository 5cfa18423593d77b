/*
 * Checks the rules of the service double by calling it through the program's own cloud functions,
 * then comparing the replies, the double's stored state and the frames pushed to connected
 * devices. Two users, a writer and a reader, are made once and live for the whole run, so counts,
 * follows and finished tasks carry over from one test to the next. Tests therefore read a starting
 * value before they change it, set it themselves, or depend on the declared order. Calls act for
 * whoever is signed in, and after each test the writer is signed in again.
 */
#include "replywait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

namespace {

// A record carries 60000 milliseconds of writing time, so two records of one day add up to the
// 120000 the ranking test expects. The creation time decides which day and hour the words belong
// to.
QJsonObject writingRecord(qint64 id, qint64 count, const QDateTime& createAt)
{
    return QJsonObject{{"id", id},
                       {"count", count},
                       {"createAt", createAt.toMSecsSinceEpoch()},
                       {"useTime", 60000},
                       {"isBlackHome", 0},
                       {"upload", 0}};
}

// A push connection of one device, keeping the frames it gets.
class Device : public QObject
{
public:
    // Connects the handler before opening the socket, so the first frame cannot arrive unheard.
    // The token at the end of the address tells the double whose device this is.
    Device(ServiceDouble& service, const QString& token)
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            frames << QJsonDocument::fromJson(text.toUtf8()).object();
        });
        socket.open(QUrl(service.push().url() + "/" + token));
    }
    // Open to the tests, which close it to make the user go away.
    QWebSocket socket;
    QList<QJsonObject> frames;
};

} // namespace

// The double's rules behind the account, social, ranking and message calls, which the
// program's windows rely on in their tests.
class TestDoubleSocial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void followsAndFans();
    void signInOncePerDay();
    void writingRecordsAndRankings();
    void tickets();
    void profileChangesMerge();
    void chatsReachEveryDevice();
    void chatRefusals_data();
    void chatRefusals();
    void noticesBySeconds();

private:
    // Signs the program in as the user and returns the token.
    QString signIn(qint64 userId);
    User profile(qint64 userId);

    ServiceDouble m_service;
    qint64 m_writer = 0;
    qint64 m_reader = 0;
};

void TestDoubleSocial::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    DoubleState& state = m_service.state();
    // The 8 tickets allow a gift of 5 and leave too few for a gift of 8. The e-mail address is
    // there so that the ranking test can prove it is held back from others.
    m_writer = state.addUser("writer@gavro.test", "pw",
                             QJsonObject{{"name", "作者"}, {"bindEmail", "writer@gavro.test"}, {"pkTicketCount", 8},
                                         {"lockCancelCount", 25}});
    m_reader = state.addUser("reader@gavro.test", "pw", QJsonObject{{"name", "读者"}});
}

// Runs after every test and every data row, whatever user it left signed in. Tests such as
// signInOncePerDay count on this and do not sign in themselves.
void TestDoubleSocial::cleanup()
{
    signIn(m_writer);
}

// Skips the login call: the double issues a token, and the program gets it together with a copy of
// the stored profile. Later changes in the double do not reach that copy by themselves.
QString TestDoubleSocial::signIn(qint64 userId)
{
    const QString token = m_service.state().issueToken(userId);
    CloudUtil::setToken(token, m_service.state().users.value(userId).profile);
    return token;
}

// Reads the double's own state and not the program's copy of the user, so it shows what a call
// really changed without sending another request.
User TestDoubleSocial::profile(qint64 userId)
{
    return User(m_service.state().users.value(userId).profile);
}

void TestDoubleSocial::followsAndFans()
{
    // The wanted reply is the bare JSON value true or false, so it is compared as a QJsonValue.
    auto isFriend = [](qint64 id) { return waitReply<QJsonValue>([id](auto c) { CloudUtil::isFriend(id, c); }).value; };
    auto list = [](bool fans) {
        return waitReply<QList<Friend>>([fans](auto c) { CloudUtil::getUserFollowsOrFans(fans, 0, 50, c); }).value;
    };
    signIn(m_writer);
    // The flag tells the direction: false follows, true takes the follow back.
    QVERIFY(waitStatus([this](auto c) { CloudUtil::followUser(m_reader, false, c); }).ok);
    QCOMPARE(isFriend(m_reader), QJsonValue(true));
    QCOMPARE(waitStatus([this](auto c) { CloudUtil::followUser(m_writer, false, c); }).message, QString("不能关注自己"));
    const auto counts = waitReply<QJsonValue>([this](auto c) { CloudUtil::getUserFansAndFollowsCount(m_reader, c); });
    QCOMPARE(counts.value, QJsonValue(QJsonObject{{"fansCount", 1}, {"followsCount", 0}}));
    const QList<Friend> follows = list(false);
    QCOMPARE(idsOf(follows), QList<qint64>{m_reader});
    QCOMPARE(follows.first().name(), QString("读者"));
    // The reader has not followed back yet, so the entry is not mutual.
    QCOMPARE(follows.first().isEachOther(), 0);
    // The follow also left one entry in the writer's own activity list, naming the user followed.
    const auto live = waitReply<QList<UserLive>>([this](auto c) { CloudUtil::getUserLive(m_writer, 0, 1, c); });
    QCOMPARE(live.value.size(), 1);
    QCOMPARE(live.value.first().text(), QString("关注了【读者】"));

    // Following back makes it mutual on both sides.
    signIn(m_reader);
    QVERIFY(waitStatus([this](auto c) { CloudUtil::followUser(m_writer, false, c); }).ok);
    const QList<Friend> fans = list(true);
    QCOMPARE(idsOf(fans), QList<qint64>{m_writer});
    QCOMPARE(fans.first().isEachOther(), 1);

    // Ends the reader's follow alone; nothing here takes back the writer's, which stays in the
    // shared state.
    QVERIFY(waitStatus([this](auto c) { CloudUtil::followUser(m_writer, true, c); }).ok);
    QCOMPARE(isFriend(m_writer), QJsonValue(false));
    QVERIFY(list(false).isEmpty());
}

// Must run before writingRecordsAndRankings, which finishes the day's writing task: this test
// still expects that task to be open.
void TestDoubleSocial::signInOncePerDay()
{
    const auto before = waitReply<SignIn>([](auto c) { CloudUtil::getSignInDay(c); });
    QVERIFY(before.ok);
    QCOMPARE(before.value.signInDayCount(), qint64(0));
    // Taken before the first sign-in, so that the later check measures the gain alone.
    const qint64 experience = profile(m_writer).experience();

    const auto first = waitReply<QString>([](auto c) { CloudUtil::signInDay(c); });
    QVERIFY(first.ok);
    // Compares the beginning up to the line break; the text that follows it is left open.
    QVERIFY2(first.value.startsWith("签到成功，已连续签到1天\n"), qPrintable(first.value));
    const auto again = waitReply<QString>([](auto c) { CloudUtil::signInDay(c); });
    QVERIFY(!again.ok);
    QCOMPARE(again.message, QString("今天已经签到过了"));

    const auto after = waitReply<SignIn>([](auto c) { CloudUtil::getSignInDay(c); });
    QCOMPARE(after.value.signInDayCount(), qint64(1));
    QCOMPARE(after.value.updatedAt().date(), QDate::currentDate());
    // Ten points for two attempts: the refused second one adds nothing.
    QCOMPARE(profile(m_writer).experience(), experience + 10);
    const auto tasks = waitReply<QList<TaskMsg>>([](auto c) { CloudUtil::getUserTaskList(c); });
    QCOMPARE(idsOf(tasks.value), QList<qint64>({DoubleSocial::SIGN_IN_TASK, DoubleSocial::WRITING_TASK}));
    QCOMPARE(tasks.value.at(0).userFinishTime().date(), QDate::currentDate());
    // The epoch stands for a task that has not been finished.
    QCOMPARE(tasks.value.at(1).userFinishTime(), QDateTime::fromMSecsSinceEpoch(0));
}

void TestDoubleSocial::writingRecordsAndRankings()
{
    // A fixed half past midnight puts the records in known hours: this one falls in the hour from
    // 00:00, and one 3600 seconds later, at 01:30, in the hour from 01:00.
    const QDateTime today(QDate::currentDate(), QTime(0, 30));
    const QDateTime yesterday = today.addDays(-1);
    auto upload = [](const QJsonArray& records) {
        return waitReply<QJsonValue>([records](auto c) { CloudUtil::uploadDayCount(records, c); });
    };
    signIn(m_reader);
    // Gives the ranking a second place. The record has id 1 like the writer's first one below, and
    // both count, so ids are told apart by user.
    QVERIFY(upload({writingRecord(1, 300, today)}).ok);
    signIn(m_writer);
    const qint64 keys = profile(m_writer).lockCancelCount();
    const QJsonArray records{writingRecord(1, 600, today), writingRecord(2, 500, today.addSecs(3600)),
                             writingRecord(3, 50, yesterday)};
    QVERIFY(upload(records).ok);
    // Sent again (a lost reply): nothing counts twice.
    QVERIFY(upload(records).ok);
    // An empty upload is accepted and changes none of the sums below.
    QVERIFY(upload(QJsonArray()).ok);

    // Counts no sitting gives are refused whole: the total never overflows.
    const qint64 huge = std::numeric_limits<qint64>::max() / 2 + 1;
    QVERIFY(!upload({writingRecord(4, huge, today), writingRecord(5, huge, today)}).ok);

    // Today's records give 600 + 500 = 1100, and yesterday's 50 joins only the overall total,
    // 1150. The writing time too covers today's two records alone.
    QCOMPARE(profile(m_writer).dayCount(), qint64(1100));
    QCOMPARE(profile(m_writer).allCount(), qint64(1150));
    QCOMPARE(profile(m_writer).useTime(), qint64(120000));
    // The day's writing task was done on the way.
    QCOMPARE(profile(m_writer).lockCancelCount(), keys + 1);

    const auto day = waitReply<QList<User>>([](auto c) { CloudUtil::dayCountRank(c); });
    // Checks the first two places only: the writer's 1100 words come before the reader's 300.
    QCOMPARE(idsOf(day.value).mid(0, 2), QList<qint64>({m_writer, m_reader}));
    QCOMPARE(day.value.at(1).dayCount(), qint64(300));
    const auto own = waitReply<QJsonValue>([](auto c) { CloudUtil::userDayCountRank(c); });
    QCOMPARE(own.value, QJsonValue(QJsonObject{{"rankCount", 1100}, {"rankNum", 1}}));
    signIn(m_reader);
    // Others' e-mail addresses stay with the service.
    const auto seenByReader = waitReply<QList<User>>([](auto c) { CloudUtil::dayCountRank(c); });
    QCOMPARE(seenByReader.value.first().id(), m_writer);
    QVERIFY(!seenByReader.value.first().getJson().contains("bindEmail"));
    const auto readerAll = waitReply<QJsonValue>([](auto c) { CloudUtil::userAllCountRank(c); });
    // The reader's overall 300 stands behind the writer's 1150, hence rank 2.
    QCOMPARE(readerAll.value, QJsonValue(QJsonObject{{"rankCount", 300}, {"rankNum", 2}}));

    // Today's words by the hour they were written in.
    const auto hours = waitReply<QJsonValue>([this](auto c) { CloudUtil::getUserTodayRecord(m_writer, c); });
    // The reply maps the start of an hour, in milliseconds as text, to the words written in it;
    // hours without words have no entry.
    const QDateTime firstHour(QDate::currentDate(), QTime(0, 0));
    QCOMPARE(hours.value, QJsonValue(QJsonObject{{QString::number(firstHour.toMSecsSinceEpoch()), 600},
                                                 {QString::number(firstHour.addSecs(3600).toMSecsSinceEpoch()), 500}}));
}

void TestDoubleSocial::tickets()
{
    auto give = [this](qint64 count) {
        return waitStatus([this, count](auto c) { CloudUtil::giveTicketTo(m_reader, count, c); });
    };
    auto transform = [](int count) { return waitStatus([count](auto c) { CloudUtil::transformToTicket(count, c); }); };
    const qint64 tickets = profile(m_writer).pkTicketCount();
    const qint64 readerTickets = profile(m_reader).pkTicketCount();
    QVERIFY(give(5).ok);
    QCOMPARE(profile(m_writer).pkTicketCount(), tickets - 5);
    QCOMPARE(profile(m_reader).pkTicketCount(), readerTickets + 5);
    // The gift above left five fewer than this asks for: starting from 8, it asks for 8 with 3
    // left.
    QCOMPARE(give(tickets).message, QString("拼字房票不足"));
    QCOMPARE(give(0).message, QString("参数错误"));
    QCOMPARE(waitStatus([this](auto c) { CloudUtil::giveTicketTo(m_writer, 1, c); }).message, QString("不能赠送给自己"));

    // Ten lock keys for each token ticket.
    m_service.state().users[m_writer].profile.insert("lockCancelCount", 25);
    // Two tickets cost 20 of the 25 keys and leave 5, so the single ticket tried next, at 10 keys,
    // is refused.
    QVERIFY(transform(2).ok);
    QCOMPARE(profile(m_writer).lockCancelCount(), qint64(5));
    QCOMPARE(profile(m_writer).tokenTicketCount(), qint64(2));
    QCOMPARE(transform(1).message, QString("锁定钥匙不足"));

    // A count whose ten-fold overflows mints nothing.
    const CallResult minted = cloudCall([](const CloudCallback& c) {
        // Ten times this count is 9223372036854775810, three above the largest qint64. Wrapped
        // round it would be negative and seem to cost less than the 5 keys left. It is posted
        // directly because the helper above takes an int.
        CloudUtil::post("user/action/changeKeyToTick", HttpParams{{"count", "922337203685477581"}}, c);
    });
    QCOMPARE(minted.message, QString("锁定钥匙不足"));
    QCOMPARE(profile(m_writer).tokenTicketCount(), qint64(2));
    QCOMPARE(profile(m_writer).lockCancelCount(), qint64(5));
}

void TestDoubleSocial::profileChangesMerge()
{
    auto change = [](const QJsonObject& user) {
        return waitStatus([user](auto c) { CloudUtil::changeUserInfo(User(user), c); });
    };
    // Sends the one field alone; the name checked below must survive the change.
    QVERIFY(change({{"sign", "日更万字"}}).ok);
    QCOMPARE(profile(m_writer).sign(), QString("日更万字"));
    QCOMPARE(profile(m_writer).name(), QString("作者"));

    // Counts and membership are the service's: a whole user changes only what a user may.
    QJsonObject whole = CloudUtil::getLoginUser().getJson();
    whole.insert("name", "新笔名");
    whole.insert("vipOverDate", qint64(4102444800000));
    whole.insert("pkTicketCount", 999);
    QVERIFY(change(whole).ok);
    QCOMPARE(profile(m_writer).name(), QString("新笔名"));
    // The epoch means that no membership was set, so the date sent along was ignored.
    QCOMPARE(profile(m_writer).vipOverDate(), QDateTime::fromMSecsSinceEpoch(0));
    // An upper bound is enough here, since the ticket test has already changed the exact number.
    QVERIFY(profile(m_writer).pkTicketCount() < 999);
    QCOMPARE(change({{"name", " "}}).message, QString("昵称不能为空"));
    // The user is shared by the whole run, so the name goes back to what it was.
    m_service.state().users[m_writer].profile.insert("name", "作者");
}

void TestDoubleSocial::chatsReachEveryDevice()
{
    const QString sending = signIn(m_writer);
    // This device uses the very token the program sends with, while the next one gets a token of
    // its own. That is how the double can tell the sending device from the user's others.
    Device sender(m_service, sending);
    Device otherDevice(m_service, m_service.state().issueToken(m_writer));
    Device receiver(m_service, m_service.state().issueToken(m_reader));
    // Both sides must be connected before the first chat, or it would not be pushed to them and
    // would wait as unread.
    QTRY_COMPARE(m_service.push().connections(m_writer), 2);
    QTRY_COMPARE(m_service.push().connections(m_reader), 1);

    QVERIFY(waitStatus([this](auto c) { CloudUtil::sendChat(0, m_reader, "你好", c); }).ok);
    QTRY_COMPARE(receiver.frames.size(), 1);
    QTRY_COMPARE(otherDevice.frames.size(), 1);
    const QJsonObject notice = receiver.frames.first();
    QCOMPARE(notice.value("type"), QJsonValue(0));
    QCOMPARE(notice.value("fromUserId"), QJsonValue(m_writer));
    QCOMPARE(notice.value("toUserId"), QJsonValue(m_reader));
    QCOMPARE(notice.value("msg"), QJsonValue("你好"));
    QCOMPARE(notice.value("equipment"), QJsonValue("windows"));
    // Type 110 marks the copy for the sender's other devices, as opposed to the 0 the receiver
    // sees.
    QCOMPARE(otherDevice.frames.first().value("type"), QJsonValue(110));
    QVERIFY(sender.frames.isEmpty());

    // Pushed counts as read; a chat for a user who is away waits until fetched, once.
    receiver.socket.close();
    // Waits until the double has noticed the closed socket; a chat sent earlier could still count
    // as pushed, and so as read.
    QTRY_COMPARE(m_service.push().connections(m_reader), 0);
    QVERIFY(waitStatus([this](auto c) { CloudUtil::sendChat(3, m_reader, "{}", c); }).ok);
    // A text of 1001 characters and a chat to oneself are both refused, and neither may turn up in
    // the unread list.
    QCOMPARE(waitStatus([this](auto c) { CloudUtil::sendChat(0, m_reader, QString(1001, 'x'), c); }).ok, false);
    QCOMPARE(waitStatus([this](auto c) { CloudUtil::sendChat(0, m_writer, "我", c); }).ok, false);
    signIn(m_reader);
    const auto unread = waitReply<QList<ChatMsg>>([](auto c) { CloudUtil::getUserNoReadChat(c); });
    // One of four chats is left: the first was pushed, and two were refused.
    QCOMPARE(unread.value.size(), 1);
    QCOMPARE(unread.value.first().type(), qint64(3));
    QCOMPARE(unread.value.first().thisUserId(), m_writer);
    QCOMPARE(unread.value.first().content(), QString("{}"));
    // Fetching marked the chat as read, so asking again finds nothing.
    QVERIFY(waitReply<QList<ChatMsg>>([](auto c) { CloudUtil::getUserNoReadChat(c); }).value.isEmpty());
}

// Covers the accepted types 0 and 3, types a user may not send, and both sides of the limit per
// minute. An empty message means that the chat goes through.
void TestDoubleSocial::chatRefusals_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("times"); // sent one after the other; the last one's answer counts
    QTest::addColumn<QString>("message");
    QTest::newRow("text") << 0 << 1 << "";
    QTest::newRow("invitation") << 3 << 1 << "";
    QTest::newRow("system notice") << 100 << 1 << "不支持的消息类型";
    QTest::newRow("notice line") << -2 << 1 << "不支持的消息类型";
    QTest::newRow("status line") << -3 << 1 << "不支持的消息类型";
    QTest::newRow("other device's copy") << 110 << 1 << "不支持的消息类型";
    QTest::newRow("as many as a minute takes") << 0 << DoubleSocial::CHATS_PER_MINUTE << "";
    QTest::newRow("one more") << 0 << DoubleSocial::CHATS_PER_MINUTE + 1 << "发送过于频繁，请稍后再试";
}

// Users send texts and invitations only, and no more than a person writes.
void TestDoubleSocial::chatRefusals()
{
    QFETCH(int, type);
    QFETCH(int, times);
    QFETCH(QString, message);
    DoubleState& state = m_service.state();
    // A fresh sender for each row, named after it, starts with an unused minute and makes its
    // stored chats easy to count.
    const qint64 sender = state.addUser(QStringLiteral("%1@gavro.test").arg(QTest::currentDataTag()), "pw");
    signIn(sender);
    Reply<bool> last;
    for (int i = 0; i < times; ++i) {
        // Overwrites the reply each time, so the earlier chats of a row are checked through the
        // stored count and not here.
        last = waitStatus([this, type](auto c) { CloudUtil::sendChat(type, m_reader, "{}", c); });
    }
    QCOMPARE(last.message, message);
    QCOMPARE(last.ok, message.isEmpty());
    const QList<DoubleChat>& chats = state.social.chats;
    const qsizetype stored = std::count_if(chats.cbegin(), chats.cend(), [sender](const DoubleChat& chat) {
        return chat.message.value("thisUserId").toInteger() == sender;
    });
    // A refusal stores nothing, and only the last chat of a row is refused: a bad type leaves 1 -
    // 1 = 0, and the row over the limit leaves exactly the number allowed.
    QCOMPARE(stored, qsizetype(message.isEmpty() ? times : times - 1));
}

void TestDoubleSocial::noticesBySeconds()
{
    DoubleSocial& social = m_service.state().social;
    // A full second to measure from: the notices lie 60 seconds before it and 500, 700 and 900
    // milliseconds after it.
    const qint64 noon = QDateTime(QDate::currentDate(), QTime(12, 0)).toMSecsSinceEpoch();
    // User 0 addresses a notice to everyone; another id keeps it to that user.
    const qint64 early = social.addNotice("早", 0, noon - 60000);
    const qint64 atNoon = social.addNotice("午", 0, noon + 500);
    social.addNotice("别人的", m_reader, noon + 700);
    const qint64 own = social.addNotice("你的", m_writer, noon + 900);

    auto count = [](const QDateTime& since) {
        return waitReply<int>([since](auto c) { CloudUtil::getNoReadNoticeCount(since, c); }).value;
    };
    // Whole seconds: 12:00:00.999 asks from 12:00:00.
    QCOMPARE(count(QDateTime::fromMSecsSinceEpoch(noon + 999)), 2);
    QCOMPARE(count(QDateTime::fromMSecsSinceEpoch(noon - 120000)), 3);
    // The number limits the list, which runs from newest to oldest, so the early notice drops out
    // here and returns when 9 are asked for.
    const auto newest = waitReply<QList<Notice>>([](auto c) { CloudUtil::getUserNotice(2, c); });
    QCOMPARE(idsOf(newest.value), QList<qint64>({own, atNoon}));
    QCOMPARE(idsOf(waitReply<QList<Notice>>([](auto c) { CloudUtil::getUserNotice(9, c); }).value),
             QList<qint64>({own, atNoon, early}));

    // Nobody reads another user's notices.
    const CallResult foreign = cloudCall([this](const CloudCallback& c) {
        // Goes past the notice functions used above to name another user's id in the request while
        // the writer is signed in.
        CloudUtil::get("push/notice/getUserNoticeCount", {{"lastTime", 0}, {"userId", m_reader}}, c);
    });
    QCOMPARE(foreign.message, QString("无权访问"));
}

QTEST_GUILESS_MAIN(TestDoubleSocial)
#include "tst_doublesocial.moc"
