#include "pk/pkroomchatwindow.h"

#include "core/bus.h"
#include "core/utils.h"
#include "pk/pkroommsgmodifywidget.h"
#include "pk/pkroomprogress.h"
#include "pk/pkroomuserlistdelegate.h"
#include "pk/pkroomuserlistmodel.h"
#include "pk/pkwidgets.h"
#include "pk/state/pkutil.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "chat/chatarea.h"
#include "chat/chatdialoglistmodel.h"
#include "chat/chatinputwidget.h"
#include "social/userdetaildialog.h"
#include "store/chat/onechat.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {

using PkWidgets::newButton;

const QList<int> WINDOW_EVENTS{EVENT_PK_USER_IN,   EVENT_PK_USER_OUT,   EVENT_PK_ROOM_MSG,
                               EVENT_PK_USER_CHAT, EVENT_PK_USER_KICK,  EVENT_PK_USER_COUNT,
                               EVENT_PK_USER_READY, EVENT_PK_ROOM_START, EVENT_PK_ROOM_FINISH};

// A greyed caption of the right column.
QLabel* newCaption(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setEnabled(false);
    return label;
}

QListView* newListView(QWidget* parent, const char* name)
{
    auto* view = new QListView(parent);
    view->setObjectName(QLatin1String(name));
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

// The settings an owner edits, copied onto the room; its members, counts, state and
// device limit stay.
void applySettings(PkRoom& room, const PkRoom& edited)
{
    room.setPkType(edited.pkType());
    room.setPkCount(edited.pkCount());
    room.setPkMsg(edited.pkMsg());
    room.setIsLock(edited.isLock());
    room.setPassword(edited.password());
    room.setMaxLen(edited.maxLen());
    room.setCanChat(edited.canChat());
}

// Shows the dialog without waiting for it; it frees itself once done (however closed).
void showWithoutWait(GvDialog* dialog)
{
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}

} // namespace

PkRoomChatWindow::PkRoomChatWindow(PkRoom& room, QWidget* parent)
    : GvWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , room(room)
{
    setupUi();
    EventBus::getDefault()->subscribe(this, WINDOW_EVENTS);
    restoreWindowGeometry();
    setPkRoom(room);
}

PkRoomChatWindow::~PkRoomChatWindow()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

