#pragma once

class LoginWindow;
class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TitleBar;

// The login window's widgets, with the object names its style sheets address, built
// into the window by setupUi. Only the widgets the window's code reaches are kept here.
struct LoginWindowForm {
    void setupUi(LoginWindow* window);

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

    QCheckBox* autoLogin = nullptr;
    QCheckBox* agreeAgreement = nullptr;
    QLabel* agreeAgreementLabel = nullptr;
};
