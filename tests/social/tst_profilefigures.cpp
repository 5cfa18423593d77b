// One user's figures against the service double: the profile, the counts and when they
// are fetched again after a follow, today's record, the activity pages and where they
// end, the token login of the signed-in user and the last sign-in.
#include "socialtest.h"

#include "core/utils.h"
#include "social/profilefigures.h"
#include "store/cache/cachemanager.h"
#include "tests/service/servicetest.h"

#include <QSignalSpy>
#include <QTest>

using namespace SocialTest;

// Each test builds a fresh ProfileFigures, attaches signal spies, calls a loading method and spins
// the event loop until a signal or request count is reached; then it reads the signal's arguments,
// the service's request log or the profile cache. The spies have to be in place before the call,
// or an early signal would go uncounted. The users and follow relations from initTestCase are
// shared, so a test that alters them has to put them back.
class TestProfileFigures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startService(service));
        me = addUser(service, "我");
        other = addUser(service, "别人");
        third = addUser(service, "第三人");
        // These relations give the numbers in counts_data: me has one fan (other) and two follows;
        // other has one fan and one follow, both of them me.
        service.state().social.follows[me] = {other, third};
        service.state().social.follows[other] = {me};
        // Twenty-five entries make a full page of 20 and a short one of 5, so activityPages has to
        // ask a third time, at offset 25, to reach the end.
        for (int i = 0; i < 25; ++i) {
            service.state().social.addLive(other, QStringLiteral("动态 %1").arg(i));
        }
        signIn(service, me);
    }

    void cleanup()
    {
        // Runs after each data row too, so a fault or a logged request cannot reach the next row;
        // tests that take requestsOf(...).first() rely on the log starting empty.
        service.clearFaults();
        service.requests.clear();
        Utils::clearAppCloseFlag();
    }

    void profile_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<QString>("name"); // empty: failed
        QTest::addColumn<QString>("failure");
        QTest::newRow("another user") << qint64(-1) << "别人" << "";
        QTest::newRow("the signed-in user") << qint64(0) << "我" << "";
        QTest::newRow("unknown to the service") << qint64(987654) << "" << "用户不存在";
    }
    void profile()
    {
        QFETCH(qint64, userId);
        QFETCH(QString, name);
        QFETCH(QString, failure);
        ProfileFigures figures(userId < 0 ? other : userId);
        QSignalSpy loaded(&figures, &ProfileFigures::profileLoaded);
        QSignalSpy failed(&figures, &ProfileFigures::profileFailed);
        figures.loadProfile();
        QTRY_COMPARE(loaded.size() + failed.size(), 1);
        if (name.isEmpty()) {
            QCOMPARE(failed.first().first().toString(), failure);
            return;
        }
        const User user = loaded.first().first().value<User>();
        QCOMPARE(user.name(), name);
        // The profile has to be cached under its real id by the time the signal is seen, also when
        // it was asked for as 0.
        QCOMPARE(CacheManager::getInstance()->getUserCache(user.id())->name(), name);
    }

    void counts_data()
    {
        QTest::addColumn<int>("who"); // 0 me, 1 other, 2 unknown
        QTest::addColumn<qint64>("fans");
        QTest::addColumn<qint64>("follows");
        QTest::addColumn<QString>("failure");
        QTest::newRow("signed-in user") << 0 << qint64(1) << qint64(2) << "";
        QTest::newRow("another user") << 1 << qint64(1) << qint64(1) << "";
        QTest::newRow("unknown user") << 2 << qint64(0) << qint64(0) << "用户不存在";
    }
    void counts()
    {
        QFETCH(int, who);
        QFETCH(qint64, fans);
        QFETCH(qint64, follows);
        QFETCH(QString, failure);
        ProfileFigures figures(QList<qint64>{0, other, 987654}.at(who));
        QSignalSpy loaded(&figures, &ProfileFigures::countsLoaded);
        QSignalSpy failed(&figures, &ProfileFigures::countsFailed);
        figures.loadCounts();
        QTRY_COMPARE(loaded.size() + failed.size(), 1);
        const DoubleRequest request = requestsOf(service, "user/friend/userFansAndFollowsCount").first();
        // For the signed-in user the request has to carry the real id, not the 0 given to the
        // constructor. The check stands before the failure branch so that the unknown user's
        // request is covered too.
        QCOMPARE(request.queryItems().value("userId").toLongLong(), who == 0 ? me : figures.userId());
        if (!failure.isEmpty()) {
            QCOMPARE(failed.first().first().toString(), failure);
            return;
        }
        QCOMPARE(loaded.first().at(0).toLongLong(), fans);
        QCOMPARE(loaded.first().at(1).toLongLong(), follows);
    }

    // Counts once shown follow every follow that changes them: the signed-in user's
    // follows change with any, another user's fans only with their own.
    void countsFollowFollows_data()
    {
        QTest::addColumn<int>("shown"); // 0 me, 1 other
        QTest::addColumn<bool>("countsAsked");
        QTest::addColumn<int>("followed"); // 1 other, 2 third
        QTest::addColumn<int>("fetchesAfter");
        QTest::newRow("own counts, any follow") << 0 << true << 2 << 2;
        QTest::newRow("the followed user's counts") << 1 << true << 1 << 2;
        QTest::newRow("somebody else followed") << 1 << true << 2 << 0;
        QTest::newRow("counts never asked for") << 0 << false << 1 << 0;
    }
    void countsFollowFollows()
    {
        QFETCH(int, shown);
        QFETCH(bool, countsAsked);
        QFETCH(int, followed);
        QFETCH(int, fetchesAfter);
        ProfileFigures figures(shown == 0 ? 0 : other);
        QSignalSpy loaded(&figures, &ProfileFigures::countsLoaded);
        if (countsAsked) {
            figures.loadCounts();
            QTRY_COMPARE(loaded.size(), 1);
        }
        // The event is a template argument of Bus::post, so each one needs its own branch with a
        // constant. The service's relations stay unchanged, which is why the test counts fetches
        // and not fans.
        for (const int event : {EVENT_UNFOLLOWED, EVENT_FOLLOWED}) {
            Friend changed;
            changed.setId(followed == 1 ? other : third);
            if (event == EVENT_FOLLOWED) {
                Bus::post<EVENT_FOLLOWED>(&changed);
            } else {
                Bus::post<EVENT_UNFOLLOWED>(&changed);
            }
        }
        // Each of the two events costs one fetch where it matters: own counts give 1 + 2 = 3
        // signals, an unrelated follow 1 + 0 = 1, and counts never asked for stay at 0.
        const int expected = countsAsked ? 1 + fetchesAfter : 0;
        QTRY_COMPARE(loaded.size(), expected);
        // QTRY_COMPARE stops as soon as the number matches, for 0 at once; the extra wait exposes
        // a fetch too many.
        QTest::qWait(100);
        QCOMPARE(loaded.size(), expected);
    }

    // Twenty entries a page; the first empty or failed page ends the paging for good.
    void activityPages_data()
    {
        QTest::addColumn<bool>("secondFails");
        QTest::addColumn<QList<int>>("offsets");
        QTest::newRow("to the end") << false << QList<int>{0, 20, 25};
        QTest::newRow("a failed page") << true << QList<int>{0, 20};
    }
    void activityPages()
    {
        QFETCH(bool, secondFails);
        QFETCH(QList<int>, offsets);
        if (secondFails) {
            Fault failure = Fault::answer(DoubleReply::failure("服务忙", 500));
            failure.skip = 1;
            service.addFault("user/action/userLive", failure);
        }
        ProfileFigures figures(other);
        QSignalSpy loaded(&figures, &ProfileFigures::livePageLoaded);
        QSignalSpy failed(&figures, &ProfileFigures::livePageFailed);
        int shown = 0;
        // This slot and the spy run within the same emit, so shown is up to date once the wait on
        // loaded ends.
        connect(&figures, &ProfileFigures::livePageLoaded, this,
                [&shown](const QList<UserLive>& page) { shown += int(page.size()); });
        QVERIFY(figures.loadNextLive(0));
        // One page at a time.
        QVERIFY(!figures.loadNextLive(0));
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(shown, 20);
        QVERIFY(figures.loadNextLive(shown));
        QTRY_COMPARE(loaded.size() + failed.size(), 2);
        if (!secondFails) {
            // A short page does not end the paging: 20 + 5 = 25 are shown, the next request starts
            // at 25, and its empty page still arrives through livePageLoaded.
            QCOMPARE(shown, 25);
            QVERIFY(figures.loadNextLive(shown));
            QTRY_COMPARE(loaded.size(), 3);
        } else {
            QCOMPARE(failed.first().first().toString(), "服务忙");
        }
        QVERIFY(!figures.loadNextLive(shown));
        QList<int> asked;
        for (const DoubleRequest& request : requestsOf(service, "user/action/userLive")) {
            asked << request.queryItems().value("offset").toInt();
            QCOMPARE(request.queryItems().value("size"), "20");
        }
        QCOMPARE(asked, offsets);
    }

    void todayRecord()
    {
        service.addFault("user/action/getUserTodayRecord", Fault::editEnvelope([](QJsonObject& envelope) {
                             envelope.insert("data", QJsonObject{{"1700000000000", 300}});
                         }));
        ProfileFigures figures(other);
        QSignalSpy loaded(&figures, &ProfileFigures::todayRecordLoaded);
        figures.loadTodayRecord();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toJsonObject(), (QJsonObject{{"1700000000000", 300}}));
        // The user id travels in the form body here, not in the query as for the counts.
        QCOMPARE(requestsOf(service, "user/action/getUserTodayRecord").first().form().value("userId"),
                 QString::number(other));
    }

    void loginUser_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("closing");
        // The signals expected in order: one true, one false, or an empty list when nothing may be
        // announced.
        QTest::addColumn<QList<bool>>("refreshed");
        QTest::addColumn<QString>("cachedName");
        QTest::newRow("signed in again") << true << false << false << QList<bool>{true} << "新名字";
        // A profile without a name still lands in the cache, with an empty name.
        QTest::newRow("without a name") << false << false << false << QList<bool>{true} << "";
        QTest::newRow("refused") << true << true << false << QList<bool>{false} << "旧名字";
        QTest::newRow("while closing") << true << false << true << QList<bool>{} << "旧名字";
    }
    void loginUser()
    {
        QFETCH(bool, named);
        QFETCH(bool, fails);
        QFETCH(bool, closing);
        QFETCH(QList<bool>, refreshed);
        QFETCH(QString, cachedName);
        // The cache starts with a name the service does not hold, so a cache left alone can be
        // told from one that was written.
        UserDataCache old(me, "旧名字", QString(), QString(), QString(), false, QDateTime());
        CacheManager::getInstance()->saveUserCache(old);
        if (named) {
            service.state().users[me].profile.insert("name", "新名字");
        } else {
            service.state().users[me].profile.remove("name");
        }
        if (fails) {
            service.addFault("acl/login/token", Fault::answer(DoubleReply::failure("服务繁忙", 500)));
        }
        // Closing does not stop the request, which is still awaited below; its reply must then
        // change neither the cache nor the listeners.
        if (closing) {
            Utils::setCloseApp();
        }
        EventCounter events({EVENT_USER_MSG_CHANGED});
        ProfileFigures figures(0);
        QList<bool> heard;
        // A failed QCOMPARE returns from the lambda alone, before the append, so heard stays short
        // and the comparison of its size fails as well.
        connect(&figures, &ProfileFigures::loginUserRefreshed, this, [&heard, &events](bool ok) {
            // Heard before the event goes out.
            QCOMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 0);
            heard << ok;
        });
        figures.refreshLoginUser();
        QTRY_COMPARE(requestsOf(service, "acl/login/token").size(), 1);
        QTRY_COMPARE(heard.size(), refreshed.size());
        QTest::qWait(100);
        QCOMPARE(heard, refreshed);
        // A refused login still sends the event once; closing is the one case that suppresses it.
        QCOMPARE(events.count.value(EVENT_USER_MSG_CHANGED), closing ? 0 : 1);
        QCOMPARE(CacheManager::getInstance()->getUserCache(me)->name(), cachedName);
        // Later tests expect the original name and a valid sign-in, so both are restored here,
        // after the closing flag is cleared.
        service.state().users[me].profile.insert("name", "我");
        Utils::clearAppCloseFlag();
        signIn(service, me);
    }

    void signInDay_data()
    {
        QTest::addColumn<int>("lastDaysAgo"); // -1: never signed in
        QTest::addColumn<bool>("signedToday");
        QTest::newRow("today") << 0 << true;
        QTest::newRow("yesterday") << 1 << false;
        QTest::newRow("never") << -1 << false;
    }
    void signInDay()
    {
        QFETCH(int, lastDaysAgo);
        QFETCH(bool, signedToday);
        if (lastDaysAgo < 0) {
            // Without an entry the service knows no sign-in at all, which has to read as not
            // signed in today.
            service.state().social.signIns.remove(me);
        } else {
            service.state().social.signIns[me] = {3, daysAgo(30), daysAgo(lastDaysAgo)};
        }
        ProfileFigures figures(0);
        QSignalSpy loaded(&figures, &ProfileFigures::signInDayLoaded);
        figures.loadSignInDay();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toBool(), signedToday);
    }

private:
    ServiceDouble service;
    qint64 me = 0;
    qint64 other = 0;
    qint64 third = 0;
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// below it.
QTEST_MAIN(TestProfileFigures)
#include "tst_profilefigures.moc"
