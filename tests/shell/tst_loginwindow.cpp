/*
 * Opens a real login window for a test, drives it with synthetic clicks, keys and timer events,
 * and compares the labels, the settings and the request log of an in-process service double with
 * what is expected. The double is started once and shared by the tests. init() wipes the settings,
 * the login, the request log and the issued scan codes, and cleanup() removes faults and windows.
 * Accounts and e-mail codes stay in the double between tests, so tests that create accounts use
 * addresses of their own. Settings, tokens and faults that affect opening have to be in place
 * before showWindow().
 */
#include "shelltest.h"
#include "tests/service/replywait.h"

#include "core/constants.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "shell/loadingdialog.h"
#include "shell/loginwindow.h"
#include "shell/mainwindow.h"
#include "shell/qrcodeutil.h"
#include "shell/toastdialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimerEvent>

#include <qrencode.h>

#include <memory>

namespace {

// The account initTestCase() adds to the double. The password has seven characters, so it passes
// the window's minimum of six; a shorter one would stop the sign-in tests before a request is
// sent.
const QString EMAIL = QStringLiteral("writer@gavro.test");
const QString PASSWORD = QStringLiteral("secret7");

// Finds a descendant at any depth by object name and type; a widget of the right name but another
// type counts as missing. qFatal() ends the run, so callers use the result without a null check.
// The parent keeps ownership.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no child %s", name);
    }
    return found;
}

// The main windows a sign-in opened.
QList<QWidget*> mainWindows()
{
    QList<QWidget*> found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // The cast drops the login window and other top-level widgets. Hidden main windows are
        // counted too, which is why passwordLogin() checks visibility separately.
        if (qobject_cast<MainWindow*>(window)) {
            found << window;
        }
    }
    return found;
}

// The texts of the window's toasts as shown, oldest first.
QStringList toastTexts(QWidget* window)
{
    QStringList texts;
    // Toasts are found as descendants of the window, and each test opens a new window, so toasts
    // of an earlier test can't appear here. Within one test they may add up, as in
    // registerFailures().
    const auto toasts = window->findChildren<ToastDialog*>();
    for (const ToastDialog* toast : toasts) {
        texts << ShellTest::shownText(*toast->findChild<QLabel*>(QStringLiteral("text")));
    }
    return texts;
}

// Counts exact matches of the path since init() last emptied the log. Tests compare the exact
// number, so a request sent twice fails as surely as one not sent.
int requestCount(const ServiceDouble& service, const QString& path)
{
    int count = 0;
    for (const DoubleRequest& request : service.requests) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

// Collects the addresses the program asks the desktop to open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler(), so it has to stay a
    // slot of that name with a single QUrl parameter.
    void open(const QUrl& url) { opened << url; }
};

// Hands the window a timer event directly, so a test needn't wait for the real interval.
// sendEvent() returns after the handler has run, so its immediate effects can be checked on the
// next line, and the event may live on the stack. The id has to be the one the window holds at
// that moment, as it is all the event carries.
void tick(QObject* window, int timerId)
{
    QTimerEvent event(timerId);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// The login window against the service double: input checks, the password, token and QR
// sign-ins, registration and reset with an e-mail code, and one main window at most.
class TestLoginWindow : public QObject
{
    Q_OBJECT
private slots:
    // QtTest finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each test function and each data row, and a slot ending in _data supplies the rows for the
    // one without the suffix.
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void emailChecks_data();
    void emailChecks();
    void registerChecks_data();
    void registerChecks();
    void passwordLogin();
    void wrongPassword();
    void serviceMessagesShowAsTheyAre();
    void autoLogin_data();
    void autoLogin();
    void registerWithEmailCode();
    void registerFailures();
    void resetPassword();
    void captchaCountdown();
    void scanLogin();
    void scanCodeRetried();
    void expiredCodeReplaced();
    void scanPollsOnlyOnScanPage();
    void agreementOnScanPage();
    void oneMainWindowWhenScanRacesPassword();
    void returnRepeatedSendsOnce();
    void enterSignsInFromAnywhere_data();
    void enterSignsInFromAnywhere();
    void agreementLinks();

private:
    LoginWindow* showWindow();
    void fillPasswordPage(const QString& email, const QString& password);
    QString shownScanCode();

    ServiceDouble m_service;
    // Id of the EMAIL account in the double, set by initTestCase(). Tests compare it with the
    // owner of the token to prove who was signed in.
    qint64 m_writer = 0;
    // Owns the login window of the running test. The pointers from showWindow() and child() are
    // borrowed from it and dangle once it is reset or replaced.
    std::unique_ptr<LoginWindow> m_window;
};

void TestLoginWindow::initTestCase()
{
    ShellTest::useFixedFont();
    qInstallMessageHandler(customMessageHandler);
    // A failure here keeps QtTest from running the test functions, so they can rely on a started
    // double and on m_writer.
    QVERIFY(startService(m_service));
    m_writer = m_service.state().addUser(EMAIL, PASSWORD, QJsonObject{{"name", QStringLiteral("作者")}});
}

// Order matters little between the settings and the login, but the request log is emptied after
// both, so a test starts counting from zero.
void TestLoginWindow::init()
{
    // Removes the remembered address and the automatic sign-in choice. Left over from an earlier
    // test, that choice together with a token would make the next window sign in by itself.
    // passwordLogin() opens the file of these same settings.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "GavroWrite", "DesktopApplication").clear();
    CloudUtil::logout();
    m_service.requests.clear();
    // shownScanCode() expects exactly one issued code, so those of earlier tests have to go.
    m_service.state().social.scans.clear();
}

// QtTest also runs this after a failed check has left a test early, so faults and windows don't
// leak into the next test.
void TestLoginWindow::cleanup()
{
    m_service.clearFaults();
    m_window.reset();
    // Main windows opened by a sign-in aren't held by m_window. Left alive, they would raise the
    // count that later tests expect to be 0 or 1.
    qDeleteAll(mainWindows());
}

// Builds and shows a fresh window, replacing a previous one. The stored choice and token take
// effect while it opens: in autoLogin() the loading dialog already exists when this returns. Such
// state therefore has to be set before the call.
LoginWindow* TestLoginWindow::showWindow()
{
    m_window = std::make_unique<LoginWindow>(nullptr);
    m_window->show();
    // A window that isn't exposed in time gives a warning, not a failure, and the test goes on
    // with it.
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        qWarning("the login window was not exposed");
    }
    return m_window.get();
}

