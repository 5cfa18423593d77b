/*
 * Builds the login window's widget tree in one pass, top to bottom: title bar, icon, three tabs
 * above a stack of three pages, and two check boxes under the stack. The helpers give labels,
 * edits and buttons their shared limits and focus rules; setupUi places them and fills the
 * window's member pointers. Those are null until it has run, so it comes before any code that uses
 * them, and it runs once, since a widget takes only one top layout.
 */
#include "shell/loginwindow.h"

#include "shell/titlebar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// %1 becomes the link's target and %2 its visible text; the two-argument arg fills both in one
// pass. With "yhxy" the target is that bare word, not an address: the label passes it on in
// linkActivated as long as openExternalLinks stays off.
const QString AGREEMENT_LINK = QStringLiteral(
    "<a href='%1' style='text-decoration:underline; color:rgba(128,128,128,200);'>"
    "<span style='font-weight:700; text-decoration:underline; color:rgba(128,128,128,200);'>%2</span></a>");

QLabel* newLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Makes a field that holds at most 32 characters: of 40 pasted characters the first 32 stay, and
// text set by code is cut the same way. With password set the characters are masked on screen,
// while text() still returns them as typed.
QLineEdit* newEdit(QWidget* parent, const QString& name, bool password)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedHeight(28);
    edit->setMaxLength(32);
    edit->setClearButtonEnabled(true);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

// The button takes the focus neither by click nor by Tab, so the cursor stays in the field being
// filled in when it is pressed.
QPushButton* newButton(QWidget* parent, const QString& name, const QString& text, int height)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedHeight(height);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton* newTab(QWidget* parent, const QString& name, const QString& text)
{
    QPushButton* tab = newButton(parent, name, text, 30);
    tab->setCheckable(true);
    return tab;
}

} // namespace

