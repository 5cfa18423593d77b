/*
 * Shows the PK session's state in a small panel and passes the user's clicks back to the session.
 * The panel keeps no room data of its own: session signals lead to showRoom(), which reads the
 * current room afresh and fills the labels. Other signals open or close the room windows or raise
 * toasts. The panel's lifetime brackets the connection, which the constructor opens and the
 * destructor closes. Dialogs and requests can outlast the panel, so leaveRoom() holds it weakly
 * across both.
 */
#include "pk/pkconnectionwidget.h"

#include "core/constants.h"
#include "core/utils.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroomlabels.h"
#include "pk/pkwidgets.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "store/cache/cachemanager.h"
#include "widgets/elidedlabel.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

using PkWidgets::newIcon;

// The name becomes the object name, by which style sheets and lookups find the label; it is read
// as Latin-1, so it should be plain ASCII.
QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(60, 20);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PkConnectionWidget::PkConnectionWidget(QWidget* parent)
    : InitWidget(parent)
    , session(PkUtil::session())
{
    // The label and button pointers have no initial value, so the widgets must be built before a
    // session signal can reach a slot that uses them.
    setupUi();
    connect(session, &PkSession::connectionStateChanged, this, &PkConnectionWidget::setStatusText);
    connect(session, &PkSession::roomChanged, this, &PkConnectionWidget::showRoom);
    // Entering a room opens the chat window first, then the summary window; a mere refresh of the
    // room, connected below, opens the summary alone.
    connect(session, &PkSession::roomEntered, this, [this] {
        openPkRoomChatWindow();
        openPkRoomMessageWindow();
    });
    connect(session, &PkSession::roomRefreshed, this, &PkConnectionWidget::openPkRoomMessageWindow);
    connect(session, &PkSession::memberLeft, this, &PkConnectionWidget::onMemberLeft);
    connect(session, &PkSession::ownerChanged, this, &PkConnectionWidget::onOwnerChanged);
    connect(session, &PkSession::started, this, &PkConnectionWidget::onStarted);
    // The result comes while the user may be writing: shown, but the keys stay there.
    connect(session, &PkSession::finished, this, &PkConnectionWidget::showPkRoomChatWindow);
    connect(session, &PkSession::closed, this, &PkConnectionWidget::onClosed);
    connect(session, &PkSession::uploadFailed, this, [this](const QString& message) {
        ToastDialog::error(window(), QStringLiteral("上传拼字字数失败，") + message);
    });
    // Connects last, with all the slots in place, so that a state change reported during the call
    // itself still reaches the status label.
    session->connectPkWebsocket();
}

PkConnectionWidget::~PkConnectionWidget()
{
    // The signals are cut first: closing the socket may report a new state or a closed room, and
    // those slots would then run on a panel that is being destroyed.
    session->disconnect(this);
    session->closePkWebsocket();
    // Both windows are parentless and follow the session: they go with the panel.
    closePkRoomMessageWindow();
    closePkRoomChatWindow();
}

