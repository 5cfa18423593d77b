// The follows and fans pages against the service double: paging, a refresh while a page
// is on its way, following from the fans page and unfollowing from the follows page while
// the list shifts, the pages and the profile dialog kept in step, and the profile cache.
#include "socialtest.h"

#include "service/cloudutil.h"
#include "social/followandfanswidget.h"
#include "shell/maskwidget.h"
#include "social/followsandfanslistdelegate.h"
#include "social/friendcache.h"
#include "store/cache/cachemanager.h"
#include "tests/service/servicetest.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace SocialTest;

// Drives real follows and fans pages against one service double that lives for the whole run. Qt
// Test calls initTestCase once, then init, a test and cleanup in turn, so the users persist while
// the follow relations, faults, recorded requests and pages start afresh for each test. A test
// opens its pages with newPage, acts by mouse, menu or bus, then compares the models, the titles,
// the requests the service recorded and the service's own state.
class TestFollowAndFansWidget : public QObject
{
    Q_OBJECT

private slots:
    // The ids land in fans in the order the users are made, so fans.at(i) is the user named 粉丝i;
    // the tests also rely on the fans page listing them in that order.
    void initTestCase()
    {
        // A QVERIFY that fails in initTestCase makes Qt Test skip the tests of this class, so none
        // of them runs without a service.
        QVERIFY(startService(service));
        DoubleState& state = service.state();
        me = state.addUser("me@gavro.test", "pw", QJsonObject{{"name", "作者"}});
        for (int i = 0; i < FANS; ++i) {
            const qint64 fan = state.addUser(QStringLiteral("fan%1@gavro.test").arg(i), "pw",
                                             QJsonObject{{"name", QStringLiteral("粉丝%1").arg(i)}});
            fans << fan;
        }
        // The user is signed in by handing the client a token straight from the service's state,
        // with no login request.
        CloudUtil::setToken(state.issueToken(me), QJsonObject{{"id", me}, {"name", "作者"}});
        host.reset(ShellTest::newHost(QSize(700, 500)));
    }

    // Rebuilds the relations, because the tests change them: follows maps a user to the set of
    // users that user follows, so inserting me under each fan gives 60 fans.
    void init()
    {
        DoubleState& state = service.state();
        state.social.follows.clear();
        for (const qint64 fan : fans) {
            state.social.follows[fan].insert(me);
        }
        // The user follows the first three fans back.
        for (int i = 0; i < 3; ++i) {
            // Rows 0 to 2 of the fans page thus start as mutual, and rows from 3 on start with a
            // follow button.
            state.social.follows[me].insert(fans.at(i));
        }
    }

    // Qt Test runs this after a failed test too, so one that stopped halfway leaves no page, fault
    // or recorded request to the next. The page pointers become null on delete, and deleting a
    // null one does nothing, so a test may open one page, both or neither.
    void cleanup()
    {
        service.clearFaults();
        service.requests.clear();
        delete fansPage;
        delete followsPage;
    }

    // The rows go from 1, 2, 3 to 9, 1, 2, 3 after the prepend and to 9, 2, 3 after row 1 is
    // removed, which is where the positions compared below come from.
    void modelChanges()
    {
        FollowsAndFansListModel model(QList<Friend>(), FollowsAndFansListModel::Fans);
        // The tester listens to the model's signals and fails the test when a change is announced
        // wrongly, so it must be attached before the first change.
        QAbstractItemModelTester tester(&model);
        model.appendFriends({entry(1), entry(2), entry(3)});
        model.prependFriend(entry(9));
        QVERIFY(model.removeRows(1, 1));
        // Three rows are left, numbered 0 to 2, so row 3 is past the end and the removal is
        // refused.
        QVERIFY(!model.removeRows(3, 1));
        model.setEachOther(0, true);
        QCOMPARE(model.rowOf(9), 0);
        QCOMPARE(model.rowOf(1), -1);
        QCOMPARE(model.rowOf(3), 2);
        QCOMPARE(model.index(0, 0).data(Qt::UserRole).value<Friend>().isEachOther(), 1);
        QCOMPARE(model.index(2, 0).data(FollowsAndFansListModel::TypeRole).toInt(), 1);
        // A row carries its Friend under UserRole and has no display text of its own.
        QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
    }

