// Renders the profile dialog of a member (both pages) and the follows and fans pages in
// both skins to PNG files.
#include "tests/shots/shots.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"

#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "shell/loadingdialog.h"
#include "social/followandfanswidget.h"
#include "social/userdetaildialog.h"

#include <QDir>
#include <QListView>
#include <QPushButton>

// Fills a service double once, logs in as its user me, then opens the social widgets against it
// under the default and the dark skin. initTestCase() must run first: the later slots read the ids
// it stores, and the row counts they wait for follow from the users, follows and live entries it
// adds. Each pass changes the skin before it builds a fresh host, waits until the lists are filled
// and no LoadingDialog is left, and then saves the grabbed host. A change to the seeded data
// therefore needs a matching change in the waits.
class SocialShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void profileDialog();
    void followsAndFans();

private:
    // The default skin has an empty name, which would give "userdetail-.png"; it becomes "light"
    // instead.
    static QString skinName(const QString& skin) { return skin.isEmpty() ? QStringLiteral("light") : skin; }
    // A field and not a local of initTestCase(), because the widgets of both later slots still
    // talk to it.
    ServiceDouble service;
    qint64 me = 0;
    qint64 member = 0;
};

// The login user with six fans, two followed back, and a member who wrote this morning.
void SocialShots::initTestCase()
{
    ShellTest::useFixedFont();
    QVERIFY(startService(service));
    DoubleState& state = service.state();
    me = state.addUser("me@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    // Midnight of the current day, the base for the member's day count and record times, so that
    // they count as today's whenever the tool runs.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    member = state.addUser("member@gavro.test", "pw",
                           QJsonObject{{"name", "夜雨听风"},
                                       {"experience", 5200},
                                       {"allCount", 1284730},
                                       {"dayCount", 4310},
                                       {"useTime", 7560000},
                                       {"dayCountDate", today.toMSecsSinceEpoch()},
                                       {"sign", "日更六千，风雨无阻。"},
                                       {"QQ", "10086123"},
                                       {"weiXin", "yeyu_tingfeng"}});
    // The qint64 keeps the product out of int: 400 days are 34,560,000,000 ms, and even the 30
    // days below are 2,592,000,000, above the int limit of 2,147,483,647.
    state.setMembership(member, qint64(400) * 24 * 3600 * 1000);
    // Hour and words written in it. They add up to the profile's dayCount: 600 + 1200 + 900 + 1610
    // = 4310, so change both together.
    const QList<QPair<int, int>> hours{{7, 600}, {8, 1200}, {9, 900}, {10, 1610}};
    for (const auto& [hour, words] : hours) {
        state.social.writeRecords[member].append(
            QJsonObject{{"id", hour}, {"count", words}, {"createAt", today.addSecs(hour * 3600).toMSecsSinceEpoch()}});
    }
    // Three live entries; profileDialog() waits for exactly this number of rows.
    state.social.addLive(member, QStringLiteral("完成了任务【每日签到】"));
    state.social.addLive(member, QStringLiteral("发布了新书《长夜将明》，第一卷共十二章，欢迎大家来看看。"));
    state.social.addLive(member, QStringLiteral("关注了【作者】"));
    state.social.follows[member].insert(me);
    // The empty and the very long name are there to show how a row copes with them.
    const QStringList names{"青灯古卷", "", "南山有雨", "一叶知秋一叶知秋一叶知秋一叶知秋", "墨染", "北风"};
    for (int i = 0; i < names.size(); ++i) {
        const qint64 fan = state.addUser(QStringLiteral("fan%1@gavro.test").arg(i), "pw", QJsonObject{{"name", names.at(i)}});
        state.social.follows[fan].insert(me);
        // Fans 0 and 2 are followed back, so the fans page shows both kinds of relation.
        if (i == 0 || i == 2) {
            state.social.follows[me].insert(fan);
        }
        if (i == 4) {
            state.setMembership(fan, qint64(30) * 24 * 3600 * 1000);
        }
    }
    // This makes the profile's button offer to unfollow, and brings the followed users to three.
    state.social.follows[me].insert(member);
    CloudUtil::setToken(state.issueToken(me), state.users.value(me).profile);
}

// Takes two pictures per skin from one dialog: the page it opens on, then the live page after a
// click on its tab.
void SocialShots::profileDialog()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(420, 620)));
        auto* dialog = new UserDetailDialog(member, QPoint(), host.get());
        dialog->show();
        // The text means "unfollow", so it appears only once the dialog knows that me follows the
        // member.
        QTRY_COMPARE(dialog->findChild<QPushButton*>(QStringLiteral("followUser"))->text(), QStringLiteral("取消关注"));
        QTRY_VERIFY(!host->findChild<LoadingDialog*>());
        // A short pause for late repaints that no condition above covers.
        QTest::qWait(100);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("userdetail-%1.png").arg(skinName(skin)))));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("userLiveTab")), Qt::LeftButton);
        QTRY_COMPARE(dialog->findChild<QListView*>(QStringLiteral("liveListView"))->model()->rowCount(), 3);
        QTest::qWait(100);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("userdetail-live-%1.png").arg(skinName(skin)))));
        // Deleted ahead of the host, its parent; the dialog leaves the host's children as it goes,
        // so the host does not delete it again.
        delete dialog;
    }
    SkinManager::ChangeSkin(QString());
}

void SocialShots::followsAndFans()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(660, 460)));
        // The lists stand alone here, so the host carries the sheets they would otherwise inherit
        // from the window around them.
        Utils::SetWidgetStyleSheet(host.get(), {QStringLiteral(":/res/skin/main.qss"),
                                                QStringLiteral(":/res/skin/mainwindow/page/main/messagelist.qss")});
        // The messages page's column behind the lists.
        host->setStyleSheet(host->styleSheet()
                            + (skin.isEmpty() ? QStringLiteral("#host { background-color: rgb(252, 253, 255); }")
                                              : QStringLiteral("#host { background-color: rgb(40, 41, 45); }")));
        auto* fans = new FollowAndFansWidget(FollowsAndFansListModel::Fans, host.get());
        // Two columns of 320 px with a gap of 10: the second starts at 330 and ends at 650 of the
        // host's 660.
        fans->setGeometry(0, 0, 320, 460);
        auto* follows = new FollowAndFansWidget(FollowsAndFansListModel::Follows, host.get());
        follows->setGeometry(330, 0, 320, 460);
        fans->show();
        follows->show();
        // The six fans and the member.
        QTRY_COMPARE(fans->model()->rowCount(), 7);
        // Fans 0 and 2 and the member.
        QTRY_COMPARE(follows->model()->rowCount(), 3);
        QTRY_VERIFY(!host->findChild<LoadingDialog*>());
        QTest::qWait(100);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("followsandfans-%1.png").arg(skinName(skin)))));
    }
    SkinManager::ChangeSkin(QString());
}

// The class is entered while static objects are set up; the object itself is made only when the
// part is run.
GV_SHOTS(SocialShots)
#include "socialshots.moc"
