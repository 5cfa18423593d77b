/*
 * Runs the main window: the tab bar in the title bar chooses which page of mainStack is seen, the
 * home page in the first tab and each open book in a tab of its own. A row of the model links a
 * tab to its page and its book, so selecting, finding and closing start from a row. Closing asks
 * the pages first, and as a page may run a nested event loop while it answers, what is used
 * afterwards is guarded with QPointer and checked again.
 */
#include "shell/mainwindow.h"

#include "books/onebook.h"
#include "core/bus.h"
#include "core/ui/macutils.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/closecheck.h"
#include "shell/mainpage.h"
#include "shell/shellpages.h"
#include "shell/tabbarmodel.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "shell/visiblearea.h"
#include "store/chat/chatmanager.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"
#include "widgets/initwidget.h"
#include "widgets/svgtoolbutton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Qt deletes the window after an accepted close, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setupUi();
    titleBar->setParentWindow(this);
    centralWidget()->setContentsMargins(0, 0, 0, 0);
    titleBar->setShowButtons(false);
    MacUtils::hideTitleBar(this, titleBar);
    // Before the home page's pages, which show the session's parts; after the window's
    // central widget, which so goes first when the window goes.
    ShellPages::startSession(this);
    init();
    setQSS();
}

MainWindow::~MainWindow()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

void MainWindow::setupUi()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Gavro写作"));
    fitScreen(screen());

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* verticalLayout = new QVBoxLayout(central);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    titleBar = new TitleBar(central);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(40);
    verticalLayout->addWidget(titleBar);
    mainStack = new QStackedWidget(central);
    mainStack->setObjectName(QStringLiteral("mainStack"));
    verticalLayout->addWidget(mainStack);
    setCentralWidget(central);
}

namespace {

const QSize PREFERRED_SIZE(1200, 800);

// Both sides must fit, so a room of 1366 by 728 fails on its height and fitScreen makes the window
// just that size. An empty room gives no size to go by and counts as large enough, or the window
// would shrink to nothing.
bool holdsPreferred(const QRect& room)
{
    return room.isEmpty() || (room.width() >= PREFERRED_SIZE.width() && room.height() >= PREFERRED_SIZE.height());
}

} // namespace

void MainWindow::fitScreen(const QScreen* screen)
{
    const QRect room = VisibleArea::roomOn(screen, this);
    if (holdsPreferred(room)) {
        setMinimumSize(PREFERRED_SIZE);
        resize(PREFERRED_SIZE);
        return;
    }
    // A small screen: the window with its frame takes the screen's available geometry.
    setMinimumSize(room.size());
    // Follows the new minimum, since resize does not go below it: a 1200 by 800 minimum from an
    // earlier call would keep the window too large.
    resize(room.size());
    VisibleArea::moveFrame(this, screen->availableGeometry().topLeft());
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window returns;
    // maximized and full-screen windows get their size from the system.
    if (event->spontaneous() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return;
    }
    // The frame may be known now, and the window stands on its own screen.
    const QScreen* screen = VisibleArea::screenOf(this);
    // With enough room fitScreen is left out, as it would put 1200 by 800 over the size the window
    // already has.
    if (!holdsPreferred(VisibleArea::roomOn(screen, this))) {
        fitScreen(screen);
    }
    VisibleArea::fitWindow(this, true);
}

