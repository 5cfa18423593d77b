/*
 * Lists the user's fans or the users followed, page by page, and lets each be messaged, viewed,
 * followed or unfollowed. loadNext asks relations for a page, and the signal that answers appends
 * the rows or reports the failure. A follow change goes from onButtonClick to relations and comes
 * back through showFollowChange or followFailed, with the page disabled in between. Changes
 * announced on the event bus are applied to the same model, so a row is looked up by user id each
 * time and not remembered by position.
 */
#include "social/followandfanswidget.h"

#include "core/bus.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "social/followrelations.h"
#include "social/followsandfanslistdelegate.h"
#include "social/profilefigures.h"
#include "social/userdetaildialog.h"
#include "widgets/svgtoolbutton.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr int PAGE_SIZE = 50;
}

FollowAndFansWidget::FollowAndFansWidget(FollowsAndFansListModel::Type type, QWidget* parent)
    : InitWidget(parent)
    , relations(new FollowRelations(this))
    , counts(new ProfileFigures(0, this))
    , type(type)
{
    setupUi();
}

FollowAndFansWidget::~FollowAndFansWidget()
{
    // The bus must not be left with a pointer to a deleted page.
    EventBus::getDefault()->unsubscribe(this, {});
    // Their shades lie over the window: they would outlive the page.
    closeListLoading();
    if (followLoading) {
        followLoading->close();
    }
}

void FollowAndFansWidget::setupUi()
{
    setObjectName(QStringLiteral("FollowAndFansWidget"));
    resize(316, 453);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("FollowAndFansLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menuLayout = new QHBoxLayout();
    menuLayout->setObjectName(QStringLiteral("menuLayout"));
    titleLabel = new QLabel(QStringLiteral("共 0 个"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setIndent(10);
    menuLayout->addWidget(titleLabel);
    refreshButton = new SvgToolButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("刷新"));
    refreshButton->setSvgFile(QStringLiteral(":/res/svg/ic_refresh.svg"));
    menuLayout->addWidget(refreshButton);
    layout->addLayout(menuLayout);
    view = new QListView(this);
    view->setObjectName(QStringLiteral("listView"));
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without this policy the view does not emit customContextMenuRequested, and openMenu would
    // not run.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(view);
}

void FollowAndFansWidget::init()
{
    listModel = new FollowsAndFansListModel(QList<Friend>(), type, view);
    delegate = new FollowsAndFansListDelegate(view);
    view->setModel(listModel);
    view->setItemDelegate(delegate);

    QScrollBar* bar = view->verticalScrollBar();
    // Reaching the bottom asks for the next page. Appended rows raise the maximum, so the one
    // after that waits until the user scrolls down again.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value == bar->maximum()) {
            loadNext();
        }
    });
    connect(view, &QListView::doubleClicked, this, &FollowAndFansWidget::openChat);
    connect(view, &QListView::customContextMenuRequested, this, &FollowAndFansWidget::openMenu);
    connect(delegate, &FollowsAndFansListDelegate::onButtonClicked, this, &FollowAndFansWidget::onButtonClick);
    connect(refreshButton, &SvgToolButton::clicked, this, &FollowAndFansWidget::refresh);

    menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("发送消息")), &QAction::triggered, this,
            [this] { openChat(view->currentIndex()); });
    // openMenu finds this action by its position, 1, to set its text, so an action added before it
    // would get the wrong label. The button number 0 is ignored by onButtonClick.
    connect(menu->addAction(isFans() ? QStringLiteral("添加关注") : QStringLiteral("移除关注")), &QAction::triggered,
            this, [this] { onButtonClick(view->currentIndex(), 0); });
    connect(menu->addAction(QStringLiteral("查看资料")), &QAction::triggered, this,
            [this] { openUserDetail(view->currentIndex(), menuPos); });

    connect(relations, &FollowRelations::pageLoaded, this, [this](const QList<Friend>& page) {
        listModel->appendFriends(page);
        closeListLoading();
    });
    // The rows already loaded stay, and since the offset is their number, the next try asks for
    // the same page again.
    connect(relations, &FollowRelations::pageFailed, this, [this](const QString& message) {
        ToastDialog::error(
            this, QStringLiteral("获取%1列表失败，%2").arg(isFans() ? QStringLiteral("粉丝") : QStringLiteral("关注"), message));
        closeListLoading();
    });
    connect(relations, &FollowRelations::followChanged, this, &FollowAndFansWidget::showFollowChange);
    // The page was disabled when the change was asked for, so a failure has to enable it again as
    // well.
    connect(relations, &FollowRelations::followFailed, this, [this](const Friend&, bool, const QString& message) {
        endFollowChange();
        ToastDialog::error(this, message);
    });
    connect(counts, &ProfileFigures::countsLoaded, this, [this](qint64 fans, qint64 follows) {
        titleLabel->setText(QStringLiteral("共 %1 个").arg(isFans() ? fans : follows));
    });

    EventBus::getDefault()->subscribe(this, {EVENT_FOLLOWED, EVENT_UNFOLLOWED});
    loadNext();
}

void FollowAndFansWidget::refresh()
{
    // The page on its way is dropped first: while one counts as loading, loadNext returns at once,
    // and its rows belong to the list being emptied. Its note is closed here, before loadNext puts
    // a new one in listLoading.
    relations->dropPendingPage();
    closeListLoading();
    listModel->setFriends(QList<Friend>());
    view->reset();
    loadNext();
}

