#pragma once

#include "shell/shellpages.h"

#include <QFrame>

#include <array>

class QAbstractButton;
class QButtonGroup;
class SvgPushButton;

// The home tab of the main window: on the left the user panel and four navigation
// buttons ("我的创作", "我的消息", "排行总榜", "开房拼字"), on the right the page of the
// checked button (bookshelf, messages, rankings, PK rooms; ShellPages makes them, all at
// construction). "我的消息" carries the unread chat count (EVENT_UNREAD_COUNT); the user
// panel shows the stored user again on EVENT_USER_MSG_CHANGED and asks the service on
// EVENT_USER_DATA_REFRESH. GUI thread only.
class MainPage : public QFrame
{
    Q_OBJECT
public:
    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    // The page of a navigation button.
    QWidget* page(ShellPages::HomePage index) const;
    QWidget* userPanel() const;

public slots:
    void onEventBus(int event, void* msg);
    // 0 my writing, 1 messages, 2 rankings, 3 PK rooms; other indexes change nothing.
    void setNavigationIndex(int index);

private slots:
    void onNavigationChange(QAbstractButton* button, bool checked);

private:
    void setupUi();
    void init();
    void setQSS();

    QWidget* userMsgWidget;
    SvgPushButton* myMessage;
    QButtonGroup* navigationButtonGroup;
    std::array<QWidget*, ShellPages::HOME_PAGE_COUNT> pages{};
};