// Works on m_window, so showWindow() has to come first. It fills the fields without submitting
// them.
void TestLoginWindow::fillPasswordPage(const QString& email, const QString& password)
{
    child<QLineEdit>(m_window.get(), "editEmail")->setText(email);
    child<QLineEdit>(m_window.get(), "editPassword")->setText(password);
}

// The code of the double's one issued QR code.
QString TestLoginWindow::shownScanCode()
{
    const QList<QString> codes = m_service.state().social.scans.keys();
    // With no code or several the result is empty, so a test fails on it instead of going on with
    // an arbitrary code.
    return codes.size() == 1 ? codes.first() : QString();
}

// Pins the state of a window opened with empty settings: password page in front, agreement ticked,
// automatic sign-in unticked. Other tests build on these defaults, for example by clicking the
// agreement box once to untick it.
void TestLoginWindow::form()
{
    LoginWindow* window = showWindow();
    QCOMPARE(window->objectName(), QStringLiteral("LoginWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("登录"));
    QCOMPARE(window->windowModality(), Qt::ApplicationModal);
    // The hidden 30-px title bar is taken off the fixed 240 x 413.
    QCOMPARE(window->size(), QSize(240, 383));
    QVERIFY(!child<QWidget>(window, "titleBar")->isVisible());
    QCOMPARE(child<QPushButton>(window, "passwordTab")->text(), QStringLiteral("邮箱密码登录"));
    QVERIFY(child<QPushButton>(window, "passwordTab")->isChecked());
    QCOMPARE(child<QPushButton>(window, "scanTab")->text(), QStringLiteral("扫码登录"));
    QCOMPARE(child<QPushButton>(window, "registerTab")->text(), QStringLiteral("注册"));
    // Page indexes follow the tabs: 0 is the password page, 1 the scan page and 2 the registration
    // page.
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(window, "editPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(window, "captchaEdit")->maxLength(), 6);
    QVERIFY(child<QCheckBox>(window, "agreeAgreement")->isChecked());
    QVERIFY(!child<QCheckBox>(window, "autoLogin")->isChecked());
    // scanLogin() relies on this size when it turns QR modules into pixel positions.
    QCOMPARE(child<QLabel>(window, "labelCode")->size(), QSize(120, 120));
    QVERIFY(window->styleSheet().contains(QStringLiteral("#loginMainWidget")));
}

// Each row breaks one rule and keeps the other inputs valid, so the toast tells which check
// refused it. The limits are tested from just outside: "12345" is one character short of six, and
// "a@b" lacks only the dot after the at sign.
void TestLoginWindow::emailChecks_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    const QString agreement = QStringLiteral("请阅读并同意《用户协议》和《隐私政策》");
    const QString badEmail = QStringLiteral("请输入正确的邮箱");
    QTest::newRow("agreement unticked") << false << EMAIL << PASSWORD << agreement;
    QTest::newRow("dot before the at") << true << "first.last@x.com" << PASSWORD << badEmail;
    QTest::newRow("no dot after the at") << true << "a@b" << PASSWORD << badEmail;
    QTest::newRow("empty e-mail") << true << "" << PASSWORD << badEmail;
    QTest::newRow("five characters") << true << EMAIL << "12345" << QStringLiteral("密码不能小于6位");
}

// These checks run inside the click handler, so the toast is compared at once, without waiting.
void TestLoginWindow::emailChecks()
{
    QFETCH(bool, agreed);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);
    LoginWindow* window = showWindow();
    child<QCheckBox>(window, "agreeAgreement")->setChecked(agreed);
    fillPasswordPage(email, password);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);

    QCOMPARE(toastTexts(window), QStringList({error}));
    QVERIFY(m_service.requests.isEmpty());
    // The address is remembered only once the checks have passed; passwordLogin() finds it stored
    // right after the click.
    QVERIFY(!GvSettings::getAppSetting("Login", "emailCache").isValid());
    // A refusal by the window keeps the typed password, whereas a refusal by the service clears
    // it, as wrongPassword() shows.
    QCOMPARE(child<QLineEdit>(window, "editPassword")->text(), password);
    QVERIFY(window->findChildren<LoadingDialog*>().isEmpty());
}

