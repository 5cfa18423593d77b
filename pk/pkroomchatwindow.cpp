/*
 * Shows the room of a PkSession and turns clicks into session calls. The constructor builds the
 * widgets and connects the session's signals. init() later fills the chat and wires the buttons
 * and the member list. Session signals end in showRoom(), updatePkRoomUserInfo() or
 * updateChatContents(), which read the state again through room() instead of taking it from the
 * signal. Start, ready and kick share request(), while saving the form makes its own call with the
 * same kind of guarded reply. Signals may come before init(), so the chat and member updates test
 * their models for null.
 */
#include "pk/pkroomchatwindow.h"

#include "core/utils.h"
#include "pk/pkroommsgmodifywidget.h"
#include "pk/pkroomprogress.h"
#include "pk/pkroomuserlistdelegate.h"
#include "pk/pkroomuserlistmodel.h"
#include "pk/pkwidgets.h"
#include "pksession/pksession.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/shellpages.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "chat/chatarea.h"
#include "chat/chatdialoglistmodel.h"
#include "chat/chatinputwidget.h"
#include "store/chat/onechat.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using PkWidgets::newButton;

// A greyed caption of the right column.
QLabel* newCaption(QWidget* parent, const char* name, const QString& text)
{
    // The object name is what a style sheet can select the label by. Disabling a label changes
    // only its look here, since it takes no input.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setEnabled(false);
    return label;
}

// Builds a frameless list that scrolls by pixels instead of whole rows. Without a focus policy, a
// click on a row leaves the keyboard with the chat input.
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

// Shows the dialog without waiting for it; it frees itself once done (however closed).
void showWithoutWait(GvDialog* dialog)
{
    // Connected before the dialog shows, so an early end is not missed. deleteLater waits for the
    // event loop, so the dialog is not destroyed inside its own signal.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->show();
}

} // namespace