void FollowAndFansWidget::loadNext()
{
    // Emptying or scrolling the list can call this again through the scroll bar while a page is
    // loading. Returning before the note is made keeps listLoading on the one that the answer will
    // close.
    if (relations->isLoadingPage()) {
        return;
    }
    listLoading = LoadingDialog::showLoading(this, QStringLiteral("获取列表中..."));
    refreshCount();
    // The offset is the number of rows held: 0, then 50, then 100. After an unfollow takes one of
    // 50 rows away it is 49, which matches a list that has also become one shorter at the service.
    relations->loadPage(isFans(), int(listModel->getFriends().size()), PAGE_SIZE);
}

void FollowAndFansWidget::closeListLoading()
{
    if (listLoading) {
        listLoading->close();
    }
}

void FollowAndFansWidget::refreshCount()
{
    counts->loadCounts();
}

void FollowAndFansWidget::openChat(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= listModel->rowCount()) {
        return;
    }
    // The event carries the address of this copy, which ends with the call, so a subscriber must
    // copy what it keeps.
    Friend peer = listModel->getFriends().at(index.row());
    Bus::post<EVENT_OPEN_CHAT>(&peer);
}

QString FollowAndFansWidget::followActionText(const Friend& entry) const
{
    // This is the opposite of the unfollow test in onButtonClick, and the two must change together
    // or the menu would name one action and do the other. A fan with isEachOther 0 can be
    // followed; any other entry can only be unfollowed.
    return isFans() && entry.isEachOther() == 0 ? QStringLiteral("添加关注") : QStringLiteral("移除关注");
}

void FollowAndFansWidget::openMenu(const QPoint& pos)
{
    // The menu's actions read the current index too, so the label and the action concern the same
    // row.
    const QModelIndex index = view->currentIndex();
    if (!index.isValid()) {
        return;
    }
    menu->actions().at(1)->setText(followActionText(listModel->getFriends().at(index.row())));
    // exec returns only when the menu has closed, and a chosen action runs before that, so the
    // text and menuPos have to be set first.
    menuPos = pos;
    menu->exec(QCursor::pos());
}

void FollowAndFansWidget::openUserDetail(const QModelIndex& index, const QPoint& pos)
{
    if (!index.isValid()) {
        return;
    }
    QWidget* top = window();
    // The position was given in the list's coordinates and is converted to those of the window,
    // the dialog's parent.
    runDialog(new UserDetailDialog(listModel->getFriends().at(index.row()).id(), view->mapTo(top, pos), top));
}

void FollowAndFansWidget::onButtonClick(const QModelIndex& index, int)
{
    if (!index.isValid() || index.row() >= listModel->rowCount()) {
        return;
    }
    const Friend entry = listModel->getFriends().at(index.row());
    const bool unfollow = !isFans() || entry.isEachOther() != 0;
    // One note for the changes on their way (the page is disabled meanwhile).
    if (!followLoading) {
        followLoading =
            LoadingDialog::showLoading(this, unfollow ? QStringLiteral("取消关注") : QStringLiteral("添加关注"));
    }
    // Disabled before the request goes out, so that an answer arriving within the call could not
    // be followed by a disabling that nothing ends. Both outcomes enable the page through
    // endFollowChange.
    setEnabled(false);
    relations->follow(entry, unfollow);
}

void FollowAndFansWidget::endFollowChange()
{
    if (followLoading) {
        followLoading->close();
    }
    setEnabled(true);
}

void FollowAndFansWidget::showFollowChange(const Friend& entry, bool following)
{
    endFollowChange();
    // The entry of that user where it stands now: events may have moved it.
    const int row = listModel->rowOf(entry.id());
    if (isFans()) {
        listModel->setEachOther(row, following);
    } else if (row >= 0) {
        // In the list of follows onButtonClick asks only for unfollowing, so a reported change
        // means the row goes. It is -1 when an event has already removed it.
        listModel->removeRows(row, 1);
    }
    ToastDialog::success(this, following ? QStringLiteral("添加关注成功") : QStringLiteral("取消关注成功"));
}

void FollowAndFansWidget::onEventBus(int event, void* data)
{
    if ((event != EVENT_FOLLOWED && event != EVENT_UNFOLLOWED) || !listModel) {
        return;
    }
    const Friend* payload = event == EVENT_FOLLOWED ? Bus::payload<EVENT_FOLLOWED>(data)
                                                    : Bus::payload<EVENT_UNFOLLOWED>(data);
    if (!payload) {
        return;
    }
    // Copied before the model changes, as the payload belongs to whoever posted the event.
    const Friend entry = *payload;
    const int row = listModel->rowOf(entry.id());
    if (isFans()) {
        // Following a fan back changes nobody's count of fans.
        if (row >= 0) {
            listModel->setEachOther(row, event == EVENT_FOLLOWED);
        }
        return;
    }
    // A row is removed only if present and added only if absent. A change that arrives both as an
    // event and as followChanged therefore neither doubles an entry nor removes a second one.
    if (row >= 0 && event == EVENT_UNFOLLOWED) {
        listModel->removeRows(row, 1);
    } else if (row < 0 && event == EVENT_FOLLOWED) {
        listModel->prependFriend(entry);
    }
}
