/*
 * Shows the login user's profile and saves each edit as a request of its own. The constructor only
 * builds the widgets; init() fills them from the stored login user and then connects them. From
 * there an edit goes through saveField() or saveSex(), which compare it with the stored user, send
 * the one changed key and finish in a callback that may run after the page is gone. A success is
 * written into the stored user, and a refused or failed edit is replaced from it.
 */
#include "shell/usersettingpage.h"

#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"
#include "store/ssw/sensitivewordmanager.h"
#include "widgets/roundimageview.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString storedText(const QString& key)
{
    return CloudUtil::getLoginUser().get(key).toString();
}

// The stored login user with one key changed.
void storeUserKey(const QString& key, const QJsonValue& value)
{
    // The record is fetched again right before the change instead of being carried along from the
    // request. Two saves may be under way at once, say the nickname and the signature, and
    // whichever answers last still keeps the other's new value.
    User stored = CloudUtil::getLoginUser();
    stored.set(key, value.toVariant());
    CloudUtil::setUserMsg(stored.getJson());
}

} // namespace

UserSettingPage::UserSettingPage(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
}

void UserSettingPage::setupUi()
{
    setObjectName(QStringLiteral("UserSettingPage"));
    resize(400, 300);
    auto* userSettingLayout = new QVBoxLayout(this);
    userSettingLayout->setObjectName(QStringLiteral("UserSettingLayout"));
    userSettingLayout->setSpacing(0);
    userSettingLayout->setContentsMargins(0, 0, 0, 0);
    auto* mainScrollArea = new QScrollArea(this);
    mainScrollArea->setObjectName(QStringLiteral("mainScrollArea"));
    mainScrollArea->setFrameShape(QFrame::NoFrame);
    mainScrollArea->setWidgetResizable(true);
    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it and
    // with it the form's widgets.
    auto* mainContents = new QWidget();
    mainContents->setObjectName(QStringLiteral("mainContents"));
    auto* formLayout = new QFormLayout(mainContents);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    formLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    formLayout->setHorizontalSpacing(20);
    formLayout->setVerticalSpacing(10);
    formLayout->setContentsMargins(20, 20, 20, 10);

    const auto label = [mainContents](const char* name, const QString& text) {
        auto* result = new QLabel(text, mainContents);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    const auto lineEdit = [mainContents](const char* name, int maxLength) {
        auto* edit = new QLineEdit(mainContents);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(maxLength);
        return edit;
    };

    userImageView = new RoundImageView(mainContents);
    userImageView->setObjectName(QStringLiteral("userImageView"));
    userImageView->setFixedSize(40, 40);
    QLabel* labelHead = label("labelHead", QStringLiteral("头像"));
    labelHead->setFixedHeight(46);
    formLayout->addRow(labelHead, userImageView);

    userIdLabel = new QLabel(mainContents);
    userIdLabel->setObjectName(QStringLiteral("userIdLabel"));
    userIdLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formLayout->addRow(label("labelId", QStringLiteral("ID")), userIdLabel);

    userNameEdit = lineEdit("userNameEdit", 10);
    userNameEdit->setFixedWidth(140);
    formLayout->addRow(label("labelName", QStringLiteral("昵称")), userNameEdit);

    userSexBox = new QComboBox(mainContents);
    userSexBox->setObjectName(QStringLiteral("userSexBox"));
    // The order carries meaning: index 0 stands for a false sex() and index 1 for a true one, in
    // init() as well as in saveSex().
    userSexBox->addItems({QStringLiteral("男"), QStringLiteral("女")});
    formLayout->addRow(label("labelSex", QStringLiteral("性别")), userSexBox);

    qqEdit = lineEdit("qqEdit", 15);
    qqEdit->setFixedWidth(140);
    qqEdit->setPlaceholderText(QStringLiteral("无"));
    formLayout->addRow(label("labelQQ", QStringLiteral("QQ")), qqEdit);

    wxEdit = lineEdit("wxEdit", 30);
    wxEdit->setFixedWidth(140);
    wxEdit->setPlaceholderText(QStringLiteral("无"));
    formLayout->addRow(label("labelWX", QStringLiteral("微信")), wxEdit);

    signEdit = lineEdit("signEdit", 50);
    signEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    signEdit->setMinimumWidth(250);
    signEdit->setPlaceholderText(QStringLiteral("无"));
    formLayout->addRow(label("labelSign", QStringLiteral("签名")), signEdit);

    bindQQLabel = new QLabel(QStringLiteral("未绑定"), mainContents);
    bindQQLabel->setObjectName(QStringLiteral("bindQQLabel"));
    bindQQLabel->setEnabled(false);
    formLayout->addRow(label("labelBindQQ", QStringLiteral("绑定QQ")), bindQQLabel);

    bindEmailLabel = new QLabel(QStringLiteral("未绑定"), mainContents);
    bindEmailLabel->setObjectName(QStringLiteral("bindEmailLabel"));
    bindEmailLabel->setEnabled(false);
    bindEmailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formLayout->addRow(label("labelBindEmail", QStringLiteral("绑定邮箱")), bindEmailLabel);

    logoutButton = new QPushButton(QStringLiteral("退出登录"), mainContents);
    logoutButton->setObjectName(QStringLiteral("logoutButton"));
    logoutButton->setMinimumSize(100, 30);
    logoutButton->setFixedHeight(30);
    formLayout->addRow(logoutButton);
    formLayout->setAlignment(logoutButton, Qt::AlignLeft);

    mainScrollArea->setWidget(mainContents);
    userSettingLayout->addWidget(mainScrollArea);
}

void UserSettingPage::init()
{
    const User user = CloudUtil::getLoginUser();
    Utils::downloadUserImg(user.id(), userImageView);
    userIdLabel->setText(QString::number(user.id()));
    userNameEdit->setText(user.name());
    userSexBox->setCurrentIndex(user.sex() ? 1 : 0);
    qqEdit->setText(user.QQ());
    wxEdit->setText(user.weiXin());
    signEdit->setText(user.sign());
    bindQQLabel->setText(user.bindQQ() ? QStringLiteral("已绑定") : QStringLiteral("未绑定"));
    bindEmailLabel->setText(user.bindEmail().isEmpty() ? QStringLiteral("未绑定") : user.bindEmail());

    // The connections come after the fields are filled. Were the box connected earlier, setting
    // its index above could emit currentIndexChanged and run saveSex() for a change nobody made.
    connect(logoutButton, &QPushButton::clicked, this, &UserSettingPage::logout);
    const QList<QPair<QLineEdit*, Field>> fields = {
        {userNameEdit, {QStringLiteral("name"), QStringLiteral("昵称"), true}},
        {qqEdit, {QStringLiteral("QQ"), QStringLiteral("QQ"), false}},
        {wxEdit, {QStringLiteral("weiXin"), QStringLiteral("微信"), false}},
        {signEdit, {QStringLiteral("sign"), QStringLiteral("签名"), true}},
    };
    for (const auto& [edit, field] : fields) {
        // edit and field are copied into the lambda, since the list goes at the end of init(). The
        // explicit form is needed because C++17 does not let a lambda capture a structured binding
        // by name.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, field = field] { saveField(edit, field); });
    }
    connect(userSexBox, &QComboBox::currentIndexChanged, this, &UserSettingPage::saveSex);
}

bool UserSettingPage::checkSensitiveWord(const QString& text)
{
    const QString word = SensitiveWordManager::getInstance()->findSensitiveWord(text);
    if (word.isEmpty()) {
        return false;
    }
    ToastDialog::error(this, QStringLiteral("存在敏感词【%1】").arg(word));
    return true;
}

// The text is remembered in sending until the answer comes. The callback keeps its own copies of
// key and text, so it does not depend on what the edit holds by then.
void UserSettingPage::saveField(QLineEdit* edit, const Field& field)
{
    const QString stored = storedText(field.key);
    const QString text = edit->text();
    // QLineEdit reports editingFinished on Enter and again when the focus leaves, which could send
    // the same text twice. The contains() test matters for an emptied field: with nothing under
    // way value() gives an empty string, equal to the empty text, and the method would return here
    // without putting the stored value back.
    if (sending.contains(field.key) && sending.value(field.key) == text) {
        return;
    }
    // The word check stands last, so its toast appears only for a text that is new and not empty.
    // setText() does not emit editingFinished, so putting the value back does not lead here again.
    if (text == stored || text.isEmpty() || checkSensitiveWord(text)) {
        edit->setText(stored);
        return;
    }
    User change;
    change.set(field.key, text);
    sending.insert(field.key, text);
    QPointer<UserSettingPage> page(this);
    QPointer<QLineEdit> guardedEdit(edit);
    CloudUtil::changeUserInfo(change, [page, guardedEdit, field, text](bool ok, const QString& message) {
        if (ok) {
            // Stored before the page is looked at: the service has accepted the value, so the
            // login user must take it even when the page was closed in the meantime.
            storeUserKey(field.key, text);
        }
        if (!page) {
            return;
        }
        page->sending.remove(field.key);
        if (ok) {
            ToastDialog::success(page, QStringLiteral("修改%1成功").arg(field.name));
            if (field.announced) {
                Bus::post<EVENT_USER_MSG_CHANGED>();
            }
        } else {
            if (guardedEdit) {
                guardedEdit->setText(storedText(field.key));
            }
            ToastDialog::error(page, QStringLiteral("修改%1失败，%2").arg(field.name, message));
        }
    });
}

void UserSettingPage::saveSex(int index)
{
    const int stored = CloudUtil::getLoginUser().sex() ? 1 : 0;
    // Also ends the round trip of a failure. Say 0 is stored and the user picks 1: when the
    // request fails, the callback sets the index back to 0, the box emits currentIndexChanged, and
    // this method runs again with 0, equal to the stored 0, and sends nothing.
    if (index == stored) {
        return;
    }
    const bool sex = index != 0;
    User change;
    change.set(QStringLiteral("sex"), sex);
    QPointer<UserSettingPage> page(this);
    CloudUtil::changeUserInfo(change, [page, sex](bool ok, const QString& message) {
        if (ok) {
            storeUserKey(QStringLiteral("sex"), sex);
        }
        if (!page) {
            return;
        }
        if (ok) {
            ToastDialog::success(page, QStringLiteral("修改性别成功"));
        } else {
            page->userSexBox->setCurrentIndex(CloudUtil::getLoginUser().sex() ? 1 : 0);
            ToastDialog::error(page, QStringLiteral("修改性别失败，%1").arg(message));
        }
    });
}

void UserSettingPage::logout()
{
    // The windows' questions wait in nested loops, in which this window may be closed:
    // the logout then ends without a word.
    const QPointer<UserSettingPage> self(this);
    const bool agreed = Utils::requireCloseAllWindow();
    if (!self) {
        return;
    }
    if (!agreed) {
        ToastDialog::error(this, QStringLiteral("有任务正在进行中，请等待完成"));
        return;
    }
    // Reached only after the close check has agreed, so a refusal leaves the login and the closing
    // flag untouched.
    Utils::setCloseApp();
    CloudUtil::logout();
    QCoreApplication::exit(LOGOUT_EXIT_CODE);
}
