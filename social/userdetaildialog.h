#pragma once

#include "service/userrecords.h"
#include "shell/gvdialog.h"
#include "widgets/curvechartview.h"

#include <QDate>
#include <QPoint>
#include <QPointer>

class CurveChartView;
class FollowRelations;
class LoadingDialog;
class ProfileFigures;
class QButtonGroup;
class QJsonObject;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class RoundImageView;
class SvgLabel;
class UserLiveDelegate;
class UserLiveModel;

// The profile of any user, the login user's own included: avatar, name, sex, membership,
// online state, level and experience, signature, today's and total words, follows and
// fans, and two pages, "资料" (ids, today's writing time, speed and hourly curve) and
// "动态" (the user's activity, 20 lines a page as the list is scrolled to its end).
// For another user it offers "发送消息" (posts EVENT_OPEN_CHAT and closes) and the follow
// toggle "关注"/"取消关注" (EVENT_FOLLOWED or EVENT_UNFOLLOWED are posted after the service
// agreed, and the counts are fetched again); both stay disabled on the own profile and
// until the profile has been fetched. A view of the user's ProfileFigures and of a
// FollowRelations, which ask the service and handle its replies.
//
// Openers build it with new, giving the user id, the clicked avatar's top-left corner in
// the top-level window (or (0, 0): centred) and the top-level window as parent, and run
// it with runDialog(), which deletes it unless its window took it along. An in-window dialog over a shade that closes it when
// clicked. On the first show it shows what is known at once (the stored login user, or
// the profile cache) and asks the service for the profile, the counts, today's record,
// the follow state (others only) and the first activity page. Replies reach it through
// guarded pointers; failures show toasts on the dialog and keep what it shows. Texts of
// users are shown as plain text. GUI thread only.
class UserDetailDialog : public GvDialog
{
    Q_OBJECT
public:
    UserDetailDialog(qint64 userId, const QPoint& showPoint, QWidget* parent);
    ~UserDetailDialog() override;

    void setQSS();
    // Fills every field from the shown user.
    void setUserMsg();
    void setVipLabel(bool vip, bool svip);
    QString getTimeText() const;
    QString getSpeedText() const;
    void loadNextUserLive();

    // The texts of a user's writing on the day today: the time ("m 分 s 秒" under an hour,
    // else "h 小时 m 分") and the speed ("%1 字/时", clamped to the int range); "无" when
    // the user's day count is not of today (or, for the speed, nothing was written).
    static QString timeText(const User& user, const QDate& today);
    static QString speedText(const User& user, const QDate& today);
    // The hourly curve of a today record (instants in ms as text to words): running
    // totals in key order, closed by a point "24".
    static QList<ChartPoint> trendPoints(const QJsonObject& record);

    const User& shownUser() const { return user; }
    bool isFollowing() const { return followFlag; }

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;

private:
    void setupUi();
    bool isOwnProfile() const;
    void connectReplies();
    // The profile request's reply came: the loading ends and the actions are usable.
    void profileAnswered();
    void enableActions();
    void sendMessage();
    void followUser();
    void showFollowState();
    void showSex();
    void closeFollowLoading();
    void closeLiveLoading();

    qint64 userId;
    QPoint showPoint;
    ProfileFigures* figures;
    FollowRelations* relations;
    User user;
    bool followFlag = false;
    UserLiveModel* liveModel = nullptr;
    UserLiveDelegate* liveDelegate = nullptr;
    QPointer<LoadingDialog> profileLoading;
    QPointer<LoadingDialog> followLoading;
    QPointer<LoadingDialog> liveLoading;

    // The form.
    RoundImageView* userImg = nullptr;
    QPushButton* sendMessageButton = nullptr;
    QPushButton* followButton = nullptr;
    SvgLabel* userName = nullptr;
    QLabel* userSex = nullptr;
    QLabel* vipLabel = nullptr;
    QLabel* onlineLabel = nullptr;
    QLabel* userLevel = nullptr;
    QProgressBar* userExp = nullptr;
    QLabel* userSign = nullptr;
    QLabel* todayCount = nullptr;
    QLabel* allCount = nullptr;
    QLabel* followCount = nullptr;
    QLabel* fansCount = nullptr;
    QPushButton* userMsgTab = nullptr;
    QPushButton* userLiveTab = nullptr;
    QButtonGroup* tabButtonGroup = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QLabel* userIdLabel = nullptr;
    QLabel* qqLabel = nullptr;
    QLabel* wxLabel = nullptr;
    QLabel* todayTotalTimeLabel = nullptr;
    QLabel* todayAvgSpeedLabel = nullptr;
    CurveChartView* todayTrendChart = nullptr;
    QWidget* userLivePage = nullptr;
    QListView* liveListView = nullptr;
};