PkRoomChatWindow::PkRoomChatWindow(PkSession* session, QWidget* parent)
    : GvWindow(parent, Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , session(session)
    , lastRoom(session->pkRoom())
{
    // The widgets must exist before the signals are connected and before showRoom() runs, as both
    // use them without null tests.
    setupUi();
    // The constructor's parameter hides the member of the same name, so the lambdas, which capture
    // only this, have to write this->session. Passing this as the context ends the connections
    // together with the window.
    connect(session, &PkSession::roomChanged, this, [this] {
        // A reconnect empties the session's room until the service sends it again: the
        // window goes on showing the room it has.
        if (!this->session->isStayingRoom()) {
            return;
        }
        // Copied while the session still holds the room; room() falls back to this copy once the
        // session has none.
        lastRoom = this->session->pkRoom();
        updateChatContents();
        showRoom();
    });
    // Unlike a room change, this goes on without a room: only the copy is skipped, and the members
    // are then drawn again from lastRoom. The form and the title are left alone.
    connect(session, &PkSession::membersUpdated, this, [this] {
        if (this->session->isStayingRoom()) {
            lastRoom = this->session->pkRoom();
        }
        updateChatContents();
        updatePkRoomUserInfo();
    });
    connect(session, &PkSession::chatAppended, this, &PkRoomChatWindow::updateChatContents);
    connect(session, &PkSession::started, this, [this] {
        if (isVisible()) {
            showStartNote();
        }
    });
    // The note tells of a contest that has ended now.
    connect(session, &PkSession::finished, this, [this] {
        // The pointer turns null by itself once the note has been deleted, so a note the user has
        // closed already needs no handling. reject() leads to the deletion set up in
        // showWithoutWait().
        if (startNote) {
            startNote->reject();
        }
    });
    // Has to follow setupUi(), whose resize to 800 x 600 would otherwise replace the restored
    // size.
    restoreWindowGeometry();
    showRoom();
}

// Builds the static layout only: title bar on top, below it the chat on the left and a column of
// room form and member list on the right. Texts and button states that depend on the room are left
// to showRoom(), and the button connections to init().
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
    // The first pane takes the spare space when the window grows, while the input stays at 150
    // pixels or less.
    chatArea->setStretchFactor(0, 1);
    mainLayout->addWidget(chatArea, 1);

    msgWidget = new QWidget(this);
    msgWidget->setObjectName(QStringLiteral("msgWidget"));
    // The same width as the fixed room form below. The chat has the only stretch factor in the
    // row, so it takes all width beyond this column.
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

// Second stage of the setup. The chat and member models are created or fetched here, and until
// then updates from the session change only the title, the form, the buttons and the time text.
void PkRoomChatWindow::init()
{
    setQSS();
    chatArea->showContents(CloudUtil::getUserId(), session->getChatContents(), true);
    // From here on updateChatContents() works; it compares the session's lines with those this
    // model holds.
    chatModel = chatArea->model();
    showRoom();

    connect(inputWidget, &ChatInputWidget::send, this, &PkRoomChatWindow::sendChat);
    connect(editButton, &SvgToolButton::clicked, this, [this] {
        isEditing = true;
        showRoom();
    });
    connect(saveButton, &SvgToolButton::clicked, this, &PkRoomChatWindow::savePkRoomMsg);
    connect(startButton, &SvgToolButton::clicked, this, &PkRoomChatWindow::startPkRoom);
    connect(readyButton, &SvgToolButton::clicked, this, [this] { readyPkRoom(true); });
    connect(cancelReadyButton, &SvgToolButton::clicked, this, [this] { readyPkRoom(false); });

    // Built after showRoom(), which therefore skipped the list; the model starts from lastRoom and
    // later gets its rooms through setItems().
    userListModel = new PkRoomUserListModel(CloudUtil::getUserId(), lastRoom, userListView);
    userListDelegate = new PkRoomUserListDelegate(userListView);
    connect(userListDelegate, &PkRoomUserListDelegate::onInnerButtonClicked, this,
            [this](const QModelIndex& index, qsizetype button) { innerButtonClicked(index, button); });
    userListView->setModel(userListModel);
    userListView->setItemDelegate(userListDelegate);
}

// Gives the session's room, or the kept copy while the session has none. The result is a reference
// into one of the two, so use it at once and copy whatever must last until a reply.
PkRoom& PkRoomChatWindow::room() const
{
    return session->isStayingRoom() ? session->pkRoom() : lastRoom;
}

// Asks room(), so the answer stays the same during a reconnect, when the kept copy still names the
// owner.
bool PkRoomChatWindow::viewerIsOwner() const
{
    return room().userId() == CloudUtil::getUserId();
}

void PkRoomChatWindow::showRoom()
{
    PkRoom& room = this->room();
    const QString title = QStringLiteral("%1的拼字房间").arg(room.userName());
    titleLabel->setText(title);
    setWindowTitle(title);
    // Editing ends by itself when the viewer is no longer the owner or the contest starts. An
    // owner who is typing when the start arrives gets false here, and the form is filled from the
    // room again.
    isEditing = isEditing && viewerIsOwner() && !room.isStart();
    // While the owner edits, a room change must not overwrite what has been typed, so the form is
    // left alone.
    if (!isEditing) {
        pkRoomMsgWidget->setPkRoom(room);
    }
    editButton->setVisible(!isEditing);
    // The button shows whenever no edit is going on, but for other members and after the start it
    // is disabled.
    editButton->setEnabled(viewerIsOwner() && !room.isStart());
    saveButton->setVisible(isEditing);
    pkRoomMsgWidget->setEnabled(isEditing);
    updatePkRoomUserInfo();
}

// Renews what depends on members and start, without touching title or form, so it can run during
// an edit. showRoom() ends with it as well.
void PkRoomChatWindow::updatePkRoomUserInfo()
{
    PkRoom& room = this->room();
    const bool owner = viewerIsOwner();
    const bool started = room.isStart();
    startButton->setVisible(owner && !started);
    startButton->setEnabled(!started);
    // A member sees exactly one of the two, "准备" also while not listed.
    const qint64 viewer = CloudUtil::getUserId();
    const QList<PkUser>& members = room.userList();
    // False for an empty list too. Before the start, a listed member who is not ready gets
    // readyButton, a ready one gets cancelReadyButton, and the owner gets neither.
    const bool ready =
        std::any_of(members.begin(), members.end(), [viewer](const PkUser& user) { return user.id() == viewer && user.isReady(); });
    readyButton->setVisible(!owner && !started && !ready);
    cancelReadyButton->setVisible(!owner && !started && ready);
    updateStartedTimeText();
    if (userListModel) {
        userListModel->setItems(room);
    }
}

// The minutes are worked out at the moment of the call, and the text is set even while the label
// is hidden.
void PkRoomChatWindow::updateStartedTimeText()
{
    PkRoom& room = this->room();
    startTimeLabel->setVisible(room.isStart());
    startTimeLabel->setText(QStringLiteral("拼字已进行 %1 分钟").arg(PkRoomProgress::elapsedMinutes(room)));
}

// Brings the shown list in line with the session's chat at the least cost. Lines are compared by
// pointer, so the same first and last entry with the same count means no change.
void PkRoomChatWindow::updateChatContents()
{
    if (!chatModel) {
        return;
    }
    const PkSession::ChatList& chat = session->getChatContents();
    const QList<QSharedPointer<ChatContent>>& shown = chatModel->getDialogs();
    const qsizetype before = shown.size();
    // An empty list counts as having the same head, so the first lines are appended. If the
    // session's first line is another one, old lines were dropped and the positions no longer
    // match.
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

// Adds nothing to the list itself; the chat view follows the session's signals through
// updateChatContents().
QString PkRoomChatWindow::sendChat(const QString& text)
{
    session->say(text);
    return QString();
}

void PkRoomChatWindow::savePkRoomMsg()
{
    // Cleared before the request, so a room change that comes in while it runs fills the form
    // again through showRoom().
    isEditing = false;
    PkRoom edited = pkRoomMsgWidget->getPkRoom();
    if (room().isStart()) {
        ToastDialog::error(msgWidget, QStringLiteral("拼字中，无法更变"));
        return;
    }
    // A non-empty text is the reason why the form cannot be sent. It is shown, and no request is
    // made.
    const QString refusal = PkRoomMsgModifyWidget::prepareToSend(edited);
    if (!refusal.isEmpty()) {
        ToastDialog::error(msgWidget, refusal);
        return;
    }
    const QPointer<PkRoomChatWindow> self(this);
    // Weak as well, since the note can be gone before the reply comes.
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, QStringLiteral("修改房间信息")));
    session->updateRoom(edited, this, [self, loading](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (ok) {
            ToastDialog::success(self->msgWidget, QStringLiteral("修改成功"));
        } else {
            // The form goes back to the room's values.
            self->showRoom();
            ToastDialog::error(self->msgWidget, QStringLiteral("修改房间信息失败，") + message);
        }
    });
    inputWidget->setEnabled(true);
}

