#include "pk/pkconnectionwidget.h"

#include "core/bus.h"
#include "core/constants.h"
#include "core/utils.h"
#include "pk/pkroomlabels.h"
#include "pk/pkwidgets.h"
#include "pk/state/pkutil.h"
#include "service/cloudutil.h"
#include "service/pkwebsocketclient.h"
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
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

using PkWidgets::newIcon;

enum PkNoticeType {
    PK_NOTICE_ROOM_MSG = 200,
    PK_NOTICE_USER_IN = 201,
    PK_NOTICE_USER_OUT = 202,
    PK_NOTICE_ROOM_START = 203,
    PK_NOTICE_ROOM_FINISH = 204,
    PK_NOTICE_ROOM_UPDATE = 205,
    PK_NOTICE_USER_CHAT = 206,
    PK_NOTICE_USER_READY = 207,
    PK_NOTICE_USER_COUNT = 208,
    PK_NOTICE_USER_KICK = 209,
    PK_NOTICE_ROOM_CLOSE = 210,
};

constexpr int UPLOAD_INTERVAL_MS = 10000;
constexpr int STATUS_LINE = -3;

QJsonObject objectOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The room of a notice; its id is 0 when the text is no room.
PkRoom roomOf(const PkNotice& notice)
{
    return PkRoom(objectOf(notice.msg()));
}

PkUser memberOf(const PkNotice& notice)
{
    return PkUser(objectOf(notice.msg()));
}

qsizetype memberIndex(PkRoom& room, qint64 userId)
{
    const QList<PkUser>& members = room.userList();
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members.at(i).id() == userId) {
            return i;
        }
    }
    return -1;
}

// The member's name, or the id when the member is not in the room.
QString nameOf(PkRoom& room, qint64 userId)
{
    const qsizetype index = memberIndex(room, userId);
    return index < 0 ? QString::number(userId) : room.userList().at(index).name();
}

// Writes the members back into the room's record, with the count that goes with them.
void setMembers(PkRoom& room, const QList<PkUser>& members)
{
    room.setUserList(members);
    room.setNowLen(int(members.size()));
}

void statusLine(qint64 userId, const QString& text)
{
    PkUtil::appendChat(STATUS_LINE, userId, text);
}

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
{
    setupUi();
    countTimer = new QTimer(this);
    countTimer->setSingleShot(true);
    countTimer->setInterval(0);
    connect(countTimer, &QTimer::timeout, this, [] { Bus::post<EVENT_PK_USER_COUNT>(); });
    EventBus::getDefault()->subscribe(this, {EVENT_PK_LEAVE_ROOM, EVENT_PK_ENTER_ROOM, EVENT_PK_ROOM_START,
                                             EVENT_PK_ROOM_MSG, EVENT_PK_OPEN_CHAT_WINDOW});
    connectPkWebsocket();
}

PkConnectionWidget::~PkConnectionWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
    closePkWebsocket();
    // The chat window is parentless and reads the room state: it goes with the panel.
    closePkRoomChatWindow(QString());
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
    connetStatusLabel = newLabel(this, "connetStatusLabel", QStringLiteral("● 未连接"));
    titleLayout->addWidget(connetStatusLabel);
    refreshConnect = new SvgToolButton(this);
    refreshConnect->setObjectName(QStringLiteral("refreshConnect"));
    refreshConnect->setSvgFile(QStringLiteral(":/res/svg/ic_refresh.svg"));
    refreshConnect->setToolTip(QStringLiteral("重新连接"));
    titleLayout->addWidget(refreshConnect);
    pkMessageLayout->addLayout(titleLayout);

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
    roomTitleLabel->setText(QStringLiteral("用户名称的拼字房间"));
    verticalLayout->addWidget(roomTitleLabel);

    auto* msgLayout1 = new QHBoxLayout();
    msgLayout1->setObjectName(QStringLiteral("msgLayout1"));
    roomNoLabel = newLabel(pkRoomMessagePage, "roomNoLabel", QStringLiteral("房间号：123456"));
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
    connect(refreshConnect, &SvgToolButton::clicked, this, &PkConnectionWidget::reconnect);
    connect(leaveRoomButton, &QPushButton::clicked, this, &PkConnectionWidget::leaveRoom);
    connect(openDetailButton, &QPushButton::clicked, this, &PkConnectionWidget::openPkRoomChatWindow);
}