void PkRoomChatWindow::setupUi()
{
    setObjectName(QStringLiteral("PkRoomChatWindow"));
    resize(800, 600);
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("pkRoomChatLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleBar = new TitleBar(this, QString());
    titleLabel = titleBar->titleLabel();
    // The owner's name is another user's text.
    titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(titleBar);

    auto* mainLayout = new QHBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    layout->addLayout(mainLayout, 1);

    chatArea = new ChatArea(this);
    chatArea->setHandleWidth(2);
    chatListView = chatArea->listView();
    inputWidget = chatArea->input();
    inputWidget->setMaximumHeight(150);
    chatArea->setStretchFactor(0, 1);
    mainLayout->addWidget(chatArea, 1);

    msgWidget = new QWidget(this);
    msgWidget->setObjectName(QStringLiteral("msgWidget"));
    msgWidget->setMaximumWidth(380);
    auto* column = new QVBoxLayout(msgWidget);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* pkRoomTitle = new QFrame(msgWidget);
    pkRoomTitle->setObjectName(QStringLiteral("pkRoomTitle"));
    auto* roomRow = new QHBoxLayout(pkRoomTitle);
    roomRow->addWidget(newCaption(pkRoomTitle, "pkRoomMsgLabel", QStringLiteral("房间信息")), 1);
    editButton = newButton(pkRoomTitle, "editButton", QStringLiteral("编辑"), QStringLiteral(":/res/svg/ic_edit.svg"));
    roomRow->addWidget(editButton);
    saveButton = newButton(pkRoomTitle, "saveButton", QStringLiteral("保存"), QStringLiteral(":/res/svg/ic_indicator.svg"));
    roomRow->addWidget(saveButton);
    column->addWidget(pkRoomTitle);

    pkRoomMsgWidget = new PkRoomMsgModifyWidget(msgWidget);
    pkRoomMsgWidget->setObjectName(QStringLiteral("pkRoomMsgWidget"));
    pkRoomMsgWidget->setFixedWidth(380);
    pkRoomMsgWidget->setMinimumHeight(220);
    pkRoomMsgWidget->setMaximumHeight(250);
    column->addWidget(pkRoomMsgWidget);

    auto* memberTitle = new QFrame(msgWidget);
    memberTitle->setObjectName(QStringLiteral("memberTitle"));
    auto* memberRow = new QHBoxLayout(memberTitle);
    memberRow->addWidget(newCaption(memberTitle, "memberMsgLabel", QStringLiteral("人员信息")), 1);
    startTimeLabel = new QLabel(memberTitle);
    startTimeLabel->setObjectName(QStringLiteral("startTimeLabel"));
    memberRow->addWidget(startTimeLabel);
    startButton = newButton(memberTitle, "startButton", QStringLiteral("开始拼字"), QStringLiteral(":/res/svg/ic_start.svg"));
    memberRow->addWidget(startButton);
    readyButton = newButton(memberTitle, "readyButton", QStringLiteral("准备"), QStringLiteral(":/res/svg/ic_indicator.svg"));
    memberRow->addWidget(readyButton);
    cancelReadyButton =
        newButton(memberTitle, "cancelReadyButton", QStringLiteral("取消准备"), QStringLiteral(":/res/svg/ic_close.svg"));
    memberRow->addWidget(cancelReadyButton);
    column->addWidget(memberTitle);

    userListView = newListView(msgWidget, "userListView");
    userListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The member buttons are drawn on the row under the mouse.
    userListView->setMouseTracking(true);
    column->addWidget(userListView, 1);
    mainLayout->addWidget(msgWidget);

    setTitleBar(titleBar, titleLabel);
}

void PkRoomChatWindow::setQSS()
{
    Utils::SetWidgetStyleSheet(this, {QStringLiteral(":/res/skin/main.qss"),
                                      QStringLiteral(":/res/skin/pkroomchatwindow/pkroomchatwindow.qss")});
    Utils::SetBorderOrTitleBar(this);
}

void PkRoomChatWindow::init()
{
    setQSS();
    chatArea->showContents(CloudUtil::getUserId(), PkUtil::getChatContents(), true);
    chatModel = chatArea->model();
    setPkRoom(room);

    connect(inputWidget, &ChatInputWidget::send, this, &PkRoomChatWindow::sendChat);
    connect(editButton, &SvgToolButton::clicked, this, [this] {
        isEditing = true;
        setPkRoom(room);
    });
    connect(saveButton, &SvgToolButton::clicked, this, &PkRoomChatWindow::savePkRoomMsg);
    connect(startButton, &SvgToolButton::clicked, this, &PkRoomChatWindow::startPkRoom);
    connect(readyButton, &SvgToolButton::clicked, this, [this] { readyPkRoom(true); });
    connect(cancelReadyButton, &SvgToolButton::clicked, this, [this] { readyPkRoom(false); });

    userListModel = new PkRoomUserListModel(CloudUtil::getUserId(), room, userListView);
    userListDelegate = new PkRoomUserListDelegate(userListView);
    connect(userListDelegate, &PkRoomUserListDelegate::onInnerButtonClicked, this,
            [this](const QModelIndex& index, qsizetype button) { innerButtonClicked(index, button); });
    userListView->setModel(userListModel);
    userListView->setItemDelegate(userListDelegate);
}

bool PkRoomChatWindow::viewerIsOwner() const
{
    return room.userId() == CloudUtil::getUserId();
}

void PkRoomChatWindow::setPkRoom(const PkRoom& shown)
{
    if (&shown != &room) {
        room = shown;
    }
    const QString title = QStringLiteral("%1的拼字房间").arg(room.userName());
    titleLabel->setText(title);
    setWindowTitle(title);
    isEditing = isEditing && viewerIsOwner() && !room.isStart();
    if (!isEditing) {
        pkRoomMsgWidget->setPkRoom(room);
    }
    editButton->setVisible(!isEditing);
    editButton->setEnabled(viewerIsOwner() && !room.isStart());
    saveButton->setVisible(isEditing);
    pkRoomMsgWidget->setEnabled(isEditing);
    updatePkRoomUserInfo();
}

void PkRoomChatWindow::updatePkRoomUserInfo()
{
    const bool owner = viewerIsOwner();
    const bool started = room.isStart();
    startButton->setVisible(owner && !started);
    startButton->setEnabled(!started);
    readyButton->setVisible(!owner && !started);
    cancelReadyButton->setVisible(!owner && !started);
    if (!owner) {
        const qint64 viewer = CloudUtil::getUserId();
        for (const PkUser& user : room.userList()) {
            if (user.id() == viewer) {
                readyButton->setVisible(!started && !user.isReady());
                cancelReadyButton->setVisible(!started && user.isReady());
                break;
            }
        }
    }
    updateStartedTimeText();
    if (started) {
        PkRoomProgress::sortByCount(room);
    }
    if (userListModel) {
        userListModel->setItems(room);
    }
}

void PkRoomChatWindow::updateStartedTimeText()
{
    startTimeLabel->setVisible(room.isStart());
    startTimeLabel->setText(QStringLiteral("拼字已进行 %1 分钟").arg(PkRoomProgress::elapsedMinutes(room)));
}

void PkRoomChatWindow::updateChatContents()
{
    if (!chatModel) {
        return;
    }
    const PkUtil::ChatList& chat = PkUtil::getChatContents();
    const QList<QSharedPointer<ChatContent>>& shown = chatModel->getDialogs();
    const qsizetype before = shown.size();
    const bool sameHead = before == 0 || (!chat.isEmpty() && chat.first() == shown.first());
    if (sameHead && chat.size() == before && (before == 0 || chat.last() == shown.last())) {
        // No line came or went (a count, a member): the list stays as it is.
        return;
    }
    if (sameHead && chat.size() > before) {
        // Lines appended: only they are laid out.
        chatModel->appendDialogs(chat.mid(before));
    } else {
        // The chat was trimmed or emptied: shown again from its new first line.
        chatModel->setDialogs(chat);
    }
    // New lines scroll into view without taking the keyboard focus from the writing page.
    chatListView->scrollToBottom();
}

void PkRoomChatWindow::appendChat(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    PkUtil::appendChat(type, userId, content, time);
    updateChatContents();
}

QString PkRoomChatWindow::sendChat(const QString& text)
{
    PkUtil::appendChat(OneChat::Text, CloudUtil::getUserId(), text);
    if (!PkUtil::sendChat(OneChat::Text, text)) {
        PkUtil::appendChat(OneChat::Toast, 0, QStringLiteral("发送失败"));
    }
    updateChatContents();
    return QString();
}

void PkRoomChatWindow::savePkRoomMsg()
{
    isEditing = false;
    PkRoom edited = pkRoomMsgWidget->getPkRoom();
    if (room.isStart()) {
        ToastDialog::error(msgWidget, QStringLiteral("拼字中，无法更变"));
        return;
    }
    const QString refusal = PkRoomMsgModifyWidget::prepareToSend(edited);
    if (!refusal.isEmpty()) {
        ToastDialog::error(msgWidget, refusal);
        return;
    }
    const QPointer<PkRoomChatWindow> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, QStringLiteral("修改房间信息")));
    CloudUtil::updatePkRoomMsg(edited, [self, loading, edited](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (!ok) {
            self->setPkRoom(self->room);
            ToastDialog::error(self->msgWidget, QStringLiteral("修改房间信息失败，") + message);
            return;
        }
        // Only the edited settings: the notices may have changed the members meanwhile.
        applySettings(PkUtil::pkRoom(), edited);
        self->setPkRoom(PkUtil::pkRoom());
        ToastDialog::success(self->msgWidget, QStringLiteral("修改成功"));
        Bus::post<EVENT_PK_ROOM_MSG>();
    });
    inputWidget->setEnabled(true);
}

