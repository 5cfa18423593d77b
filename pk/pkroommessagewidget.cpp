/*
 * Shows the session's PK room in a small movable window and keeps it current. The session's room
 * and member signals lead to updateMessage(), which fills the labels, makes the member list's
 * model on its first run, and starts or stops the one-second timer that refreshes the time text.
 * Chat lines take a separate path: they only raise a count, which openChatWindow() clears.
 * Placement on opening, dragging and resizing ends in moveToAllVisible().
 */
#include "pk/pkroommessagewidget.h"

#include "core/constants.h"
#include "core/utils.h"
#include "pk/pkroomlabels.h"
#include "pk/pkroomprogress.h"
#include "pk/pkroomuserlistdelegate.h"
#include "pk/pkroomuserlistmodel.h"
#include "pk/pkwidgets.h"
#include "pksession/pksession.h"
#include "service/cloudutil.h"
#include "shell/visiblearea.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

using PkWidgets::newIcon;

QLabel* newLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The areas leave out task bars and docks. They are read anew on each call, so a screen plugged in
// or removed counts from the next move on.
QList<QRect> availableGeometries()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas << screen->availableGeometry();
    }
    return areas;
}

} // namespace

PkRoomMessageWidget::PkRoomMessageWidget(PkSession* session, QWidget* parent)
    : GvWindow(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint)
    , session(session)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // On macOS a tool window otherwise disappears while another application is active.
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setupUi();
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/pkroommessage.qss"));
    Utils::SetBorderOrTitleBar(this);
    // The labels and the list view must exist by now, so setupUi() comes first. This call also
    // makes the list model, before a session signal can ask for an update.
    updateMessage();
    connect(session, &PkSession::roomChanged, this, &PkRoomMessageWidget::updateMessage);
    connect(session, &PkSession::membersUpdated, this, &PkRoomMessageWidget::updateMessage);
    connect(session, &PkSession::chatAppended, this, [this](int fromOthers) {
        // The other members' lines, not the user's own nor the status lines.
        if (fromOthers > 0) {
            // Lines add up until the arrow is pressed: a signal with 2 and then one with 3 show 5.
            unreadCount += fromOthers;
            openPkRoomWindowButton->setShowRedPoint(true, unreadCount);
        }
    });
}

// Builds the empty widgets from top to bottom: title row, two rows of room facts, member list. The
// texts and icon states are left to updateMessage().
void PkRoomMessageWidget::setupUi()
{
    setObjectName(QStringLiteral("PkRoomMessageWidget"));
    setWindowTitle(QStringLiteral("拼字信息"));
    resize(220, 300);
    setMinimumHeight(200);
    setMaximumSize(400, 600);

    auto* outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("pkRoomMessageLayout"));
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* mainWidget = new QFrame(this);
    mainWidget->setObjectName(QStringLiteral("mainWidget"));
    outer->addWidget(mainWidget);
    auto* mainLayout = new QVBoxLayout(mainWidget);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(5, 5, 5, 5);
    mainLayout->setSpacing(2);

    auto* titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    QLabel* titleLabel = newLabel(mainWidget, "titleLabel");
    titleLabel->setText(QStringLiteral("拼字信息"));
    titleLayout->addWidget(titleLabel, 1);
    openPkRoomWindowButton = new SvgToolButton(mainWidget);
    openPkRoomWindowButton->setObjectName(QStringLiteral("openPkRoomWindowButton"));
    openPkRoomWindowButton->setSvgFile(Constants::SVG_RIGHT_ARROW_PATH);
    titleLayout->addWidget(openPkRoomWindowButton);
    mainLayout->addLayout(titleLayout);

    auto* msgLayout1 = new QHBoxLayout();
    msgLayout1->setObjectName(QStringLiteral("msgLayout1"));
    msgLayout1->setSpacing(2);
    roomNoLabel = newLabel(mainWidget, "roomNoLabel");
    roomNoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    msgLayout1->addWidget(roomNoLabel);
    roomTypeLabel = newLabel(mainWidget, "roomTypeLabel");
    msgLayout1->addWidget(roomTypeLabel);
    roomTargetLabel = newLabel(mainWidget, "roomTargetLabel");
    msgLayout1->addWidget(roomTargetLabel);
    // The stretch takes the spare width, which keeps the member count at the right edge.
    msgLayout1->addStretch(1);
    userCountLabel = newLabel(mainWidget, "userCountLabel");
    msgLayout1->addWidget(userCountLabel);
    mainLayout->addLayout(msgLayout1);

    auto* msgLayout2 = new QHBoxLayout();
    msgLayout2->setObjectName(QStringLiteral("msgLayout2"));
    msgLayout2->setSpacing(2);
    roomStatusLabel = newLabel(mainWidget, "roomStatusLabel");
    msgLayout2->addWidget(roomStatusLabel);
    roomTimeLabel = newLabel(mainWidget, "roomTimeLabel");
    msgLayout2->addWidget(roomTimeLabel);
    msgLayout2->addStretch(1);
    computerLabel = newIcon(mainWidget, "computerLabel", Constants::SVG_PK_ROOM_COMPUTER_PATH, 16);
    msgLayout2->addWidget(computerLabel);
    phoneLabel = newIcon(mainWidget, "phoneLabel", Constants::SVG_PK_ROOM_PHONE_PATH, 16);
    msgLayout2->addWidget(phoneLabel);
    lockLabel = newIcon(mainWidget, "lockLabel", Constants::SVG_PK_ROOM_LOCK_PATH, 14);
    msgLayout2->addWidget(lockLabel);
    mainLayout->addLayout(msgLayout2);

    userListView = new QListView(mainWidget);
    userListView->setObjectName(QStringLiteral("userListView"));
    userListView->setFrameShape(QFrame::NoFrame);
    userListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    userListView->setSelectionMode(QAbstractItemView::NoSelection);
    userListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    userListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list is the item with a stretch factor, so a taller window gives its extra height to the
    // members.
    mainLayout->addWidget(userListView, 1);
}

