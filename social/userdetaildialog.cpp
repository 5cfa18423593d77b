/*
 * Runs the profile dialog from first data to last reply. The constructor builds the form, init()
 * fills it from data at hand and sends the requests, and the signals wired in connectReplies()
 * write each answer into the widgets. The shared state is the user record, from which setUserMsg()
 * redraws, once early and again when the profile arrives, and followFlag, which sets both the
 * follow button's text and the direction of the next request. Loading notes sit in guarded
 * pointers, so one that is already gone is simply skipped.
 */
#include "social/userdetaildialog.h"

#include "core/bus.h"
#include "core/constants.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "social/followrelations.h"
#include "social/profilefigures.h"
#include "social/userlivedelegate.h"
#include "social/userlivemodel.h"
#include "social/viplook.h"
#include "store/cache/cachemanager.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"

#include <QButtonGroup>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include <climits>

namespace {

const QString NONE_TEXT = QStringLiteral("无");

// dayCount and useTime belong to the day of this stamp, so an older one must not pass as today's.
// The conversion comes first because the day turns at local midnight: 17:00 UTC is already
// tomorrow at UTC+8.
bool isToday(const User& user, const QDate& today)
{
    return user.dayCountDate().toLocalTime().date() == today;
}

} // namespace

UserDetailDialog::UserDetailDialog(qint64 userId, const QPoint& showPoint, QWidget* parent)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
    , userId(userId)
    , showPoint(showPoint)
    , figures(new ProfileFigures(userId, this))
    , relations(new FollowRelations(this))
{
    setupUi();
    setMaskClosable(true);
    setQSS();
    // Comes after setupUi(), since a skin change runs showSex(), which writes to a label created
    // there.
    EventBus::getDefault()->subscribe(this, {EVENT_SKIN_CHANGED});
}

UserDetailDialog::~UserDetailDialog()
{
    EventBus::getDefault()->unsubscribe(this, {});
    // Their shades lie over the window, not over this dialog: they would outlive it.
    for (LoadingDialog* loading : {profileLoading.data(), followLoading.data(), liveLoading.data()}) {
        if (loading) {
            loading->close();
        }
    }
}

void UserDetailDialog::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/userdetaldialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}

void UserDetailDialog::onEventBus(int event, void*)
{
    if (event == EVENT_SKIN_CHANGED) {
        setQSS();
        // The icon is a pixmap with the text colour drawn in, which a new style sheet cannot
        // recolour, so it is made again.
        showSex();
    }
}

bool UserDetailDialog::isOwnProfile() const
{
    return userId == CloudUtil::getUserId();
}

void UserDetailDialog::init()
{
    // isNull() holds just for (0, 0), which leaves the position alone. An avatar at (200, 150)
    // puts the dialog at (189, 109).
    if (!showPoint.isNull()) {
        move(showPoint.x() - 11, showPoint.y() - 41);
    }
    // The ids must equal the page indexes of stackedWidget, because idClicked passes them straight
    // to setCurrentIndex().
    tabButtonGroup->setId(userMsgTab, 0);
    tabButtonGroup->setId(userLiveTab, 1);
    connect(tabButtonGroup, &QButtonGroup::idClicked, stackedWidget, &QStackedWidget::setCurrentIndex);
    connect(sendMessageButton, &QPushButton::clicked, this, &UserDetailDialog::sendMessage);
    connect(followButton, &QPushButton::clicked, this, &UserDetailDialog::followUser);

    // Without a cache entry even the id in user stays at its default, so sendMessage() and
    // followUser() take the dialog's userId instead. With one, the fields not copied here wait for
    // profileLoaded.
    if (isOwnProfile()) {
        user = CloudUtil::getLoginUser();
    } else if (const UserDataCache* cached = CacheManager::getInstance()->getUserCache(userId)) {
        user.setId(userId);
        user.setName(cached->name());
        user.setUserImgUrl(cached->userImgUrl());
        user.setSex(cached->sex());
        user.setVipOverDate(cached->vipOverDate());
    }
    setUserMsg();
    // setUserMsg() has just called enableActions(), which enables both buttons for another user;
    // they go off again until the profile request is answered.
    sendMessageButton->setEnabled(false);
    followButton->setEnabled(false);

    // Connected before the requests go out, so no answer can arrive ahead of its handler.
    connectReplies();
    // Covers the profile request alone; the counts and today's record come in without a note.
    profileLoading = LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    figures->loadProfile();
    figures->loadCounts();
    figures->loadTodayRecord();
    if (!isOwnProfile()) {
        relations->loadFollowState(userId);
    }

    // Must exist before loadNextUserLive(), which reads the number of its items.
    liveModel = new UserLiveModel(liveListView);
    liveDelegate = new UserLiveDelegate(liveListView);
    liveListView->setModel(liveModel);
    liveListView->setItemDelegate(liveDelegate);
    QScrollBar* bar = liveListView->verticalScrollBar();
    // Appended rows raise the maximum while the value stays, so each arrival at the bottom asks
    // once.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value == bar->maximum()) {
            loadNextUserLive();
        }
    });
    // An empty list has no range to scroll, so the first page must be requested here.
    loadNextUserLive();
}

