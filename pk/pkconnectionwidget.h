#pragma once

#include "pksession/pksession.h"
#include "widgets/initwidget.h"

#include <QPointer>

class ElidedLabel;
class PkRoomChatWindow;
class PkRoomMessageWidget;
class QLabel;
class QPushButton;
class QStackedWidget;
class RoundImageView;
class SvgLabel;
class SvgToolButton;

// The PK connection panel beside the room list: a view of the PK session (PkSession). Built
// (at login, with the PK page) it opens the session's connection, which it also tears down
// when it goes (the service keeps the user in the room); its reconnect button reconnects
// keeping the words typed since the last upload. It shows the socket's state and the
// current room, remembers the members' names and heads for the chat lines, and creates,
// shows and closes the two room windows (both parentless): on entering a room both, on a
// room refresh the summary window, at the end of a contest the chat window without taking
// the keyboard focus. Departures, owner changes, the start while the chat window is hidden,
// the removal and the room's closure are told in toasts. "离开房间" asks, then leaves
// through the session; requireClose asks before the program closes while the user is in a
// room, unless the end was asked from outside the program (CloseCheck::isUnasked). GUI
// thread only.
class PkConnectionWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit PkConnectionWidget(QWidget* parent = nullptr);
    ~PkConnectionWidget() override;

    // The exit check: true outside a room, else the user's answer to "退出".
    bool requireClose() override;

    void setStatusText(PkConnectionState state);
    // Shows the session's room, or the "未加入拼字房间" page (and no summary window) without one.
    void showRoom();
    // Shows, raises and activates the chat window: the user asked for it.
    void openPkRoomChatWindow();
    void closePkRoomChatWindow();
    void openPkRoomMessageWindow();
    void closePkRoomMessageWindow();
    void leaveRoom();

    PkRoomChatWindow* chatWindow() const;
    PkRoomMessageWidget* messageWindow() const;

protected:
    void init() override;

private:
    void setupUi();
    void onMemberLeft(const PkUser& member);
    void onOwnerChanged(qint64 ownerId, const QString& name);
    void onStarted();
    void onClosed(PkRoomEnd end, const QString& reason);
    // Stores the members in the profile cache and fetches their heads, for the chat lines.
    void rememberMembers();
    // A sticky rich notice at the bottom right of the window; text is the program's own
    // markup with every outside value escaped.
    void showRoomNews(const QString& html, int type);
    // Shows the chat window in front of the program's other windows (raised once it is on
    // screen) and asks for attention, leaving the keyboard focus where the user is typing.
    void showPkRoomChatWindow();
    bool isChatWindowVisible() const;

    PkSession* session;
    QLabel* connectStatusLabel;
    SvgToolButton* refreshConnect;
    QStackedWidget* mainStackedWidget;
    QWidget* noPkRoomPage;
    QWidget* pkRoomMessagePage;
    RoundImageView* userImageView;
    ElidedLabel* roomTitleLabel;
    QLabel* roomNoLabel;
    QLabel* roomTypeLabel;
    QLabel* userCountLabel;
    QLabel* roomTargetLabel;
    QLabel* roomStatusLabel;
    SvgLabel* computerLabel;
    SvgLabel* phoneLabel;
    SvgLabel* lockLabel;
    QPushButton* openDetailButton;
    QPushButton* leaveRoomButton;

    QPointer<PkRoomChatWindow> pkRoomChatWindow;
    QPointer<PkRoomMessageWidget> pkRoomMessageWidget;
};