void PkConnectionWidget::connectPkWebsocket()
{
    closePkWebsocket();
    PkWebSocketClient* client = PkUtil::connectNoticeWebsocket();
    setStatusText(0);
    connect(client, &PkWebSocketClient::onNoticeReceive, this, &PkConnectionWidget::onNoticeReceive);
    connect(client, &PkWebSocketClient::pkRoomStartConnect, this, [this] {
        setStatusText(0);
        refreshConnect->setEnabled(false);
    });
    connect(client, &PkWebSocketClient::pkRoomConnected, this, [this] {
        setStatusText(1);
        refreshConnect->setEnabled(false);
    });
    connect(client, &PkWebSocketClient::pkRoomDisconnected, this, [this] {
        setStatusText(2);
        refreshConnect->setEnabled(true);
    });
}

void PkConnectionWidget::reconnect()
{
    // The words typed since the last upload belong to the same room: the new socket
    // counts on from them.
    const int typed = PkUtil::pkCount();
    connectPkWebsocket();
    PkUtil::addPkCount(typed);
}

void PkConnectionWidget::closePkWebsocket()
{
    stopUploadPkCountTimer();
    countTimer->stop();
    PkUtil::closeNoticeWebsocket();
    PkUtil::resetPkRoom();
    mainStackedWidget->setCurrentWidget(noPkRoomPage);
    closePkRoomMessageWindow();
}

void PkConnectionWidget::setStatusText(int state)
{
    connetStatusLabel->setProperty("type", state);
    static const QStringList texts{QStringLiteral("● 连接中"), QStringLiteral("● 已连接"), QStringLiteral("● 已断开")};
    if (state >= 0 && state < texts.size()) {
        connetStatusLabel->setText(texts.at(state));
        connetStatusLabel->style()->unpolish(connetStatusLabel);
        connetStatusLabel->style()->polish(connetStatusLabel);
    }
}

void PkConnectionWidget::setPkRoomMsg(const PkRoom& newRoom)
{
    PkUtil::setPkRoom(newRoom);
    PkRoom& room = PkUtil::pkRoom();
    mainStackedWidget->setCurrentWidget(pkRoomMessagePage);
    // Chat lines show the members' names and heads from the cache; a profile the cache
    // already holds as the room has it is not written again.
    CacheManager* cache = CacheManager::getInstance();
    QList<PkUser> changed;
    for (const PkUser& member : room.userList()) {
        const UserDataCache* known = cache->getUserCache(member.id());
        if (!known || known->name() != member.name() || known->userImgUrl() != member.userImgUrl()) {
            changed << member;
        }
    }
    if (!changed.isEmpty()) {
        cache->transaction([&changed, cache] {
            for (const PkUser& member : changed) {
                UserDataCache record(member.id(), member.name(), QString(), member.userImgUrl(), QString(), QVariant(),
                                     QDateTime());
                cache->saveUserCache(record);
            }
        });
    }
    for (const PkUser& member : room.userList()) {
        Utils::downloadUserImg(member.id());
    }
    Utils::downloadUserImg(room.userId(), userImageView);
    roomTitleLabel->setText(QStringLiteral("%1的拼字房间").arg(room.userName()));
    PkRoomLabels{roomNoLabel, roomTypeLabel, roomTargetLabel, userCountLabel, roomStatusLabel, lockLabel, computerLabel,
                 phoneLabel}
        .show(room);
    updateChatWindowRoom();
}

