/*
 * Drives a live MainWindow with bus events, tab bar calls and close requests, and checks that the
 * tab bar, tab model, page stack and home pages agree after each step. The service double and
 * three books are set up once and shared; init() shows a fresh window before each test and
 * cleanup() deletes it and clears the process-wide closing flag. The pages are AnsweringPage
 * doubles: a test sets agree to let one accept or refuse closing, and reads asked to see how often
 * it was consulted. closeAccepted() has to stay the last test, because it ends the event loop.
 */
#include "pagestest.h"
#include "shelltest.h"
#include "tests/service/servicetest.h"

#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/utils.h"
#include "shell/mainpage.h"
#include "shell/mainwindow.h"
#include "shell/tabbarmodel.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace PagesTest;

namespace {

// Finds the stack by object name, so renaming it in the window gives null here; most callers
// dereference the result unchecked.
QStackedWidget* stackOf(MainWindow* window)
{
    return window->findChild<QStackedWidget*>(QStringLiteral("mainStack"));
}

SvgToolButton* messageButtonOf(MainWindow* window)
{
    return window->findChild<SvgToolButton*>(QStringLiteral("messageButton"));
}

// The cast is unchecked. It holds for book tabs because initTestCase() calls useAnsweringPages()
// before the first window is made; row 0 is the home tab, so callers pass 1 or more.
AnsweringPage* pageOfTab(MainWindow* window, int row)
{
    return static_cast<AnsweringPage*>(window->tabModel()->tabs().at(row).widget);
}

AnsweringPage* homePage(MainWindow* window, ShellPages::HomePage page)
{
    return static_cast<AnsweringPage*>(window->mainPage()->page(page));
}

// The page the stack shows is the current tab's.
bool stackShowsCurrentTab(MainWindow* window)
{
    const int current = window->tabBar()->currentIndex();
    // With no current tab the index is -1; the test on the left keeps at() from being called with
    // it, and the answer is false.
    return current >= 0 && stackOf(window)->currentWidget() == window->tabModel()->tabs().at(current).widget;
}

// The titles of the bar's tab widgets, left to right.
QStringList tabTitles(MainWindow* window)
{
    QStringList titles;
    // Reads the widgets of the bar rather than the model, so a move made through the model is
    // checked where it is displayed.
    for (CustomTab* tab : window->tabBar()->getTabs()) {
        titles << tab->text();
    }
    return titles;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and calls init() and cleanup() around
// each data row as well as each plain test.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutAndStrip();
    void bookEvents();
    void unreadCount_data();
    void unreadCount();
    void navigation();
    void userPanelEvents();
    void stackFollowsCurrentTab_data();
    void stackFollowsCurrentTab();
    void bookTabAsksItsPage();
    void closeVeto();
    void closingFlagAnswersAtOnce();
    void resizePlacesToastsAtOnce();
    void newerVersionNotice();
    void relogin();
    // Ends the application's event loop: last.
    void closeAccepted();

private:
    ServiceDouble service;
    // Guarded because a window that closes for good deletes itself: the pointer then turns null
    // and the delete in cleanup() does nothing.
    QPointer<MainWindow> window;
    QSharedPointer<OneBook> bookA;
    QSharedPointer<OneBook> bookB;
    QSharedPointer<OneBook> bookC;
};

void TestMainWindow::initTestCase()
{
    ShellTest::useFixedFont();
    QVERIFY(startService(service));
    useAnsweringPages();
    bookA = newBook(QStringLiteral("甲书"));
    bookB = newBook(QStringLiteral("乙书"));
    bookC = newBook(QStringLiteral("丙书"));
    // A failure in initTestCase() makes Qt Test skip the tests, so a missing book is reported here
    // and not as a null dereference later.
    QVERIFY(bookA && bookB && bookC);
}

void TestMainWindow::init()
{
    window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestMainWindow::cleanup()
{
    delete window;
    // Left set, the flag would make requireClose() of the next window agree without asking its
    // pages.
    Utils::clearAppCloseFlag();
}

void TestMainWindow::layoutAndStrip()
{
    QCOMPARE(window->objectName(), QString("MainWindow"));
    QCOMPARE(window->windowTitle(), QString("Gavro写作"));
    // The offscreen screen (800 x 800) cannot hold 1200 x 800: the window with its frame
    // fills it (other screens: tst_mainwindowscreens).
    QTRY_COMPARE(window->frameGeometry(), window->screen()->availableGeometry());
    // The minimum has to come down with the size: 1200 x 800 kept as minimum would push the window
    // beyond the 800 x 800 screen.
    QCOMPARE(window->minimumSize(), window->size());
    auto* titleBar = window->findChild<TitleBar*>(QStringLiteral("titleBar"));
    QVERIFY(titleBar && stackOf(window));
    QCOMPARE(titleBar->height(), 40);
    for (QWidget* button : titleBar->getButtons()) {
        QVERIFY(!button->isVisible());
    }

    CustomTabBar* bar = window->tabBar();
    QCOMPARE(bar->objectName(), QString("tabBar"));
    QCOMPARE(bar->parentWidget(), titleBar);
    QVERIFY(!bar->showBaseLine());
    QCOMPARE(bar->tabInterval(), 5);
    // 60 px on the left beyond the sheet's own margins, nothing beyond them on the right.
    QCOMPARE(bar->contentsMargins().left() - bar->contentsMargins().right(), 60);

    SvgToolButton* message = messageButtonOf(window);
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->getSvgFile(), QString(":/res/svg/ic_notice.svg"));
    QCOMPARE(message->getReplaceStr(), QString("#ffc800"));
    QCOMPARE(message->iconSize(), QSize(18, 18));
    QCOMPARE(message->size(), QSize(30, 30));
    QCOMPARE(message->toolTip(), QString("消息"));
    auto* menuLayout = qobject_cast<QHBoxLayout*>(titleBar->findChild<QWidget*>("menuButtons")->layout());
    QVERIFY(menuLayout->indexOf(message) < menuLayout->indexOf(titleBar->findChild<QWidget*>("minButton")));

    // The home tab.
    QCOMPARE(bar->count(), 1);
    CustomTab* home = bar->tabAt(0);
    QCOMPARE(home->objectName(), QString("homeTab"));
    QCOMPARE(home->text(), QString("首页"));
    QCOMPARE(int(home->textAlignment()), int(Qt::AlignCenter));
    // Equal limits fix the home tab at 80 px, however many book tabs share the bar.
    QCOMPARE(home->maxWidth(), 80);
    QCOMPARE(home->minWidth(), 80);
    QVERIFY(!home->closeable());
    QVERIFY(!home->movable());
    QCOMPARE(window->mainPage()->objectName(), QString("mainPage"));
    QCOMPARE(stackOf(window)->currentWidget(), window->mainPage());
}

void TestMainWindow::bookEvents()
{
    CustomTabBar* bar = window->tabBar();

    // A new book: a tab with its name and cover, one writing page, selected.
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    // There is no waiting after the post: the handler runs inside it, so the tab, its page and the
    // selection must be ready when it returns.
    QCOMPARE(bar->count(), 2);
    QCOMPARE(bar->currentIndex(), 1);
    QCOMPARE(bar->tabAt(1)->text(), QString("甲书"));
    QVERIFY(!bar->tabAt(1)->icon().isNull());
    QVERIFY(bar->tabAt(1)->closeable() && bar->tabAt(1)->movable());
    QCOMPARE(int(bar->tabAt(1)->textAlignment()), int(Qt::AlignVCenter));
    // A guarded pointer, so that later checks can tell whether the page still exists without
    // touching a deleted one.
    QPointer<AnsweringPage> pageA = pageOfTab(window, 1);
    QVERIFY(pageA);
    QCOMPARE(stackOf(window)->currentWidget(), pageA.data());

    Bus::post<EVENT_OPEN_BOOK>(bookB);
    QCOMPARE(bar->count(), 3);
    QCOMPARE(bar->currentIndex(), 2);
    QPointer<AnsweringPage> pageB = pageOfTab(window, 2);
    QCOMPARE(stackOf(window)->currentWidget(), pageB.data());

    // The same book again only selects its tab.
    const int pages = stackOf(window)->count();
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    QCOMPARE(bar->count(), 3);
    QCOMPARE(bar->currentIndex(), 1);
    // The page count would give away a second writing page made for the same book even if the tabs
    // looked right.
    QCOMPARE(stackOf(window)->count(), pages);
    QCOMPARE(stackOf(window)->currentWidget(), pageA.data());

    // A deleted book's tab closes and its page is gone when the post returns: the poster
    // moves the book's file next.
    Bus::post<EVENT_BOOK_DELETED>(bookB);
    QCOMPARE(bar->count(), 2);
    QCOMPARE(tabTitles(window), QStringList({"首页", "甲书"}));
    QVERIFY(!pageB);
    QVERIFY(stackShowsCurrentTab(window));

    // A book without a tab changes nothing.
    Bus::post<EVENT_BOOK_DELETED>(bookC);
    QCOMPARE(bar->count(), 2);
    QCOMPARE(bar->currentIndex(), 1);
    QVERIFY(pageA);
}

void TestMainWindow::unreadCount_data()
{
    QTest::addColumn<bool>("hasPayload");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no payload") << false << 0 << false;
    QTest::newRow("none unread") << true << 0 << false;
    QTest::newRow("five unread") << true << 5 << true;
}

void TestMainWindow::unreadCount()
{
    QFETCH(bool, hasPayload);
    QFETCH(int, count);
    QFETCH(bool, shown);
    auto* myMessage = window->mainPage()->findChild<SvgPushButton*>(QStringLiteral("myMessage"));
    // From a shown badge, so that hiding is seen too.
    int five = 5;
    Bus::post<EVENT_UNREAD_COUNT>(five);
    QVERIFY(messageButtonOf(window)->isShowRedPoint() && myMessage->isShowRedPoint());

    // A raw post may come without a value.
    EventBus::getDefault()->postEvent(EVENT_UNREAD_COUNT, hasPayload ? &count : nullptr);
    // A null payload has to count as no unread messages, the same as 0. The badge shown by the
    // first post makes a handler that ignores null fail here.
    QCOMPARE(messageButtonOf(window)->isShowRedPoint(), shown);
    QCOMPARE(myMessage->isShowRedPoint(), shown);
}

void TestMainWindow::navigation()
{
    MainPage* home = window->mainPage();
    // Gives the index of the one page not hidden, -1 when there is none and -2 when there are
    // several. isHidden() reads the page's own state, so a page counts even while a parent is out
    // of sight.
    const auto shownPage = [home] {
        int shown = -1;
        for (int i = 0; i < ShellPages::HOME_PAGE_COUNT; ++i) {
            if (!home->page(ShellPages::HomePage(i))->isHidden()) {
                if (shown >= 0) {
                    return -2; // two at once
                }
                shown = i;
            }
        }
        return shown;
    };
    QCOMPARE(shownPage(), int(ShellPages::MyWrite));

    for (int index : {2, 3, 0}) {
        home->setNavigationIndex(index);
        QCOMPARE(shownPage(), index);
    }
    // The loop ended on page 0; indexes 4 and -1 must leave it there.
    home->setNavigationIndex(4);
    home->setNavigationIndex(-1);
    QCOMPARE(shownPage(), 0);

    // A chat to open and the message button bring the messages page forward.
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    // Opening the book made tab 1 current, so index 0 below shows that the event itself switched
    // back. It carries no chat here and must still bring the page forward.
    Bus::post<EVENT_OPEN_CHAT>(nullptr);
    QCOMPARE(window->tabBar()->currentIndex(), 0);
    QCOMPARE(stackOf(window)->currentWidget(), home);
    QCOMPARE(shownPage(), int(ShellPages::MyMessage));

    // Both levels are set away from the expected result, the home page to 0 and the bar to tab 1;
    // otherwise the click would find everything already in place.
    home->setNavigationIndex(0);
    window->tabBar()->setCurrentIndex(1);
    QTest::mouseClick(messageButtonOf(window), Qt::LeftButton);
    QCOMPARE(window->tabBar()->currentIndex(), 0);
    QCOMPARE(shownPage(), int(ShellPages::MyMessage));
}

void TestMainWindow::userPanelEvents()
{
    auto* panel = dynamic_cast<CountingPanel*>(window->mainPage()->userPanel());
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QString("userMsgWidget"));
    Bus::post<EVENT_USER_MSG_CHANGED>();
    QCOMPARE(panel->shown, 1);
    // Each event must reach its own counter: a changed message may not also trigger a refresh.
    QCOMPARE(panel->refreshed, 0);
    Bus::post<EVENT_USER_DATA_REFRESH>();
    QCOMPARE(panel->refreshed, 1);
}