// What the replies of the figures and of the follow requests show.
void UserDetailDialog::connectReplies()
{
    connect(figures, &ProfileFigures::profileLoaded, this, [this](const User& fetched) {
        user = fetched;
        setUserMsg();
        profileAnswered();
    });
    // A failure ends in profileAnswered() too: the buttons become usable with the early data still
    // shown.
    connect(figures, &ProfileFigures::profileFailed, this, [this](const QString& message) {
        ToastDialog::error(this, QStringLiteral("获取用户信息失败，") + message);
        profileAnswered();
    });
    // setUserMsg() leaves these two labels alone, so counts and profile may arrive in either
    // order.
    connect(figures, &ProfileFigures::countsLoaded, this, [this](qint64 fans, qint64 follows) {
        fansCount->setText(QString::number(fans));
        followCount->setText(QString::number(follows));
    });
    connect(figures, &ProfileFigures::countsFailed, this, [this](const QString& message) {
        ToastDialog::error(this, QStringLiteral("获取用户粉丝和关注数量失败，") + message);
    });
    connect(figures, &ProfileFigures::todayRecordLoaded, this, [this](const QJsonObject& record) {
        todayTrendChart->setXAxisInterval(2);
        todayTrendChart->setPoints(trendPoints(record));
    });
    connect(figures, &ProfileFigures::livePageLoaded, this, [this](const QList<UserLive>& page) {
        liveModel->appendItems(page);
        closeLiveLoading();
    });
    // Nothing is appended, so the next scroll to the end asks with the same item count again.
    connect(figures, &ProfileFigures::livePageFailed, this, [this](const QString& message) {
        ToastDialog::error(this, QStringLiteral("获取用户动态失败，") + message);
        closeLiveLoading();
    });
    connect(relations, &FollowRelations::followStateLoaded, this, [this](qint64, bool following) {
        followFlag = following;
        showFollowState();
    });
    // The flag changes on the service's reply and not on the click, so a failed request has
    // nothing to undo.
    connect(relations, &FollowRelations::followChanged, this, [this](const Friend&, bool following) {
        closeFollowLoading();
        followFlag = following;
        showFollowState();
        ToastDialog::success(this, following ? QStringLiteral("关注成功") : QStringLiteral("取消关注成功"));
    });
    // With unfollow true the text begins "取消关注失败", otherwise "关注失败". Both arguments go into one
    // arg() call, so a "%1" inside message stays as it is.
    connect(relations, &FollowRelations::followFailed, this, [this](const Friend&, bool unfollow, const QString& message) {
        closeFollowLoading();
        ToastDialog::error(this, QStringLiteral("%1关注失败，%2").arg(unfollow ? QStringLiteral("取消") : QString(), message));
    });
}

void UserDetailDialog::profileAnswered()
{
    if (profileLoading) {
        profileLoading->close();
    }
    enableActions();
}

void UserDetailDialog::enableActions()
{
    sendMessageButton->setEnabled(!isOwnProfile());
    followButton->setEnabled(!isOwnProfile());
}

// The text names what a click will do, not the present state.
void UserDetailDialog::showFollowState()
{
    followButton->setText(followFlag ? QStringLiteral("取消关注") : QStringLiteral("关注"));
}

void UserDetailDialog::setUserMsg()
{
    const QDate today = QDate::currentDate();
    userName->setText(user.name());
    allCount->setText(QString::number(user.allCount()));
    todayCount->setText(isToday(user, today) ? QString::number(user.dayCount()) : QStringLiteral("0"));

    const int level = Constants::getLevel(user.experience());
    userLevel->setText(QStringLiteral("LV %1").arg(level));
    // The bar spans the current level only. If its bounds were 100 and 300, an experience of 150
    // would fill a quarter and read "150/300". The range goes first because QProgressBar ignores a
    // value outside it.
    userExp->setRange(int(Constants::getLevelUpExperience(level - 1)), int(Constants::getLevelUpExperience(level)));
    userExp->setValue(int(user.experience()));
    // arg() fills %1 only; the bar itself replaces %v with its value.
    userExp->setFormat(QStringLiteral("%v/%1").arg(userExp->maximum()));

    userSign->setText(user.sign().isEmpty() ? Constants::STRING_NO_SIGN : user.sign());
    showSex();
    const int grade = Utils::vipColor(user.vipOverDate());
    setVipLabel(grade > 0, grade == 2);
    // The QPointer turns null if the avatar widget is destroyed before the picture arrives.
    Utils::downloadUserImg(user.id(), QPointer<RoundImageView>(userImg));
    onlineLabel->setVisible(user.online());
    enableActions();

    userIdLabel->setText(QString::number(user.id()));
    qqLabel->setText(user.QQ().isEmpty() ? NONE_TEXT : user.QQ());
    wxLabel->setText(user.weiXin().isEmpty() ? NONE_TEXT : user.weiXin());
    todayTotalTimeLabel->setText(getTimeText());
    todayAvgSpeedLabel->setText(getSpeedText());
}

