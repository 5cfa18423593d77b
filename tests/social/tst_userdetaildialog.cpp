// The profile dialog against the service double: the own profile, another user's, one
// already followed and one the service does not know; the texts of today's writing, the
// level bar, the hourly curve, following, writing to the user and the activity pages.
#include "socialtest.h"

#include "service/cloudutil.h"
#include "social/userdetaildialog.h"
#include "social/userlivemodel.h"
#include "store/cache/cachemanager.h"
#include "tests/service/servicetest.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <climits>

using namespace SocialTest;

namespace {

// A full hour of today in local time, as milliseconds; trendPoints takes such values, written as
// strings, for its keys.
qint64 todayAt(int hour)
{
    return QDateTime(QDate::currentDate(), QTime(hour, 0)).toMSecsSinceEpoch();
}

// A user whose writing figures belong to the day daysAgo days back, dated at its midnight. With 1
// the figures are yesterday's and must not show as today's.
User writer(qint64 dayCount, qint64 useTime, int daysAgo)
{
    User user(QJsonObject{{"dayCount", dayCount},
                          {"useTime", useTime},
                          {"dayCountDate", QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(0, 0)).toMSecsSinceEpoch()}});
    return user;
}

} // namespace

class TestUserDetailDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startService(service));
        me = service.state().addUser("me@gavro.test", "pw", QJsonObject{{"name", "作者"}, {"experience", 350}});
        // The figures are picked for otherProfile: 1000 characters in 1800000 ms are 2000 an hour,
        // and dayCountDate makes them today's. The sign carries tags to show that it is not
        // rendered as rich text.
        other = service.state().addUser("other@gavro.test", "pw",
                                         QJsonObject{{"name", "别人"},
                                                     {"experience", 1200},
                                                     {"allCount", 98765},
                                                     {"dayCount", 1000},
                                                     {"useTime", 1800000},
                                                     {"dayCountDate", todayAt(0)},
                                                     {"sign", "<b>粗体</b>"},
                                                     {"QQ", "12345"},
                                                     {"sex", true}});
        followed = service.state().addUser("followed@gavro.test", "pw", QJsonObject{{"name", "关注的人"}});
        // 300 days in milliseconds are 25920000000, more than an int holds, so the product has to
        // start as qint64.
        service.state().setMembership(other, qint64(300) * 24 * 3600 * 1000);
        // With these two links the own user has one fan and follows one, the other user has no
        // fans and follows one, and the followed user has one fan. The count checks below rest on
        // this.
        service.state().social.follows[me].insert(followed);
        service.state().social.follows[other].insert(me);
        // More than one page of 20: the second page brings the remaining 5 and the third is empty.
        for (int i = 0; i < 25; ++i) {
            service.state().social.addLive(other, QStringLiteral("动态 %1").arg(i));
        }
        // The stored name differs from the one on the service, so ownProfile can tell the stored
        // user from the fetched profile.
        CloudUtil::setToken(service.state().issueToken(me), QJsonObject{{"id", me}, {"name", "旧名"}});
        host.reset(ShellTest::newHost(QSize(800, 600)));
    }

    void cleanup()
    {
        service.clearFaults();
        // requested() and liveRequests() search the whole log, so it must hold just the requests
        // of the current test.
        service.requests.clear();
        // The pointer is null after tests that open no dialog, and deleting null does nothing.
        delete dialog;
    }

    void timeAndSpeed_data()
    {
        QTest::addColumn<qint64>("dayCount");
        QTest::addColumn<qint64>("useTime");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("speed");
        // One millisecond short of an hour keeps the minutes and seconds form, with the remainder
        // cut off. From 3600000 ms on, the text changes to hours and minutes.
        QTest::newRow("under an hour") << qint64(10) << qint64(3599999) << 0 << "59 分 59 秒" << "10 字/时";
        QTest::newRow("one hour") << qint64(10) << qint64(3600000) << 0 << "1 小时 0 分" << "10 字/时";
        QTest::newRow("half an hour") << qint64(1000) << qint64(1800000) << 0 << "30 分 0 秒" << "2000 字/时";
        QTest::newRow("yesterday") << qint64(1000) << qint64(1800000) << 1 << "无" << "无";
        // Time without text still shows the time, but no speed.
        QTest::newRow("nothing written") << qint64(0) << qint64(60000) << 0 << "1 分 0 秒" << "无";
        // A time of zero must give no speed instead of a division by zero.
        QTest::newRow("no time") << qint64(50) << qint64(0) << 0 << "0 分 0 秒" << "无";
        // 5000000 characters in one millisecond would be 18000000000000 an hour; the speed is
        // capped at INT_MAX.
        QTest::newRow("a millisecond") << qint64(5000000) << qint64(1) << 0 << "0 分 0 秒"
                                       << QStringLiteral("%1 字/时").arg(INT_MAX);
    }
    void timeAndSpeed()
    {
        QFETCH(qint64, dayCount);
        QFETCH(qint64, useTime);
        QFETCH(int, daysAgo);
        QFETCH(QString, time);
        QFETCH(QString, speed);
        const User user = writer(dayCount, useTime, daysAgo);
        QCOMPARE(UserDetailDialog::timeText(user, QDate::currentDate()), time);
        QCOMPARE(UserDetailDialog::speedText(user, QDate::currentDate()), speed);
    }

    // The curve is a running total: 300 written at 8 and 200 at 9 give 300, then 500. A closing
    // point at 24 repeats the total, and with no data it is the only point, at 0.
    void trendPoints()
    {
        const QList<ChartPoint> points = UserDetailDialog::trendPoints(
            QJsonObject{{QString::number(todayAt(8)), 300}, {QString::number(todayAt(9)), 200}});
        QCOMPARE(points.size(), 3);
        QCOMPARE(points[0].label, "08");
        QCOMPARE(points[0].value, 300);
        QCOMPARE(points[0].text, "至 08 时");
        QCOMPARE(points[1].label, "09");
        QCOMPARE(points[1].value, 500);
        QCOMPARE(points[2].label, "24");
        QCOMPARE(points[2].value, 500);
        QCOMPARE(points[2].text, "至 24 时");

        const QList<ChartPoint> empty = UserDetailDialog::trendPoints(QJsonObject());
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty[0].label, "24");
        QCOMPARE(empty[0].value, 0);
    }

    void ownProfile()
    {
        // The delay holds the reply back long enough to see what the dialog shows from the stored
        // user.
        service.addFault("user/action/userInfo", Fault::delay(300));
        open(me);
        // Compared without polling, since it must hold before the reply; the polled line after it
        // waits for the fetched name.
        QCOMPARE(label("userName"), "旧名");
        QTRY_COMPARE(label("userName"), "作者");
        QCOMPARE(label("userLevel"), "LV 1");
        // Experience against the upper end of level 1, which runs to 1200.
        QCOMPARE(dialog->findChild<QProgressBar*>("userExp")->text(), "350/1200");
        QCOMPARE(label("userIdLabel"), QString::number(me));
        // An empty contact shows a placeholder, and so does an empty sign.
        QCOMPARE(label("qqLabel"), "无");
        QCOMPARE(label("userSign"), "这个人很懒，什么都没有留下");
        QTRY_COMPARE(label("fansCount"), "1");
        QCOMPARE(label("followCount"), "1");
        // Nobody can follow or write to themselves, so both buttons stay off even with the profile
        // loaded.
        QVERIFY(!button("sendMessage")->isEnabled());
        QVERIFY(!button("followUser")->isEnabled());
        // Looked at after the profile and the counts have arrived; for the own user the dialog
        // must not ask for a relation at all.
        QVERIFY(!requested("user/friend/isFriend"));
    }

    void otherProfile()
    {
        // Keeps the profile away while the empty state is checked.
        service.addFault("user/action/userInfo", Fault::delay(300));
        open(other);
        // Nothing known before the profile arrives.
        QCOMPARE(label("userName"), "");
        QCOMPARE(label("userIdLabel"), "0");
        QCOMPARE(label("allCount"), "0");
        QCOMPARE(label("userLevel"), "LV 1");
        QCOMPARE(label("userSign"), "这个人很懒，什么都没有留下");
        QVERIFY(!dialog->findChild<QLabel*>("vipLabel")->isVisible());
        QVERIFY(!dialog->findChild<QLabel*>("onlineLabel")->isVisible());
        QVERIFY(!button("followUser")->isEnabled());

        QTRY_COMPARE(label("userName"), "别人");
        QCOMPARE(label("userIdLabel"), QString::number(other));
        QCOMPARE(label("allCount"), "98765");
        QCOMPARE(label("todayCount"), "1000");
        // 1200 is the first value of level 2, whose bar ends at 3599.
        QCOMPARE(label("userLevel"), "LV 2");
        QCOMPARE(dialog->findChild<QProgressBar*>("userExp")->text(), "1200/3599");
        QCOMPARE(label("userSign"), "<b>粗体</b>");
        // The plain text format is what keeps the tags visible as characters.
        QCOMPARE(dialog->findChild<QLabel*>("userSign")->textFormat(), Qt::PlainText);
        QCOMPARE(label("qqLabel"), "12345");
        QCOMPARE(label("wxLabel"), "无");
        QCOMPARE(label("todayTotalTimeLabel"), "30 分 0 秒");
        QCOMPARE(label("todayAvgSpeedLabel"), "2000 字/时");
        auto* vip = dialog->findChild<QLabel*>("vipLabel");
        QVERIFY(vip->isVisible());
        // The membership of 300 days set up in initTestCase is enough for the higher label.
        QCOMPARE(vip->text(), "SVIP");
        QCOMPARE(vip->property("svip").toBool(), true);
        QVERIFY(button("sendMessage")->isEnabled());
        QVERIFY(button("followUser")->isEnabled());
        QTRY_VERIFY(requested("user/friend/isFriend"));
        QCOMPARE(button("followUser")->text(), "关注");
        QTRY_COMPARE(label("fansCount"), "0");
        QCOMPARE(label("followCount"), "1");
        // The profile went into the cache.
        QCOMPARE(CacheManager::getInstance()->getUserCache(other)->name(), "别人");
    }

    // The steps build on each other: unfollow, follow again, then an unfollow that fails. The user
    // is followed at the end as at the start, so the links from initTestCase are left as they
    // were.
    void followAndUnfollow()
    {
        // Created before the dialog, so no event can be missed.
        FriendEvents events;
        open(followed);
        // The text comes with the relation reply. The button has to be enabled too before a click
        // can take effect.
        QTRY_COMPARE(button("followUser")->text(), "取消关注");
        QTRY_VERIFY(button("followUser")->isEnabled());
        QTRY_COMPARE(label("fansCount"), "1");
        QTest::mouseClick(button("followUser"), Qt::LeftButton);
        QTRY_COMPARE(button("followUser")->text(), "关注");
        // The shown user's fans follow the change.
        QTRY_COMPARE(label("fansCount"), "0");
        // Checks the service's own state, so the change of the button text is known to stand for a
        // change that was stored.
        QVERIFY(!service.state().social.follows.value(me).contains(followed));
        QCOMPARE(events.count.value(EVENT_UNFOLLOWED), 1);
        // The event carries the id and the name, enough for a listener to update without a request
        // of its own.
        QCOMPARE(events.last.value(EVENT_UNFOLLOWED).id(), followed);
        QCOMPARE(events.last.value(EVENT_UNFOLLOWED).name(), "关注的人");
        QTRY_VERIFY(toastTexts(*dialog).contains("取消关注成功"));

        QTest::mouseClick(button("followUser"), Qt::LeftButton);
        QTRY_COMPARE(button("followUser")->text(), "取消关注");
        QVERIFY(service.state().social.follows.value(me).contains(followed));
        QCOMPARE(events.count.value(EVENT_FOLLOWED), 1);
        QVERIFY(toastTexts(*dialog).contains("关注成功"));
        QTRY_COMPARE(label("fansCount"), "1");

        // Fails the unfollow request alone. Text and event count must stay as they were, the 1
        // being from the first unfollow.
        service.addFault("user/friend/deleteUserFriend", Fault::answer(DoubleReply::failure("服务忙", 500)));
        QTest::mouseClick(button("followUser"), Qt::LeftButton);
        QTRY_VERIFY(toastTexts(*dialog).contains("取消关注失败，服务忙"));
        QCOMPARE(button("followUser")->text(), "取消关注");
        QCOMPARE(events.count.value(EVENT_UNFOLLOWED), 1);
    }

    // No user has this id, so the profile and the counts fail separately and each brings its own
    // toast.
    void notFound()
    {
        open(987654);
        QTRY_VERIFY(toastTexts(*dialog).contains("获取用户信息失败，用户不存在"));
        QTRY_VERIFY(toastTexts(*dialog).contains("获取用户粉丝和关注数量失败，用户不存在"));
        QCOMPARE(label("userName"), "");
        QVERIFY(button("followUser")->isEnabled());
    }

    void sendMessage()
    {
        FriendEvents events;
        open(other);
        QTRY_VERIFY(button("sendMessage")->isEnabled());
        QTest::mouseClick(button("sendMessage"), Qt::LeftButton);
        // The event is posted within the click, so nothing is polled. The dialog then hides to
        // make way for the chat.
        QCOMPARE(events.count.value(EVENT_OPEN_CHAT), 1);
        QCOMPARE(events.last.value(EVENT_OPEN_CHAT).id(), other);
        QCOMPARE(events.last.value(EVENT_OPEN_CHAT).name(), "别人");
        QVERIFY(!dialog->isVisible());
    }

    void activityPages()
    {
        open(other);
        QTest::mouseClick(button("userLiveTab"), Qt::LeftButton);
        auto* view = dialog->findChild<QListView*>("liveListView");
        QTRY_COMPARE(view->model()->rowCount(), 20);
        // Attached once the first page is in, so it watches the rows the later pages append.
        QAbstractItemModelTester tester(view->model());
        QCOMPARE(liveRequests(), QList<int>{0});
        // Newest first: number 24 was added last.
        QCOMPARE(view->model()->index(0, 0).data(Qt::UserRole).value<UserLive>().text(), "动态 24");

        // The range is 0 until the view has laid out its rows, and without a range there is
        // nothing to scroll.
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        // Reaching the end asks for the next page, with the number of rows held so far as its
        // offset: 20 here, then 25.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTRY_COMPARE(view->model()->rowCount(), 25);
        QCOMPARE(liveRequests(), (QList<int>{0, 20}));

        // An empty page ends the paging for good.
        view->verticalScrollBar()->setValue(0);
        // The jump to 0 before this is needed because a scroll bar reports no change when it is
        // set to the value it already has.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTRY_COMPARE(liveRequests(), (QList<int>{0, 20, 25}));
        view->verticalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        // A request that must not come cannot be polled for, so the test gives it time to appear.
        QTest::qWait(200);
        QCOMPARE(liveRequests(), (QList<int>{0, 20, 25}));
        QCOMPARE(view->model()->rowCount(), 25);
    }

    void showPoint()
    {
        // Built directly because open() passes a null point. The expected position lies 11 to the
        // left of the given point and 41 above it.
        dialog = new UserDetailDialog(other, QPoint(100, 50), host.get());
        dialog->show();
        QCOMPARE(dialog->pos(), QPoint(89, 9));
    }

