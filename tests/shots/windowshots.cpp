// Renders the main window and the settings window in both skins to PNG files for a person
// to look at. The home page's places and the writing pages stay empty: their modules make them.
#include "tests/shots/shots.h"
#include "tests/shell/pagestest.h"
#include "tests/shell/shelltest.h"

#include "core/bus.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/mainpage.h"
#include "shell/mainwindow.h"
#include "shell/settingwindow.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace {

// The tabs stand side by side from the left of the bar: nothing glides any more.
bool tabsSettled(const CustomTabBar* bar)
{
    int x = bar->contentsRect().left();
    for (const CustomTab* tab : bar->getTabs()) {
        if (tab->x() != x || tab->realWidth() != tab->width()) {
            return false;
        }
        x += tab->width() + bar->tabInterval();
    }
    return true;
}

} // namespace

class WindowShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void mainWindow();
    void settingWindow();
    void cleanupTestCase();
};

void WindowShots::initTestCase_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("light") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void WindowShots::initTestCase()
{
    ShellTest::useFixedFont();
    CloudUtil::setUserMsg(QJsonObject{{"id", 10086},
                                      {"name", "墨客"},
                                      {"sex", true},
                                      {"QQ", "123456789"},
                                      {"weiXin", ""},
                                      {"sign", "日更三千，风雨无阻"},
                                      {"bindQQ", false},
                                      {"bindEmail", "moke@gavro.test"}});
}

void WindowShots::init()
{
    QFETCH_GLOBAL(QString, skin);
    QVERIFY(SkinManager::ChangeSkin(skin));
}

void WindowShots::cleanupTestCase()
{
    SkinManager::ChangeSkin(QString());
}

void WindowShots::mainWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Pictured at 1200 x 800, more than the offscreen screen holds.
    window.fitScreen(nullptr);
    int unread = 5;
    Bus::post<EVENT_UNREAD_COUNT>(unread);
    QSharedPointer<OneBook> first = PagesTest::newBook(QStringLiteral("深海余烬"));
    QSharedPointer<OneBook> second = PagesTest::newBook(QStringLiteral("一个名字相当长以至于标签放不下的书"));
    Bus::post<EVENT_OPEN_BOOK>(first);
    Bus::post<EVENT_OPEN_BOOK>(second);
    window.tabBar()->setCurrentIndex(0);
    window.mainPage()->setNavigationIndex(2);
    QTRY_VERIFY(tabsSettled(window.tabBar()));
    Shots::saveGrab(&window, QStringLiteral("mainwindow-home"));
    window.tabBar()->setCurrentIndex(1);
    QTRY_VERIFY(tabsSettled(window.tabBar()));
    Shots::saveGrab(&window, QStringLiteral("mainwindow-book"));
}

void WindowShots::settingWindow()
{
    // The user panel, its parent, sits in the main window and passes the main sheet on.
    QWidget panel;
    Utils::SetWidgetStyleSheet(&panel, QStringLiteral(":/res/skin/main.qss"));
    SettingWindow window(&panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Shots::saveGrab(&window, QStringLiteral("settingwindow-account"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("skinTab")), Qt::LeftButton);
    Shots::saveGrab(&window, QStringLiteral("settingwindow-skin"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("aboutTab")), Qt::LeftButton);
    Shots::saveGrab(&window, QStringLiteral("settingwindow-about"));
}

GV_SHOTS(WindowShots)
#include "windowshots.moc"
