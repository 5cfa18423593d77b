#pragma once

#include "shell/gvwindow.h"

class QButtonGroup;
class QStackedWidget;

// The account and preferences window, application-modal: three tabs on the left
// ("账号信息", "主题切换", "关于") switch the page on the right (UserSettingPage,
// SkinSettingPage, AboutPage). The home page's user panel makes a new one, as its child,
// for every press of its settings button. GUI thread only.
class SettingWindow : public GvWindow
{
    Q_OBJECT
public:
    explicit SettingWindow(QWidget* parent);

    void setQSS();

protected:
    // Connects the tabs to the pages.
    void init() override;

private:
    void setupUi();

    QButtonGroup* tabButtonGroup = nullptr;
    QStackedWidget* stackedWidget = nullptr;
};
