#pragma once

#include "shell/gvwindow.h"

#include <QString>

class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TitleBar;

// The window of one pass of the login loop, the only way into the main window: e-mail
// and password, a QR code confirmed with the phone app, registration and password reset
// with an e-mail code, and the automatic login with the stored token when "自动登录" is
// ticked. A sign-in stores the token and the user (the service client does), stores the
// "自动登录" state, closes this window and opens one main window.
//
// Settings: "Login"/"emailCache" (written before an e-mail login is sent, read into the
// e-mail field) and "Login"/"autoLogin" (written when the main window starts).
//
// On the password page Enter signs in wherever the focus is (a field, a check box, a
// button). Every failed input check shows an error toast and sends nothing. The main window starts
// at most once per login window: no second sign-in is sent while one is in flight, and
// replies that arrive after the start, or after the user closed the window, are ignored.
// The QR code is asked for while the scan page is selected and the agreement ticked, then
// polled once a second (never two polls at once) until the phone confirms; a code the
// service no longer knows is replaced by a new one.
//
// Not deleted on close: the login loop deletes it at the end of its pass. GUI thread only.
class LoginWindow : public GvWindow
{
    Q_OBJECT
public:
    explicit LoginWindow(QWidget* parent = nullptr);

    void setQSS();
    void emailLogin();
    void sendCaptcha();
    void registerOrReset();
    void scanInit();
    void scanLogin();
    void startMainWindow();

    // The first failed check of an e-mail login, or empty when it may be sent.
    static QString checkEmailLogin(bool agreed, const QString& email, const QString& password);
    // The first failed check of a registration or reset, or empty when it may be sent.
    static QString checkRegister(bool agreed, const QString& email, const QString& code, const QString& password,
                                 const QString& repeated);

    // The running timers (-1 when none runs), for tests that drive them.
    int getScanTimerId() const { return scanTimerId; }
    int getCaptchaTimerId() const { return captchaTimerId; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void init() override;

private:
    void onTabToggled(int id, bool checked);
    void onAgreementLink(const QString& link);
    void onResetToggled(bool reset);
    void autoLogin();
    void restartScanTimer();
    void captchaTick();
    // False once the main window started or the window was closed: replies are ignored.
    bool isWaiting() const;

    // Builds the window's widgets with the object names the style sheets address; those
    // the window's code reaches are kept below.
    void setupUi();

    QVBoxLayout* loginWindowLayout = nullptr;
    TitleBar* titleBar = nullptr;
    QLabel* icon = nullptr;
    QWidget* loginMainWidget = nullptr;
    QHBoxLayout* tabLayout = nullptr;
    QPushButton* passwordTab = nullptr;
    QPushButton* scanTab = nullptr;
    QPushButton* registerTab = nullptr;
    QButtonGroup* tabButtonGroup = nullptr;
    QStackedWidget* tabWidget = nullptr;

    QLineEdit* editEmail = nullptr;
    QLineEdit* editPassword = nullptr;
    QPushButton* loginButton = nullptr;

    QVBoxLayout* scanLayout = nullptr;
    QLabel* labelCode = nullptr;
    QLabel* labelMessage = nullptr;

    QFormLayout* registerLayout = nullptr;
    QLineEdit* registerEditEmail = nullptr;
    QLineEdit* captchaEdit = nullptr;
    QPushButton* sendCaptchaButton = nullptr;
    QLineEdit* registerEditPassword = nullptr;
    QLineEdit* registerEditPassword_2 = nullptr;
    QCheckBox* resetCheckBox = nullptr;
    QPushButton* registerButton = nullptr;

    QCheckBox* autoLoginBox = nullptr;
    QCheckBox* agreeAgreement = nullptr;
    QLabel* agreeAgreementLabel = nullptr;

    int scanTimerId = -1;
    QString scanCode;
    bool scanCodeRequested = false;
    int captchaTimerId = -1;
    int captchaCountdown = 0;
    // An e-mail or token sign-in waits for its reply.
    bool signingIn = false;
    bool mainWindowStarted = false;
    bool closed = false;
};
