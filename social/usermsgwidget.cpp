/*
 * Builds the signed-in user's card and keeps it filled from two sources: the stored login user,
 * which setUserMsg reads, and the signals of a ProfileFigures object. The constructor lays out the
 * widgets and then connects those signals, while init draws the stored user and asks for counts
 * and sign-in state. A request returns nothing here; its outcome arrives later as a signal. A
 * refresh therefore runs from showEvent through refreshUserData to loginUserRefreshed and back
 * into setUserMsg, which reads the stored user again.
 */
#include "social/usermsgwidget.h"

#include "bookshelf/signdialog.h"
#include "core/constants.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/settingwindow.h"
#include "shell/toastdialog.h"
#include "social/profilefigures.h"
#include "social/userdetaildialog.h"
#include "social/viplook.h"
#include "widgets/elidedlabel.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <climits>

namespace {

SvgToolButton* toolButton(QWidget* parent, const char* name, const QString& tip, const QString& icon)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    button->setSvgFile(icon);
    return button;
}

// One counter column: a greyed caption over the value, which is returned.
QLabel* counter(QWidget* parent, QHBoxLayout* row, const char* column, const QString& caption, const char* value,
                int minimumWidth)
{
    auto* layout = new QVBoxLayout();
    layout->setObjectName(QString::fromLatin1(column));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* captionLabel = new QLabel(caption, parent);
    captionLabel->setEnabled(false);
    captionLabel->setAlignment(Qt::AlignCenter);
    captionLabel->setMinimumSize(minimumWidth, 0);
    layout->addWidget(captionLabel);
    auto* valueLabel = new QLabel(QStringLiteral("0"), parent);
    valueLabel->setObjectName(QString::fromLatin1(value));
    valueLabel->setAlignment(Qt::AlignCenter);
    // The value gets what the caption leaves of 40 px: a caption hint of 17 gives at least 23.
    // With no spacing or margins the column is then at least 40 px high.
    valueLabel->setMinimumSize(minimumWidth, 40 - captionLabel->sizeHint().height());
    layout->addWidget(valueLabel);
    row->addLayout(layout);
    return valueLabel;
}

// Experience is a 64-bit number but QProgressBar takes int. A value beyond the range sticks to the
// nearer end, so 3000000000 becomes 2147483647, where a plain cast would wrap to a negative
// number.
int clampToInt(qint64 value)
{
    return int(qBound(qint64(INT_MIN), value, qint64(INT_MAX)));
}

} // namespace

UserMsgWidget::UserMsgWidget(QWidget* parent)
    : InitWidget(parent)
    , figures(new ProfileFigures(0, this))
{
    // Must come first: the widget pointers are null until setupUi assigns them, and the lines
    // below use them.
    setupUi();
    // The label is built with the text "SVIP"; it stays hidden until setVipLabel knows the user's
    // grade.
    vipLabel->hide();
    userImgView->setCursor(Qt::PointingHandCursor);
    connect(settingButton, &SvgToolButton::clicked, this, &UserMsgWidget::showSettingWindow);
    connect(signButton, &SvgToolButton::clicked, this, &UserMsgWidget::showSignDialog);
    connect(userImgView, &RoundImageView::onClick, this, &UserMsgWidget::showUserDetail);
    connect(figures, &ProfileFigures::countsLoaded, this, [this](qint64 fans, qint64 follows) {
        fansCount->setText(QString::number(fans));
        followCount->setText(QString::number(follows));
    });
    connect(figures, &ProfileFigures::countsFailed, this, [this](const QString& message) {
        ToastDialog::error(this, QStringLiteral("获取用户粉丝和关注数量失败，") + message);
    });
    // The meaning is inverted on the way: signed today means no red point.
    connect(figures, &ProfileFigures::signInDayLoaded, this,
            [this](bool signedToday) { signButton->setShowRedPoint(!signedToday, 0); });
    connect(figures, &ProfileFigures::loginUserRefreshed, this, &UserMsgWidget::setUserMsg);
}

UserMsgWidget::~UserMsgWidget() = default;

