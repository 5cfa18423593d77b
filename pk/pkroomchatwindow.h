#pragma once

#include "shell/gvwindow.h"

#include <QDateTime>

class ChatArea;
class ChatDialogListModel;
class ChatInputWidget;
class PkRoom;
class PkRoomMsgModifyWidget;
class PkRoomUserListDelegate;
class PkRoomUserListModel;
class QLabel;
class QListView;
class SvgToolButton;

// "%1的拼字房间": the window of the current PK room. On the left the room chat
// (PkUtil's chat lines, sender names shown) above a chat input; on the right the room's
// settings form and the member list.
//
// The window holds a reference to the room it was given (the connection panel passes the
// stored room, PkUtil::pkRoom, and hands it every changed room through setPkRoom). Who
// sees what: the owner, before the start, "编辑" (then "保存" with the form enabled),
// "开始拼字" and, hovering another member, "踢出" beside "查看资料"; a member, before the
// start, exactly one of "准备" and "取消准备"; after the start nobody gets these, the
// members are ordered by typed count and "拼字已进行 %1 分钟" shows (renewed on each room
// event, the window has no timer).
//
// Owner and member actions call the service with a loading note over the right column;
// a reply that finds the window gone does nothing; failures are error toasts with the
// service's message. A saved edit changes only the edited settings of the stored room
// (members, counts and state stay as the notices left them) and posts EVENT_PK_ROOM_MSG;
// a start adds "拼字已开始" and posts EVENT_PK_ROOM_START unless the start notice came
// first and did both (the connection panel likewise announces a contest once). A chat
// line is added to the room chat first, then sent; a send that fails adds "发送失败" and
// the input is cleared either way.
//
// Room events renew the chat and the members; new lines scroll the chat to the bottom
// but do not take the keyboard focus. The profile and the "拼字开始" note open without
// blocking (each deletes itself when closed), so a notice that closes and deletes this
// window meanwhile takes them along safely. Closing the window hides it and saves its
// geometry (group "PkRoomChatWindow", key "windowGeometry"). GUI thread only.
class PkRoomChatWindow : public GvWindow
{
    Q_OBJECT
public:
    explicit PkRoomChatWindow(PkRoom& room, QWidget* parent = nullptr);
    ~PkRoomChatWindow() override;

    void setQSS();
    void setPkRoom(const PkRoom& room);
    void updatePkRoomUserInfo();
    void updateStartedTimeText();
    void updateChatContents();
    QString sendChat(const QString& text);
    void savePkRoomMsg();
    void startPkRoom();
    void readyPkRoom(bool ready);
    void kickPkUser(qint64 row);
    void updateUserReady(qint64 userId, bool ready);
    void innerButtonClicked(const QModelIndex& index, qint64 button);
    void showUserDetail(qint64 row);
    void appendChat(int type, qint64 userId, const QString& content, const QDateTime& time = QDateTime());

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    bool viewerIsOwner() const;
    void showStartNote();

    PkRoom& room;
    bool isEditing = false;
    QLabel* titleLabel = nullptr;
    ChatArea* chatArea = nullptr;
    QListView* chatListView = nullptr;
    ChatInputWidget* inputWidget = nullptr;
    QWidget* msgWidget = nullptr;
    SvgToolButton* editButton = nullptr;
    SvgToolButton* saveButton = nullptr;
    PkRoomMsgModifyWidget* pkRoomMsgWidget = nullptr;
    QLabel* startTimeLabel = nullptr;
    SvgToolButton* startButton = nullptr;
    SvgToolButton* readyButton = nullptr;
    SvgToolButton* cancelReadyButton = nullptr;
    QListView* userListView = nullptr;
    ChatDialogListModel* chatModel = nullptr;
    PkRoomUserListModel* userListModel = nullptr;
    PkRoomUserListDelegate* userListDelegate = nullptr;
};
