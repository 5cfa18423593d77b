// The home page's user panel against the service double: the card drawn from the stored
// user, the token login on every show, the counts, the sign-in red point and the openers.
#include "socialtest.h"

#include "bookshelf/signdialog.h"
#include "core/bus.h"
#include "core/constants.h"
#include "core/utils.h"
#include "shell/mainpage.h"
#include "shell/settingwindow.h"
#include "social/usermsgwidget.h"
#include "social/userpages.h"
#include "social/userrankwidget.h"
#include "store/cache/cachemanager.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/service/servicetest.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace SocialTest;

class TestUserMsgWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        QVERIFY(startService(service));
        // The picture's address points at the double, so the avatar needs no outside server.
        user = service.state().addUser("writer@gavro.test", "pw",
                                       QJsonObject{{"name", "作者"}, {"userImgUrl", service.url("img/head.png")}});
        const qint64 fan = service.state().addUser("fan@gavro.test", "pw");
        const qint64 idol = service.state().addUser("idol@gavro.test", "pw");
        // One fan and two followed users; the tests expect these different numbers, so swapped
        // counts would be noticed.
        service.state().social.follows[fan] = {user};
        service.state().social.follows[user] = {idol, fan};
        signIn();
        ShellTest::useFixedFont();
        host.reset(ShellTest::newHost(QSize(600, 500)));
    }

    void cleanup()
    {
        service.clearFaults();
        delete panel;
        // The closing flag is shared by the whole process. Left set by
        // loginReplyWhileClosingDoesNothing, it would keep later panels from acting on their login
        // replies.
        Utils::clearAppCloseFlag();
    }

    void card_data()
    {
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("barMinimum");
        QTest::addColumn<QString>("barFormat");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("vipLabel"); // empty: hidden
        // As qint64 it keeps 300 * day, 25920000000, from overflowing an int.
        const qint64 day = 86400000;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Exactly 1200 experience opens level 2, so the bar starts at 1200 instead of 0. With 300
        // days left the membership shows the higher label.
        QTest::newRow("long member, written today")
            << QJsonObject{{"dayCount", 321}, {"dayCountDate", daysAgo(0)}, {"allCount", 98765},
                           {"experience", 1200}, {"sign", "<b>日更</b>"}, {"vipOverDate", now + 300 * day}}
            << "321" << "LV 2" << 1200 << "1200/3599" << "<b>日更</b>" << "SVIP";
        // One point below the limit is still level 1. The 321 characters are yesterday's, so
        // today's count is 0, and 100 days of membership give the plain label.
        QTest::newRow("member, written yesterday")
            << QJsonObject{{"dayCount", 321}, {"dayCountDate", daysAgo(1)}, {"allCount", 5},
                           {"experience", 1199}, {"vipOverDate", now + 100 * day}}
            << "0" << "LV 1" << 0 << "1199/1200" << Constants::STRING_NO_SIGN << "VIP";
        // A membership that ended a day ago shows no label. The fields left out must read as zero
        // or as the placeholder sign.
        QTest::newRow("membership ended")
            << QJsonObject{{"experience", 0}, {"vipOverDate", now - day}}
            << "0" << "LV 1" << 0 << "0/1200" << Constants::STRING_NO_SIGN << "";
    }
    void card()
    {
        QFETCH(QJsonObject, profile);
        QFETCH(QString, today);
        QFETCH(QString, level);
        QFETCH(int, barMinimum);
        QFETCH(QString, barFormat);
        QFETCH(QString, sign);
        QFETCH(QString, vipLabel);
        // The row replaces the whole stored profile, so the id and the name have to be put back
        // in.
        profile.insert("id", user);
        profile.insert("name", "作者");
        CloudUtil::setToken(token, profile);
        panel = new UserMsgWidget(host.get());
        // Draws from the stored user. The panel is not shown, so no login reply can replace the
        // row's profile.
        panel->setUserMsg();

        QCOMPARE(label("todayCount")->text(), today);
        QCOMPARE(label("allCount")->text(), QString::number(profile.value("allCount").toInteger()));
        QCOMPARE(label("userLevel")->text(), level);
        auto* bar = panel->findChild<QProgressBar*>("userExp");
        QCOMPARE(bar->minimum(), barMinimum);
        QCOMPARE(bar->text(), barFormat);
        QCOMPARE(label("userSign")->text(), sign);
        QCOMPARE(label("userSign")->textFormat(), Qt::PlainText);
        auto* name = panel->findChild<SvgLabel*>("userName");
        QCOMPARE(name->text(), QStringLiteral("作者"));
        QLabel* vip = label("vipLabel");
        // Uses isHidden() because the panel was never shown: isVisible() would be false for the
        // label in every row.
        QCOMPARE(!vip->isHidden(), !vipLabel.isEmpty());
        // The properties have to go back to false as well when there is no membership, on the name
        // as on the label.
        QCOMPARE(vip->property("vipLabel").toBool(), !vipLabel.isEmpty());
        QCOMPARE(vip->property("svip").toBool(), vipLabel == "SVIP");
        QCOMPARE(name->property("vip").toBool(), !vipLabel.isEmpty());
        // The rainbow name belongs to the higher membership alone.
        QCOMPARE(name->getShowRainbowColor(), vipLabel == "SVIP");
        if (!vipLabel.isEmpty()) {
            QCOMPARE(vip->text(), vipLabel);
        }
        // Puts back the user's regular profile, which the row had replaced in the client.
        signIn();
    }

    // Every show signs in again: the user lands in the profile cache and each reply posts
    // EVENT_USER_MSG_CHANGED; the first show also fetches the counts.
    void everyShowSignsInAgain()
    {
        EventCounter events({EVENT_USER_MSG_CHANGED});
        // Changed on the service alone; the client still has the old name, so the new one on the
        // card proves that it came with the login reply.
        service.state().users[user].profile.insert("name", "新名字");
        // The request log is not cleared between tests here, so logins are counted from this point
        // on.
        const int before = tokenLogins();
        panel = new UserMsgWidget(host.get());
        panel->show();
        QTRY_COMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 1);
        QCOMPARE(tokenLogins(), before + 1);
        QCOMPARE(panel->findChild<SvgLabel*>("userName")->text(), QStringLiteral("新名字"));
        const UserDataCache* cached = CacheManager::getInstance()->getUserCache(user);
        QVERIFY(cached);
        QCOMPARE(cached->name(), QStringLiteral("新名字"));
        // The cache keeps a hash of the picture's address, in the same form as Utils::md5: 32
        // lower-case hex digits.
        QCOMPARE(cached->userImgUrlMd5(), Utils::md5(service.url("img/head.png")));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(cached->userImgUrlMd5()).hasMatch());
        QTRY_COMPARE(label("fansCount")->text(), QStringLiteral("1"));
        QCOMPARE(label("followCount")->text(), QStringLiteral("2"));

        // Showing a visible widget again changes nothing, so it is hidden first to get another
        // show.
        panel->hide();
        panel->show();
        QTRY_COMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 2);
        QCOMPARE(tokenLogins(), before + 2);

        // A failed login still redraws from the stored user and posts the event.
        service.addFault("acl/login/token", Fault::answer(DoubleReply::failure("服务繁忙", 500)));
        panel->hide();
        panel->show();
        QTRY_COMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 3);
        // The later tests expect the usual name on the service.
        service.state().users[user].profile.insert("name", "作者");
    }

    void loginReplyWhileClosingDoesNothing()
    {
        signIn();
        EventCounter events({EVENT_USER_MSG_CHANGED});
        panel = new UserMsgWidget(host.get());
        // Puts the old name on the card first, so that a redraw by the reply could be seen.
        panel->setUserMsg();
        service.state().users[user].profile.insert("name", "关闭中");
        // Set before the panel is shown, so the login reply is bound to arrive while the
        // application is closing.
        Utils::setCloseApp();
        panel->show();
        // The client stores the user before the panel's completion runs.
        QTRY_COMPARE(CloudUtil::getLoginUser().name(), QStringLiteral("关闭中"));
        // Gives the panel's completion its turn; without this the two checks below could pass
        // simply by coming too early.
        QCoreApplication::processEvents();
        QCOMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 0);
        QCOMPARE(panel->findChild<SvgLabel*>("userName")->text(), QStringLiteral("作者"));
        service.state().users[user].profile.insert("name", "作者");
        signIn();
    }

    // A follow or unfollow anywhere (a profile, the lists) changes the counts shown.
    void countsFollowFollows()
    {
        panel = new UserMsgWidget(host.get());
        panel->show();
        QTRY_COMPARE(label("followCount")->text(), QStringLiteral("2"));
        // Takes whichever id the set yields first. Either of the two will do, since just the count
        // matters.
        const qint64 idol = *service.state().social.follows.value(user).constBegin();
        // The service has to change before the event is posted, because the panel answers the
        // event by asking for the counts again.
        service.state().social.follows[user].remove(idol);
        Friend unfollowed;
        unfollowed.setId(idol);
        Bus::post<EVENT_UNFOLLOWED>(&unfollowed);
        QTRY_COMPARE(label("followCount")->text(), QStringLiteral("1"));
        service.state().social.follows[user].insert(idol);
        Bus::post<EVENT_FOLLOWED>(&unfollowed);
        QTRY_COMPARE(label("followCount")->text(), QStringLiteral("2"));
    }

    void countsFailureToasts()
    {
        // The tags in the message must show up in the toast as they are, and the count stays at 0.
        service.addFault("user/friend/userFansAndFollowsCount", Fault::answer(DoubleReply::failure("<i>忙</i>", 500)));
        panel = new UserMsgWidget(host.get());
        panel->show();
        QTRY_COMPARE(toastTexts(*panel, ToastDialog::Error), QStringList{"获取用户粉丝和关注数量失败，<i>忙</i>"});
        QCOMPARE(label("fansCount")->text(), QStringLiteral("0"));
    }

    // The result column is the code the dialog is closed with: 1 stands for signed, 0 for closed
    // without signing. Just the first may clear the point.
    void signRedPoint_data()
    {
        QTest::addColumn<int>("lastDaysAgo");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("pointAfter");
        QTest::newRow("signed today") << 0 << 1 << false;
        QTest::newRow("outstanding, closed without signing") << 1 << 0 << true;
        QTest::newRow("outstanding, signed") << 1 << 1 << false;
    }
    void signRedPoint()
    {
        QFETCH(int, lastDaysAgo);
        QFETCH(int, result);
        QFETCH(bool, pointAfter);
        service.state().social.signIns[user] = {3, daysAgo(30), daysAgo(lastDaysAgo)};
        panel = new UserMsgWidget(host.get());
        auto* signButton = panel->findChild<SvgToolButton*>("signButton");
        QVERIFY(!signButton->isShowRedPoint());
        // The reply sets the point either way.
        signButton->setShowRedPoint(lastDaysAgo == 0);
        panel->show();
        // The point was preset to the opposite of what is expected, so this can only pass once the
        // reply has set it.
        QTRY_COMPARE(signButton->isShowRedPoint(), lastDaysAgo != 0);
        // With today's sign-in done there is no outstanding point for the dialog to clear, so the
        // row ends here.
        if (lastDaysAgo == 0) {
            return;
        }

        QTest::mouseClick(signButton, Qt::LeftButton);
        // The dialog is searched from the host, as it need not be a child of the panel.
        const QPointer<SignDialog> dialog = host->findChild<SignDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // The dialog's top left corner meets the button's bottom left one, both taken in the
        // host's coordinates.
        const QPoint corner = signButton->mapTo(host.get(), QPoint(0, signButton->height()));
        QCOMPARE(dialog->mapTo(host.get(), QPoint(0, 0)), corner);
        // Closes the dialog with the code directly, so the panel's reaction is tested without a
        // sign-in request.
        dialog->done(result);
        QCOMPARE(signButton->isShowRedPoint(), pointAfter);
        // The guarded pointer turns null when the dialog has been deleted, which must happen
        // without help from the test.
        QTRY_VERIFY(!dialog);
    }

    void settingsWindowOpensAndGoes()
    {
        panel = new UserMsgWidget(host.get());
        panel->show();
        QTest::mouseClick(panel->findChild<SvgToolButton*>("settingButton"), Qt::LeftButton);
        const QPointer<SettingWindow> window = panel->findChild<SettingWindow*>();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        window->close();
        // Closing must delete the window and not just hide it, or the panel would collect one per
        // click.
        QTRY_VERIFY(!window);
    }

    void avatarOpensOwnProfile()
    {
        panel = new UserMsgWidget(host.get());
        panel->show();
        // The helper gives back the id of the user whose profile the click opened; the next line
        // waits until that dialog is gone.
        QCOMPARE(profileOpenedBy(panel->findChild<RoundImageView*>("userImgView"), host.get()), user);
        QTRY_VERIFY(!host->findChild<UserDetailDialog*>());
    }

    // The home page gets the panel and the rankings page; its refresh event reaches the
    // panel, whose login reply posts the changed-user event.
    void homePageHoldsThePanel()
    {
        // The makers must be registered before the home page is built, since it takes its panel
        // and pages from them.
        registerUserPages();
        MainPage home(host.get());
        QVERIFY(qobject_cast<UserMsgWidget*>(home.userPanel()));
        QVERIFY(qobject_cast<UserRankWidget*>(home.page(ShellPages::UserRank)));
        // The panel is not shown: only the refresh asks the service.
        EventCounter events({EVENT_USER_MSG_CHANGED});
        Bus::post<EVENT_USER_DATA_REFRESH>();
        QTRY_COMPARE(events.count.value(EVENT_USER_MSG_CHANGED), 1);
        // The makers are kept outside this test, so empty ones are set to undo the registration.
        ShellPages::setUserPanel(ShellPages::PageMaker());
        ShellPages::setHomePage(ShellPages::UserRank, ShellPages::PageMaker());
    }

private:
    // The namespace has to be spelled out: inside the class the plain name would find this method.
    // The token is kept so that card() can store other profiles under it.
    void signIn() { token = SocialTest::signIn(service, user); }

    QLabel* label(const char* name) const { return panel->findChild<QLabel*>(name); }

    // Counts since the start of the run, so callers compare with an earlier value.
    int tokenLogins() const { return int(requestsOf(service, "acl/login/token").size()); }

    ServiceDouble service;
    qint64 user = 0;
    QString token;
    std::unique_ptr<QWidget> host;
    // Null between tests; label() therefore needs a panel to have been created first.
    QPointer<UserMsgWidget> panel;
};

QTEST_MAIN(TestUserMsgWidget)
#include "tst_usermsgwidget.moc"