// Creates the widgets and stores those that change later in the members. The name, level,
// signature and "0" counters set here are placeholders, which setUserMsg and the countsLoaded
// handler overwrite.
void UserMsgWidget::setupUi()
{
    setObjectName(QStringLiteral("UserMsgWidget"));
    resize(252, 208);
    setWindowTitle(QStringLiteral("UserMsgWidget"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(5);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto* toolBarLayout = new QHBoxLayout();
    toolBarLayout->setObjectName(QStringLiteral("toolBarLayout"));
    toolBarLayout->setSpacing(0);
    toolBarLayout->setContentsMargins(5, 5, 5, 5);
    signButton = toolButton(this, "signButton", QStringLiteral("签到"), QStringLiteral(":/res/svg/ic_sign.svg"));
    toolBarLayout->addWidget(signButton);
    toolBarLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    settingButton =
        toolButton(this, "settingButton", QStringLiteral("设置"), QStringLiteral(":/res/svg/ic_setting.svg"));
    toolBarLayout->addWidget(settingButton);
    verticalLayout->addLayout(toolBarLayout);

    auto* userHeadLayout = new QHBoxLayout();
    userHeadLayout->setObjectName(QStringLiteral("userHeadLayout"));
    userHeadLayout->setSpacing(10);
    userHeadLayout->setContentsMargins(10, 10, 10, 10);
    userImgView = new RoundImageView(this);
    userImgView->setObjectName(QStringLiteral("userImgView"));
    userImgView->setFixedSize(44, 44);
    userImgView->setFrameShape(QFrame::StyledPanel);
    userImgView->setFrameShadow(QFrame::Raised);
    userHeadLayout->addWidget(userImgView, 0, Qt::AlignTop);

    auto* userBaseLayout = new QVBoxLayout();
    userBaseLayout->setObjectName(QStringLiteral("userBaseLayout"));
    userBaseLayout->setSpacing(5);
    auto* userNameLayout = new QHBoxLayout();
    userNameLayout->setObjectName(QStringLiteral("userNameLayout"));
    userNameLayout->setSpacing(4);
    // -1 leaves a margin at Qt's default; only the top one is fixed, at 0.
    userNameLayout->setContentsMargins(-1, 0, -1, -1);
    userName = new SvgLabel(this);
    userName->setObjectName(QStringLiteral("userName"));
    // The user's own texts (name, signature): never read as markup.
    userName->setTextFormat(Qt::PlainText);
    userName->setText(QStringLiteral("用户昵称"));
    userNameLayout->addWidget(userName);
    vipLabel = new QLabel(QStringLiteral("SVIP"), this);
    vipLabel->setObjectName(QStringLiteral("vipLabel"));
    vipLabel->setMaximumHeight(14);
    vipLabel->setMargin(2);
    userNameLayout->addWidget(vipLabel);
    userNameLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    userBaseLayout->addLayout(userNameLayout);

    auto* userLevelLayout = new QHBoxLayout();
    userLevelLayout->setObjectName(QStringLiteral("userLevelLayout"));
    userLevel = new QLabel(QStringLiteral("LV 10"), this);
    userLevel->setObjectName(QStringLiteral("userLevel"));
    userLevelLayout->addWidget(userLevel);
    userExp = new QProgressBar(this);
    userExp->setObjectName(QStringLiteral("userExp"));
    userExp->setFixedHeight(10);
    userLevelLayout->addWidget(userExp);
    userBaseLayout->addLayout(userLevelLayout);
    userHeadLayout->addLayout(userBaseLayout);
    verticalLayout->addLayout(userHeadLayout);

    userSign = new ElidedLabel(this);
    userSign->setObjectName(QStringLiteral("userSign"));
    userSign->setText(QStringLiteral("签名"));
    userSign->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    userSign->setWordWrap(true);
    userSign->setTextFormat(Qt::PlainText);
    // The signature is the only item with a stretch factor, so it takes the spare height and the
    // counters stay at the bottom edge.
    verticalLayout->addWidget(userSign, 1);

    auto* userWordLayout = new QHBoxLayout();
    userWordLayout->setObjectName(QStringLiteral("userWordLayout"));
    userWordLayout->setSpacing(0);
    todayCount = counter(this, userWordLayout, "w1", QStringLiteral("今日字数"), "todayCount", 75);
    allCount = counter(this, userWordLayout, "w2", QStringLiteral("总字数"), "allCount", 75);
    followCount = counter(this, userWordLayout, "w3", QStringLiteral("关注"), "followCount", 50);
    fansCount = counter(this, userWordLayout, "w4", QStringLiteral("粉丝"), "fansCount", 50);
    verticalLayout->addLayout(userWordLayout);
}

// The stored user is drawn before the requests go out, so the card has content while the replies
// are pending or if they fail.
void UserMsgWidget::init()
{
    setUserMsg();
    setFansAndFollowCount();
    loadSignInState();
}

// The event's origin is not checked, so a show caused by the window system, such as restoring a
// minimised window, asks for a refresh as well.
void UserMsgWidget::showEvent(QShowEvent* event)
{
    InitWidget::showEvent(event);
    refreshUserData();
}

void UserMsgWidget::setUserMsg()
{
    const User user = CloudUtil::getLoginUser();
    userName->setText(user.name());
    allCount->setText(QString::number(user.allCount()));
    // dayCount belongs to the day in dayCountDate, so it counts only if that is the current local
    // day. 3200 words stored yesterday show as 0 today, and a missing date gives 0 too.
    const bool countsToday = user.dayCountDate().toLocalTime().date() == QDate::currentDate();
    todayCount->setText(QString::number(countsToday ? user.dayCount() : 0));

    const int level = Constants::getLevel(user.experience());
    userLevel->setText(QStringLiteral("LV %1").arg(level));
    // The bar covers the current level only: at level 3 it runs from getLevelUpExperience(2) to
    // getLevelUpExperience(3). The range has to be set before the value, because QProgressBar
    // ignores a value outside its range; after a level-up the new experience would be dropped
    // against the old limits.
    userExp->setRange(clampToInt(Constants::getLevelUpExperience(level - 1)),
                      clampToInt(Constants::getLevelUpExperience(level)));
    userExp->setValue(clampToInt(user.experience()));
    // arg() fills in %1 here, while QProgressBar replaces %v with its value when it draws the
    // text. A value of 150 with a maximum of 200 reads "150/200".
    userExp->setFormat(QStringLiteral("%v/%1").arg(userExp->maximum()));

    userSign->setText(user.sign().isEmpty() ? Constants::STRING_NO_SIGN : user.sign());
    // Grade 2 shows as SVIP, any other positive grade as VIP, and 0 or less hides the label.
    const int grade = Utils::vipColor(user.vipOverDate());
    setVipLabel(grade > 0, grade == 2);
    Utils::downloadUserImg(user.id(), userImgView);
}

void UserMsgWidget::setVipLabel(bool vip, bool svip)
{
    VipLook::apply(vipLabel, userName, vip, svip);
}

void UserMsgWidget::setFansAndFollowCount()
{
    figures->loadCounts();
}

void UserMsgWidget::loadSignInState()
{
    figures->loadSignInDay();
}

void UserMsgWidget::refreshUserData()
{
    figures->refreshLoginUser();
}

void UserMsgWidget::showSettingWindow()
{
    auto* window = new SettingWindow(this);
    // No pointer to the window is kept, so this attribute is what frees it after closing.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void UserMsgWidget::showSignDialog()
{
    auto* dialog = new SignDialog(this);
    const QPoint buttonPos = signButton->mapTo(window(), signButton->pos());
    dialog->setShowPos(buttonPos + QPoint(-5, signButton->height() - 5));
    // Result 1 takes the red point away; any other result leaves it. The handler acts only while
    // the point is showing: otherwise, opening the dialog after today's sign-in and closing it
    // with result 0 would bring the point back. show() does not wait for the dialog, so the result
    // can only be picked up here.
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (signButton->isShowRedPoint()) {
            signButton->setShowRedPoint(result != 1, 0);
        }
    });
    // The dialog is still emitting finished at this moment; deleteLater puts off its destruction
    // until control is back in the event loop.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}

void UserMsgWidget::showUserDetail()
{
    // On the heap: the window may close, taking the dialog along, while it runs.
    QWidget* top = window();
    // The dialog receives the avatar's top left corner in the coordinates of the top-level window,
    // which is also its parent.
    runDialog(new UserDetailDialog(CloudUtil::getUserId(), userImgView->mapTo(top, QPoint(0, 0)), top));
}