// The loading note over the right column while a request runs, then the error toast of a
// failure (prefix and the service's message).
void PkRoomChatWindow::request(const QString& loadingText, const QString& failurePrefix,
                               const std::function<void(const PkSession::Done&)>& send)
{
    const QPointer<PkRoomChatWindow> self(this);
    const QPointer<LoadingDialog> loading(LoadingDialog::showLoading(msgWidget, loadingText));
    // send runs right here, so its lambda may use this directly. The reply can come after the
    // window is deleted, so it tests self before touching a member and holds failurePrefix by
    // value.
    send([self, loading, failurePrefix](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (loading) {
            loading->close();
        }
        if (!ok) {
            ToastDialog::error(self->msgWidget, failurePrefix + message);
        }
    });
}

void PkRoomChatWindow::startPkRoom()
{
    request(QStringLiteral("开始拼字"), QStringLiteral("开始拼字失败，"),
            [this](const PkSession::Done& done) { session->startRoom(this, done); });
}

void PkRoomChatWindow::readyPkRoom(bool ready)
{
    const QString action = ready ? QStringLiteral("准备") : QStringLiteral("取消准备");
    request(QStringLiteral("请求中"), action + QStringLiteral("失败，"),
            [this, ready](const PkSession::Done& done) { session->readyRoom(ready, this, done); });
}

// TickButton leads to the kick and UserDetailButton to the profile; other values do nothing.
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
    const QList<PkUser>& users = room().userList();
    // The list may have become shorter since the row was drawn, so a row outside it is ignored.
    if (row < 0 || row >= users.size()) {
        return;
    }
    // Not a blocking wait: a notice may close and delete this window (and the dialog with
    // it) while the profile is open.
    if (GvDialog* profile = ShellPages::makeProfileDialog(users.at(row).id(), this)) {
        // Reached only when a dialog was made; a null result opens nothing.
        showWithoutWait(profile);
    }
}

void PkRoomChatWindow::kickPkUser(qint64 row)
{
    const QList<PkUser>& users = room().userList();
    if (row < 0 || row >= users.size()) {
        return;
    }
    // A copy, because the member list can change while the request is under way and a reference
    // into it would not last.
    const PkUser member = users.at(row);
    request(QStringLiteral("踢出用户"), QStringLiteral("踢出用户失败，"),
            [this, member](const PkSession::Done& done) { session->kickMember(member, this, done); });
}

// Keeps the note in startNote so that the handler of PkSession::finished can close it.
void PkRoomChatWindow::showStartNote()
{
    // Not a blocking wait: this runs inside a signal of the session.
    startNote = BaseDialog::notice(this, QStringLiteral("拼字开始"), QStringLiteral("拼字已经开始，赶快去码字吧！"));
    showWithoutWait(startNote);
}

void PkRoomChatWindow::closeEvent(QCloseEvent* event)
{
    GvWindow::closeEvent(event);
    saveWindowGeometry();
}

// setQSS() applies the border when init() runs; here it is applied again with each show event.
void PkRoomChatWindow::showEvent(QShowEvent* event)
{
    GvWindow::showEvent(event);
    Utils::SetBorderOrTitleBar(this);
}