void PkRoomChatWindow::startPkRoom()
{
    const QPointer<PkRoomChatWindow> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, QStringLiteral("开始拼字")));
    CloudUtil::startPkRoom([self, loading](const PkRoom& started, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (!ok) {
            ToastDialog::error(self->msgWidget, QStringLiteral("开始拼字失败，") + message);
            return;
        }
        // The start notice may have come before this reply and announced the contest.
        const bool announced = self->room.isStart();
        self->setPkRoom(started);
        if (!announced) {
            self->appendChat(OneChat::Toast, 0, QStringLiteral("拼字已开始"));
            Bus::post<EVENT_PK_ROOM_START>();
        }
    });
}

void PkRoomChatWindow::readyPkRoom(bool ready)
{
    const QPointer<PkRoomChatWindow> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, QStringLiteral("请求中")));
    CloudUtil::readyPkRoom(ready, [self, loading, ready](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        const QString action = ready ? QStringLiteral("准备") : QStringLiteral("取消准备");
        if (!ok) {
            ToastDialog::error(self->msgWidget, action + QStringLiteral("失败，") + message);
            return;
        }
        self->updateUserReady(CloudUtil::getUserId(), ready);
        self->appendChat(OneChat::Toast, 0, QStringLiteral("您已") + action);
    });
}