    // With 60 fans and 50 to a page, the second page starts at offset 50 and brings the last 10.
    void paging()
    {
        fansPage = newPage(FollowsAndFansListModel::Fans, QRect(0, 0, 340, 500));
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        // The title gives the total of 60, not the 50 rows loaded so far, and is waited for apart
        // from the rows.
        QTRY_COMPARE(title(fansPage), "共 60 个");
        QCOMPARE(pageRequests("user/friend/userFans"), QStringList{"0/50"});
        QCOMPARE(CacheManager::getInstance()->getUserCache(fans.at(3))->name(), "粉丝3");

        // The delay keeps the second page on its way while the list is scrolled to its end twice;
        // the single 50/50 request below shows that the second scroll asked for nothing.
        service.addFault("user/friend/userFans", Fault::delay(400));
        scrollToEnd(fansPage);
        scrollToEnd(fansPage);
        QTRY_COMPARE(fansPage->model()->rowCount(), 60);
        QCOMPARE(pageRequests("user/friend/userFans"), (QStringList{"0/50", "50/50"}));
        QCOMPARE(fansPage->model()->getFriends().last().id(), fans.last());
    }

    void refreshDuringLoad()
    {
        fansPage = newPage(FollowsAndFansListModel::Fans, QRect(0, 0, 340, 500));
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        service.addFault("user/friend/userFans", Fault::delay(500));
        scrollToEnd(fansPage);
        // The refresh must come after the second request has reached the service, or there would
        // be no page on its way to drop.
        QTRY_COMPARE(pageRequests("user/friend/userFans").size(), 2);
        QTest::mouseClick(fansPage->findChild<QWidget*>("refreshButton"), Qt::LeftButton);
        // The refresh empties the list at once, before any answer, hence a compare without
        // waiting.
        QCOMPARE(fansPage->model()->rowCount(), 0);
        QTRY_COMPARE(pageRequests("user/friend/userFans"), (QStringList{"0/50", "50/50", "0/50"}));
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        // The page asked for before the refresh arrives last and is dropped.
        QTest::qWait(700);
        // Appending the late page would have made 60 rows.
        QCOMPARE(fansPage->model()->rowCount(), 50);
        QCOMPARE(fansPage->model()->getFriends().first().id(), fans.first());
    }

    void failedPage()
    {
        // The fault has to be in place before the page is built, since the page asks for its first
        // rows without being told to. The toast joins the page's own words and the service's
        // message.
        service.addFault("user/friend/userFollows", Fault::answer(DoubleReply::failure("服务忙", 500)));
        followsPage = newPage(FollowsAndFansListModel::Follows, QRect(350, 0, 340, 500));
        QTRY_VERIFY(toastTexts(*followsPage).contains("获取关注列表失败，服务忙"));
        QCOMPARE(followsPage->model()->rowCount(), 0);
    }

    void followBackFromFansPage()
    {
        FriendEvents events;
        fansPage = newPage(FollowsAndFansListModel::Fans, QRect(0, 0, 340, 500));
        followsPage = newPage(FollowsAndFansListModel::Follows, QRect(350, 0, 340, 500));
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        QTRY_COMPARE(followsPage->model()->rowCount(), 3);
        QTRY_COMPARE(title(followsPage), "共 3 个");
        // Row 5 is a fan not followed back and row 1 one who is. The index is used again after the
        // follow, which changes the row's data but moves no row of the fans page.
        const QModelIndex row = fansPage->model()->index(5, 0);
        QVERIFY(FollowsAndFansListDelegate::showsButton(row));
        QVERIFY(!FollowsAndFansListDelegate::showsButton(fansPage->model()->index(1, 0)));

        QListView* view = fansPage->listView();
        // The row has to be inside the viewport, or the clicks computed from its rectangle would
        // miss it.
        view->scrollTo(row);
        // A click beside the button follows nobody.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(row).center());
        // Nothing signals that a click was ignored, so a wrongly sent request gets time to be
        // recorded.
        QTest::qWait(100);
        QVERIFY(pageRequests("user/friend/addUserFriend").isEmpty());
        const QPoint button = FollowsAndFansListDelegate::buttonRect(view->visualRect(row)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, button);
        QTRY_VERIFY(toastTexts(*fansPage).contains("添加关注成功"));
        QVERIFY(fansPage->isEnabled());
        QVERIFY(service.state().social.follows.value(me).contains(fans.at(5)));
        QVERIFY(!FollowsAndFansListDelegate::showsButton(row));
        // One follow posts one event, even with two pages open that both react to it.
        QCOMPARE(events.count.value(EVENT_FOLLOWED), 1);
        QCOMPARE(events.last.value(EVENT_FOLLOWED).id(), fans.at(5));
        // The follows page takes the new user in at the top from the event, without loading its
        // list again, so the rows can be compared at once while the title is waited for.
        QCOMPARE(followsPage->model()->rowCount(), 4);
        QCOMPARE(followsPage->model()->getFriends().first().id(), fans.at(5));
        QTRY_COMPARE(title(followsPage), "共 4 个");
        // The menu text depends on the relation: fan 5 is followed by now and is offered the
        // removal, fan 6 is still offered the follow.
        QCOMPARE(fansPage->followActionText(fansPage->model()->getFriends().at(5)), "移除关注");
        QCOMPARE(fansPage->followActionText(fansPage->model()->getFriends().at(6)), "添加关注");
    }

