#pragma once

#include "service/pkrecords.h"
#include "widgets/initwidget.h"

#include <QPointer>

class ElidedLabel;
class PkRoomChatWindow;
class PkRoomMessageWidget;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class RoundImageView;
class SvgLabel;
class SvgToolButton;

// The PK connection panel beside the room list: it owns the life of the PK connection.
// Built (at login, with the PK page) it opens the PK socket, and again on entering a room
// (EVENT_PK_ENTER_ROOM) and on its reconnect button; it shows the socket's state and the
// current room. Every PK notice (200 to 210) is applied to PkUtil's room and chat, then
// re-posted as an event for the room windows (EVENT_PK_USER_IN .. EVENT_PK_ROOM_FINISH),
// which the panel creates, shows and closes (both parentless; its destruction closes both).
// A start notice for a contest the owner's own start already announced adds nothing. The
// end of a contest shows the chat window without taking the keyboard focus and asks the
// home page for the user's record again (EVENT_USER_DATA_REFRESH: the rewards).
// While a contest runs the typed count is uploaded every 10 s, one request at a time, and
// given back when the upload fails. Leaving, removal and room closure tear the connection
// and the room state down; so does the panel's destruction, which leaves the room on the
// service as it is. The reconnect button keeps the words typed since the last upload.
// A count frame changes only the member's count; the counts of one turn of the event loop
// are announced once. requireClose asks before the program closes while the user is in a
// room. A notice whose room or member text is no record of a room or member is ignored.
// GUI thread only.
class PkConnectionWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit PkConnectionWidget(QWidget* parent = nullptr);
    ~PkConnectionWidget() override;

    // The exit check: true outside a room, else the user's answer to "退出".
    bool requireClose() override;

    void connectPkWebsocket();
    // The reconnect button: connects anew, keeping the words typed since the last upload.
    void reconnect();
    void closePkWebsocket();
    // 0 connecting, 1 connected, 2 disconnected; other numbers change only the property.
    void setStatusText(int state);
    void setPkRoomMsg(const PkRoom& room);
    void onNoticeReceive(const PkNotice& notice);
    // Shows, raises and activates the chat window: the user asked for it.
    void openPkRoomChatWindow();
    // Closes the chat window; a non-empty text is shown as the room's closing notice
    // while the user is still in the room.
    void closePkRoomChatWindow(const QString& text);
    void openPkRoomMessageWindow();
    void closePkRoomMessageWindow();
    void startUploadPkCountTimer();
    void stopUploadPkCountTimer();
    // One upload tick: the count taken (and reset) is sent unless it is below 1 or an
    // upload is still waiting.
    void uploadPkCount();
    void leaveRoom();

    bool isUploadTimerRunning() const { return uploadTimerId != -1; }
    PkRoomChatWindow* chatWindow() const;
    PkRoomMessageWidget* messageWindow() const;

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void setupUi();
    void onPkRoomMsg(const PkNotice& notice);
    void onUserIn(const PkNotice& notice);
    void onUserOut(const PkNotice& notice);
    void onUserChat(const PkNotice& notice);
    void onPkRoomStart(const PkNotice& notice);
    void onPkRoomFinish(const PkNotice& notice);
    void onUserReady(const PkNotice& notice);
    void onUserCount(const PkNotice& notice);
    void onUserKick(const PkNotice& notice);
    void onPkRoomClose(const PkNotice& notice);
    // A sticky rich notice at the bottom right of the window; text is the program's own
    // markup with every outside value escaped.
    void showRoomNews(const QString& html, int type);
    // Shows and raises the chat window and asks for attention, leaving the keyboard focus
    // where the user is typing.
    void showPkRoomChatWindow();
    bool isChatWindowVisible() const;
    // Gives the chat window, when there is one, the stored room.
    void updateChatWindowRoom();

    QLabel* connetStatusLabel;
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
    // Posts EVENT_PK_USER_COUNT once for the count frames of one turn of the event loop.
    QTimer* countTimer = nullptr;
    int uploadTimerId = -1;
    bool isUploading = false;
};