// The sex icon in the dialog's text colour, as every icon of the skin.
void UserDetailDialog::showSex()
{
    userSex->setPixmap(Utils::changeSvgColor(user.sex() ? Constants::SVG_SEX_WOMAN_PATH : Constants::SVG_SEX_MAN_PATH,
                                             palette().color(QPalette::WindowText), QSize(16, 16),
                                             QStringLiteral("#333333")));
}

void UserDetailDialog::setVipLabel(bool vip, bool svip)
{
    VipLook::apply(vipLabel, userName, vip, svip);
}

QString UserDetailDialog::getTimeText() const
{
    return timeText(user, QDate::currentDate());
}

QString UserDetailDialog::getSpeedText() const
{
    return speedText(user, QDate::currentDate());
}

QString UserDetailDialog::timeText(const User& user, const QDate& today)
{
    if (!isToday(user, today)) {
        return NONE_TEXT;
    }
    // From milliseconds to whole seconds: 125000 gives s = 125 and "2 分 5 秒"; 3725000 gives s =
    // 3725, m = 62 % 60 = 2 and "1 小时 2 分".
    const qint64 s = user.useTime() / 1000;
    const qint64 m = (s / 60) % 60;
    if (s < 3600) {
        return QStringLiteral("%1 分 %2 秒").arg(m).arg(s % 60);
    }
    return QStringLiteral("%1 小时 %2 分").arg((s / 3600) % 24).arg(m);
}

QString UserDetailDialog::speedText(const User& user, const QDate& today)
{
    // Also keeps a zero time out of the division below.
    if (user.useTime() == 0 || user.dayCount() == 0 || !isToday(user, today)) {
        return NONE_TEXT;
    }
    // An hour has 3600000 ms: 1500 words in 1800000 ms are 1500 / 0.5 = 3000.
    const float speed = float(user.dayCount()) / (float(user.useTime()) / 3600000.0f);
    // A tiny writing time gives a speed beyond any int: shown as the largest one.
    int words;
    // The limit is 2^31, since a float cannot hold INT_MAX exactly, and converting a float outside
    // the int range is undefined. 100000 words in 1 ms give 3.6e11 and end here.
    if (speed >= 2147483648.0f) {
        words = INT_MAX;
    } else if (speed <= -2147483648.0f) {
        words = INT_MIN;
    } else {
        words = int(speed);
    }
    return QStringLiteral("%1 字/时").arg(words);
}

QList<ChartPoint> UserDetailDialog::trendPoints(const QJsonObject& record)
{
    QList<ChartPoint> points;
    qint64 total = 0;
    // QJsonObject iterates its keys sorted as text, which is time order for instants with equally
    // many digits. Hours 08 and 09 with 200 and 300 words give the points 200 and 500.
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        const QString hour = QDateTime::fromMSecsSinceEpoch(it.key().toLongLong()).toString(QStringLiteral("HH"));
        total += it.value().toInteger();
        points.append({hour, total, QStringLiteral("至 ") + hour + QStringLiteral(" 时")});
    }
    // Repeats the last total, so the curve runs level to the day's end; an empty record gives just
    // this point, at 0.
    points.append({QStringLiteral("24"), total, QStringLiteral("至 24 时")});
    return points;
}

void UserDetailDialog::sendMessage()
{
    // The dialog's user id, also while the profile could not be fetched (no id 0, which
    // is the system notices' conversation).
    Friend peer;
    peer.setId(userId);
    peer.setName(user.name());
    // peer lives on this stack frame, so its address is valid only until the method returns.
    Bus::post<EVENT_OPEN_CHAT>(&peer);
    close();
}

void UserDetailDialog::followUser()
{
    // One note for the changes on their way (its shade keeps the button from clicks).
    if (!followLoading) {
        followLoading = LoadingDialog::showLoading(this, QStringLiteral("请稍后..."));
    }
    Friend shown;
    shown.setId(userId);
    shown.setName(user.name());
    shown.setUserImgUrl(user.userImgUrl());
    shown.setVipOverDate(user.vipOverDate());
    shown.setIsOnline(user.online());
    // The present state goes along as the direction: true asks to unfollow.
    relations->follow(shown, followFlag);
}

void UserDetailDialog::closeFollowLoading()
{
    if (followLoading) {
        followLoading->close();
    }
}

void UserDetailDialog::loadNextUserLive()
{
    // On false no note is opened, since no reply would come to close it.
    if (!figures->loadNextLive(int(liveModel->getItems().size()))) {
        return;
    }
    liveLoading = LoadingDialog::showLoading(userLivePage, QStringLiteral("加载中..."));
}

void UserDetailDialog::closeLiveLoading()
{
    if (liveLoading) {
        liveLoading->close();
    }
}