void TestMainWindow::stackFollowsCurrentTab_data()
{
    // After opening 甲, 乙, 丙 (丙 current), a move through the model, then a tab closes.
    QTest::addColumn<int>("moveFrom");
    QTest::addColumn<int>("moveTo");
    // The row counts after the move; -1 in the move columns means no move.
    QTest::addColumn<int>("closeRow");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("current");
    // Nothing stands to the right of the closed tab, so its left neighbour 乙书 becomes current.
    QTest::newRow("close the current last tab") << -1 << -1 << 3 << QStringList{"首页", "甲书", "乙书"} << "乙书";
    // 丙书 slides from row 3 to row 2 and stays current: the index has to follow the tab, not keep
    // its number.
    QTest::newRow("close another tab") << -1 << -1 << 1 << QStringList{"首页", "乙书", "丙书"} << "丙书";
    // Moving 3 to 1 gives 首页, 丙书, 甲书, 乙书. Closing row 1 hands the selection to 甲书, which slides
    // into that place.
    QTest::newRow("moved before the others, then closed")
        << 3 << 1 << 1 << QStringList{"首页", "甲书", "乙书"} << "甲书";
    // Moving 3 to 2 gives 首页, 甲书, 丙书, 乙书; closing row 2 selects 乙书, now in row 2.
    QTest::newRow("moved next to its neighbour, then closed")
        << 3 << 2 << 2 << QStringList{"首页", "甲书", "乙书"} << "乙书";
    // Moving 1 to 2 gives 首页, 乙书, 甲书, 丙书. The current tab is last, so closing it selects 甲书 on its
    // left, not 乙书 as the opening order would suggest.
    QTest::newRow("another moved, the current closed")
        << 1 << 2 << 3 << QStringList{"首页", "乙书", "甲书"} << "甲书";
}

