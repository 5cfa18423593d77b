/*
 * Runs the sign-in window: password, stored token and scanned code are three ways that end in
 * startMainWindow(). Requests go through CloudUtil, and the callbacks hold the window in a
 * QPointer because it may be gone when the reply comes. signingIn keeps password and token
 * sign-ins from overlapping, and isWaiting() stops late sign-in replies from acting once the
 * window has closed or the main window was started. One timer counts down the captcha button;
 * another drives the scan page, which fetches a code, shows it and then asks repeatedly whether it
 * was used.
 */
#include "shell/loginwindow.h"

#include "core/constants.h"
#include "core/gvsettings.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/qrcodeutil.h"
#include "shell/toastdialog.h"
#include "shell/titlebar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString LOGIN_GROUP = QStringLiteral("Login");
const QString EMAIL_CACHE_KEY = QStringLiteral("emailCache");
const QString AUTO_LOGIN_KEY = QStringLiteral("autoLogin");

const QString AGREEMENT_TEXT = QStringLiteral("请阅读并同意《用户协议》和《隐私政策》");
const QString SCAN_PROMPT = QStringLiteral("请用Gavro写作APP扫码登录");
const QString SEND_CAPTCHA_TEXT = QStringLiteral("发送验证码");
const QString SCAN_PREFIX = QStringLiteral("gvlogin://");

// Page numbers are positions: the tab buttons in tabLayout and the pages in tabWidget must stand
// in this same order.
constexpr int PASSWORD_PAGE = 0;
constexpr int SCAN_PAGE = 1;
constexpr int MIN_PASSWORD_LENGTH = 6;
constexpr int CAPTCHA_LENGTH = 6;
constexpr int CAPTCHA_SECONDS = 60;

// The dialog deletes itself after closing, and the QPointer is then null; a second call does
// nothing.
void closeLoading(const QPointer<LoadingDialog>& loading)
{
    if (loading) {
        loading->close();
    }
}

} // namespace

LoginWindow::LoginWindow(QWidget* parent)
    : GvWindow(parent, Qt::Window | Qt::WindowCloseButtonHint)
{
    // Must come first, as it creates the title bar and the labels used below.
    setupUi();
    setTitleBar(titleBar, titleBar->titleLabel());
    scanLayout->setAlignment(labelCode, Qt::AlignHCenter);
}

void LoginWindow::init()
{
    setQSS();
    adjustSize();
    // The stored values are filled in before the signals are connected, so restoring them does not
    // run the handlers. With an address known, the focus skips to the password.
    editEmail->setText(GvSettings::getAppSetting(LOGIN_GROUP, EMAIL_CACHE_KEY).toString());
    autoLoginBox->setChecked(GvSettings::getAppSetting(LOGIN_GROUP, AUTO_LOGIN_KEY, false).toBool());
    if (!editEmail->text().isEmpty()) {
        editPassword->setFocus(Qt::OtherFocusReason);
    }

    // Enter in the fields reaches keyPressEvent: the line edits pass it on.
    connect(loginButton, &QPushButton::clicked, this, &LoginWindow::emailLogin);
    connect(sendCaptchaButton, &QPushButton::clicked, this, &LoginWindow::sendCaptcha);
    connect(registerButton, &QPushButton::clicked, this, &LoginWindow::registerOrReset);
    connect(tabButtonGroup, &QButtonGroup::idToggled, this, &LoginWindow::onTabToggled);
    // The agreement governs whether the code may be shown, so a click on the box refreshes the
    // scan page at once if it is open.
    connect(agreeAgreement, &QCheckBox::clicked, this, [this] {
        if (scanTab->isChecked()) {
            scanInit();
        }
    });
    connect(agreeAgreementLabel, &QLabel::linkActivated, this, &LoginWindow::onAgreementLink);
    connect(resetCheckBox, &QCheckBox::toggled, this, &LoginWindow::onResetToggled);

    // Comes last because it reads autoLoginBox, which was restored above.
    autoLogin();
}

void LoginWindow::setQSS()
{
    Utils::SetWidgetStyleSheet(this, {QStringLiteral(":/res/skin/main.qss"), QStringLiteral(":/res/skin/loginwindow/login.qss")});
    Utils::SetBorderOrTitleBar(this);
}

bool LoginWindow::isWaiting() const
{
    // Both flags are set once and not reset in this class, so a window that stopped waiting does
    // not start again.
    return !mainWindowStarted && !closed;
}