void TestLoginWindow::registerChecks_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("repeated");
    QTest::addColumn<QString>("error");
    QTest::newRow("agreement unticked") << false << EMAIL << "123456" << PASSWORD << PASSWORD
                                        << QStringLiteral("请阅读并同意《用户协议》和《隐私政策》");
    QTest::newRow("bad e-mail") << true << "a@b." << "123456" << PASSWORD << PASSWORD << QStringLiteral("请输入正确的邮箱");
    QTest::newRow("short code") << true << EMAIL << "12345" << PASSWORD << PASSWORD << QStringLiteral("验证码不能小于6位");
    // Both password fields hold the same five characters, so the mismatch check can't be what
    // refuses the row.
    QTest::newRow("short password") << true << EMAIL << "123456" << "12345" << "12345" << QStringLiteral("密码不能小于6位");
    // "secret7" and "Secret7" differ only in the case of the first letter, so the comparison has
    // to be case-sensitive.
    QTest::newRow("mismatch") << true << EMAIL << "123456" << PASSWORD << "Secret7" << QStringLiteral("两次密码不一致");
}

void TestLoginWindow::registerChecks()
{
    QFETCH(bool, agreed);
    QFETCH(QString, email);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, repeated);
    QFETCH(QString, error);
    LoginWindow* window = showWindow();
    // The registration fields and button are on a page of their own, which has to be in front
    // before its button is clicked.
    QTest::mouseClick(child<QPushButton>(window, "registerTab"), Qt::LeftButton);
    child<QCheckBox>(window, "agreeAgreement")->setChecked(agreed);
    child<QLineEdit>(window, "registerEditEmail")->setText(email);
    child<QLineEdit>(window, "captchaEdit")->setText(code);
    child<QLineEdit>(window, "registerEditPassword")->setText(password);
    child<QLineEdit>(window, "registerEditPassword_2")->setText(repeated);
    QTest::mouseClick(child<QPushButton>(window, "registerButton"), Qt::LeftButton);

    QCOMPARE(toastTexts(window), QStringList({error}));
    // The code "123456" was not issued by the double, yet the expected toast is the local one: the
    // input is refused before the service is asked.
    QVERIFY(m_service.requests.isEmpty());
    QCOMPARE(child<QLineEdit>(window, "registerEditPassword")->text(), password);
}

void TestLoginWindow::passwordLogin()
{
    LoginWindow* window = showWindow();
    child<QCheckBox>(window, "autoLogin")->setChecked(true);
    fillPasswordPage(EMAIL, PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    // Read straight after the click, before the event loop has delivered a reply: the address is
    // stored and the loading dialog is open while the request is still under way.
    QCOMPARE(GvSettings::getAppSetting("Login", "emailCache").toString(), EMAIL);
    QCOMPARE(window->findChild<LoadingDialog*>()->objectName(), QStringLiteral("LoadingDialog"));

    // QTRY_COMPARE keeps the event loop running until the value matches or its timeout ends. A
    // plain QCOMPARE would look before the reply of the double had been handled.
    QTRY_COMPARE(mainWindows().size(), 1);
    QVERIFY(mainWindows().first()->isVisible());
    // The login window hides but isn't destroyed, since m_window still owns it. That is why the
    // pointer can be used after the sign-in.
    QVERIFY(!window->isVisible());
    QCOMPARE(GvSettings::getAppSetting("Login", "autoLogin").toBool(), true);
    const QString token = CloudUtil::getToken();
    QCOMPARE(m_service.state().userOf(token), m_writer);
    // Reads the settings file as raw bytes to prove that the address is in it while neither the
    // token nor the password appears in plain text. This needs a platform whose native settings
    // format is INI text, such as Linux.
    QFile settings(QSettings(QSettings::NativeFormat, QSettings::UserScope, "GavroWrite", "DesktopApplication").fileName());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    QVERIFY(stored.contains("emailCache=" + EMAIL.toUtf8()));
    QVERIFY(!stored.contains(token.toUtf8()));
    QVERIFY(!stored.contains(PASSWORD.toUtf8()));
}

void TestLoginWindow::wrongPassword()
{
    LoginWindow* window = showWindow();
    fillPasswordPage(EMAIL, QStringLiteral("wrong-password"));
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);

    // This password is longer than six characters, so it passes the local checks and the refusal
    // comes from the service.
    QTRY_COMPARE(toastTexts(window), QStringList({QStringLiteral("邮箱或密码错误")}));
    QVERIFY(child<QLineEdit>(window, "editPassword")->text().isEmpty());
    // focusWidget() reports the window's own focus child even if the desktop hasn't activated the
    // window, so the check doesn't depend on the window manager.
    QCOMPARE(window->focusWidget(), child<QLineEdit>(window, "editPassword"));
    // Waited for separately, because the dialog may still exist at the moment the toast appears.
    QTRY_VERIFY(window->findChildren<LoadingDialog*>().isEmpty());
    // The address is kept even though the login failed.
    QCOMPARE(GvSettings::getAppSetting("Login", "emailCache").toString(), EMAIL);
    QVERIFY(mainWindows().isEmpty());
    QVERIFY(CloudUtil::getToken().isEmpty());
}