void PkRoomMessageWidget::init()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The default place, which a kept geometry may replace below. With an available area of 1920
    // by 1040 and a window of 220 by 300 this is x 1700, y 370.
    move(available.width() - width(), available.height() / 2 - height() / 2);
    // The point 0, 0 is where a window stands that was never placed: a geometry kept there
    // came from a window closed before its first show, not from the user's placement.
    if (VisibleArea::keptCorner(this) != QPoint(0, 0)) {
        restoreWindowGeometry();
    }
    // A restored place may lie on a screen that is no longer there, so the check comes after the
    // restore.
    move(moveToAllVisible(pos()));
    connect(openPkRoomWindowButton, &SvgToolButton::clicked, this, &PkRoomMessageWidget::openChatWindow);
}

void PkRoomMessageWidget::updateMessage()
{
    PkRoom& room = session->pkRoom();
    PkRoomLabels{roomNoLabel, roomTypeLabel, roomTargetLabel, userCountLabel, roomStatusLabel, lockLabel, computerLabel,
                 phoneLabel}
        .show(room);

    // Made once and kept; later updates only hand new contents to the model. The false asks the
    // delegate for rows without buttons.
    if (!userListModel) {
        userListModel = new PkRoomUserListModel(CloudUtil::getUserId(), room, userListView);
        userListDelegate = new PkRoomUserListDelegate(false, userListView);
        userListView->setModel(userListModel);
        userListView->setItemDelegate(userListDelegate);
    }
    // The id -1 stands for no running timer. Testing it keeps repeated updates of a started room
    // from starting a second timer, whose predecessor could then no longer be stopped.
    if (room.isStart()) {
        if (startedTimerId == -1) {
            startedTimerId = startTimer(1000, Qt::CoarseTimer);
        }
    } else if (startedTimerId != -1) {
        killTimer(startedTimerId);
        startedTimerId = -1;
    }
    // Called for a room that is not running too, since this is what hides the time label once the
    // timer has stopped.
    updateStartedTimeText();
    userListModel->setItems(room);
}

void PkRoomMessageWidget::updateStartedTimeText()
{
    const PkRoom& room = session->pkRoom();
    roomTimeLabel->setVisible(room.isStart());
    // Minutes are cut, not rounded: 125 seconds after the start read as 2.
    roomTimeLabel->setText(QStringLiteral("已进行 %1 分钟").arg(PkRoomProgress::elapsedMinutes(room)));
}

