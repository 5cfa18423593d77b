/*
 * Shows a paged list of PK rooms and leads the user into one of them. loadPkRoomList requests a
 * page and applyPkRoomList takes the reply; the loading flag set by the first and cleared by the
 * second keeps requests from overlapping. Tile clicks, the number prompt and invitations meet in
 * the two enterPkRoom overloads: the bool one prompts for what is missing, the QString one sends
 * the request and returns to the first when the password has to be asked for. Prompts and requests
 * can outlast the page, so the code after them checks a QPointer to it.
 */
#include "pk/pkroomwidget.h"

#include "core/bus.h"
#include "core/utils.h"
#include "pk/createpkroomdialog.h"
#include "pk/pkconnectionwidget.h"
#include "pk/pkroomlistdelegate.h"
#include "pk/pkroomlistmodel.h"
#include "pk/pkwidgets.h"
#include "pk/ticketandkeywidget.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/emptydialog.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "store/cache/cachemanager.h"
#include "widgets/svgtoolbutton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using PkWidgets::newButton;

// The text of an input dialog on parent, or null when it was not accepted.
QString askText(QWidget* parent, const QString& content, int minLen, int maxLen)
{
    // A dialog that was not accepted yields no value, which becomes a null string; callers test
    // isNull to tell a cancelled prompt from typed text.
    return runDialog(BaseDialog::showDialog(parent, QStringLiteral("加入拼字房间"), content, true, QString(), minLen, maxLen),
                     [](BaseDialog& dialog) { return dialog.getEditText(); })
        .value_or(QString());
}

} // namespace

PkRoomWidget::PkRoomWidget(QWidget* parent)
    : InitWidget(parent)
{
    setupUi();
    quickEnterButton->hide();
    EventBus::getDefault()->subscribe(this, {EVENT_SKIN_CHANGED, EVENT_PK_JOIN_ROOM});
    connect(PkUtil::session(), &PkSession::roomChanged, this, [this] {
        // Once the user has left there is no current room to show, so the tile keeps what it
        // showed last.
        if (PkUtil::isStayingRoom()) {
            showRoom(PkUtil::pkRoom());
        }
    });
}

PkRoomWidget::~PkRoomWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

void PkRoomWidget::setupUi()
{
    setObjectName(QStringLiteral("PkRoomWidget"));
    auto* pkRoomLayout = new QHBoxLayout(this);
    pkRoomLayout->setObjectName(QStringLiteral("pkRoomLayout"));

    leftWidget = new QWidget(this);
    leftWidget->setObjectName(QStringLiteral("leftWidget"));
    auto* leftLayout = new QVBoxLayout(leftWidget);
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    auto* titleLabel = new QLabel(QStringLiteral("房间列表"), leftWidget);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLayout->addWidget(titleLabel);
    refreshButton = new SvgToolButton(leftWidget);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setSvgFile(QStringLiteral(":/res/svg/ic_refresh.svg"));
    refreshButton->setIconSize(QSize(16, 16));
    refreshButton->setToolTip(QStringLiteral("刷新房间列表"));
    titleLayout->addWidget(refreshButton);
    titleLayout->addStretch(1);
    quickEnterButton =
        newButton(leftWidget, "quickEnterButton", QStringLiteral("快速加入"), QStringLiteral(":/res/svg/ic_quick_enter.svg"));
    titleLayout->addWidget(quickEnterButton);
    enterRoomButton = newButton(leftWidget, "enterRoomButton", QStringLiteral("加入房间"), QStringLiteral(":/res/svg/ic_add.svg"));
    titleLayout->addWidget(enterRoomButton);
    createRoomButton =
        newButton(leftWidget, "createRoomButton", QStringLiteral("创建房间"), QStringLiteral(":/res/svg/ic_new.svg"));
    titleLayout->addWidget(createRoomButton);
    leftLayout->addLayout(titleLayout);
    roomListView = new QListView(leftWidget);
    roomListView->setObjectName(QStringLiteral("roomListView"));
    roomListView->setFrameShape(QFrame::NoFrame);
    roomListView->setViewMode(QListView::IconMode);
    roomListView->setMovement(QListView::Snap);
    roomListView->setResizeMode(QListView::Adjust);
    roomListView->setMouseTracking(true);
    leftLayout->addWidget(roomListView);
    pkRoomLayout->addWidget(leftWidget, 1);

    auto* rightLayout = new QVBoxLayout();
    rightLayout->setObjectName(QStringLiteral("rightLayout"));
    ticketAndKeyWidget = new TicketAndKeyWidget(this);
    ticketAndKeyWidget->setObjectName(QStringLiteral("ticketAndKeyWidget"));
    ticketAndKeyWidget->setFixedSize(240, 120);
    rightLayout->addWidget(ticketAndKeyWidget);
    pkConnectionWidget = new PkConnectionWidget(this);
    pkConnectionWidget->setObjectName(QStringLiteral("pkConnectionWidget"));
    pkConnectionWidget->setFixedWidth(240);
    pkConnectionWidget->setMinimumHeight(150);
    rightLayout->addWidget(pkConnectionWidget);
    rightLayout->addStretch(1);
    pkRoomLayout->addLayout(rightLayout);
}