// The service's messages show as they are, in toasts and on the scan page alike.
void TestLoginWindow::serviceMessagesShowAsTheyAre()
{
    // Rich text on purpose: a label that interpreted it would show bold text and try to load a
    // local image instead of the characters sent. Both the toast and the scan page label have to
    // show the tags literally.
    const QString markup = QStringLiteral("<b>粗体</b><img src='file:///etc/hostname'>");
    m_service.addFault("acl/login/email", Fault::answer(DoubleReply::failure(markup, 400)));
    m_service.addFault("acl/login/getScanLoginCode", Fault::answer(DoubleReply::failure(markup, 400)));
    LoginWindow* window = showWindow();
    fillPasswordPage(EMAIL, PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    QTRY_COMPARE(toastTexts(window), QStringList({markup}));

    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    auto* message = child<QLabel>(window, "labelMessage");
    QTRY_COMPARE(ShellTest::shownText(*message), markup);
}

// Covers the tick and the token in combination: a request is expected only when both are there.
// For a row with a request, an empty error means that the main window opens; otherwise it is the
// toast to wait for.
void TestLoginWindow::autoLogin_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("token"); // "valid": a token of the double
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("error");
    QTest::newRow("ticked with token") << true << "valid" << true << QString();
    QTest::newRow("ticked, token refused") << true << "0123456789abcdef" << true
                                           << QStringLiteral("自动登录失败：登录已失效，请重新登录");
    QTest::newRow("ticked without token") << true << "" << false << QString();
    QTest::newRow("unticked with token") << false << "valid" << false << QString();
}

void TestLoginWindow::autoLogin()
{
    QFETCH(bool, ticked);
    QFETCH(QString, token);
    QFETCH(bool, requested);
    QFETCH(QString, error);
    // A real token is issued anew for the row. The literal one in the data was not issued by the
    // double, which is what gets it refused.
    const QString stored = token == QLatin1String("valid") ? m_service.state().issueToken(m_writer) : token;
    if (!stored.isEmpty()) {
        // Only the id is stored with the token. The name compared further down therefore has to
        // come from the service's reply, not from this object.
        CloudUtil::setToken(stored, QJsonObject{{"id", m_writer}});
    }
    GvSettings::setAppSetting("Login", "autoLogin", ticked);

    LoginWindow* window = showWindow();
    QCOMPARE(child<QCheckBox>(window, "autoLogin")->isChecked(), ticked);
    if (!requested) {
        QVERIFY(window->findChildren<LoadingDialog*>().isEmpty());
        // Gives an unwanted request or main window time to turn up before their absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(m_service.requests.isEmpty());
        QVERIFY(mainWindows().isEmpty());
        return;
    }
    QCOMPARE(window->findChild<LoadingDialog*>()->objectName(), QStringLiteral("LoadingDialog"));
    QTRY_COMPARE(requestCount(m_service, "acl/login/token"), 1);
    if (error.isEmpty()) {
        QTRY_COMPARE(mainWindows().size(), 1);
        QCOMPARE(CloudUtil::getLoginUser().name(), QStringLiteral("作者"));
        return;
    }
    QTRY_COMPARE(toastTexts(window), QStringList({error}));
    QTRY_VERIFY(window->findChildren<LoadingDialog*>().isEmpty());
    QVERIFY(mainWindows().isEmpty());
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 0);
    // Both stay, so the next start tries again.
    QCOMPARE(CloudUtil::getToken(), stored);
    QCOMPARE(GvSettings::getAppSetting("Login", "autoLogin").toBool(), true);
}

