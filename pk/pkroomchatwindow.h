#pragma once

#include "pksession/pksession.h"
#include "shell/gvwindow.h"

#include <QPointer>


class ChatArea;
class ChatDialogListModel;
class ChatInputWidget;
class GvDialog;
class PkRoomMsgModifyWidget;
class PkRoomUserListDelegate;
class PkRoomUserListModel;
class QLabel;
class QListView;
class SvgToolButton;

// "%1的拼字房间": the window of the PK session's room, a view of the session. On the left
// the room chat (the session's chat lines, sender names shown) above a chat input; on the
// right the room's settings form and the member list.
//
// Who sees what: the owner, before the start, "编辑" (then "保存" with the form enabled),
// "开始拼字" and, hovering another member, "踢出" beside "查看资料"; a member, before the
// start, exactly one of "准备" and "取消准备"; after the start nobody gets these, the
// members are ordered by typed count and "拼字已进行 %1 分钟" shows (renewed on each room
// change, the window has no timer).
//
// Owner and member actions go through the session with a loading note over the right
// column; a reply that finds the window gone does nothing more; failures are error toasts
// with the service's message. A chat line is added to the room chat first, then sent; a
// send that fails adds "发送失败" and the input is cleared either way.
//
// Session changes renew the chat and the members; while the session holds no room (a
// reconnect waits for the service to send it again) the window goes on showing the last
// room it showed. New lines scroll the chat to the bottom
// but do not take the keyboard focus. The start of the contest shows "拼字开始" while the
// window is visible, until it is closed or the contest ends. The profile and the
// "拼字开始" note open without blocking (each deletes itself when closed), so a notice that
// closes and deletes this window meanwhile takes them along safely. Closing the window hides it and saves its
// geometry (group "PkRoomChatWindow", key "windowGeometry"). GUI thread only.
class PkRoomChatWindow : public GvWindow
{
    Q_OBJECT
public:
    explicit PkRoomChatWindow(PkSession* session, QWidget* parent = nullptr);

    void setQSS();
    // Shows the session's room: title, edit state, buttons and members.
    void showRoom();
    void updatePkRoomUserInfo();
    void updateStartedTimeText();
    void updateChatContents();
    QString sendChat(const QString& text);
    void savePkRoomMsg();
    void startPkRoom();
    void readyPkRoom(bool ready);
    void kickPkUser(qint64 row);
    void innerButtonClicked(const QModelIndex& index, qint64 button);
    void showUserDetail(qint64 row);
    // "拼字开始", without waiting for it.
    void showStartNote();

protected:
    void init() override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    bool viewerIsOwner() const;
    PkRoom& room() const;
    void request(const QString& loadingText, const QString& failurePrefix,
                 const std::function<void(const PkSession::Done&)>& send);

    PkSession* session;
    // The last room of the session shown, shown on while the session waits for the service
    // to send the room again after a reconnect.
    mutable PkRoom lastRoom;
    bool isEditing = false;
    // "拼字开始" while it is open (it deletes itself when closed).
    QPointer<GvDialog> startNote;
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