void MainWindow::init()
{
    Utils::clearAppCloseFlag();
    EventBus::getDefault()->subscribe(
        this, {EVENT_OPEN_BOOK, EVENT_BOOK_DELETED, EVENT_UNREAD_COUNT, EVENT_OPEN_CHAT});
    Utils::RestoreWindowsGeometryAndState(this);

    bar = new CustomTabBar();
    bar->setObjectName(QStringLiteral("tabBar"));
    bar->setShowBaseLine(false);
    bar->setTabInterval(5);
    QMargins margins = bar->contentsMargins();
    margins.setLeft(60);
    margins.setRight(0);
    bar->setContentsMargins(margins);
    titleBar->setTitleWidget(bar);

    messageButton = new SvgToolButton();
    messageButton->setObjectName(QStringLiteral("messageButton"));
    messageButton->setSvgFile(QStringLiteral(":/res/svg/ic_notice.svg"));
    messageButton->setReplaceStr(QStringLiteral("#ffc800"));
    messageButton->setIconSize(QSize(18, 18));
    messageButton->setFixedSize(30, 30);
    messageButton->setToolTip(QStringLiteral("消息"));
    titleBar->insertTitleMenuButton(messageButton);

    TabMsg homeTab(QStringLiteral("首页"), QIcon(), QIcon(), Qt::AlignCenter);
    // Equal limits fix the width. The tab has to keep row 0, where the setCurrentIndex(0) calls
    // lead, so it is neither closeable nor movable.
    homeTab.maxWidth = 80;
    homeTab.minWidth = 80;
    homeTab.closeable = false;
    homeTab.movable = false;
    homePage = new MainPage(this);
    homePage->setObjectName(QStringLiteral("mainPage"));
    mainStack->addWidget(homePage);
    homeTab.widget = homePage;
    model = new TabBarModel(this, {homeTab});
    bar->setModel(model);
    bar->tabAt(0)->setObjectName(QStringLiteral("homeTab"));
    // Set by hand, because currentChanged is connected only in initConnect.
    mainStack->setCurrentWidget(homePage);

    initConnect();
}

void MainWindow::initConnect()
{
    connect(bar, &CustomTabBar::currentChanged, this, &MainWindow::onMainStackChanged);
    connect(bar, &CustomTabBar::tabCloseRequested, this, &MainWindow::requestCloseTab);
    // The bar keeps its current tab through removals and moves without always saying so.
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showCurrentPage);
    connect(model, &QAbstractItemModel::rowsMoved, this, &MainWindow::showCurrentPage);
    connect(messageButton, &QToolButton::clicked, this, [this] {
        bar->setCurrentIndex(0);
        homePage->setNavigationIndex(ShellPages::MyMessage);
    });
    // Posted after this window and the home page have subscribed; an earlier post would have
    // missed them.
    int unread = int(ChatManager::getInstance()->noReadCount(CloudUtil::getUserId()));
    Bus::post<EVENT_UNREAD_COUNT>(unread);
    Utils::checkNewVersion(this, false);
}

void MainWindow::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/main.qss"));
    Utils::SetBorderOrTitleBar(this);
}

CustomTabBar* MainWindow::tabBar() const
{
    return bar;
}

TabBarModel* MainWindow::tabModel() const
{
    return model;
}

MainPage* MainWindow::mainPage() const
{
    return homePage;
}

// Compares the book objects themselves, not their content, and gives -1 when no tab matches. A tab
// without a book yields a null pointer, so a null book would match the home tab; onEventBus lets
// none through.
int MainWindow::bookTab(const QSharedPointer<OneBook>& book) const
{
    const QList<TabMsg>& tabs = model->tabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs[i].data.value<QSharedPointer<OneBook>>() == book) {
            return i;
        }
    }
    return -1;
}

void MainWindow::openBook(const QSharedPointer<OneBook>& book)
{
    const int existing = bookTab(book);
    if (existing >= 0) {
        bar->setCurrentIndex(existing);
        return;
    }
    QWidget* page = ShellPages::makeWritingPage(book, this);
    // The page joins the stack before its tab is selected: selecting leads through currentChanged
    // to onMainStackChanged, and a QStackedWidget can only show a widget it holds.
    mainStack->addWidget(page);
    TabMsg tab(QString(), QIcon(), QIcon(), Qt::AlignVCenter);
    tab.data = QVariant::fromValue(book);
    tab.widget = page;
    bar->setCurrentIndex(model->addTab(tab));
}

void MainWindow::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_OPEN_BOOK:
        if (const auto* book = Bus::payload<EVENT_OPEN_BOOK>(msg); book && *book) {
            openBook(*book);
        }
        break;
    case EVENT_BOOK_DELETED:
        if (const auto* book = Bus::payload<EVENT_BOOK_DELETED>(msg); book && *book) {
            closeDeletedBook(*book);
        }
        break;
    case EVENT_OPEN_CHAT:
        bar->setCurrentIndex(0);
        homePage->setNavigationIndex(ShellPages::MyMessage);
        break;
    case EVENT_UNREAD_COUNT: {
        const int* unread = Bus::payload<EVENT_UNREAD_COUNT>(msg);
        const int count = unread ? *unread : 0;
        messageButton->setShowRedPoint(count > 0, count);
        break;
    }
    default:
        break;
    }
}