void TestLoginWindow::registerWithEmailCode()
{
    // Underscore, hyphen and digit before the at sign are accepted, unlike the dot refused in
    // emailChecks_data().
    const QString email = QStringLiteral("new_writer-1@gavro.test");
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "registerTab"), Qt::LeftButton);
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 2);
    child<QLineEdit>(window, "registerEditEmail")->setText(email);
    auto* send = child<QPushButton>(window, "sendCaptchaButton");
    QTest::mouseClick(send, Qt::LeftButton);
    // The button is disabled within the click, before the reply, so a second click can't ask for
    // another code. The countdown text follows once the service has answered.
    QVERIFY(!send->isEnabled());
    QTRY_COMPARE(send->text(), QStringLiteral("60s"));
    QVERIFY(!send->isEnabled());
    // Registration sends noBind as true and the reset sends it as false. registerFailures() shows
    // the effect: an address that already has an account is refused a code.
    QCOMPARE(m_service.requests.last().json().toObject().value("noBind"), QJsonValue(true));

    // Takes the code from the state of the double in place of reading the e-mail.
    child<QLineEdit>(window, "captchaEdit")->setText(m_service.state().social.emailCodes.value(email).code);
    child<QLineEdit>(window, "registerEditPassword")->setText(PASSWORD);
    child<QLineEdit>(window, "registerEditPassword_2")->setText(PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "registerButton"), Qt::LeftButton);
    QCOMPARE(window->findChild<LoadingDialog*>()->objectName(), QStringLiteral("LoadingDialog"));

    QTRY_COMPARE(toastTexts(window), QStringList({QStringLiteral("注册成功")}));
    QVERIFY(m_service.state().userByEmail(email) != 0);
    QVERIFY(child<QPushButton>(window, "passwordTab")->isChecked());
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 0);
    // The address moves to the password page and the focus goes to the password field, so the user
    // has just the password left to type.
    QCOMPARE(child<QLineEdit>(window, "editEmail")->text(), email);
    QCOMPARE(window->focusWidget(), child<QLineEdit>(window, "editPassword"));
    QVERIFY(child<QLineEdit>(window, "captchaEdit")->text().isEmpty());
    QVERIFY(child<QLineEdit>(window, "registerEditPassword")->text().isEmpty());
    QVERIFY(child<QLineEdit>(window, "registerEditPassword_2")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(window, "registerEditEmail")->text(), email);

    // The new account signs in.
    child<QLineEdit>(window, "editPassword")->setText(PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    QTRY_COMPARE(mainWindows().size(), 1);
}

void TestLoginWindow::registerFailures()
{
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "registerTab"), Qt::LeftButton);
    auto* send = child<QPushButton>(window, "sendCaptchaButton");

    // A registered address gets no code.
    child<QLineEdit>(window, "registerEditEmail")->setText(EMAIL);
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE(toastTexts(window), QStringList({QStringLiteral("发送验证码失败，该邮箱已注册")}));
    // After a refusal no countdown starts: the button is usable at once and keeps its first text,
    // so another address can be tried.
    QVERIFY(send->isEnabled());
    QCOMPARE(send->text(), QStringLiteral("发送验证码"));

    // A wrong code is refused by the service.
    child<QLineEdit>(window, "registerEditEmail")->setText(QStringLiteral("other@gavro.test"));
    // Six digits satisfy the local length check, so the request goes out and the refusal comes
    // from the service.
    child<QLineEdit>(window, "captchaEdit")->setText(QStringLiteral("000000"));
    child<QLineEdit>(window, "registerEditPassword")->setText(PASSWORD);
    child<QLineEdit>(window, "registerEditPassword_2")->setText(PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "registerButton"), Qt::LeftButton);
    // Checks with contains(), because the toast of the first refusal may still be in the list.
    QTRY_VERIFY(toastTexts(window).contains(QStringLiteral("注册失败, 验证码错误")));
    // Both passwords are cleared, while the code and the page stay, so the user can correct the
    // entry where it was made.
    QVERIFY(child<QLineEdit>(window, "registerEditPassword")->text().isEmpty());
    QVERIFY(child<QLineEdit>(window, "registerEditPassword_2")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(window, "captchaEdit")->text(), QStringLiteral("000000"));
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 2);
}

void TestLoginWindow::resetPassword()
{
    const QString email = QStringLiteral("forgetful@gavro.test");
    // The account starts with a different password, so the digest check at the end can succeed
    // only if the reset changed it.
    m_service.state().addUser(email, QStringLiteral("old-password"));
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "registerTab"), Qt::LeftButton);
    auto* reset = child<QCheckBox>(window, "resetCheckBox");
    // The reset shares the registration page. Ticking the box changes the texts of tab and button,
    // and unticking it at the end has to bring the old ones back.
    reset->setChecked(true);
    QCOMPARE(child<QPushButton>(window, "registerTab")->text(), QStringLiteral("重置"));
    QCOMPARE(child<QPushButton>(window, "registerButton")->text(), QStringLiteral("重置密码"));

    child<QLineEdit>(window, "registerEditEmail")->setText(email);
    QTest::mouseClick(child<QPushButton>(window, "sendCaptchaButton"), Qt::LeftButton);
    QTRY_COMPARE(child<QPushButton>(window, "sendCaptchaButton")->text(), QStringLiteral("60s"));
    QCOMPARE(m_service.requests.last().json().toObject().value("noBind"), QJsonValue(false));
    child<QLineEdit>(window, "captchaEdit")->setText(m_service.state().social.emailCodes.value(email).code);
    child<QLineEdit>(window, "registerEditPassword")->setText(PASSWORD);
    child<QLineEdit>(window, "registerEditPassword_2")->setText(PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "registerButton"), Qt::LeftButton);

    QTRY_COMPARE(toastTexts(window), QStringList({QStringLiteral("重置密码成功")}));
    // The double compares digests, so the expected password is hashed before the comparison.
    QVERIFY(m_service.state().users.value(m_service.state().userByEmail(email)).hasPassword(
        DoubleState::passwordDigest(PASSWORD)));
    QCOMPARE(child<QLineEdit>(window, "editEmail")->text(), email);

    reset->setChecked(false);
    QCOMPARE(child<QPushButton>(window, "registerTab")->text(), QStringLiteral("注册"));
    QCOMPARE(child<QPushButton>(window, "registerButton")->text(), QStringLiteral("注册"));
}