void TestMainWindow::stackFollowsCurrentTab()
{
    QFETCH(int, moveFrom);
    QFETCH(int, moveTo);
    QFETCH(int, closeRow);
    QFETCH(QStringList, titles);
    QFETCH(QString, current);
    for (const auto& book : {bookA, bookB, bookC}) {
        Bus::post<EVENT_OPEN_BOOK>(book);
    }
    if (moveFrom >= 0) {
        // The current tab (丙书) stays current wherever it goes.
        QVERIFY(window->tabModel()->moveTab(moveFrom, moveTo));
        QCOMPARE(window->tabBar()->currentTab()->text(), QString("丙书"));
        QVERIFY(stackShowsCurrentTab(window));
    }
    // Fetched before the close, since afterwards the row belongs to another tab or to none.
    QPointer<AnsweringPage> closing = pageOfTab(window, closeRow);
    window->tabBar()->requestCloseTab(window->tabBar()->tabAt(closeRow));

    QCOMPARE(tabTitles(window), titles);
    QCOMPARE(window->tabBar()->currentTab()->text(), current);
    QVERIFY(stackShowsCurrentTab(window));
    // The tab goes at once but its page may live until the event loop runs, unlike after
    // EVENT_BOOK_DELETED. The check is repeated afterwards because removing a page from the stack
    // can change which one it shows.
    QTRY_VERIFY(!closing);
    QVERIFY(stackShowsCurrentTab(window));
}