void LoginWindow::onTabToggled(int id, bool checked)
{
    // A switch of tabs toggles two buttons, the old one off and the new one on; just the second
    // matters.
    if (!checked) {
        return;
    }
    // The page comes from the button's place in the layout, not from its id.
    const int page = tabLayout->indexOf(tabButtonGroup->button(id));
    tabWidget->setCurrentIndex(page);
    if (page == SCAN_PAGE) {
        scanInit();
    } else if (page == PASSWORD_PAGE) {
        QLineEdit* field = editEmail->text().isEmpty() ? editEmail : editPassword;
        field->setFocus(Qt::OtherFocusReason);
    }
}

void LoginWindow::onAgreementLink(const QString& link)
{
    if (link == QLatin1String("yhxy")) {
        QDesktopServices::openUrl(QUrl(Constants::STRING_USER_PROTOCOL_URL()));
    } else if (link == QLatin1String("yszc")) {
        QDesktopServices::openUrl(QUrl(Constants::STRING_PRIVACY_POLICY()));
    }
}

// Registering and resetting share one page; the box changes the labels here, and registerOrReset()
// reads it again to choose the request.
void LoginWindow::onResetToggled(bool reset)
{
    registerTab->setText(reset ? QStringLiteral("重置") : QStringLiteral("注册"));
    registerButton->setText(reset ? QStringLiteral("重置密码") : QStringLiteral("注册"));
}

// Returns the message of the first failed test, or an empty string when the input may be sent. A
// password of 5 characters is refused and one of 6 passes.
QString LoginWindow::checkEmailLogin(bool agreed, const QString& email, const QString& password)
{
    if (!agreed) {
        return AGREEMENT_TEXT;
    }
    if (!Utils::isEmail(email)) {
        return QStringLiteral("请输入正确的邮箱");
    }
    if (password.size() < MIN_PASSWORD_LENGTH) {
        return QStringLiteral("密码不能小于6位");
    }
    return QString();
}

// Same contract as checkEmailLogin(), with the tests in the order given here, so a short password
// is reported before a mismatch. The code has a lower limit of 6 characters but no upper one.
QString LoginWindow::checkRegister(bool agreed, const QString& email, const QString& code, const QString& password,
                                   const QString& repeated)
{
    if (!agreed) {
        return AGREEMENT_TEXT;
    }
    if (!Utils::isEmail(email)) {
        return QStringLiteral("请输入正确的邮箱");
    }
    if (code.size() < CAPTCHA_LENGTH) {
        return QStringLiteral("验证码不能小于6位");
    }
    if (password.size() < MIN_PASSWORD_LENGTH) {
        return QStringLiteral("密码不能小于6位");
    }
    if (password != repeated) {
        return QStringLiteral("两次密码不一致");
    }
    return QString();
}

void LoginWindow::autoLogin()
{
    // Needs the box ticked and a stored token; otherwise the user signs in by hand without seeing
    // a message.
    if (!autoLoginBox->isChecked() || CloudUtil::getToken().isEmpty() || signingIn || !isWaiting()) {
        return;
    }
    signingIn = true;
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("自动登录中..."));
    const QPointer<LoginWindow> self(this);
    CloudUtil::loginByToken([self, loading](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        // Cleared before the outcome is looked at, so that after a failure the user can sign in by
        // password.
        self->signingIn = false;
        if (ok && self->isWaiting()) {
            self->startMainWindow();
        }
        // The loading note goes in either case, also when the window was closed meanwhile and the
        // result is ignored.
        closeLoading(loading);
        if (!ok && self->isWaiting()) {
            ToastDialog::error(self->window(), QStringLiteral("自动登录失败：") + message);
        }
    });
}

void LoginWindow::emailLogin()
{
    // The button and the Enter key both lead here; the test keeps a second press from sending
    // another request while one runs.
    if (signingIn || !isWaiting()) {
        return;
    }
    const QString email = editEmail->text();
    const QString error = checkEmailLogin(agreeAgreement->isChecked(), email, editPassword->text());
    if (!error.isEmpty()) {
        ToastDialog::error(window(), error);
        return;
    }
    // Stored before the answer is known, so the address is offered again next time even if this
    // attempt fails.
    GvSettings::setAppSetting(LOGIN_GROUP, EMAIL_CACHE_KEY, email);
    signingIn = true;
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("正在登录..."));
    const QPointer<LoginWindow> self(this);
    CloudUtil::login(email, editPassword->text(), [self, loading](const QJsonValue& data, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        self->signingIn = false;
        if (self->isWaiting()) {
            // Success needs both ok and a JSON object as data. Anything else counts as a failure,
            // with a general text if the reply brings no message; the address stays and just the
            // password has to be typed again.
            if (ok && data.isObject()) {
                self->startMainWindow();
            } else {
                ToastDialog::error(self->window(), message.isEmpty() ? QStringLiteral("登录失败") : message);
                self->editPassword->clear();
                self->editPassword->setFocus(Qt::OtherFocusReason);
            }
        }
        closeLoading(loading);
    });
}