void PkConnectionWidget::setupUi()
{
    setObjectName(QStringLiteral("PkConnectionWidget"));
    resize(253, 150);
    auto* pkMessageLayout = new QVBoxLayout(this);
    pkMessageLayout->setObjectName(QStringLiteral("pkMessageLayout"));

    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLayout->addWidget(newLabel(this, "titleLabel", QStringLiteral("拼字信息")), 1);
    connectStatusLabel = newLabel(this, "connectStatusLabel", QStringLiteral("● 未连接"));
    titleLayout->addWidget(connectStatusLabel);
    refreshConnect = new SvgToolButton(this);
    refreshConnect->setObjectName(QStringLiteral("refreshConnect"));
    refreshConnect->setSvgFile(QStringLiteral(":/res/svg/ic_refresh.svg"));
    refreshConnect->setToolTip(QStringLiteral("重新连接"));
    titleLayout->addWidget(refreshConnect);
    pkMessageLayout->addLayout(titleLayout);

    // A stacked widget shows the first page added to it, so the panel starts on the page without a
    // room until showRoom() switches it.
    mainStackedWidget = new QStackedWidget(this);
    mainStackedWidget->setObjectName(QStringLiteral("mainStackedWidget"));
    noPkRoomPage = new QWidget(mainStackedWidget);
    noPkRoomPage->setObjectName(QStringLiteral("noPkRoomPage"));
    auto* noPkRoomPageLayout = new QVBoxLayout(noPkRoomPage);
    noPkRoomPageLayout->setObjectName(QStringLiteral("noPkRoomPageLayout"));
    QLabel* noPkRoomLabel = newLabel(noPkRoomPage, "noPkRoomLabel", QStringLiteral("未加入拼字房间"));
    noPkRoomLabel->setEnabled(false);
    noPkRoomLabel->setAlignment(Qt::AlignCenter);
    noPkRoomPageLayout->addWidget(noPkRoomLabel);
    mainStackedWidget->addWidget(noPkRoomPage);

    pkRoomMessagePage = new QWidget(mainStackedWidget);
    pkRoomMessagePage->setObjectName(QStringLiteral("pkRoomMessagePage"));
    auto* pageLayout = new QHBoxLayout(pkRoomMessagePage);
    pageLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    pageLayout->setContentsMargins(6, 6, 0, 0);
    userImageView = new RoundImageView(pkRoomMessagePage);
    userImageView->setObjectName(QStringLiteral("userImageView"));
    userImageView->setFixedSize(34, 34);
    pageLayout->addWidget(userImageView, 0, Qt::AlignTop);
    auto* verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    roomTitleLabel = new ElidedLabel(pkRoomMessagePage);
    roomTitleLabel->setObjectName(QStringLiteral("roomTitleLabel"));
    // Sample text, as in the labels below: showRoom() sets the real title in the same call that
    // brings this page to the front.
    roomTitleLabel->setText(QStringLiteral("用户名称的拼字房间"));
    verticalLayout->addWidget(roomTitleLabel);

    auto* msgLayout1 = new QHBoxLayout();
    msgLayout1->setObjectName(QStringLiteral("msgLayout1"));
    roomNoLabel = newLabel(pkRoomMessagePage, "roomNoLabel", QStringLiteral("房间号：123456"));
    // Lets the user select the room number with the mouse, to copy it for others.
    roomNoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    msgLayout1->addWidget(roomNoLabel);
    roomTypeLabel = newLabel(pkRoomMessagePage, "roomTypeLabel", QStringLiteral("字数房"));
    msgLayout1->addWidget(roomTypeLabel);
    msgLayout1->addStretch(1);
    userCountLabel = newLabel(pkRoomMessagePage, "userCountLabel", QStringLiteral("1/10"));
    msgLayout1->addWidget(userCountLabel);
    verticalLayout->addLayout(msgLayout1);

    auto* msgLayout2 = new QHBoxLayout();
    msgLayout2->setObjectName(QStringLiteral("msgLayout2"));
    roomTargetLabel = newLabel(pkRoomMessagePage, "roomTargetLabel", QStringLiteral("目标12221字"));
    msgLayout2->addWidget(roomTargetLabel);
    roomStatusLabel = newLabel(pkRoomMessagePage, "roomStatusLabel", QStringLiteral("拼字中"));
    msgLayout2->addWidget(roomStatusLabel);
    // The stretch keeps the target and status at the left and pushes the three icons to the right
    // edge.
    msgLayout2->addStretch(1);
    computerLabel = newIcon(pkRoomMessagePage, "computerLabel", Constants::SVG_PK_ROOM_COMPUTER_PATH, 16);
    msgLayout2->addWidget(computerLabel);
    phoneLabel = newIcon(pkRoomMessagePage, "phoneLabel", Constants::SVG_PK_ROOM_PHONE_PATH, 16);
    msgLayout2->addWidget(phoneLabel);
    lockLabel = newIcon(pkRoomMessagePage, "lockLabel", Constants::SVG_PK_ROOM_LOCK_PATH, 14);
    msgLayout2->addWidget(lockLabel);
    verticalLayout->addLayout(msgLayout2);

    auto* buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addStretch(1);
    openDetailButton = newButton(pkRoomMessagePage, "openDetailButton", QStringLiteral("打开详细"));
    buttonLayout->addWidget(openDetailButton);
    leaveRoomButton = newButton(pkRoomMessagePage, "leaveRoomButton", QStringLiteral("离开房间"));
    buttonLayout->addWidget(leaveRoomButton);
    verticalLayout->addLayout(buttonLayout);
    pageLayout->addLayout(verticalLayout, 1);
    mainStackedWidget->addWidget(pkRoomMessagePage);
    pkMessageLayout->addWidget(mainStackedWidget, 1);
}

