/*
 * Drives a settings window through its widgets and checks what the user sees, what is requested
 * from a service double and what the signed-in user's data becomes. Before each test a fresh
 * window opens with the stored profile signed in; afterwards the window is deleted and the
 * service's profile put back. Outcomes are read from three places: toasts found as child widgets,
 * a spy on outgoing requests, and the login state in CloudUtil. Failures are staged by adding
 * faults to the service before the action. The logout tests also run the application's event loop,
 * since logging out ends it with a special exit code.
 */
#include "pagestest.h"
#include "shelltest.h"
#include "tests/service/servicetest.h"

#include "core/constants.h"
#include "core/eventbus.h"
#include "core/gvsettings.h"
#include "core/utils.h"
#include "shell/mainpage.h"
#include "shell/basedialog.h"
#include "shell/gvwindow.h"
#include "shell/mainwindow.h"
#include "shell/settingwindow.h"
#include "shell/toastdialog.h"
#include "shell/usersettingpage.h"
#include "widgets/roundimageview.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace PagesTest;

namespace {

// Serves both to select the requests that changeRequests() returns and to name the endpoint that
// gets a fault.
const QString CHANGE_INFO = QStringLiteral("user/action/changeInfo");

// The state each test starts from: init() signs in with the service's copy and cleanup() writes
// these values back. Expected texts elsewhere repeat them, so a change here has to be followed
// there, for example in the rows that expect 旧签名 to remain.
const QJsonObject PROFILE{{"name", "作者"},        {"sex", false},
                          {"QQ", "12345"},         {"weiXin", "wx_old"},
                          {"sign", "旧签名"},      {"bindQQ", true},
                          {"bindEmail", "writer@gavro.test"}};

// Counts the posts of one event.
class EventCounter : public QObject
{
    Q_OBJECT
public:
    explicit EventCounter(int event) { EventBus::getDefault()->subscribe(this, {event}); }
    // Counters live on a test's stack, so the subscription must end with them or the bus would
    // keep a pointer to a dead object.
    ~EventCounter() override { EventBus::getDefault()->unsubscribe(this, {}); }
    int count = 0;
public slots:
    void onEventBus(int, void*) { ++count; }
};

// The texts of the toasts shown on the widget, oldest first.
QStringList toastTexts(QWidget* widget)
{
    QStringList texts;
    // Direct children only, so a toast on a page is not reported for the window that contains the
    // page; checkUpdate() depends on telling the two apart. The order comes from the parent's
    // child list, where a newer toast stands after an older one.
    for (ToastDialog* toast : widget->findChildren<ToastDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        texts << ShellTest::shownText(*toast->findChild<QLabel*>(QStringLiteral("text")));
    }
    return texts;
}

// Receives the addresses the pages open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // QDesktopServices calls this by its name, so it has to stay a slot called open that takes one
    // QUrl.
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each test and each data row. A slot ending in _data supplies the rows for the test of the same
// name.
class TestSettingWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowAndTabs();
    void accountFilled();
    void saveTextField_data();
    void saveTextField();
    void savingTextOnlyOnce();
    void saveSex();
    void aboutPage();
    void checkUpdate_data();
    void checkUpdate();
    void logoutRefused();
    void logoutAsks_data();
    void logoutAsks();
    // Ends the application's event loop: last.
    void logout();

private:
    // Looks the widget up in the current window at each call, so it still works after a test has
    // replaced the window. It gives null when no child has that name and type, and needs a live
    // window.
    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QWidget* accountPage() const { return child<QWidget>("userSettingPage"); }
    // The requests to change the profile sent since the window opened, their bodies.
    QList<QJsonObject> changeRequests() const;

    // Shared by all tests: faults are cleared and the profile is reset after each one, while the
    // user and token made in initTestCase() stay.
    ServiceDouble service;
    qint64 writer = 0;
    QString token;
    // Parent of the settings windows. It is never shown itself, and the window must still be a
    // top-level one despite having it.
    QWidget panel;
    // A guarded pointer because logoutAsks() has the window delete itself on closing; cleanup()
    // then deletes null, which does nothing.
    QPointer<SettingWindow> window;
    // Made anew in init(), so the number of requests starts from zero in each test and data row.
    std::unique_ptr<QSignalSpy> requests;
};