void PkRoomWidget::init()
{
    setQSS();
    loadPkRoomList();
    connect(roomListView, &QListView::clicked, this, &PkRoomWidget::onPkRoomItemClicked);
    connect(refreshButton, &SvgToolButton::clicked, this, &PkRoomWidget::refresh);
    // Reaching the end of the scroll range asks for the next page. The value may hit the maximum
    // several times while a reply is pending; loadPkRoomList drops those extra calls.
    connect(roomListView->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == roomListView->verticalScrollBar()->maximum()) {
            loadPkRoomList();
        }
    });
    connect(createRoomButton, &SvgToolButton::clicked, this, &PkRoomWidget::createRoom);
    // The id 0 stands for "not known yet" and makes enterPkRoom ask for the number.
    connect(enterRoomButton, &SvgToolButton::clicked, this, [this] { enterPkRoom(0, false); });
}

void PkRoomWidget::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/pkroom.qss"));
}

void PkRoomWidget::onEventBus(int event, void* msg)
{
    if (event == EVENT_SKIN_CHANGED) {
        setQSS();
    } else if (event == EVENT_PK_JOIN_ROOM) {
        const PkRoom* invited = Bus::payload<EVENT_PK_JOIN_ROOM>(msg);
        if (!invited) {
            return;
        }
        // A copy: the invitation is only lent for the delivery, and the join runs prompts.
        const PkRoom room = *invited;
        // An id of 0 must not get through: enterPkRoom would take it as a request to prompt for a
        // room number.
        if (room.id() <= 0) {
            return;
        }
        // The invitation carries the password of a locked room, so the request goes out without a
        // prompt. For an open room, false selects the bool overload, which sends an empty
        // password.
        if (room.isLock()) {
            enterPkRoom(room.id(), room.password());
        } else {
            enterPkRoom(room.id(), false);
        }
    }
}

void PkRoomWidget::refresh()
{
    if (model) {
        // Clearing comes before loading because the request's offset is the number of rooms
        // listed; with the old rooms still there, the reply would be the page after them instead
        // of the first one.
        model->setItems({});
    }
    loadPkRoomList();
}

void PkRoomWidget::createRoom()
{
    runDialog(new CreatePkRoomDialog(window()));
}

int PkRoomWidget::pageSize(int screenHeight)
{
    // The integer division comes first, so only full hundreds count: 1080 gives 10 * 4 = 40 rooms,
    // 768 gives 7 * 4 = 28.
    return screenHeight / 100 * 4;
}