void TestLoginWindow::captchaCountdown()
{
    const QString email = QStringLiteral("counting@gavro.test");
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "registerTab"), Qt::LeftButton);
    child<QLineEdit>(window, "registerEditEmail")->setText(email);
    auto* send = child<QPushButton>(window, "sendCaptchaButton");
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE(send->text(), QStringLiteral("60s"));

    const int timerId = window->getCaptchaTimerId();
    QVERIFY(timerId > 0);
    // The text starts at "60s"; 59 ticks take it from "59s" to "1s", and the 60th, after the loop,
    // restores the button. Nothing in the loop runs the event loop, so the real timer can't slip
    // in an extra tick.
    for (int left = 59; left >= 1; --left) {
        tick(window, timerId);
        QCOMPARE(send->text(), QStringLiteral("%1s").arg(left));
        QVERIFY(!send->isEnabled());
    }
    tick(window, timerId);
    QCOMPARE(send->text(), QStringLiteral("发送验证码"));
    QVERIFY(send->isEnabled());
    // An id of -1 means that no timer is running; the scan timer uses the same value.
    QCOMPARE(window->getCaptchaTimerId(), -1);
}

void TestLoginWindow::scanLogin()
{
    LoginWindow* window = showWindow();
    auto* code = child<QLabel>(window, "labelCode");
    auto* message = child<QLabel>(window, "labelMessage");
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QCOMPARE(child<QStackedWidget>(window, "tabWidget")->currentIndex(), 1);
    QTRY_VERIFY(!code->pixmap().isNull());
    QVERIFY(code->isVisible());
    QCOMPARE(message->text(), QStringLiteral("请用Gavro写作APP扫码登录"));
    QCOMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 1);

    // The picture is the QR code of "gvlogin://<code>" with a 4-module margin.
    const QString scanCode = shownScanCode();
    QVERIFY(!scanCode.isEmpty());
    const QByteArray content = ("gvlogin://" + scanCode).toUtf8();
    // Version 0 lets libqrencode choose the smallest symbol that fits, and the final 1 keeps the
    // case of letters. Level, mode and these values have to match those of the program, or the
    // modules differ. The deleter releases the symbol even if a check below returns early.
    std::unique_ptr<QRcode, void (*)(QRcode*)> expected(
        QRcode_encodeString(content.constData(), 0, QRecLevel(QRCodeUtil::EC_LEVEL_M), QR_MODE_8, 1), QRcode_free);
    QVERIFY(expected);
    const QImage picture = code->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(120, 120));
    // Four margin modules on either side make width + 8 modules across 120 pixels. A symbol 25
    // modules wide, for example, gives 120 / 33, about 3.64 pixels per module.
    const double module = 120.0 / (expected->width + 8);
    for (int y = -4; y < expected->width + 4; ++y) {
        for (int x = -4; x < expected->width + 4; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < expected->width && y < expected->width;
            // libqrencode stores one byte per module, with the lowest bit set for dark. Margin
            // positions have to be light, and the test of inside comes first so that they don't
            // index the data.
            const bool dark = inside && (expected->data[y * expected->width + x] & 1);
            // Samples the centre of a module, away from blurred edges. With 25 modules, x = -4
            // reads pixel 1, x = 0 reads pixel 16 and x = 28 reads pixel 118, which all lie inside
            // the picture.
            const QColor pixel = picture.pixelColor(int((x + 4.5) * module), int((y + 4.5) * module));
            QVERIFY2((pixel.lightness() < 128) == dark, qPrintable(QStringLiteral("module %1,%2").arg(x).arg(y)));
        }
    }

    // Scanned: the phone has to confirm; the polls go on.
    QVERIFY(m_service.state().social.scan(scanCode));
    QTRY_COMPARE(message->text(), QStringLiteral("等待手机端确认登录"));
    QVERIFY(!code->isVisible());
    QVERIFY(m_service.state().social.confirm(scanCode, m_writer));
    QTRY_COMPARE(mainWindows().size(), 1);
    QCOMPARE(message->text(), QStringLiteral("登录成功"));
    QCOMPARE(m_service.state().userOf(CloudUtil::getToken()), m_writer);
    // Still one: the code was not renewed during the polls, so the one shown is the one that was
    // confirmed.
    QCOMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 1);
}