private:
    // Leaves the dialog in the member that the helpers below read and cleanup() deletes, so a test
    // opens one at a time.
    void open(qint64 userId)
    {
        dialog = new UserDetailDialog(userId, QPoint(), host.get());
        dialog->show();
    }

    // The name must be that of an existing label, as the result of the search is used unchecked.
    QString label(const char* name) const
    {
        return dialog->findChild<QLabel*>(name)->text();
    }

    QPushButton* button(const char* name) const
    {
        return dialog->findChild<QPushButton*>(name);
    }

    bool requested(const QString& path) const
    {
        return std::any_of(service.requests.cbegin(), service.requests.cend(),
                           [&path](const DoubleRequest& request) { return request.path == path; });
    }

    // The offsets of the activity pages asked for.
    QList<int> liveRequests() const
    {
        // Kept in the order of the requests, so a comparison also shows a page asked for twice.
        QList<int> offsets;
        for (const DoubleRequest& request : service.requests) {
            if (request.path == "user/action/userLive") {
                offsets << request.queryItems().value("offset").toInt();
            }
        }
        return offsets;
    }

    ServiceDouble service;
    qint64 me = 0;
    qint64 other = 0;
    qint64 followed = 0;
    std::unique_ptr<QWidget> host;
    // Becomes null if the dialog goes away by itself, so cleanup() does not delete it a second
    // time.
    QPointer<UserDetailDialog> dialog;
};

QTEST_MAIN(TestUserDetailDialog)
#include "tst_userdetaildialog.moc"