void LoginWindow::sendCaptcha()
{
    const QString email = registerEditEmail->text();
    if (!Utils::isEmail(email)) {
        ToastDialog::error(window(), QStringLiteral("请输入正确的邮箱"));
        return;
    }
    if (captchaTimerId != -1) {
        killTimer(captchaTimerId);
        captchaTimerId = -1;
    }
    // The button stays disabled from the request through the whole countdown. A failed request
    // enables it at once, so the user need not wait to retry.
    sendCaptchaButton->setEnabled(false);
    // True when registering, false when resetting a password.
    const bool noBind = !resetCheckBox->isChecked();
    const QPointer<LoginWindow> self(this);
    CloudUtil::sendEmailCode(email, noBind, [self](const QString&, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (ok) {
            self->captchaTimerId = self->startTimer(1000, Qt::CoarseTimer);
            self->sendCaptchaButton->setText(QStringLiteral("%1s").arg(CAPTCHA_SECONDS));
            self->captchaCountdown = CAPTCHA_SECONDS;
        } else {
            self->sendCaptchaButton->setEnabled(true);
            ToastDialog::error(self->window(), QStringLiteral("发送验证码失败，") + message);
        }
    });
}

// Runs once a second after a code was sent. The button starts at 60s; the first tick shows 59s,
// the 59th shows 1s, and the 60th finds left at 1, enables the button and stops the timer.
void LoginWindow::captchaTick()
{
    const int left = captchaCountdown;
    captchaCountdown = left - 1;
    if (left > 1) {
        sendCaptchaButton->setEnabled(false);
        sendCaptchaButton->setText(QStringLiteral("%1s").arg(left - 1));
        return;
    }
    sendCaptchaButton->setEnabled(true);
    sendCaptchaButton->setText(SEND_CAPTCHA_TEXT);
    killTimer(captchaTimerId);
    captchaTimerId = -1;
}

void LoginWindow::registerOrReset()
{
    const QString email = registerEditEmail->text();
    const QString code = captchaEdit->text();
    const QString password = registerEditPassword->text();
    const QString error = checkRegister(agreeAgreement->isChecked(), email, code, password,
                                        registerEditPassword_2->text());
    if (!error.isEmpty()) {
        ToastDialog::error(window(), error);
        return;
    }
    const bool reset = resetCheckBox->isChecked();
    const QPointer<LoadingDialog> loading =
        LoadingDialog::showLoading(this, reset ? QStringLiteral("重置密码中...") : QStringLiteral("注册中..."));
    const QPointer<LoginWindow> self(this);
    // One handler serves both requests. It keeps its own copies of the address and the mode, so
    // edits made while the request runs do not change what is reported or filled in.
    const auto done = [self, loading, reset, email](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        closeLoading(loading);
        const QString action = reset ? QStringLiteral("重置密码") : QStringLiteral("注册");
        if (ok) {
            // The address goes in before the click: the click runs onTabToggled(), which then
            // finds the field filled and puts the focus on the password.
            self->editEmail->setText(email);
            self->passwordTab->click();
            ToastDialog::success(self->window(), action + QStringLiteral("成功"));
            self->captchaEdit->clear();
        } else {
            ToastDialog::error(self->window(), QStringLiteral("%1失败, %2").arg(action, message));
        }
        // Both passwords are cleared whatever the outcome, whereas the captcha survives a failure
        // and can be sent again.
        self->registerEditPassword->clear();
        self->registerEditPassword_2->clear();
    };
    if (reset) {
        CloudUtil::forgetPassword(email, code, password, done);
    } else {
        CloudUtil::emailRegister(email, code, password, done);
    }
}