    // Checks that the page removes the user it asked the service about, not whatever stands in the
    // row where the request began.
    void unfollowWhileListShifts()
    {
        FriendEvents events;
        fansPage = newPage(FollowsAndFansListModel::Fans, QRect(0, 0, 340, 500));
        followsPage = newPage(FollowsAndFansListModel::Follows, QRect(350, 0, 340, 500));
        QTRY_COMPARE(followsPage->model()->rowCount(), 3);
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        QTRY_COMPARE(title(followsPage), "共 3 个");
        const qint64 target = followsPage->model()->getFriends().at(1).id();

        // The delay leaves room to shift the list while the unfollow is on its way.
        service.addFault("user/friend/deleteUserFriend", Fault::delay(300));
        // The menu acts on the current row; its action 1 is the follow or unfollow, and action 2
        // opens the profile.
        followsPage->listView()->setCurrentIndex(followsPage->model()->index(1, 0));
        followsPage->contextMenu()->actions().at(1)->trigger();
        QVERIFY(!followsPage->isEnabled());
        // Meanwhile the profile dialog follows somebody: the list shifts down by one.
        Friend newcomer = entry(fans.at(20));
        // The event carries a pointer to a local Friend and is handled before post returns, so the
        // shift from row 1 to row 2 shows on the next line. The page takes it although it is
        // disabled for input.
        Bus::post<EVENT_FOLLOWED>(&newcomer);
        QCOMPARE(followsPage->model()->getFriends().at(2).id(), target);

        QTRY_VERIFY(toastTexts(*followsPage).contains("取消关注成功"));
        // The count follows the page's own unfollow.
        QTRY_COMPARE(title(followsPage), "共 2 个");
        // One row came and one went, 3 + 1 - 1 = 3, while the title says 2: the newcomer was only
        // posted on the bus, and the service holds two follows.
        QCOMPARE(followsPage->model()->rowCount(), 3);
        // Removal by the old row number 1 would have taken the user who stood in row 0 before the
        // shift.
        QCOMPARE(followsPage->model()->rowOf(target), -1);
        QCOMPARE(followsPage->model()->rowOf(fans.at(20)), 0);
        QCOMPARE(events.count.value(EVENT_UNFOLLOWED), 1);
        // The fans page shows the button again for the user no longer followed back.
        const int fanRow = fansPage->model()->rowOf(target);
        QVERIFY(FollowsAndFansListDelegate::showsButton(fansPage->model()->index(fanRow, 0)));
        QVERIFY(!service.state().social.follows.value(me).contains(target));
    }

    // Fan 7 is not among the three followed back, so the button is there at first, goes with the
    // followed event and returns with the unfollowed one. No request is involved: the row changes
    // on the events alone.
    void followFromProfileMarksFan()
    {
        fansPage = newPage(FollowsAndFansListModel::Fans, QRect(0, 0, 340, 500));
        QTRY_COMPARE(fansPage->model()->rowCount(), 50);
        Friend followed = entry(fans.at(7));
        Bus::post<EVENT_FOLLOWED>(&followed);
        QVERIFY(!FollowsAndFansListDelegate::showsButton(fansPage->model()->index(7, 0)));
        Bus::post<EVENT_UNFOLLOWED>(&followed);
        QVERIFY(FollowsAndFansListDelegate::showsButton(fansPage->model()->index(7, 0)));
    }