void TestMainWindow::bookTabAsksItsPage()
{
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    QPointer<AnsweringPage> page = pageOfTab(window, 1);
    page->agree = false;

    // A page that cannot finish its work keeps its tab, whoever asks.
    window->tabBar()->requestCloseTab(window->tabBar()->tabAt(1));
    Bus::post<EVENT_BOOK_DELETED>(bookA);
    // One question for the tab's close request and one for the deleted book: both ways must
    // consult the page.
    QCOMPARE(page->asked, 2);
    QCOMPARE(window->tabBar()->count(), 2);
    QVERIFY(page->isVisible());
    QCOMPARE(stackOf(window)->currentWidget(), page.data());

    page->agree = true;
    window->tabBar()->requestCloseTab(window->tabBar()->tabAt(1));
    QCOMPARE(window->tabBar()->count(), 1);
    QTRY_VERIFY(!page);

    // The home tab never closes.
    QVERIFY(!window->requestCloseTab(0));
}

void TestMainWindow::closeVeto()
{
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    // The list order is not the order of asking; the checks below use counts, so that just the
    // place of MyWrite is fixed.
    QList<AnsweringPage*> pages = {pageOfTab(window, 1)};
    for (int i = 0; i < ShellPages::HOME_PAGE_COUNT; ++i) {
        pages << homePage(window, ShellPages::HomePage(i));
    }
    for (AnsweringPage* page : pages) {
        page->agree = false;
    }
    QVERIFY(!window->close());
    QVERIFY(window && window->isVisible());
    // A refused close must not leave the closing flag set, or the next attempt would skip the
    // questions.
    QVERIFY(!Utils::isExitApp());
    QCOMPARE(QApplication::activeWindow(), window.data());
    // The walk stops at the first refusal.
    int asked = 0;
    for (AnsweringPage* page : pages) {
        asked += page->asked;
    }
    // Every page would refuse, so a sum of 1 means that the first one asked ended the walk,
    // whichever it was.
    QCOMPARE(asked, 1);

    // Each page is asked once all before it agree ("我的创作" comes last).
    for (AnsweringPage* page : pages) {
        page->agree = true;
        page->asked = 0;
    }
    // The last page refuses and the others agree, so the walk has to reach every page; asking one
    // twice would show as 2.
    homePage(window, ShellPages::MyWrite)->agree = false;
    QVERIFY(!window->requireClose());
    for (AnsweringPage* page : pages) {
        QCOMPARE(page->asked, 1);
    }
    QVERIFY(window->isVisible());
}