// Brings the scan page in line with the current state and may be called at will: from the tab, the
// agreement box, the timer and its own reply. Without the agreement it hides the code and requests
// nothing; with a code requested it just shows the label; otherwise it asks for a new one.
void LoginWindow::scanInit()
{
    if (!agreeAgreement->isChecked()) {
        labelCode->hide();
        labelMessage->setText(AGREEMENT_TEXT);
        return;
    }
    if (scanCodeRequested) {
        labelCode->show();
        labelMessage->setText(SCAN_PROMPT);
        return;
    }
    // Set before the request, so further calls while it is under way do not fetch a second code.
    // The failure branches clear it to allow another try.
    scanCodeRequested = true;
    const QPointer<LoginWindow> self(this);
    CloudUtil::getScanLoginCode([self](const QString& code, bool ok, const QString& message) {
        if (!self || !self->isWaiting()) {
            return;
        }
        if (ok) {
            // The picture holds the prefix followed by the code and is made to the label's size.
            // The temporary byte array lives until the end of this statement, so the pointer from
            // constData() is valid during the call.
            const QPixmap picture = QRCodeUtil::encodeString((SCAN_PREFIX + code).toUtf8().constData(),
                                                             self->labelCode->width(),
                                                             self->labelCode->height(), 4);
            if (picture.isNull()) {
                // An unusable code: asked for anew at the next tick.
                self->scanCodeRequested = false;
                self->labelCode->hide();
                self->labelMessage->setText(QStringLiteral("二维码生成失败"));
            } else {
                self->scanCodeRequested = true;
                self->scanCode = code;
                self->labelCode->setPixmap(picture);
                // Takes the branch for a requested code now, or hides it again if the agreement
                // was withdrawn while the request ran.
                self->scanInit();
            }
        } else {
            self->scanCodeRequested = false;
            self->labelCode->hide();
            self->labelMessage->setText(message);
        }
        // Started after failures too, so a missing code is requested again about a second later.
        self->restartScanTimer();
    });
}

// Starts the timer unless one is running or the window is hidden. timerEvent() kills it before
// acting, so it works as a single shot that the replies set up again.
void LoginWindow::restartScanTimer()
{
    if (scanTimerId < 0 && isVisible()) {
        scanTimerId = startTimer(1000, Qt::CoarseTimer);
    }
}

// Asks once whether the shown code has been used. On success the main window opens; the message
// "user" means that the phone still has to confirm, so the code is hidden and the asking goes on.
// Other failures, except "error code", leave the page as it is and ask again after a second.
void LoginWindow::scanLogin()
{
    const QPointer<LoginWindow> self(this);
    CloudUtil::getScanToken(scanCode, [self](bool ok, const QString& message) {
        if (!self || !self->isWaiting()) {
            return;
        }
        if (ok) {
            self->labelMessage->setText(QStringLiteral("登录成功"));
            self->startMainWindow();
        } else if (message == QLatin1String("user")) {
            self->labelCode->hide();
            self->labelMessage->setText(QStringLiteral("等待手机端确认登录"));
            self->restartScanTimer();
        } else if (message == QLatin1String("error code")) {
            // The code expired or was refused: a new one replaces it.
            self->scanCode.clear();
            self->scanCodeRequested = false;
            self->scanInit();
        } else {
            self->restartScanTimer();
        }
    });
}

void LoginWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == captchaTimerId) {
        captchaTick();
        return;
    }
    if (event->timerId() != scanTimerId) {
        GvWindow::timerEvent(event);
        return;
    }
    // On another page the timer keeps ticking without sending anything, so polling resumes within
    // about a second of coming back.
    if (tabWidget->currentIndex() != SCAN_PAGE) {
        return;
    }
    // Stopped before the request goes out, so a slow reply does not let polls pile up; the next
    // second starts when the answer is in.
    killTimer(scanTimerId);
    scanTimerId = -1;
    if (signingIn) {
        // A password or token sign-in runs: the scan waits for its outcome.
        restartScanTimer();
    } else if (!scanCode.isEmpty()) {
        scanLogin();
    } else {
        scanInit();
    }
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter signs in from the password page alone; elsewhere it goes to the base class like other
    // keys.
    if (enter && tabWidget->currentIndex() == PASSWORD_PAGE) {
        emailLogin();
        return;
    }
    GvWindow::keyPressEvent(event);
}

void LoginWindow::startMainWindow()
{
    if (mainWindowStarted) {
        return;
    }
    // Set ahead of close(), so isWaiting() is false from here on and a second successful reply
    // cannot open another main window.
    mainWindowStarted = true;
    // The choice is saved when a sign-in succeeds, so ticking the box and then closing the window
    // changes nothing.
    GvSettings::setAppSetting(LOGIN_GROUP, AUTO_LOGIN_KEY, autoLoginBox->isChecked());
    close();
    // Created without a parent, since a child would be destroyed along with the login window.
    auto* mainWindow = new MainWindow(nullptr);
    mainWindow->show();
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    if (scanTimerId != -1) {
        killTimer(scanTimerId);
        scanTimerId = -1;
    }
    // Makes isWaiting() false: a sign-in reply that arrives after closing no longer opens the main
    // window, and the scan is not taken up again.
    closed = true;
    event->accept();
}