void TestSettingWindow::initTestCase()
{
    ShellTest::useFixedFont();
    QVERIFY(startService(service));
    // The user must exist before a token can be issued for its id.
    writer = service.state().addUser("writer@gavro.test", "secret", PROFILE);
    token = service.state().issueToken(writer);
    useAnsweringPages();
}

void TestSettingWindow::init()
{
    // Signs in again for each test, because a logout test leaves the token empty. This comes
    // before the window is built, as the account page shows the login user's values.
    CloudUtil::setToken(token, service.state().users.value(writer).profile);
    requests = std::make_unique<QSignalSpy>(CloudUtil::getDefault(), &HttpClient::startRequest);
    window = new SettingWindow(&panel);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestSettingWindow::cleanup()
{
    delete window;
    service.clearFaults();
    // A reference into the service's own state, so the inserts change the stored profile. They
    // overwrite the keys of PROFILE and leave other keys alone.
    QJsonObject& profile = service.state().users[writer].profile;
    for (auto it = PROFILE.begin(); it != PROFILE.end(); ++it) {
        profile.insert(it.key(), it.value());
    }
}

QList<QJsonObject> TestSettingWindow::changeRequests() const
{
    QList<QJsonObject> bodies;
    for (const QList<QVariant>& request : *requests) {
        // The positions follow the parameter order of HttpClient::startRequest: 1 is the address,
        // 4 the body. Comparing only the end keeps the service's base address out of the test.
        if (request.at(1).toString().endsWith(CHANGE_INFO)) {
            bodies << QJsonDocument::fromJson(request.at(4).toByteArray()).object();
        }
    }
    return bodies;
}

void TestSettingWindow::windowAndTabs()
{
    QCOMPARE(window->objectName(), QString("SettingWindow"));
    QCOMPARE(window->windowTitle(), QString("设置"));
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    QVERIFY(window->isWindow());
    QCOMPARE(window->parentWidget(), &panel);
    QCOMPARE(window->minimumWidth(), 500);
    // The custom bar gives way to the platform's, and its 30 px with it.
    QVERIFY(!child<QWidget>("titleBar")->isVisible());
    QCOMPARE(window->minimumHeight(), 270);

    auto* stack = child<QStackedWidget>("stackedWidget");
    QCOMPARE(stack->currentWidget(), accountPage());
    // The account page is open at the start, so its tab comes last; that way each of the three
    // clicks has to switch the page to pass.
    const QList<QPair<QString, QString>> tabs = {
        {"skinTab", "skinSettingPage"}, {"aboutTab", "aboutPage"}, {"userTab", "userSettingPage"}};
    for (const auto& [tabName, pageName] : tabs) {
        auto* tab = window->findChild<QPushButton*>(tabName);
        QCOMPARE(tab->size(), QSize(120, 30));
        QTest::mouseClick(tab, Qt::LeftButton);
        QVERIFY(tab->isChecked());
        QCOMPARE(stack->currentWidget()->objectName(), pageName);
    }
    QCOMPARE(child<QPushButton>("userTab")->text(), QString("账号信息"));
    QCOMPARE(child<QPushButton>("skinTab")->text(), QString("主题切换"));
    QCOMPARE(child<QPushButton>("aboutTab")->text(), QString("关于"));
}

void TestSettingWindow::accountFilled()
{
    QCOMPARE(child<QLabel>("userIdLabel")->text(), QString::number(writer));
    QCOMPARE(child<QLineEdit>("userNameEdit")->text(), QString("作者"));
    // Index 0 stands for sex false and index 1 for true, as saveSex() confirms.
    QCOMPARE(child<QComboBox>("userSexBox")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>("qqEdit")->text(), QString("12345"));
    QCOMPARE(child<QLineEdit>("wxEdit")->text(), QString("wx_old"));
    QCOMPARE(child<QLineEdit>("signEdit")->text(), QString("旧签名"));
    QCOMPARE(child<QLabel>("bindQQLabel")->text(), QString("已绑定"));
    QCOMPARE(child<QLabel>("bindEmailLabel")->text(), QString("writer@gavro.test"));
    // Without a cached head image, the default head.
    QVERIFY(!child<RoundImageView>("userImageView")->getImage().isNull());
    QCOMPARE(child<QLineEdit>("userNameEdit")->maxLength(), 10);
    QCOMPARE(child<QLineEdit>("qqEdit")->maxLength(), 15);
    QCOMPARE(child<QLineEdit>("wxEdit")->maxLength(), 30);
    QCOMPARE(child<QLineEdit>("signEdit")->maxLength(), 50);

    // Nothing bound.
    delete window;
    QJsonObject unbound = PROFILE;
    unbound.insert("bindQQ", false);
    unbound.insert("bindEmail", "");
    // Changes only the login user held by the client. The service's profile stays bound, so the
    // next init() brings the bound values back. A new window is needed here for the page to be
    // filled from this data.
    CloudUtil::setUserMsg(unbound);
    window = new SettingWindow(&panel);
    window->show();
    QCOMPARE(child<QLabel>("bindQQLabel")->text(), QString("未绑定"));
    QCOMPARE(child<QLabel>("bindEmailLabel")->text(), QString("未绑定"));
}

// The first four rows succeed, one is refused by the service, and the last three never reach it.
// Where a save does not happen, the field is expected to return to the old value.
void TestSettingWindow::saveTextField_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failure"); // the service refuses with this message
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("shown");   // the field's text afterwards
    QTest::addColumn<QString>("stored");  // the login user's value afterwards
    QTest::addColumn<QString>("toast");
    // Saving the nickname or signature is announced once; saving QQ or WeChat is not announced.
    QTest::addColumn<int>("announced");   // EVENT_USER_MSG_CHANGED posts

    QTest::newRow("nickname") << "userNameEdit" << "name" << "新名" << "" << true << "新名" << "新名"
                              << "修改昵称成功" << 1;
    QTest::newRow("QQ") << "qqEdit" << "QQ" << "67890" << "" << true << "67890" << "67890" << "修改QQ成功" << 0;
    QTest::newRow("WeChat") << "wxEdit" << "weiXin" << "wx_new" << "" << true << "wx_new" << "wx_new"
                            << "修改微信成功" << 0;
    QTest::newRow("signature") << "signEdit" << "sign" << "新签名" << "" << true << "新签名" << "新签名"
                               << "修改签名成功" << 1;
    // The angle brackets in the service's message must appear literally in the toast rather than
    // vanish as markup. The request does go out, but both the field and the login user keep 旧签名.
    QTest::newRow("refused") << "signEdit" << "sign" << "新签名" << "签名<过长>" << true << "旧签名" << "旧签名"
                             << "修改签名失败，签名<过长>" << 0;
    QTest::newRow("unchanged") << "userNameEdit" << "name" << "作者" << "" << false << "作者" << "作者" << "" << 0;
    // An empty text counts as no change: nothing is sent, no toast appears and the old signature
    // returns.
    QTest::newRow("cleared") << "signEdit" << "sign" << "" << "" << false << "旧签名" << "旧签名" << "" << 0;
    // The forbidden word 敏感词 sits at the start of the typed name. It is caught before sending, and
    // the toast quotes that word, not the whole name.
    QTest::newRow("sensitive") << "userNameEdit" << "name" << "敏感词作者" << "" << false << "作者" << "作者"
                               << "存在敏感词【敏感词】" << 0;
}