void PkConnectionWidget::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_PK_LEAVE_ROOM:
        closePkWebsocket();
        closePkRoomChatWindow(QString());
        break;
    case EVENT_PK_ENTER_ROOM:
        if (const PkRoom* entered = Bus::payload<EVENT_PK_ENTER_ROOM>(msg)) {
            const PkRoom room = *entered;
            connectPkWebsocket();
            setPkRoomMsg(room);
            openPkRoomChatWindow();
            openPkRoomMessageWindow();
        }
        break;
    case EVENT_PK_ROOM_MSG:
        setPkRoomMsg(PkRoom(PkUtil::pkRoom()));
        break;
    case EVENT_PK_ROOM_START:
        PkUtil::pkRoom().setIsStart(true);
        setPkRoomMsg(PkRoom(PkUtil::pkRoom()));
        startUploadPkCountTimer();
        break;
    case EVENT_PK_OPEN_CHAT_WINDOW:
        openPkRoomChatWindow();
        break;
    default:
        break;
    }
}

void PkConnectionWidget::onNoticeReceive(const PkNotice& notice)
{
    switch (notice.type()) {
    case PK_NOTICE_ROOM_MSG:
    case PK_NOTICE_ROOM_UPDATE:
        onPkRoomMsg(notice);
        break;
    case PK_NOTICE_USER_IN:
        onUserIn(notice);
        break;
    case PK_NOTICE_USER_OUT:
        onUserOut(notice);
        break;
    case PK_NOTICE_ROOM_START:
        onPkRoomStart(notice);
        break;
    case PK_NOTICE_ROOM_FINISH:
        onPkRoomFinish(notice);
        break;
    case PK_NOTICE_USER_CHAT:
        onUserChat(notice);
        break;
    case PK_NOTICE_USER_READY:
        onUserReady(notice);
        break;
    case PK_NOTICE_USER_COUNT:
        onUserCount(notice);
        break;
    case PK_NOTICE_USER_KICK:
        onUserKick(notice);
        break;
    case PK_NOTICE_ROOM_CLOSE:
        onPkRoomClose(notice);
        break;
    default:
        break;
    }
}

void PkConnectionWidget::onPkRoomMsg(const PkNotice& notice)
{
    const PkRoom room = roomOf(notice);
    if (room.id() <= 0) {
        return;
    }
    setPkRoomMsg(room);
    if (notice.type() == PK_NOTICE_ROOM_MSG) {
        if (notice.fromUserId() != 0) {
            statusLine(notice.fromUserId(), QStringLiteral("房主变更房间信息"));
        }
        Bus::post<EVENT_PK_ROOM_MSG>();
        return;
    }
    openPkRoomMessageWindow();
    if (PkUtil::pkRoom().isStart()) {
        startUploadPkCountTimer();
    } else {
        stopUploadPkCountTimer();
    }
}

void PkConnectionWidget::onUserIn(const PkNotice& notice)
{
    const PkUser member = memberOf(notice);
    if (member.id() <= 0) {
        return;
    }
    PkRoom room = PkUtil::pkRoom();
    QList<PkUser> members = room.userList();
    members.append(member);
    setMembers(room, members);
    statusLine(member.id(), QStringLiteral("用户【%1】加入房间").arg(member.name()));
    setPkRoomMsg(room);
    Bus::post<EVENT_PK_USER_IN>();
}