void TestLoginWindow::scanCodeRetried()
{
    Fault refused = Fault::answer(DoubleReply::failure(QStringLiteral("服务繁忙"), 500));
    // The fault applies to one request, so the retry reaches the normal answer of the double.
    refused.times = 1;
    m_service.addFault("acl/login/getScanLoginCode", refused);
    LoginWindow* window = showWindow();
    auto* code = child<QLabel>(window, "labelCode");
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QTRY_COMPARE(child<QLabel>(window, "labelMessage")->text(), QStringLiteral("服务繁忙"));
    QVERIFY(!code->isVisible());

    // The next tick asks again.
    QTRY_VERIFY(window->getScanTimerId() > 0);
    tick(window, window->getScanTimerId());
    QTRY_VERIFY(code->isVisible());
    QVERIFY(!code->pixmap().isNull());
    // One refused request and one that succeeded.
    QCOMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 2);
    QCOMPARE(child<QLabel>(window, "labelMessage")->text(), QStringLiteral("请用Gavro写作APP扫码登录"));
}

void TestLoginWindow::expiredCodeReplaced()
{
    LoginWindow* window = showWindow();
    auto* code = child<QLabel>(window, "labelCode");
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QTRY_VERIFY(!code->pixmap().isNull());
    // The cache key identifies the contents of a pixmap, so a different key later shows that the
    // label was given a new picture.
    const qint64 firstPicture = code->pixmap().cacheKey();
    const QString expired = shownScanCode();

    // The service forgot the code: the next poll hears "error code" and a new one is asked for.
    m_service.state().social.scans.clear();
    // Clearing the codes first makes the next poll ask about an unknown one, and leaves the
    // renewed code as the single entry that shownScanCode() needs.
    QTRY_VERIFY(window->getScanTimerId() > 0);
    tick(window, window->getScanTimerId());
    QTRY_COMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 2);
    QTRY_VERIFY(code->pixmap().cacheKey() != firstPicture);
    const QString renewed = shownScanCode();
    QVERIFY(!renewed.isEmpty() && renewed != expired);
    QVERIFY(code->isVisible());

    // The new code signs in.
    QVERIFY(m_service.state().social.confirm(renewed, m_writer));
    QTRY_COMPARE(mainWindows().size(), 1);
}

void TestLoginWindow::scanPollsOnlyOnScanPage()
{
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QTRY_VERIFY(window->getScanTimerId() > 0);
    QTest::mouseClick(child<QPushButton>(window, "passwordTab"), Qt::LeftButton);
    // The real timer may already have polled by now, so the later checks compare with this count
    // and not with a fixed number.
    const int polls = requestCount(m_service, "acl/login/getScanToken");
    const int timerId = window->getScanTimerId();
    tick(window, timerId);
    tick(window, timerId);
    QTest::qWait(50);
    QCOMPARE(requestCount(m_service, "acl/login/getScanToken"), polls);
    // On another page the timer keeps running under the same id and its ticks are ignored.
    // Returning to the scan page therefore continues the polls without a new timer.
    QCOMPARE(window->getScanTimerId(), timerId);

    // Back on the scan page a tick polls once and the timer waits for the reply.
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    tick(window, timerId);
    // The timer stops as soon as a poll is sent and starts again after the reply, so a slow
    // service doesn't collect overlapping polls.
    QCOMPARE(window->getScanTimerId(), -1);
    QTRY_COMPARE(requestCount(m_service, "acl/login/getScanToken"), polls + 1);
    QTRY_VERIFY(window->getScanTimerId() > 0);

    // Closing the window stops the polls.
    window->close();
    QCOMPARE(window->getScanTimerId(), -1);
}

void TestLoginWindow::agreementOnScanPage()
{
    LoginWindow* window = showWindow();
    auto* agree = child<QCheckBox>(window, "agreeAgreement");
    auto* code = child<QLabel>(window, "labelCode");
    auto* message = child<QLabel>(window, "labelMessage");
    QTest::mouseClick(agree, Qt::LeftButton);
    QVERIFY(!agree->isChecked());
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QVERIFY(!code->isVisible());
    QCOMPARE(message->text(), QStringLiteral("请阅读并同意《用户协议》和《隐私政策》"));
    // Leaves time for an unwanted request to arrive: without the agreement the scan page must not
    // ask for a code.
    QTest::qWait(50);
    QCOMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 0);

    // Ticking it on the scan page asks for a code.
    QTest::mouseClick(agree, Qt::LeftButton);
    QTRY_VERIFY(code->isVisible());
    QCOMPARE(message->text(), QStringLiteral("请用Gavro写作APP扫码登录"));
    QCOMPARE(requestCount(m_service, "acl/login/getScanLoginCode"), 1);

    // Unticking hides the code again.
    QTest::mouseClick(agree, Qt::LeftButton);
    QVERIFY(!code->isVisible());
    QCOMPARE(message->text(), QStringLiteral("请阅读并同意《用户协议》和《隐私政策》"));
}

