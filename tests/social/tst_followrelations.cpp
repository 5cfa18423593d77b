// The login user's ties against the service double: the pages of the fans and follows
// lists (cached, dropped after a drop, one at a time), following and unfollowing (the
// owner hears first, then everybody through the bus) and the follow state.
#include "socialtest.h"

#include "social/followrelations.h"
#include "store/cache/cachemanager.h"
#include "tests/service/servicetest.h"

#include <QSignalSpy>
#include <QTest>

using namespace SocialTest;

namespace {

Friend entryOf(qint64 id, const QString& name)
{
    Friend entry;
    entry.setId(id);
    entry.setName(name);
    return entry;
}

} // namespace

// What a FollowRelations' owner heard, and then the bus, in order.
class EventLog : public QObject
{
    Q_OBJECT
public:
    // The log is subscribed for as long as it lives, and to these two events only, which is what
    // lets onEventBus treat every message as a Friend.
    EventLog() { EventBus::getDefault()->subscribe(this, {EVENT_FOLLOWED, EVENT_UNFOLLOWED}); }
    ~EventLog() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QStringList heard;
    QList<qint64> users;

public slots:
    // The message is a bare pointer to the poster's Friend, so the id is copied out at once and
    // the pointer is not kept.
    void onEventBus(int event, void* msg)
    {
        heard << QStringLiteral("event %1").arg(event);
        users << static_cast<Friend*>(msg)->id();
    }
};