void LoginWindow::setupUi()
{
    // A name set before the call stays, and with it the style rules that address it.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("LoginWindow"));
    }
    setWindowTitle(QStringLiteral("登录"));
    setWindowModality(Qt::ApplicationModal);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The widths inside come out of these 240 pixels: margins of 10 on each side of
    // loginMainWidget leave 220, and 15 on each side of the password page leave 190 for its
    // fields, before any style sheet padding.
    setFixedSize(240, 413);

    loginWindowLayout = new QVBoxLayout(this);
    loginWindowLayout->setObjectName(QStringLiteral("loginWindowLayout"));
    loginWindowLayout->setSpacing(10);
    loginWindowLayout->setContentsMargins(0, 0, 0, 0);

    titleBar = new TitleBar(this, QStringLiteral("登录"));
    loginWindowLayout->addWidget(titleBar);

    auto* iconLayout = new QHBoxLayout();
    iconLayout->setObjectName(QStringLiteral("iconLayout"));
    iconLayout->setSpacing(0);
    iconLayout->setContentsMargins(0, 20, 0, 10);
    icon = newLabel(this, QStringLiteral("icon"), QString());
    icon->setFixedSize(46, 46);
    icon->setPixmap(QPixmap(QStringLiteral(":/ico.ico")));
    icon->setScaledContents(true);
    iconLayout->addWidget(icon, 0, Qt::AlignHCenter);
    loginWindowLayout->addLayout(iconLayout);

    loginMainWidget = new QWidget(this);
    loginMainWidget->setObjectName(QStringLiteral("loginMainWidget"));
    auto* loginMainLayout = new QVBoxLayout(loginMainWidget);
    loginMainLayout->setObjectName(QStringLiteral("loginMainLayout"));
    loginMainLayout->setSpacing(0);
    loginMainLayout->setContentsMargins(10, 10, 10, 10);

    tabLayout = new QHBoxLayout();
    tabLayout->setObjectName(QStringLiteral("tabLayout"));
    tabLayout->setSpacing(0);
    passwordTab = newTab(loginMainWidget, QStringLiteral("passwordTab"), QStringLiteral("邮箱密码登录"));
    // Checked before it joins the exclusive group, which then takes it as its checked button
    // without reporting a toggle.
    passwordTab->setChecked(true);
    scanTab = newTab(loginMainWidget, QStringLiteral("scanTab"), QStringLiteral("扫码登录"));
    registerTab = newTab(loginMainWidget, QStringLiteral("registerTab"), QStringLiteral("注册"));
    registerTab->setMaximumWidth(50);
    tabLayout->addWidget(passwordTab);
    tabLayout->addWidget(scanTab);
    tabLayout->addWidget(registerTab);
    tabButtonGroup = new QButtonGroup(this);
    tabButtonGroup->setObjectName(QStringLiteral("tabButtonGroup"));
    tabButtonGroup->setExclusive(true);
    // The ids 0, 1 and 2 follow the order in which the pages join tabWidget further down
    // (password, scan, register), so a tab's id is also the index of its page. A tab added or
    // moved here needs the same change there.
    tabButtonGroup->addButton(passwordTab, 0);
    tabButtonGroup->addButton(scanTab, 1);
    tabButtonGroup->addButton(registerTab, 2);
    loginMainLayout->addLayout(tabLayout);

    tabWidget = new QStackedWidget(loginMainWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));

    auto* passwordPage = new QWidget();
    passwordPage->setObjectName(QStringLiteral("passwordPage"));
    auto* passwordPageLayout = new QVBoxLayout(passwordPage);
    passwordPageLayout->setObjectName(QStringLiteral("passwordPageLayout"));
    passwordPageLayout->setSpacing(0);
    passwordPageLayout->setContentsMargins(15, 10, 15, 5);
    QLabel* labelEmail = newLabel(passwordPage, QStringLiteral("labelEmail"), QStringLiteral("邮箱"));
    labelEmail->setMaximumHeight(20);
    editEmail = newEdit(passwordPage, QStringLiteral("editEmail"), false);
    QLabel* labelPassword = newLabel(passwordPage, QStringLiteral("labelPassword"), QStringLiteral("密码"));
    labelPassword->setMaximumHeight(20);
    editPassword = newEdit(passwordPage, QStringLiteral("editPassword"), true);
    loginButton = newButton(passwordPage, QStringLiteral("loginButton"), QStringLiteral("登录"), 28);
    passwordPageLayout->addWidget(labelEmail);
    passwordPageLayout->addWidget(editEmail);
    passwordPageLayout->addWidget(labelPassword);
    passwordPageLayout->addWidget(editPassword);
    passwordPageLayout->addSpacing(10);
    passwordPageLayout->addWidget(loginButton);
    tabWidget->addWidget(passwordPage);

    auto* scanPage = new QWidget();
    scanPage->setObjectName(QStringLiteral("scanPage"));
    scanLayout = new QVBoxLayout(scanPage);
    scanLayout->setObjectName(QStringLiteral("scanLayout"));
    scanLayout->setSpacing(5);
    scanLayout->setContentsMargins(10, 20, 10, 10);
    labelCode = newLabel(scanPage, QStringLiteral("labelCode"), QString());
    labelCode->setFixedSize(120, 120);
    // The picture is stretched to 120 by 120 whatever its own size; a square code stays square,
    // another shape would be distorted.
    labelCode->setScaledContents(true);
    labelCode->setTextInteractionFlags(Qt::NoTextInteraction);
    labelMessage = newLabel(scanPage, QStringLiteral("labelMessage"), QStringLiteral("请用Gavro写作APP扫码登录"));
    labelMessage->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    labelMessage->setTextFormat(Qt::PlainText);
    labelMessage->setWordWrap(true);
    scanLayout->addWidget(labelCode);
    scanLayout->addWidget(labelMessage, 1);
    tabWidget->addWidget(scanPage);

    auto* registerPage = new QWidget();
    registerPage->setObjectName(QStringLiteral("registerPage"));
    registerLayout = new QFormLayout(registerPage);
    registerLayout->setObjectName(QStringLiteral("registerLayout"));
    // With this policy a field widens to fill its column only if its horizontal size policy is
    // expanding. Line edits have that by default, push buttons do not, so registerButton is given
    // it below.
    registerLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    registerLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    registerLayout->setVerticalSpacing(2);
    registerLayout->setContentsMargins(15, 10, 10, 5);
    registerEditEmail = newEdit(registerPage, QStringLiteral("registerEditEmail"), false);
    registerLayout->addRow(newLabel(registerPage, QStringLiteral("labelEmail_2"), QStringLiteral("邮箱")), registerEditEmail);
    auto* captchaLayout = new QHBoxLayout();
    captchaLayout->setObjectName(QStringLiteral("captchaLayout"));
    captchaLayout->setSpacing(2);
    // Differs from the fields of newEdit: at most 6 characters, no clear button, and a height that
    // may grow past 28.
    captchaEdit = new QLineEdit(registerPage);
    captchaEdit->setObjectName(QStringLiteral("captchaEdit"));
    captchaEdit->setMinimumHeight(28);
    captchaEdit->setMaxLength(6);
    sendCaptchaButton = newButton(registerPage, QStringLiteral("sendCaptchaButton"), QStringLiteral("发送验证码"), 28);
    captchaLayout->addWidget(captchaEdit, 1);
    captchaLayout->addWidget(sendCaptchaButton);
    registerLayout->addRow(newLabel(registerPage, QStringLiteral("labelPassword_4"), QStringLiteral("验证码")), captchaLayout);
    registerEditPassword = newEdit(registerPage, QStringLiteral("registerEditPassword"), true);
    registerLayout->addRow(newLabel(registerPage, QStringLiteral("labelPassword_3"), QStringLiteral("密码")),
                           registerEditPassword);
    registerEditPassword_2 = newEdit(registerPage, QStringLiteral("registerEditPassword_2"), true);
    registerLayout->addRow(newLabel(registerPage, QStringLiteral("labelPassword_5"), QStringLiteral("重复密码")),
                           registerEditPassword_2);
    auto* resetLayout = new QHBoxLayout();
    resetLayout->setObjectName(QStringLiteral("resetLayout"));
    resetCheckBox = new QCheckBox(QStringLiteral("重置"), registerPage);
    resetCheckBox->setObjectName(QStringLiteral("resetCheckBox"));
    resetCheckBox->setFocusPolicy(Qt::NoFocus);
    resetLayout->addWidget(resetCheckBox, 0, Qt::AlignVCenter);
    registerButton = newButton(registerPage, QStringLiteral("registerButton"), QStringLiteral("注册"), 28);
    registerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // addRow takes no layout in the label place, so this row is filled by role. Four rows stand by
    // now (e-mail, code, password, repeated password) with indexes 0 to 3, so rowCount gives 4,
    // the index of the row to add.
    const int resetRow = registerLayout->rowCount();
    registerLayout->setLayout(resetRow, QFormLayout::LabelRole, resetLayout);
    registerLayout->setWidget(resetRow, QFormLayout::FieldRole, registerButton);
    tabWidget->addWidget(registerPage);
    // Has to match passwordTab, checked above, since nothing here makes the page follow the tab.
    tabWidget->setCurrentIndex(0);
    loginMainLayout->addWidget(tabWidget);
    loginWindowLayout->addWidget(loginMainWidget);

    // This row and the next belong to the window, not to a page, so they stay in place when the
    // tab changes.
    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(15, 0, 15, 0);
    autoLoginBox = new QCheckBox(QStringLiteral("自动登录"), this);
    // Style sheets see this name; the member cannot share it, since the class already has a method
    // called autoLogin.
    autoLoginBox->setObjectName(QStringLiteral("autoLogin"));
    horizontalLayout->addWidget(autoLoginBox);
    loginWindowLayout->addLayout(horizontalLayout);

    auto* agreeAgreementLayout = new QHBoxLayout();
    agreeAgreementLayout->setObjectName(QStringLiteral("agreeAgreementLayout"));
    agreeAgreementLayout->setSpacing(0);
    agreeAgreementLayout->setContentsMargins(15, 5, 10, 5);
    agreeAgreement = new QCheckBox(this);
    agreeAgreement->setObjectName(QStringLiteral("agreeAgreement"));
    agreeAgreement->setMinimumWidth(18);
    agreeAgreement->setChecked(true);
    // A check box cannot show links in its text, so the words stand in a label beside it; a click
    // on them does not tick the box.
    agreeAgreementLabel = newLabel(this, QStringLiteral("agreeAgreementLabel"),
                                   QStringLiteral("我已阅读并同意") + AGREEMENT_LINK.arg(QStringLiteral("yhxy"), QStringLiteral("《用户协议》"))
                                       + QStringLiteral("和")
                                       + AGREEMENT_LINK.arg(QStringLiteral("yszc"), QStringLiteral("《隐私政策》")));
    agreeAgreementLabel->setTextFormat(Qt::RichText);
    agreeAgreementLabel->setWordWrap(true);
    agreeAgreementLayout->addWidget(agreeAgreement);
    agreeAgreementLayout->addWidget(agreeAgreementLabel, 1);
    loginWindowLayout->addLayout(agreeAgreementLayout);
}