void TestLoginWindow::oneMainWindowWhenScanRacesPassword()
{
    LoginWindow* window = showWindow();
    QTest::mouseClick(child<QPushButton>(window, "scanTab"), Qt::LeftButton);
    QTRY_VERIFY(window->getScanTimerId() > 0);
    QVERIFY(m_service.state().social.confirm(shownScanCode(), m_writer));
    // The scan's success arrives only after the password sign-in is through.
    m_service.addFault("acl/login/getScanToken", Fault::delay(600));
    // Has to happen before the switch to the password page, where ticks are ignored.
    tick(window, window->getScanTimerId());
    QTRY_COMPARE(requestCount(m_service, "acl/login/getScanToken"), 1);

    QTest::mouseClick(child<QPushButton>(window, "passwordTab"), Qt::LeftButton);
    fillPasswordPage(EMAIL, PASSWORD);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    QTRY_COMPARE(mainWindows().size(), 1);
    // Kept for comparison: if the late scan reply were still acted on, it could replace this token
    // or open a second main window.
    const QString passwordToken = CloudUtil::getToken();
    // A later poll is answered after the late scan reply, which changes nothing.
    QVERIFY(waitStatus([](auto c) { CloudUtil::getScanToken(QStringLiteral("later"), c); }).done);
    QCOMPARE(CloudUtil::getToken(), passwordToken);
    QCOMPARE(mainWindows().size(), 1);
}

void TestLoginWindow::returnRepeatedSendsOnce()
{
    // Keeps the first sign-in pending while the second Return and the click arrive. With an
    // immediate reply they might come after the sign-in and prove nothing.
    m_service.addFault("acl/login/email", Fault::delay(300));
    LoginWindow* window = showWindow();
    fillPasswordPage(EMAIL, PASSWORD);
    auto* password = child<QLineEdit>(window, "editPassword");
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Return);
    QTest::mouseClick(child<QPushButton>(window, "loginButton"), Qt::LeftButton);
    QTRY_COMPARE(mainWindows().size(), 1);
    // Gives a second request or main window time to show up before the counts are checked.
    QTest::qWait(50);
    QCOMPARE(requestCount(m_service, "acl/login/email"), 1);
    QCOMPARE(mainWindows().size(), 1);
}

void TestLoginWindow::enterSignsInFromAnywhere_data()
{
    // The column holds the object name of the widget that gets the key. Key_Return is the main key
    // and Key_Enter the one on the keypad; both have to sign in.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("ticked 自动登录") << "autoLogin" << int(Qt::Key_Return);
    QTest::newRow("agreement box") << "agreeAgreement" << int(Qt::Key_Enter);
    QTest::newRow("e-mail field") << "editEmail" << int(Qt::Key_Enter);
    QTest::newRow("login button") << "loginButton" << int(Qt::Key_Return);
}

void TestLoginWindow::enterSignsInFromAnywhere()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    LoginWindow* window = showWindow();
    fillPasswordPage(EMAIL, PASSWORD);
    auto* box = child<QCheckBox>(window, "autoLogin");
    // Clicks the box as a user would instead of setting its state.
    box->click();
    QVERIFY(box->isChecked());
    auto* focused = child<QWidget>(window, qPrintable(focus));
    focused->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focused, Qt::Key(key));
    QTRY_COMPARE(mainWindows().size(), 1);
    // Exactly one request, also for the focused login button, where the key could act on both the
    // button and the window.
    QCOMPARE(requestCount(m_service, "acl/login/email"), 1);
    // The key press must sign in without toggling the box that has the focus.
    QCOMPARE(GvSettings::getAppSetting("Login", "autoLogin").toBool(), true);
}

void TestLoginWindow::agreementLinks()
{
    UrlRecorder recorder;
    // Diverts https addresses to the recorder, so the test opens no browser. The handler is global
    // to the program, and both expected addresses have to use https to get here.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    LoginWindow* window = showWindow();
    auto* label = child<QLabel>(window, "agreeAgreementLabel");
    emit label->linkActivated(QStringLiteral("yhxy"));
    emit label->linkActivated(QStringLiteral("yszc"));
    // Link names are case-sensitive: this one opens nothing, so three signals leave two recorded
    // addresses.
    emit label->linkActivated(QStringLiteral("YHXY"));
    // Unset before the comparison, because a failing QCOMPARE returns at once and would leave the
    // global handler pointing at the destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(recorder.opened, QList<QUrl>({QUrl(Constants::STRING_USER_PROTOCOL_URL()),
                                           QUrl(Constants::STRING_PRIVACY_POLICY())}));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT classes are defined in this source file and have to be complete by then.
QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