// Exercises FollowRelations with no page around it: each test makes its own object, calls it and
// compares what it announced with the requests the service recorded and the relations it then
// holds. The users are made once and shared; the relations are rebuilt by init and the requests
// cleared by cleanup around every data row, which is why a request count of 1 is exact in each of
// them.
class TestFollowRelations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startService(service));
        me = addUser(service, "我");
        idol = addUser(service, "偶像");
        for (int i = 0; i < 3; ++i) {
            fans << addUser(service, QStringLiteral("粉丝%1").arg(i));
        }
        signIn(service, me);
    }

    // The start is one-sided both ways: three fans whom the user does not follow, and an idol whom
    // the user follows and who does not follow back. A follow therefore has a fan to act on and an
    // unfollow has the idol.
    void init()
    {
        service.state().social.follows.clear();
        for (const qint64 fan : fans) {
            service.state().social.follows[fan].insert(me);
        }
        service.state().social.follows[me].insert(idol);
    }

    void cleanup()
    {
        service.clearFaults();
        service.requests.clear();
    }

    // The entries follow from the relations: 3 fans from offset 2 leave 1, and offset 5 is past
    // the single follow. A page past the end counts as loaded and empty, not as failed.
    void pages_data()
    {
        QTest::addColumn<bool>("fans");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("entries");
        QTest::newRow("fans") << true << 0 << false << "user/friend/userFans" << 3;
        QTest::newRow("fans from an offset") << true << 2 << false << "user/friend/userFans" << 1;
        QTest::newRow("follows") << false << 0 << false << "user/friend/userFollows" << 1;
        QTest::newRow("past the end") << false << 5 << false << "user/friend/userFollows" << 0;
        QTest::newRow("failed") << true << 0 << true << "user/friend/userFans" << 0;
    }
    void pages()
    {
        // This local hides the member list of the same name for the rest of the test.
        QFETCH(bool, fans);
        QFETCH(int, offset);
        QFETCH(bool, fails);
        QFETCH(QString, path);
        QFETCH(int, entries);
        if (fails) {
            service.addFault(path, Fault::answer(DoubleReply::failure("服务忙", 500)));
        }
        FollowRelations relations;
        // The spies must exist before the request, as they record only what is emitted after they
        // are made.
        QSignalSpy loaded(&relations, &FollowRelations::pageLoaded);
        QSignalSpy failed(&relations, &FollowRelations::pageFailed);
        QVERIFY(relations.loadPage(fans, offset, 50));
        // The object counts as loading as soon as loadPage returns, before any reply, and refuses
        // a second page by returning false.
        QVERIFY(relations.isLoadingPage());
        // One page at a time.
        QVERIFY(!relations.loadPage(fans, offset, 50));
        // The sum covers both outcomes: a request ends in one signal, loaded or failed. By then
        // the object is ready for the next page.
        QTRY_COMPARE(loaded.size() + failed.size(), 1);
        QVERIFY(!relations.isLoadingPage());
        // The refused second call sent nothing, not even a request whose answer would be ignored.
        QCOMPARE(requestsOf(service, path).size(), 1);
        QCOMPARE(requestsOf(service, path).first().form().value("offset"), QString::number(offset));
        if (fails) {
            QCOMPARE(failed.first().first().toString(), "服务忙");
            return;
        }
        const auto page = loaded.first().first().value<QList<Friend>>();
        QCOMPARE(page.size(), entries);
        // What a page brings lands in the profile cache.
        for (const Friend& entry : page) {
            const UserDataCache* cached = CacheManager::getInstance()->getUserCache(entry.id());
            QVERIFY(cached);
            QCOMPARE(cached->name(), entry.name());
        }
    }

    // A page asked for before a drop is never announced, and the next may be asked at once.
    void droppedPage()
    {
        service.addFault("user/friend/userFans", Fault::delay(300));
        FollowRelations relations;
        QSignalSpy loaded(&relations, &FollowRelations::pageLoaded);
        QVERIFY(relations.loadPage(true, 0, 50));
        relations.dropPendingPage();
        service.clearFaults();
        // Without the drop this call would return false, as the first page has not been answered
        // yet.
        QVERIFY(relations.loadPage(true, 0, 50));
        QTRY_COMPARE(loaded.size(), 1);
        // Longer than the delay of 300 ms, so an announcement of the dropped page would have come
        // by now.
        QTest::qWait(500);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(requestsOf(service, "user/friend/userFans").size(), 2);
    }

    // The texts in heard are those the listeners build: "changed" with the new state, "failed"
    // with whether an unfollow was tried and the message, and "event" with the bus number, 16 for
    // a follow and 17 for an unfollow. A refusal is told to the owner alone, and the relation
    // stays as it was.
    void follow_data()
    {
        QTest::addColumn<bool>("unfollow");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<bool>("followsAfter");
        QTest::newRow("follow back a fan") << false << false << QStringList{"changed 1", "event 16"} << true;
        QTest::newRow("unfollow") << true << false << QStringList{"changed 0", "event 17"} << false;
        QTest::newRow("follow refused") << false << true << QStringList{"failed 0 服务忙"} << false;
        QTest::newRow("unfollow refused") << true << true << QStringList{"failed 1 服务忙"} << true;
    }
    void follow()
    {
        QFETCH(bool, unfollow);
        QFETCH(bool, fails);
        QFETCH(QStringList, heard);
        QFETCH(bool, followsAfter);
        // The target is chosen so that success changes something: the idol is followed at the
        // start, fan 1 is not.
        const qint64 target = unfollow ? idol : fans.at(1);
        const QString path = unfollow ? "user/friend/deleteUserFriend" : "user/friend/addUserFriend";
        if (fails) {
            service.addFault(path, Fault::answer(DoubleReply::failure("服务忙", 500)));
        }
        FollowRelations relations;
        EventLog log;
        // The log is the context of both connections, so they end with it; it is also destroyed
        // before relations, being declared later.
        connect(&relations, &FollowRelations::followChanged, &log, [&log](const Friend& user, bool following) {
            log.heard << QStringLiteral("changed %1").arg(int(following));
            log.users << user.id();
        });
        connect(&relations, &FollowRelations::followFailed, &log,
                [&log](const Friend& user, bool tried, const QString& message) {
                    log.heard << QStringLiteral("failed %1 %2").arg(int(tried)).arg(message);
                    log.users << user.id();
                });
        relations.follow(entryOf(target, "某人"), unfollow);
        QTRY_COMPARE(log.heard.size(), heard.size());
        // The wait above ends once the expected number of entries is reached, so a little more
        // time is needed to catch one too many.
        QTest::qWait(50);
        QCOMPARE(log.heard, heard);
        // The owner and the bus hear of the same user.
        for (const qint64 user : log.users) {
            QCOMPARE(user, target);
        }
        QCOMPARE(requestsOf(service, path).size(), 1);
        QCOMPARE(requestsOf(service, path).first().form().value("followUserId"), QString::number(target));
        QCOMPARE(service.state().social.follows.value(me).contains(target), followsAfter);
    }

    void followState_data()
    {
        QTest::addColumn<bool>("followed");
        QTest::addColumn<bool>("fails");
        QTest::newRow("followed") << true << false;
        QTest::newRow("a fan not followed back") << false << false;
        QTest::newRow("failed: nothing heard") << true << true;
    }
    void followState()
    {
        QFETCH(bool, followed);
        QFETCH(bool, fails);
        const qint64 user = followed ? idol : fans.at(0);
        if (fails) {
            service.addFault("user/friend/isFriend", Fault::answer(DoubleReply::failure("服务忙", 500)));
        }
        FollowRelations relations;
        QSignalSpy state(&relations, &FollowRelations::followStateLoaded);
        relations.loadFollowState(user);
        // Seeing the request first proves that the question was asked, so the silence in the
        // failing case is the object's answer to a failure.
        QTRY_COMPARE(requestsOf(service, "user/friend/isFriend").size(), 1);
        if (fails) {
            QTest::qWait(200);
            QCOMPARE(state.size(), 0);
            return;
        }
        QTRY_COMPARE(state.size(), 1);
        // The signal names the user along with the state, so a listener can tell which user the
        // reply is about.
        QCOMPARE(state.first().at(0).toLongLong(), user);
        QCOMPARE(state.first().at(1).toBool(), followed);
    }

    // A reply that finds the object gone is dropped: no event either.
    void goneBeforeTheReply()
    {
        service.addFault("user/friend/addUserFriend", Fault::delay(200));
        FriendEvents events;
        // Made on the heap so that it can be destroyed between the request and its reply.
        auto* relations = new FollowRelations;
        relations->follow(entryOf(fans.at(2), "粉丝2"), false);
        delete relations;
        // The follow still takes effect at the service: destroying the object drops the reply, not
        // the request.
        QTRY_VERIFY(service.state().social.follows.value(me).contains(fans.at(2)));
        QTest::qWait(100);
        QCOMPARE(events.count.value(EVENT_FOLLOWED), 0);
    }

private:
    ServiceDouble service;
    qint64 me = 0;
    qint64 idol = 0;
    QList<qint64> fans;
};

// The moc output included below covers both Q_OBJECT classes of this file, the log and the test.
QTEST_MAIN(TestFollowRelations)
#include "tst_followrelations.moc"