void TestSettingWindow::saveTextField()
{
    QFETCH(QString, edit);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, failure);
    QFETCH(bool, sent);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(QString, toast);
    QFETCH(int, announced);
    if (!failure.isEmpty()) {
        service.addFault(CHANGE_INFO, Fault::answer(DoubleReply::failure(failure, 400)));
    }
    // Created after init() has opened the window, so posts made while signing in are not counted.
    EventCounter userChanged(EVENT_USER_MSG_CHANGED);
    auto* field = window->findChild<QLineEdit*>(edit);
    field->setFocus();
    field->clear();
    // Typed through the input method, as Chinese text is.
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(field, &typed);
    QTest::keyClick(field, Qt::Key_Return);

    // A reply arrives through the event loop, so the sent case waits for its toast, and everything
    // after it must be settled by then. The unsent case is checked at once, since the refusal is
    // decided while Return is handled.
    if (sent) {
        QTRY_COMPARE(toastTexts(accountPage()), QStringList{toast});
        // The body holds the edited key alone; the QQ row sends just {"QQ": "67890"}, not the
        // whole profile.
        QCOMPARE(changeRequests(), QList<QJsonObject>({QJsonObject{{key, text}}}));
    } else {
        QCOMPARE(changeRequests().size(), 0);
        QCOMPARE(toastTexts(accountPage()), toast.isEmpty() ? QStringList() : QStringList{toast});
    }
    QCOMPARE(field->text(), shown);
    QCOMPARE(CloudUtil::getLoginUser().get(key).toString(), stored);
    QCOMPARE(userChanged.count, announced);
    // What else the login user holds stays.
    QCOMPARE(CloudUtil::getLoginUser().get("bindEmail").toString(), QString("writer@gavro.test"));
}