void PkConnectionWidget::onUserOut(const PkNotice& notice)
{
    PkRoom room = PkUtil::pkRoom();
    const qint64 leaver = notice.fromUserId();
    const qsizetype index = memberIndex(room, leaver);
    if (index < 0) {
        return;
    }
    const QString leaverName = room.userList().at(index).name();
    QList<PkUser> members = room.userList();
    members.removeAt(index);
    setMembers(room, members);
    const QString left = QStringLiteral("用户【%1】离开房间").arg(leaverName);
    statusLine(leaver, left);
    ToastDialog::info(this, left);
    const qint64 owner = notice.msg().toLongLong();
    if (owner > 0 && owner != room.userId()) {
        room.setUserId(owner);
        if (memberIndex(room, owner) >= 0) {
            const QString ownerName = nameOf(room, owner);
            room.setUserName(ownerName);
            const QString moved = QStringLiteral("房主已转移给【%1】").arg(ownerName);
            statusLine(leaver, moved);
            ToastDialog::success(this, moved);
        }
        if (owner == CloudUtil::getUserId()) {
            statusLine(leaver, QStringLiteral("您已成为拼字房间的房主"));
            if (!isChatWindowVisible()) {
                showRoomNews(QStringLiteral("<h3>拼字房间</h3>您已成为拼字房间的房主！"), ToastDialog::Success);
            }
        }
    }
    setPkRoomMsg(room);
    Bus::post<EVENT_PK_USER_OUT>();
}

void PkConnectionWidget::onUserChat(const PkNotice& notice)
{
    PkUtil::appendChat(0, notice.fromUserId(), notice.msg());
    Bus::post<EVENT_PK_USER_CHAT>();
}

void PkConnectionWidget::onPkRoomStart(const PkNotice& notice)
{
    const PkRoom room = roomOf(notice);
    if (room.id() <= 0) {
        return;
    }
    // The owner's own start reply may have announced this contest already.
    const bool announced = PkUtil::pkRoom().isStart();
    setPkRoomMsg(room);
    if (!announced) {
        statusLine(0, QStringLiteral("拼字已开始"));
        if (isChatWindowVisible()) {
            Bus::post<EVENT_PK_ROOM_START>();
        } else {
            showRoomNews(QStringLiteral("<h3>拼字房间</h3>拼字已经开始，赶快去码字吧！"), ToastDialog::Success);
        }
    }
    startUploadPkCountTimer();
}

void PkConnectionWidget::onPkRoomFinish(const PkNotice& notice)
{
    const PkRoom room = roomOf(notice);
    if (room.id() <= 0) {
        return;
    }
    setPkRoomMsg(room);
    stopUploadPkCountTimer();
    PkUtil::appendChat(100, 0, notice.msg());
    // The result comes while the user may be writing: shown, but the keys stay there.
    showPkRoomChatWindow();
    PkNotice finished(notice);
    Bus::post<EVENT_PK_ROOM_FINISH>(&finished);
    // The contest's rewards (tickets, experience) are on the user's record now: the home
    // page fetches it again.
    Bus::post<EVENT_USER_DATA_REFRESH>();
}

void PkConnectionWidget::onUserReady(const PkNotice& notice)
{
    PkRoom& room = PkUtil::pkRoom();
    const bool ready = notice.msg() == QLatin1String("true");
    const qsizetype index = memberIndex(room, notice.fromUserId());
    if (index >= 0) {
        QList<PkUser> members = room.userList();
        members[index].setIsReady(ready);
        room.setUserList(members);
    }
    statusLine(notice.fromUserId(), QStringLiteral("用户【%1】%2")
                                        .arg(nameOf(room, notice.fromUserId()),
                                             ready ? QStringLiteral("已准备") : QStringLiteral("取消准备")));
    Bus::post<EVENT_PK_USER_READY>();
}

void PkConnectionWidget::onUserCount(const PkNotice& notice)
{
    // The frame speaks for the count only: the rest of the member stays as the room has it.
    const PkUser counted = memberOf(notice);
    PkRoom& room = PkUtil::pkRoom();
    const qsizetype index = counted.id() > 0 ? memberIndex(room, counted.id()) : -1;
    if (index >= 0 && counted.get(QStringLiteral("count")).isDouble()) {
        QList<PkUser> members = room.userList();
        members[index].setCount(counted.count());
        room.setUserList(members);
    }
    // Counts that arrive together are announced once, on the next turn of the event loop.
    if (!countTimer->isActive()) {
        countTimer->start();
    }
}