void PkConnectionWidget::init()
{
    // Reconnecting goes straight to the session; the panel learns the outcome through
    // connectionStateChanged like any other change of state.
    connect(refreshConnect, &SvgToolButton::clicked, session, &PkSession::reconnect);
    connect(leaveRoomButton, &QPushButton::clicked, this, &PkConnectionWidget::leaveRoom);
    connect(openDetailButton, &QPushButton::clicked, this, &PkConnectionWidget::openPkRoomChatWindow);
}

void PkConnectionWidget::setStatusText(PkConnectionState state)
{
    // Indexed by the enum's value, so the texts must stay in the order of PkConnectionState, and a
    // new state needs its own text here, or at() runs past the end of the list.
    static const QStringList texts{QStringLiteral("● 连接中"), QStringLiteral("● 已连接"), QStringLiteral("● 已断开")};
    connectStatusLabel->setProperty("type", int(state));
    connectStatusLabel->setText(texts.at(int(state)));
    // Qt does not re-evaluate style rules when a dynamic property changes; without this unpolish
    // and polish, the label would keep the look of the previous "type".
    connectStatusLabel->style()->unpolish(connectStatusLabel);
    connectStatusLabel->style()->polish(connectStatusLabel);
    // Reconnecting is offered just in the disconnected state, so a click cannot start a second
    // attempt while one is running or the connection stands.
    refreshConnect->setEnabled(state == PkConnectionState::Disconnected);
}

void PkConnectionWidget::showRoom()
{
    if (!session->isStayingRoom()) {
        mainStackedWidget->setCurrentWidget(noPkRoomPage);
        // Closes the summary window but not the chat window, which onClosed() handles.
        closePkRoomMessageWindow();
        return;
    }
    PkRoom& room = session->pkRoom();
    mainStackedWidget->setCurrentWidget(pkRoomMessagePage);
    // Runs on each room change, so joined or renamed members reach the profile cache without a
    // step of their own.
    rememberMembers();
    Utils::downloadUserImg(room.userId(), userImageView);
    roomTitleLabel->setText(QStringLiteral("%1的拼字房间").arg(room.userName()));
    // The members are filled by position, and the first five are all plain labels: swapping two of
    // them would still compile but show values in the wrong places.
    PkRoomLabels{roomNoLabel, roomTypeLabel, roomTargetLabel, userCountLabel, roomStatusLabel, lockLabel, computerLabel,
                 phoneLabel}
        .show(room);
}

void PkConnectionWidget::rememberMembers()
{
    // A profile the cache already holds as the room has it is not written again.
    CacheManager* cache = CacheManager::getInstance();
    const QList<PkUser>& members = session->pkRoom().userList();
    QList<PkUser> changed;
    // Collects the members that are unknown or whose name or picture address differs. In a room of
    // three where one has changed the name, a single profile is written.
    for (const PkUser& member : members) {
        const UserDataCache* known = cache->getUserCache(member.id());
        if (!known || known->name() != member.name() || known->userImgUrl() != member.userImgUrl()) {
            changed << member;
        }
    }
    if (!changed.isEmpty()) {
        // One transaction covers all changed profiles, and none is opened when nothing changed.
        // The list is captured by reference, so the function has to run before this method
        // returns.
        cache->transaction([&changed, cache] {
            for (const PkUser& member : changed) {
                // The room supplies just the id, name and picture address; the remaining profile
                // fields are passed empty.
                UserDataCache record(member.id(), member.name(), QString(), member.userImgUrl(), QString(), QVariant(),
                                     QDateTime());
                cache->saveUserCache(record);
            }
        });
    }
    // Covers every member, including those whose profile was unchanged and therefore not saved
    // above. No image view is given, unlike the call for the room's owner in showRoom().
    for (const PkUser& member : members) {
        Utils::downloadUserImg(member.id());
    }
}

