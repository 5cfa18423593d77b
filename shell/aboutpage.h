#pragma once

#include "widgets/initwidget.h"

class QLabel;
class QPushButton;

// The about page of the settings window: icon, name, version and version code, the
// update check ("检查更新": a newer version's notice, else "已是最新版本") and four links
// (feedback, user agreement, privacy policy, the users' QQ group) opened in the browser.
// Filled and connected at its first show. GUI thread only.
class AboutPage : public InitWidget
{
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);

protected:
    void init() override;

private:
    void setupUi();

    QLabel* appVersionLabel;
    QLabel* appVersionCodeLabel;
    QLabel* noticeLabel;
    QPushButton* checkUpdateButton;
    QPushButton* feedbackButton;
    QPushButton* userProtocolButton;
    QPushButton* privacyPolicyButton;
    QPushButton* joinQQGroupButton;
};