void PkRoomChatWindow::updateUserReady(qint64 userId, bool ready)
{
    for (PkUser& user : room.userList()) {
        if (user.id() == userId) {
            user.setIsReady(ready);
        }
    }
    updatePkRoomUserInfo();
}

void PkRoomChatWindow::innerButtonClicked(const QModelIndex& index, qint64 button)
{
    if (!index.isValid()) {
        return;
    }
    if (button == PkRoomUserListDelegate::TickButton) {
        kickPkUser(index.row());
    } else if (button == PkRoomUserListDelegate::UserDetailButton) {
        showUserDetail(index.row());
    }
}

void PkRoomChatWindow::showUserDetail(qint64 row)
{
    const QList<PkUser>& users = room.userList();
    if (row < 0 || row >= users.size()) {
        return;
    }
    // Not a blocking wait: a notice may close and delete this window (and the dialog with
    // it) while the profile is open.
    showWithoutWait(new UserDetailDialog(users.at(row).id(), QPoint(0, 0), this));
}

void PkRoomChatWindow::kickPkUser(qint64 row)
{
    const QList<PkUser>& users = room.userList();
    if (row < 0 || row >= users.size()) {
        return;
    }
    const PkUser member = users.at(row);
    const QPointer<PkRoomChatWindow> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, QStringLiteral("踢出用户")));
    CloudUtil::kickPkUser(member.id(), [self, loading, member](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (!ok) {
            ToastDialog::error(self->msgWidget, QStringLiteral("踢出用户失败，") + message);
            return;
        }
        QList<PkUser> remaining = self->room.userList();
        remaining.removeIf([&member](const PkUser& user) { return user.id() == member.id(); });
        self->room.setUserList(remaining);
        self->room.setNowLen(int(remaining.size()));
        self->appendChat(OneChat::Toast, 0, QStringLiteral("您已将用户【%1】踢出房间").arg(member.name()));
        self->setPkRoom(self->room);
    });
}

void PkRoomChatWindow::showStartNote()
{
    // Not a blocking wait: this runs inside an event delivery of the connection panel.
    showWithoutWait(BaseDialog::notice(this, QStringLiteral("拼字开始"), QStringLiteral("拼字已经开始，赶快去码字吧！")));
}

void PkRoomChatWindow::onEventBus(int event, void*)
{
    switch (event) {
    case EVENT_PK_USER_CHAT:
    case EVENT_PK_ROOM_MSG:
        updateChatContents();
        break;
    case EVENT_PK_ROOM_START:
        updateChatContents();
        showStartNote();
        break;
    default:
        updateChatContents();
        updatePkRoomUserInfo();
        break;
    }
}

void PkRoomChatWindow::closeEvent(QCloseEvent* event)
{
    GvWindow::closeEvent(event);
    saveWindowGeometry();
}

void PkRoomChatWindow::showEvent(QShowEvent* event)
{
    GvWindow::showEvent(event);
    Utils::SetBorderOrTitleBar(this);
}