void PkConnectionWidget::onUserKick(const PkNotice& notice)
{
    const qint64 removed = notice.msg().toLongLong();
    if (removed > 0 && removed == CloudUtil::getUserId()) {
        closePkWebsocket();
        closePkRoomChatWindow(QString());
        showRoomNews(QStringLiteral("<h3>拼字房间</h3>非常抱歉，您已被房主请出房间！"), ToastDialog::Error);
        return;
    }
    PkRoom room = PkUtil::pkRoom();
    const QString name = nameOf(room, removed);
    const qsizetype index = memberIndex(room, removed);
    if (index >= 0) {
        QList<PkUser> members = room.userList();
        members.removeAt(index);
        setMembers(room, members);
    }
    statusLine(removed, QStringLiteral("用户【%1】被房主踢出").arg(name));
    setPkRoomMsg(room);
    Bus::post<EVENT_PK_USER_KICK>();
}

void PkConnectionWidget::onPkRoomClose(const PkNotice& notice)
{
    closePkRoomChatWindow(notice.msg());
    closePkWebsocket();
}

void PkConnectionWidget::showRoomNews(const QString& html, int type)
{
    ToastDialog::showToastDialog(window(), html, ToastDialog::Type(type), ToastDialog::Bottom | ToastDialog::Right, 0,
                                 ToastDialog::LinkCallback(), Qt::RichText);
}

void PkConnectionWidget::startUploadPkCountTimer()
{
    if (uploadTimerId == -1) {
        uploadTimerId = startTimer(UPLOAD_INTERVAL_MS, Qt::CoarseTimer);
    }
}

void PkConnectionWidget::stopUploadPkCountTimer()
{
    if (uploadTimerId != -1) {
        killTimer(uploadTimerId);
        uploadTimerId = -1;
    }
}

void PkConnectionWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == uploadTimerId) {
        uploadPkCount();
    }
}

void PkConnectionWidget::uploadPkCount()
{
    if (isUploading) {
        return;
    }
    isUploading = true;
    const int count = PkUtil::pkCount();
    PkUtil::resetPkCount();
    if (count < 1) {
        isUploading = false;
        return;
    }
    QPointer<PkConnectionWidget> self(this);
    CloudUtil::addPkUserCount(count, [self, count](bool ok, const QString& message) {
        if (!ok) {
            PkUtil::addPkCount(count);
        }
        if (!self) {
            return;
        }
        self->isUploading = false;
        if (!ok) {
            ToastDialog::error(self->window(), QStringLiteral("上传拼字字数失败，") + message);
        }
    });
}

void PkConnectionWidget::leaveRoom()
{
    QPointer<PkConnectionWidget> self(this);
    if (!BaseDialog::confirm(window(), QStringLiteral("离开拼字房间"), QStringLiteral("您是否确定要离开拼字房间吗？"))
        || !self) {
        return;
    }
    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("离开房间"));
    CloudUtil::leavePkRoom([self, loading](bool ok, const QString& message) {
        if (loading) {
            loading->close();
        }
        if (!self) {
            return;
        }
        if (ok) {
            ToastDialog::success(self, QStringLiteral("已离开房间"));
            Bus::post<EVENT_PK_LEAVE_ROOM>();
        } else {
            ToastDialog::error(self, QStringLiteral("离开房间失败，") + message);
        }
    });
}

bool PkConnectionWidget::requireClose()
{
    if (!PkUtil::isStayingRoom()) {
        return true;
    }
    // Asked over the window in front: during a logout that is the settings window, which
    // blocks the main window.
    const QString leaving = CloseCheck::isLogout() ? QStringLiteral("退出登录") : QStringLiteral("退出程序");
    return BaseDialog::confirm(CloseCheck::questionWindow(this), QStringLiteral("退出"),
                               QStringLiteral("当前正处于拼字状态，是否确认%1？\n【注】%1不会退出拼字房间。").arg(leaving));
}