// The delayed answer keeps the first save pending while the second attempt is made, which is the
// period being tested.
void TestSettingWindow::savingTextOnlyOnce()
{
    // Return, then leaving the field, before the service answers: one request.
    service.addFault(CHANGE_INFO, Fault::delay(300));
    auto* field = child<QLineEdit>("qqEdit");
    field->setFocus();
    field->setText("67890");
    QTest::keyClick(field, Qt::Key_Return);
    child<QLineEdit>("wxEdit")->setFocus();
    // Emitted by hand too, because moving the focus raises the signal only if the field really
    // receives a focus-out event, which depends on the window being active.
    emit field->editingFinished();
    QTRY_COMPARE(toastTexts(accountPage()), QStringList{"修改QQ成功"});
    // Counted after the first answer has come, so a second request sent in the meantime would show
    // up as 2.
    QCOMPARE(changeRequests().size(), 1);
}

void TestSettingWindow::saveSex()
{
    auto* box = child<QComboBox>("userSexBox");
    // Refused: the box goes back to the stored sex, which sends nothing more.
    service.addFault(CHANGE_INFO, Fault::answer(DoubleReply::failure("不可修改", 400)));
    // Changing the index from code emits the same signal as a user's choice, and so starts the
    // save.
    box->setCurrentIndex(1);
    QTRY_COMPARE(toastTexts(accountPage()), QStringList{"修改性别失败，不可修改"});
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(changeRequests(), QList<QJsonObject>({QJsonObject{{"sex", true}}}));
    QCOMPARE(CloudUtil::getLoginUser().sex(), false);

    service.clearFaults();
    // The refusal put the box back to 0, so this is a real change; setting an index that is
    // already current would emit nothing.
    box->setCurrentIndex(1);
    // The refusal's toast is still on the page, so success shows as the count going from 1 to 2
    // with the new text last.
    QTRY_COMPARE(toastTexts(accountPage()).size(), 2);
    QCOMPARE(toastTexts(accountPage()).constLast(), QString("修改性别成功"));
    QCOMPARE(changeRequests().size(), 2);
    QCOMPARE(CloudUtil::getLoginUser().sex(), true);
    QCOMPARE(CloudUtil::getLoginUser().name(), QString("作者"));
}

void TestSettingWindow::aboutPage()
{
    QTest::mouseClick(child<QPushButton>("aboutTab"), Qt::LeftButton);
    QCOMPARE(child<QLabel>("appVersionLabel")->text(), QString("V1.0.1"));
    QCOMPARE(child<QLabel>("appVersionCodeLabel")->text(), QString("版本号 10010"));
    QCOMPARE(child<QLabel>("appNameLabel")->text(), QString("Gavro写作"));
    QVERIFY(!child<QLabel>("iconLabel")->pixmap().isNull());

    // Declared before the guard below, so it is destroyed after the handler is unset and no link
    // can reach a dead catcher.
    UrlCatcher catcher;
    // The handler covers the https scheme alone; an address with another scheme would go to the
    // platform and be absent from the list.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
    for (const char* name : {"feedbackButton", "userProtocolButton", "privacyPolicyButton", "joinQQGroupButton"}) {
        QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton);
    }
    // The addresses must come in the order the buttons were clicked, one for each.
    QCOMPARE(catcher.opened, QStringList({Constants::STRING_FEED_BACK_URL(), Constants::STRING_USER_PROTOCOL_URL(),
                                          Constants::STRING_PRIVACY_POLICY(), Constants::STRING_JOIN_QQ_GROUP()}));
}