void PkRoomWidget::loadPkRoomList()
{
    // Pages are requested by offset, so a second request before the first reply would fetch the
    // same rooms again.
    if (loading) {
        return;
    }
    if (!model) {
        // Made on the first load and then kept. The model works on rooms, the list whose size
        // serves below as the offset and afterwards decides on the empty state.
        model = new PkRoomListModel(rooms, roomListView);
        delegate = new PkRoomListDelegate(roomListView);
        roomListView->setModel(model);
        roomListView->setItemDelegate(delegate);
    }
    loading = true;
    // Stays disabled until the reply is applied, so a refresh cannot clear the list while a page
    // for the old offset is on its way.
    refreshButton->setEnabled(false);
    // A notice left by an earlier empty result goes before the new request; applyPkRoomList puts
    // up another if there is still nothing to show.
    if (emptyDialog) {
        emptyDialog->close();
        emptyDialog->deleteLater();
        emptyDialog = nullptr;
    }
    resetListRect();
    QPointer<LoadingDialog> loadingDialog = LoadingDialog::showLoading(leftWidget, QStringLiteral("获取拼字列表中"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int count = pageSize(screen ? screen->geometry().height() : 0);
    // The callback is not tied to this widget, so it holds guarded pointers and tests the dialog
    // and the page separately; either may be gone when the reply comes.
    QPointer<PkRoomWidget> self(this);
    CloudUtil::getPkRoomList(int(rooms.size()), count,
                             [self, loadingDialog](const QList<PkRoom>& page, bool ok, const QString& message) {
                                 if (loadingDialog) {
                                     loadingDialog->close();
                                 }
                                 if (self) {
                                     self->applyPkRoomList(page, ok, message);
                                 }
                             });
}

void PkRoomWidget::applyPkRoomList(const QList<PkRoom>& page, bool ok, const QString& message)
{
    // Cleared on success and failure alike; otherwise one failed request would block every later
    // load.
    loading = false;
    if (ok && !page.isEmpty()) {
        CacheManager* cache = CacheManager::getInstance();
        // One transaction covers the whole page of owners instead of one for each saved row.
        cache->transaction([&page, cache] {
            for (const PkRoom& room : page) {
                UserDataCache owner(room.userId(), room.userName(), QString(), room.userImgUrl(), QString(), QVariant(),
                                    QDateTime());
                cache->saveUserCache(owner);
            }
        });
        for (const PkRoom& room : page) {
            Utils::downloadUserImg(room.userId());
        }
        if (model) {
            model->appendItems(page);
        } else {
            rooms.append(page);
        }
    } else if (!ok) {
        // An empty page with ok set is no error: it adds nothing and shows no toast.
        ToastDialog::error(leftWidget, QStringLiteral("获取房间列表失败，") + message);
    }
    // Judged by the whole list, not by this page, so a failed first load shows the notice too,
    // while an empty page after others does not.
    if (rooms.isEmpty()) {
        emptyDialog = EmptyDialog::showEmpty(leftWidget, QStringLiteral("无房间列表"), false);
    }
    refreshButton->setEnabled(true);
}

void PkRoomWidget::showRoom(const PkRoom& room)
{
    if (model) {
        model->updateItem(room);
    }
}

void PkRoomWidget::resetListRect()
{
    // A contents width of 1300 gives 1300 / 420 = 3 columns. The cell width is then the children's
    // width divided by 3, less 10 pixels. Under 420 the division gives 0, and qMax keeps the next
    // line from dividing by zero.
    const int columns = qMax(1, roomListView->contentsRect().width() / 420);
    roomListView->setGridSize(QSize(roomListView->childrenRect().width() / columns - 10, 100));
}

void PkRoomWidget::resizeEvent(QResizeEvent* event)
{
    InitWidget::resizeEvent(event);
    resetListRect();
}

void PkRoomWidget::showEvent(QShowEvent* event)
{
    InitWidget::showEvent(event);
    // The list's geometry may have changed while the page was hidden, so the grid is measured
    // again on showing.
    resetListRect();
}

void PkRoomWidget::onPkRoomItemClicked(const QModelIndex& index)
{
    if (!index.isValid()) {
        return;
    }
    const PkRoom room = index.data(Qt::UserRole).value<PkRoom>();
    // Started rooms cannot be joined from their tile, and an id of 0 would open the number prompt.
    if (room.isStart() || room.id() <= 0) {
        return;
    }
    enterPkRoom(room.id(), room.isLock());
}

void PkRoomWidget::enterPkRoom(qint64 roomId, bool askPassword)
{
    // Tested before any prompt, so the user does not type a number or password for nothing. The
    // retry after a refused password passes through here as well.
    if (PkUtil::isStayingRoom()) {
        ToastDialog::error(window(), QStringLiteral("您已加入拼字房间，不能重复加入"));
        return;
    }
    QPointer<PkRoomWidget> self(this);
    if (roomId == 0) {
        const QString number = askText(window(), QStringLiteral("请输入房间号"), 6, 10);
        // The prompt runs while other events are handled, so the page may have been destroyed by
        // the time it returns; self is tested before any member is used again.
        if (number.isNull() || !self) {
            return;
        }
        roomId = number.toLongLong();
        // toLongLong returns 0 for text that is not a number or does not fit, so this one test
        // refuses letters, zero and negative numbers.
        if (roomId < 1) {
            ToastDialog::error(window(), QStringLiteral("请输入正确的房间号"));
            return;
        }
    }
    if (!askPassword) {
        // The argument must be a QString: a plain string literal would convert to bool first and
        // call this same overload again.
        enterPkRoom(roomId, QString());
        return;
    }
    const QString password = askText(window(), QStringLiteral("加入拼字房间(%1)需要密码，请输入").arg(roomId), 6, 6);
    if (!password.isNull() && self) {
        enterPkRoom(roomId, password);
    }
}

void PkRoomWidget::enterPkRoom(qint64 roomId, const QString& password)
{
    QPointer<LoadingDialog> loadingDialog = LoadingDialog::showLoading(window(), QStringLiteral("加入拼字房间"));
    QPointer<PkRoomWidget> self(this);
    PkUtil::session()->enterRoom(roomId, password, this, [self, loadingDialog, roomId](int code, const QString& message) {
        if (loadingDialog) {
            loadingDialog->close();
        }
        if (!self) {
            return;
        }
        // Entered (200): the session took the user into the room, and the tile follows it.
        if (code == -10) {
            // On this code the password prompt opens, also for a room first tried without one.
            // Each further refusal asks again until the user cancels the prompt; other codes but
            // 200 end in the toast.
            self->enterPkRoom(roomId, true);
        } else if (code != 200) {
            ToastDialog::error(self->window(), QStringLiteral("加入拼字房间失败，") + message);
        }
    });
}
