#pragma once

#include "shell/shellpages.h"
#include "widgets/initwidget.h"

class ElidedLabel;
class ProfileFigures;
class QLabel;
class QProgressBar;
class RoundImageView;
class SvgLabel;
class SvgToolButton;

// The signed-in user's card at the top of the home page: sign-in and settings buttons,
// avatar, name with membership label, level with experience bar, signature and the four
// counters (words today, words in total, follows, fans). A view of the signed-in user's
// ProfileFigures, which asks the service and handles its replies.
//
// Every show (the first included) signs in again with the stored token; each reply
// redraws the card from the stored user and posts EVENT_USER_MSG_CHANGED, unless the
// program is closing or the panel is gone; a successful one also stores the user in the
// profile cache. The first show also fetches the follows and fans counts (a failure
// toasts and keeps the old ones) and the last sign-in: the sign button carries a red
// point while today's sign-in is outstanding, until the sign-in dialog finishes with
// result 1. The counts are fetched again after every follow and unfollow
// (EVENT_FOLLOWED, EVENT_UNFOLLOWED). The buttons open the settings window (a new one per
// press, deleted when closed) and the sign-in dialog; the avatar opens the user's own
// profile. The home page styles the panel and calls setUserMsg() and refreshUserData() on
// its events. GUI thread only.
class UserMsgWidget : public InitWidget, public UserPanel
{
    Q_OBJECT
public:
    explicit UserMsgWidget(QWidget* parent);
    ~UserMsgWidget() override;

    // Fills the card from the stored login user; the counts of follows and fans stay.
    void setUserMsg() override;
    void refreshUserData() override;
    void setFansAndFollowCount();
    void setVipLabel(bool vip, bool svip);

    void showSettingWindow();
    void showSignDialog();
    void showUserDetail();

protected:
    void showEvent(QShowEvent* event) override;
    void init() override;

private:
    void setupUi();
    void loadSignInState();

    ProfileFigures* figures;
    SvgToolButton* signButton = nullptr;
    SvgToolButton* settingButton = nullptr;
    RoundImageView* userImgView = nullptr;
    SvgLabel* userName = nullptr;
    QLabel* vipLabel = nullptr;
    QLabel* userLevel = nullptr;
    QProgressBar* userExp = nullptr;
    ElidedLabel* userSign = nullptr;
    QLabel* todayCount = nullptr;
    QLabel* allCount = nullptr;
    QLabel* followCount = nullptr;
    QLabel* fansCount = nullptr;
};