void TestMainWindow::closingFlagAnswersAtOnce()
{
    homePage(window, ShellPages::MyWrite)->agree = false;
    QVERIFY(!window->requireClose());
    Utils::setCloseApp();
    QVERIFY(window->requireClose());
    // The page still refuses, yet requireClose() agreed: the count stays at 1 from the first call,
    // so the flag was looked at before any page.
    QCOMPARE(homePage(window, ShellPages::MyWrite)->asked, 1);
}

void TestMainWindow::resizePlacesToastsAtOnce()
{
    QPointer<ToastDialog> toast = ToastDialog::showToastDialog(window, QStringLiteral("提示"));
    QVERIFY(toast);
    QTRY_COMPARE(toast->x(), (window->width() - toast->width()) / 2);
    window->resize(1500, 900);
    // Waits for the new width alone. The position is then compared without a retry, since a retry
    // would let a gliding toast arrive and pass. A toast 200 px wide would have to stand at 650.
    QTRY_COMPARE(window->width(), 1500);
    // Where the glide would only have started, the toast already stands centred.
    QCOMPARE(toast->x(), (1500 - toast->width()) / 2);
}

void TestMainWindow::newerVersionNotice()
{
    // The window from init() goes first: the message must be with the service before the window
    // that reads it is built.
    delete window;
    service.state().appMsgs.insert(QStringLiteral("window_version"),
                                   QJsonObject{{"name", "window_version"},
                                               {"value", "10011"},
                                               {"addText", "修复<若干>问题\n提升速度"},
                                               {"addText2", "https://example.com/gavro.dmg"}});
    // A failed check returns early from the test; the guard still removes the message, so that
    // later windows show no notice.
    const auto drop = qScopeGuard([this] { service.state().appMsgs.clear(); });
    window = new MainWindow;
    window->show();
    QTRY_COMPARE(window->findChildren<ToastDialog*>().size(), 1);
    auto* text = window->findChildren<ToastDialog*>().constFirst()->findChild<QLabel*>(QStringLiteral("text"));
    QVERIFY(text->text().contains("检测到新版本"));
    QVERIFY(text->text().contains("10010 -> 10011"));
    // The service's notes are text, their line feeds line breaks.
    QVERIFY(text->text().contains("修复&lt;若干&gt;问题<br/>提升速度"));
}

void TestMainWindow::relogin()
{
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    // The old window's bus handlers have to go with it, as the next post would otherwise reach a
    // destroyed object.
    delete window;
    window = new MainWindow;
    Bus::post<EVENT_OPEN_BOOK>(bookB);
    int windows = 0;
    // Top-level widgets can include other windows, so the cast counts main windows alone.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        windows += qobject_cast<MainWindow*>(widget) ? 1 : 0;
    }
    QCOMPARE(windows, 1);
    QCOMPARE(tabTitles(window), QStringList({"首页", "乙书"}));
}

void TestMainWindow::closeAccepted()
{
    Bus::post<EVENT_OPEN_BOOK>(bookA);
    QPointer<AnsweringPage> page = pageOfTab(window, 1);
    // The close is queued to run once exec() has started, because quitting has no effect before
    // the loop runs. With a refusal exec() would not return.
    QTimer::singleShot(0, window, [this] { window->close(); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(Utils::isExitApp());
    // Both values are written during the close, so they are read here before the window's deletion
    // is awaited.
    QVERIFY(!GvSettings::getAppSetting("MainWindow", "geometry").toByteArray().isEmpty());
    QVERIFY(!GvSettings::getAppSetting("MainWindow", "windowState").toByteArray().isEmpty());
    // Closed, the window goes with its pages.
    QTRY_VERIFY(!window);
    QVERIFY(!page);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