QPoint PkRoomMessageWidget::moveToAllVisible(const QPoint& p, const QSize& size, const QList<QRect>& screens)
{
    if (screens.isEmpty()) {
        return p;
    }
    const QRect window(p, size);
    // The limit starts as the first screen's corner, for a window that touches no screen, and then
    // follows the last touched screen in the list.
    QPoint limit = screens.first().bottomRight();
    bool topLeftShown = false;
    bool bottomRightShown = false;
    for (const QRect& area : screens) {
        // The two corners are noted separately and may lie on different screens, so a window
        // straddling two neighbouring screens is left where it is.
        topLeftShown = topLeftShown || area.contains(p);
        bottomRightShown = bottomRightShown || area.contains(window.bottomRight());
        if (topLeftShown && bottomRightShown) {
            return p;
        }
        if (area.intersects(window)) {
            limit = area.bottomRight();
        }
    }
    // With a screen whose right edge is 1919 and a window 220 wide, an x of 1800 becomes 1699. A
    // negative coordinate becomes 0 without looking at the limit.
    const int x = p.x() < 0 ? 0 : std::min(p.x(), limit.x() - size.width());
    const int y = p.y() < 0 ? 0 : std::min(p.y(), limit.y() - size.height());
    return QPoint(x, y);
}

QPoint PkRoomMessageWidget::moveToAllVisible(const QPoint& p) const
{
    return moveToAllVisible(p, size(), availableGeometries());
}

void PkRoomMessageWidget::openChatWindow()
{
    // The count is cleared before the signal goes out, so a receiver that reads unreadChatCount()
    // finds 0.
    unreadCount = 0;
    openPkRoomWindowButton->setShowRedPoint(false);
    emit chatWindowWanted();
}

void PkRoomMessageWidget::mousePressEvent(QMouseEvent* event)
{
    GvWindow::mousePressEvent(event);
    // A press the base class has taken for itself must not begin a drag.
    if (event->isAccepted()) {
        return;
    }
    isDragging = event->buttons().testFlag(Qt::LeftButton);
    // Both starting points are kept, so each move is worked out from the press and not from the
    // previous move. Clamping at a screen edge therefore adds no drift.
    pressGlobalPos = event->globalPosition().toPoint();
    pressWindowPos = pos();
}

void PkRoomMessageWidget::mouseMoveEvent(QMouseEvent* event)
{
    GvWindow::mouseMoveEvent(event);
    // The button is tested again, so a drag ends even if its release never reached this window.
    if (isDragging && event->buttons().testFlag(Qt::LeftButton)) {
        // Pressed at 1000, 500 with the window at 900, 400, a pointer at 1010, 520 puts the window
        // at 910, 420.
        move(moveToAllVisible(event->globalPosition().toPoint() - pressGlobalPos + pressWindowPos));
    }
}

void PkRoomMessageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    GvWindow::mouseReleaseEvent(event);
    isDragging = false;
}

void PkRoomMessageWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == startedTimerId) {
        updateStartedTimeText();
    }
}

void PkRoomMessageWidget::resizeEvent(QResizeEvent* event)
{
    GvWindow::resizeEvent(event);
    const QSize before = event->oldSize();
    // The first resize event carries no valid old size, so there is no former right edge to
    // compare.
    if (!before.isValid()) {
        return;
    }
    // The room's texts widen or narrow it in place: at the right edge of a screen it keeps
    // to that edge, and it stays whole on the screens.
    QPoint corner = pos();
    // The minus 1 matches QRect::right(), which names the last column inside. At x 1700 and width
    // 220 that is 1919; grown to 260 on a screen ending there, the window goes to x 1660 and still
    // ends at 1919.
    const int right = corner.x() + before.width() - 1;
    const QScreen* screen = QGuiApplication::screenAt(QPoint(right, corner.y()));
    if (screen && screen->availableGeometry().right() == right) {
        corner.rx() -= width() - before.width();
    }
    corner = moveToAllVisible(corner);
    if (corner != pos()) {
        move(corner);
    }
}

void PkRoomMessageWidget::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first; visibility is then tested while the window has not
    // yet been hidden by this close.
    GvWindow::closeEvent(event);
    // Only a place it has on screen is kept: a window torn down before its first show has
    // none yet, and a hidden one kept its place when it was closed by hand.
    if (getIsInit() && isVisible()) {
        saveWindowGeometry();
    }
}