void TestSettingWindow::checkUpdate_data()
{
    QTest::addColumn<QString>("version"); // empty: the service knows no version
    QTest::addColumn<bool>("onWindow");   // the notice sits on the window, not on the page
    QTest::addColumn<QString>("shown");
    QTest::newRow("latest") << "10010" << false << "已是最新版本";
    // The application's own number is 10010, so 10011 counts as newer and the notice shows both.
    QTest::newRow("newer") << "10011" << true << "检测到新版本\n版本号：10010 -> 10011";
    QTest::newRow("failed") << "" << false << "获取失败新版本失败，";
}

void TestSettingWindow::checkUpdate()
{
    QFETCH(QString, version);
    QFETCH(bool, onWindow);
    QFETCH(QString, shown);
    if (!version.isEmpty()) {
        service.state().appMsgs.insert("window_version", QJsonObject{{"name", "window_version"}, {"value", version}});
    }
    // Runs even when a failed comparison leaves the function early. The "failed" row needs the
    // service to know no version, so a leftover from an earlier row would spoil it.
    const auto drop = qScopeGuard([this] { service.state().appMsgs.clear(); });
    QTest::mouseClick(child<QPushButton>("aboutTab"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("checkUpdateButton"), Qt::LeftButton);
    QWidget* where = onWindow ? static_cast<QWidget*>(window) : child<QWidget>("aboutPage");
    QTRY_COMPARE(toastTexts(where).size(), 1);
    // Only the beginning is compared, because the failure text goes on after its comma with a
    // reason that the row does not fix.
    QVERIFY2(toastTexts(where).constFirst().startsWith(shown), qPrintable(toastTexts(where).constFirst()));
}

void TestSettingWindow::logoutRefused()
{
    auto* mainWindow = new MainWindow;
    const auto closeMain = qScopeGuard([mainWindow] { delete mainWindow; });
    // The cast is valid only because useAnsweringPages() in initTestCase() makes the main window
    // build its pages as AnsweringPage. With agree off, the page refuses to close without asking
    // the user.
    static_cast<AnsweringPage*>(mainWindow->mainPage()->page(ShellPages::MyWrite))->agree = false;
    QTest::mouseClick(child<QPushButton>("logoutButton"), Qt::LeftButton);
    QCOMPARE(toastTexts(accountPage()), QStringList{"有任务正在进行中，请等待完成"});
    QVERIFY(!Utils::isExitApp());
    QCOMPARE(CloudUtil::getToken(), token);
    QCOMPARE(CloudUtil::getLoginUser().id(), writer);
}

void TestSettingWindow::logoutAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("loggedOut");
    QTest::newRow("confirmed") << "sure" << true;
    // Declining gives the same result as a page that refuses: the user stays signed in.
    QTest::newRow("declined") << "cancel" << false;
    QTest::newRow("settings window closed during the question") << "close" << false;
    QTest::newRow("another window gone during the question") << "stray" << true;
}