void PkConnectionWidget::onMemberLeft(const PkUser& member)
{
    ToastDialog::info(this, QStringLiteral("用户【%1】离开房间").arg(member.name()));
}

void PkConnectionWidget::onOwnerChanged(qint64 ownerId, const QString& name)
{
    // The two notices are independent. An empty name skips the transfer toast, yet the user can
    // still be told of becoming the owner; with a name and the chat window hidden, the new owner
    // gets both.
    if (!name.isEmpty()) {
        ToastDialog::success(this, QStringLiteral("房主已转移给【%1】").arg(name));
    }
    if (ownerId == CloudUtil::getUserId() && !isChatWindowVisible()) {
        showRoomNews(QStringLiteral("<h3>拼字房间</h3>您已成为拼字房间的房主！"), ToastDialog::Success);
    }
}

void PkConnectionWidget::onStarted()
{
    // A visible chat window shows its own start note.
    if (!isChatWindowVisible()) {
        showRoomNews(QStringLiteral("<h3>拼字房间</h3>拼字已经开始，赶快去码字吧！"), ToastDialog::Success);
    }
}

void PkConnectionWidget::onClosed(PkRoomEnd end, const QString& reason)
{
    // The chat window goes whatever the reason for the end. Just a removal, or a closure that
    // comes with a reason, is followed by a notice; other ends pass silently here.
    closePkRoomChatWindow();
    if (end == PkRoomEnd::Removed) {
        showRoomNews(QStringLiteral("<h3>拼字房间</h3>非常抱歉，您已被房主请出房间！"), ToastDialog::Error);
    } else if (end == PkRoomEnd::Closed && !reason.isEmpty()) {
        // The notice is rendered as rich text, so the reason is escaped: "a<b" then appears as
        // written instead of being taken for markup.
        showRoomNews(QStringLiteral("<h3>房间关闭</h3>") + reason.toHtmlEscaped(), ToastDialog::Error);
    }
}

void PkConnectionWidget::showRoomNews(const QString& html, int type)
{
    // The type comes in as an int and is cast back, so it must hold one of the ToastDialog::Type
    // values.
    ToastDialog::showToastDialog(window(), html, ToastDialog::Type(type), ToastDialog::Bottom | ToastDialog::Right, 0,
                                 ToastDialog::LinkCallback(), Qt::RichText);
}

void PkConnectionWidget::leaveRoom()
{
    QPointer<PkConnectionWidget> self(this);
    // The question runs its own event loop, during which the panel may be destroyed. The pointer
    // is therefore tested after the answer, and the order of the two conditions matters: testing
    // it first would miss a panel that went while the question was open.
    if (!BaseDialog::confirm(window(), QStringLiteral("离开拼字房间"), QStringLiteral("您是否确定要离开拼字房间吗？"))
        || !self) {
        return;
    }
    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("离开房间"));
    session->leaveRoom(this, [self, loading](bool ok, const QString& message) {
        // The note is closed before the panel is tested, so it does not stay on screen if the
        // panel has gone meanwhile.
        if (loading) {
            loading->close();
        }
        if (!self) {
            return;
        }
        // Just the result is told here; the switch to the page without a room is left to
        // showRoom(), which follows the session's roomChanged signal.
        if (ok) {
            ToastDialog::success(self, QStringLiteral("已离开房间"));
        } else {
            ToastDialog::error(self, QStringLiteral("离开房间失败，") + message);
        }
    });
}

bool PkConnectionWidget::requireClose()
{
    // Leaving the program does not leave the room: an end asked from outside goes unasked.
    if (!session->isStayingRoom() || CloseCheck::isUnasked()) {
        return true;
    }
    // Asked over the window in front: during a logout that is the settings window, which
    // blocks the main window.
    const QString leaving = CloseCheck::isLogout() ? QStringLiteral("退出登录") : QStringLiteral("退出程序");
    // arg() replaces both occurrences of %1, so the question and the remark below it name the same
    // action, either logging out or quitting.
    return CloseCheck::ask(BaseDialog::confirmation(
        CloseCheck::questionWindow(this), QStringLiteral("退出"),
        QStringLiteral("当前正处于拼字状态，是否确认%1？\n【注】%1不会退出拼字房间。").arg(leaving)));
}
