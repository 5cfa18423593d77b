// Renders the home page with its user panel and rankings page, and the user panel in its
// membership states, in both skins to PNG files.
#include "tests/shots/shots.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"

#include "core/ui/skinmanager.h"
#include "shell/loadingdialog.h"
#include "shell/mainpage.h"
#include "social/rankwidget.h"
#include "social/usermsgwidget.h"
#include "social/userpages.h"
#include "social/userrankwidget.h"
#include "widgets/svgtoolbutton.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QListWidget>
#include <QPainter>

namespace {

// Runs the home page against a service double instead of a real server. initTestCase fills the
// double with users to rank and logs in as one more, me; the page then loads its data from there.
// homePage uses that profile as it stands, while panelStates replaces it for each panel, so
// homePage has to stay the earlier slot. Both build a new host window for each picture.
qint64 days(int count)
{
    // The LL suffix makes the product 64 bits wide: 300 days are 25,920,000,000 ms, too much for
    // an int. A negative count gives a past time.
    return QDateTime::currentMSecsSinceEpoch() + count * 86400000LL;
}

} // namespace

class HomeUserShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void homePage();
    void panelStates();
    void cleanupTestCase();

private:
    QJsonObject profile(const QString& name, int experience, int vipDays) const;

    ServiceDouble service;
    // The id addUser gives to the logged-in user; it is the key to that user's entries in the
    // double.
    qint64 me = 0;
};

QJsonObject HomeUserShots::profile(const QString& name, int experience, int vipDays) const
{
    // Derives the other figures from experience: 5000 gives a dayCount of 1666, by integer
    // division, and an allCount of 200000.
    return QJsonObject{{"name", name},
                       {"experience", experience},
                       {"dayCount", experience / 3},
                       {"dayCountDate", days(0)},
                       {"allCount", experience * 40},
                       {"vipOverDate", days(vipDays)}};
}

void HomeUserShots::initTestCase()
{
    ShellTest::useFixedFont();
    // The service has to run first, since the picture addresses below are built with its url().
    QVERIFY(startService(service));
    const QStringList names{"青山不语", "<b>夜航船</b>", "墨染江南", "一个名字很长很长很长的作者", "北海", "听雨",
                            "长风", "白鹿", "砚台", "星河", "鲸落", "孤舟"};
    for (int i = 0; i < names.size(); ++i) {
        // Experience falls from 90000 to 24000 in steps of 6000, so the ranking order is clear.
        // Membership ends in 300 days, in 30 days or a day ago, by turns.
        QJsonObject user = profile(names.at(i), 90000 - i * 6000, i % 3 == 0 ? 300 : (i % 3 == 1 ? 30 : -1));
        // Users with an even index get a picture, each in its own hue; the others have none, so
        // both cases appear in the list.
        if (i % 2 == 0) {
            const QString file = QStringLiteral("img/head%1.png").arg(i);
            service.state().files.insert(file, ShellTest::pngBytes(QColor::fromHsv(i * 30, 140, 230)));
            user.insert("userImgUrl", service.url(file));
        }
        service.state().addUser(QStringLiteral("user%1@gavro.test").arg(i), "pw", user);
    }
    QJsonObject own = profile("作者本人", 5000, 300);
    own.insert("sign", "日更六千，风雨无阻。");
    me = service.state().addUser("me@gavro.test", "pw", own);
    // The latest time in this record is a day ago, so today's sign-in is still open and homePage
    // can wait for the red point.
    service.state().social.signIns[me] = {3, days(-5), days(-1)};
    // me and user 1 are in each other's lists; users 2 and 3 are linked in one direction only.
    service.state().social.follows[me] = {1, 2, 3};
    service.state().social.follows[1] = {me};
    CloudUtil::setToken(service.state().issueToken(me), service.state().users.value(me).profile);
    // Needed before a MainPage is asked for its rankings: homePage expects a UserRankWidget under
    // ShellPages::UserRank.
    registerUserPages();
}

void HomeUserShots::cleanupTestCase()
{
    // Placed here rather than at the end of a test, because a failed check would leave the test
    // before reaching it.
    SkinManager::ChangeSkin(QString());
}

// The home page on its rankings, with the panel of a long member whose sign-in is due.
void HomeUserShots::homePage()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(1200, 720)));
        auto* page = new MainPage(host.get());
        (new QHBoxLayout(host.get()))->addWidget(page);
        page->setNavigationIndex(ShellPages::UserRank);
        auto* ranks = qobject_cast<UserRankWidget*>(page->page(ShellPages::UserRank));
        QVERIFY(ranks);
        for (int type = 0; type < 3; ++type) {
            // The double holds 13 users, twelve from the loop and me, so more than 10 rows means
            // that the ranking has arrived.
            QTRY_VERIFY(ranks->rankWidget(type)->findChild<QListWidget*>()->count() > 10);
        }
        QTRY_VERIFY(!host->findChild<LoadingDialog*>());
        // The red point depends on the sign-in data from the service, so it is waited for as well.
        QTRY_VERIFY(page->userPanel()->findChild<SvgToolButton*>("signButton")->isShowRedPoint());
        QTest::qWait(300);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("home-rankings-%1.png").arg(Shots::skinName(skin)))));
    }
}

// Panels (on the home page) of a long member, a member and an ended membership, side by
// side. The double holds each panel's user too, so the token login keeps it.
void HomeUserShots::panelStates()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        QList<QPixmap> panels;
        for (const int vipDays : {300, 30, -1}) {
            QJsonObject user = profile(QStringLiteral("作者本人"), 1199, vipDays);
            // profile() sets no id, and this object goes straight to setToken, so the id is added
            // by hand.
            user.insert("id", me);
            if (vipDays < 0) {
                user.insert("sign", "<i>签名</i>里有尖括号");
            }
            service.state().users[me].profile = user;
            // Keeps the token issued in initTestCase and changes only the profile that goes with
            // it.
            CloudUtil::setToken(CloudUtil::getToken(), user);
            std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(600, 400)));
            auto* page = new MainPage(host.get());
            (new QHBoxLayout(host.get()))->addWidget(page);
            QTest::qWait(100);
            QWidget* panel = page->userPanel();
            // Grabs the part of the page where the panel lies, not the panel alone, so that the
            // page's background is in the picture. mapTo gives the panel's corner in the page's
            // coordinates.
            panels << page->grab(QRect(panel->mapTo(page, QPoint(0, 0)), panel->size()));
        }
        // Sized for the three vipDays values and for panels as large as the first one. They are
        // drawn at 0, w and 2w, where w is that panel's width.
        QImage strip(panels.first().width() * 3, panels.first().height(), QImage::Format_ARGB32);
        QPainter painter(&strip);
        for (int i = 0; i < panels.size(); ++i) {
            painter.drawPixmap(i * panels.first().width(), 0, panels.at(i));
        }
        // Painting has to be finished before the image is saved.
        painter.end();
        QVERIFY(strip.save(folder.filePath(QStringLiteral("userpanel-states-%1.png").arg(Shots::skinName(skin)))));
    }
}

GV_SHOTS(HomeUserShots)
#include "homeusershots.moc"