// A page whose close check asks: the question stands in the settings window in front (the
// main window behind it is blocked) and knows it is a logout's; the answer decides, and
// windows that go while it is open (the settings window itself, a PK room window the
// service closes) end nothing badly.
void TestSettingWindow::logoutAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, loggedOut);
    auto* mainWindow = new MainWindow;
    mainWindow->show();
    // A confirmed logout may take the main window away before the guard runs; the guarded pointer
    // then holds null and the delete does nothing.
    const QPointer<MainWindow> guardedMain(mainWindow);
    const auto closeMain = qScopeGuard([guardedMain] { delete guardedMain.data(); });
    // A confirmed logout leaves the exit flag set for the whole process, and the next row or test
    // would start as if the application were closing.
    const auto signedIn = qScopeGuard([] { Utils::clearAppCloseFlag(); });
    auto* page = static_cast<AnsweringPage*>(mainWindow->mainPage()->page(ShellPages::MyWrite));
    page->askUser = true;
    // Makes close() destroy the window, as the "close" row requires.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<GvWindow> stray = new GvWindow(nullptr, Qt::Window);
    stray->show();
    const auto closeStray = qScopeGuard([&stray] { delete stray.data(); });
    // Fetched now, because child() cannot be used once the window is gone; the guarded pointer
    // then tells whether the page went with it.
    const QPointer<QWidget> account = accountPage();

    QString askedIn;
    // Answers the question from inside the event loop that runs while it is open. If no question
    // is visible yet, it queues itself again for the next pass. It holds references to the locals
    // here, so it must be finished before the function returns.
    std::function<void()> respond = [&] {
        BaseDialog* question = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            for (BaseDialog* dialog : top->findChildren<BaseDialog*>()) {
                question = dialog->isVisible() ? dialog : question;
            }
        }
        if (!question) {
            QTimer::singleShot(0, this, respond);
            return;
        }
        // Read before answering, since the answer can destroy the dialog and its parent.
        askedIn = question->parentNotMask()->objectName();
        const QPointer<BaseDialog> open(question);
        if (answer == "close") {
            // Closing may delete the question too, so the later timer checks its guarded pointer
            // before declining. The return after it matters: going on to the last line would
            // accept the question, as that line accepts everything but "cancel".
            window->close();
            // A question left standing elsewhere is declined.
            QTimer::singleShot(50, this, [open] {
                if (open) {
                    open->reject();
                }
            });
            return;
        }
        if (answer == "stray") {
            delete stray.data();
        }
        answer == "cancel" ? question->reject() : question->accept();
    };
    // Queued before the click because the click does not return until the question is settled; by
    // then only timers can supply the answer.
    QTimer::singleShot(0, this, respond);
    QTimer::singleShot(0, this, [this] {
        child<QPushButton>("logoutButton")->click();
        // A logout ends the event loop itself with its own code. Without one nothing would end it,
        // so the test exits with 0, which is the value compared below.
        if (!Utils::isExitApp()) {
            QCoreApplication::exit(0);
        }
    });
    QCOMPARE(QApplication::exec(), loggedOut ? UserSettingPage::LOGOUT_EXIT_CODE : 0);
    QCOMPARE(askedIn, QStringLiteral("SettingWindow"));
    // The page may be asked once in a logout; a second question would mean the close check ran
    // twice.
    QCOMPARE(page->asked, 1);
    QVERIFY(page->askedInLogout);
    QCOMPARE(Utils::isExitApp(), loggedOut);
    QCOMPARE(CloudUtil::getToken().isEmpty(), loggedOut);
    if (answer == "close") {
        // Deletion on close is deferred to the event loop, so the window's end has to be waited
        // for.
        QTRY_VERIFY(!window);
        QVERIFY(!account);
    } else {
        QCOMPARE(toastTexts(account), answer == "cancel" ? QStringList{"有任务正在进行中，请等待完成"} : QStringList());
    }
}

void TestSettingWindow::logout()
{
    auto* mainWindow = new MainWindow;
    mainWindow->show();
    // Watches the main window from within: the page is its descendant and disappears when the
    // window is destroyed.
    QPointer<QWidget> page = mainWindow->mainPage()->page(ShellPages::MyWrite);
    GvSettings::setAppSetting("Login", "emailCache", "writer@gavro.test");
    GvSettings::setAppSetting("Login", "autoLogin", true);
    // The click has to wait until exec() is running, since an exit requested before the loop
    // starts has no effect on it.
    QTimer::singleShot(0, window, [this] { QTest::mouseClick(child<QPushButton>("logoutButton"), Qt::LeftButton); });
    QCOMPARE(QApplication::exec(), UserSettingPage::LOGOUT_EXIT_CODE);
    QVERIFY(Utils::isExitApp());
    QVERIFY(CloudUtil::getToken().isEmpty());
    // Logging out empties the saved user and token, while the remembered email and the automatic
    // login choice set above survive for the next sign-in.
    QCOMPARE(GvSettings::getAppSetting("Login", "UserMsg").toString(), QString("{}"));
    QVERIFY(GvSettings::getAppSetting("Login", "UserToken").toByteArray().isEmpty());
    QCOMPARE(GvSettings::getAppSetting("Login", "emailCache").toString(), QString("writer@gavro.test"));
    QCOMPARE(GvSettings::getAppSetting("Login", "autoLogin").toBool(), true);
    // The start-up loop closes every window next; the main window then goes at once.
    QApplication::closeAllWindows();
    // The test never deletes the main window itself, so the page can only go if closing also
    // destroys the window.
    QTRY_VERIFY(!page);
}

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because classes with Q_OBJECT are defined in this source file rather than in a header.
QTEST_MAIN(TestSettingWindow)
#include "tst_settingwindow.moc"