    // "查看资料" shows the row's profile over the window, and closing it leaves neither the
    // dialog nor its shade behind.
    void menuOpensProfile()
    {
        followsPage = newPage(FollowsAndFansListModel::Follows, QRect(350, 0, 340, 500));
        QTRY_COMPARE(followsPage->model()->rowCount(), 3);
        followsPage->listView()->setCurrentIndex(followsPage->model()->index(1, 0));
        const qint64 wanted = followsPage->model()->getFriends().at(1).id();
        qint64 shown = 0;
        // The trigger below blocks until the dialog closes, so the dialog has to be read and
        // closed from a timer that fires inside its local loop, and the timer must run before the
        // trigger.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [this, &poll, &shown] {
            auto* dialog = host->findChild<UserDetailDialog*>();
            if (dialog && dialog->isVisible()) {
                // The id is read before the reject, since the dialog is gone once the trigger
                // returns. If no dialog ever shows, shown keeps its 0.
                shown = dialog->shownUser().id();
                poll.stop();
                dialog->reject();
            }
        });
        poll.start(10);
        // The dialog runs in a local loop: the trigger returns once it has closed.
        followsPage->contextMenu()->actions().at(2)->trigger();
        QCOMPARE(shown, wanted);
        // The dialog is gone at once, while its shade may take a little longer and is waited for.
        QVERIFY(!host->findChild<UserDetailDialog*>());
        QTRY_VERIFY(!host->findChild<MaskWidget*>());
    }

    void doubleClickOpensChat()
    {
        FriendEvents events;
        followsPage = newPage(FollowsAndFansListModel::Follows, QRect(350, 0, 340, 500));
        QTRY_COMPARE(followsPage->model()->rowCount(), 3);
        QListView* view = followsPage->listView();
        const QPoint centre = view->visualRect(followsPage->model()->index(2, 0)).center();
        // A real double-click comes after a press.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        // The count covers the single click before the double-click too, which opens no chat.
        QCOMPARE(events.count.value(EVENT_OPEN_CHAT), 1);
        QCOMPARE(events.last.value(EVENT_OPEN_CHAT).id(), followsPage->model()->getFriends().at(2).id());
    }

    // A list entry knows less of a user than the cache may, so saving one overwrites what it has
    // set and keeps the rest: here the name changes while nickname, sex, picture and membership
    // stay.
    void cacheMergesPartialProfiles()
    {
        const qint64 id = 4242;
        const QDateTime vipEnd = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + 86400000);
        UserDataCache known(id, "旧名", "昵称", "https://example.invalid/a.png", QString(), true, vipEnd);
        CacheManager::getInstance()->saveUserCache(known);

        Friend partial;
        partial.setId(id);
        partial.setName("新名");
        saveFriendToCache(partial);
        const UserDataCache* merged = CacheManager::getInstance()->getUserCache(id);
        QCOMPARE(merged->name(), "新名");
        QCOMPARE(merged->nickname(), "昵称");
        QCOMPARE(merged->sex(), true);
        QCOMPARE(merged->userImgUrl(), "https://example.invalid/a.png");
        QCOMPARE(merged->vipOverDate(), vipEnd);

        // A date set to the epoch differs from a date never set: it replaces the stored end of
        // membership, where the unset one above left it alone.
        Friend ended = partial;
        ended.setVipOverDate(QDateTime::fromMSecsSinceEpoch(0));
        saveFriendToCache(ended);
        QCOMPARE(CacheManager::getInstance()->getUserCache(id)->vipOverDate().toMSecsSinceEpoch(), 0);
        QCOMPARE(CacheManager::getInstance()->getUserCache(id)->sex(), true);
    }

private:
    static Friend entry(qint64 id)
    {
        Friend made;
        made.setId(id);
        made.setName(QStringLiteral("用户%1").arg(id));
        return made;
    }

    // The host is the page's parent and owns it. The caller keeps the result in fansPage or
    // followsPage, which is how cleanup finds it.
    FollowAndFansWidget* newPage(FollowsAndFansListModel::Type type, const QRect& geometry)
    {
        auto* page = new FollowAndFansWidget(type, host.get());
        page->setGeometry(geometry);
        page->show();
        return page;
    }

    static QString title(const FollowAndFansWidget* page)
    {
        return page->findChild<QLabel*>("titleLabel")->text();
    }

    // A wait that fails here returns from this helper alone, not from the test that called it,
    // though the failure is recorded.
    static void scrollToEnd(FollowAndFansWidget* page)
    {
        QScrollBar* bar = page->listView()->verticalScrollBar();
        // The view lays its rows out later; before that the bar has no range to scroll.
        QTRY_VERIFY(bar->maximum() > 0);
        // A scroll bar reports a change only when its value differs, so a second call at the end
        // would go unnoticed without first going back to 0.
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }

    // The "offset/count" of each page request of that path.
    QStringList pageRequests(const QString& path) const
    {
        QStringList pages;
        for (const DoubleRequest& request : service.requests) {
            if (request.path == path) {
                pages << request.form().value("offset") + "/" + request.form().value("count");
            }
        }
        return pages;
    }

    // More than one page of 50 and fewer than two, so the second page is a short one.
    static constexpr int FANS = 60;
    ServiceDouble service;
    qint64 me = 0;
    QList<qint64> fans;
    // Members are destroyed in reverse order, so the host and any page still under it go before
    // the service.
    std::unique_ptr<QWidget> host;
    QPointer<FollowAndFansWidget> fansPage;
    QPointer<FollowAndFansWidget> followsPage;
};

// The class with Q_OBJECT is defined in a cpp file, so its moc output has to be included at the
// end.
QTEST_MAIN(TestFollowAndFansWidget)
#include "tst_followandfanswidget.moc"