void MainWindow::closeDeletedBook(const QSharedPointer<OneBook>& book)
{
    const int row = bookTab(book);
    if (row < 0) {
        return;
    }
    const QPointer<MainWindow> self(this);
    const QPointer<QWidget> page = model->tabs().at(row).widget;
    bar->requestCloseTab(bar->tabAt(row));
    // The poster moves the book's file once the post returns: the page goes now, with the
    // editors that hold the book open, rather than at the next turn of the event loop.
    if (self && page && bookTab(book) < 0) {
        // Reached only when the tab has gone; a page that refused keeps its tab and lives on.
        // Deleting it here also drops a pending deleteLater, so it is not deleted twice.
        delete page.data();
    }
}

void MainWindow::onMainStackChanged(int index)
{
    if (index < 0 || index >= model->rowCount()) {
        return;
    }
    if (QWidget* page = model->tabs().at(index).widget) {
        mainStack->setCurrentWidget(page);
    }
}

void MainWindow::showCurrentPage()
{
    onMainStackChanged(bar->currentIndex());
}

// Closes the page but does not touch the model's row; the result tells whether the page was
// closed. A tab without data, such as the home tab, is refused.
bool MainWindow::requestCloseTab(int index)
{
    if (index < 0 || index >= model->rowCount() || !model->tabs().at(index).data.isValid()) {
        return false;
    }
    QPointer<QWidget> page = model->tabs().at(index).widget;
    // The page finishes its work first (unsaved text) and may refuse; it runs a nested
    // loop meanwhile, in which anything may happen to it.
    auto* work = qobject_cast<InitWidget*>(page.data());
    if (work && !work->requireClose()) {
        return false;
    }
    // The page may be gone by now and the rows may have shifted, so the guarded pointer is used
    // from here on, not the index.
    if (!page) {
        return false;
    }
    page->close();
    mainStack->removeWidget(page);
    // removeWidget does not delete the page. Deletion waits for the event loop, as the page's own
    // code may still be running further up the call chain.
    page->deleteLater();
    return true;
}

// Asks the pages under the window and stops at the first refusal; those asked before it have
// already done their closing work. With children A and B, where A holds A1, the order is B, A, A1.
// Once the application is exiting, none is asked.
bool MainWindow::requireClose()
{
    if (Utils::isExitApp()) {
        return true;
    }
    // Depth first, the last child pushed examined first. Held guarded: a page answering
    // may run a nested loop in which other objects go.
    QList<QPointer<QObject>> stack;
    for (QObject* child : children()) {
        stack.append(child);
    }
    while (!stack.isEmpty()) {
        const QPointer<QObject> object = stack.takeLast();
        if (!object) {
            continue;
        }
        if (auto* page = qobject_cast<InitWidget*>(object.data()); page && !page->requireClose()) {
            return false;
        }
        // Checked again, as the object may have gone while it answered; its children are read only
        // now, after any change it made.
        if (object && (object->isWidgetType() || qobject_cast<QLayout*>(object.data()))) {
            for (QObject* child : object->children()) {
                stack.append(child);
            }
        }
    }
    return true;
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ToastDialog::moveToast(true, nullptr);
}

// True only while closeEvent waits for the pages' answers; it is false again after either answer.
bool MainWindow::isClosing() const
{
    return closing;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const QPointer<MainWindow> self(this);
    closing = true;
    const bool agreed = requireClose();
    // If the window was deleted during the questions, no member may be touched, not even the flag.
    if (!self) {
        return;
    }
    closing = false;
    if (!agreed) {
        event->ignore();
        raise();
        activateWindow();
        // An end asked from outside while this close asked its pages comes now, unless a
        // page holds it; an unasked close refused was held already.
        if (!CloseCheck::isUnasked()) {
            CloseCheck::endMayCome();
        }
        return;
    }
    Utils::setCloseApp();
    Utils::SaveWindowsGeometryAndState(this);
    event->accept();
    // Only tells the event loop to return 0; this handler and the accepted close still finish.
    QCoreApplication::exit(0);
}
