#include "social/followandfanswidget.h"

#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "social/followsandfanslistdelegate.h"
#include "social/friendcache.h"
#include "social/userdetaildialog.h"
#include "store/cache/cachemanager.h"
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
    , type(type)
{
    setupUi();
}

FollowAndFansWidget::~FollowAndFansWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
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
    connect(menu->addAction(isFans() ? QStringLiteral("添加关注") : QStringLiteral("移除关注")), &QAction::triggered,
            this, [this] { onButtonClick(view->currentIndex(), 0); });
    connect(menu->addAction(QStringLiteral("查看资料")), &QAction::triggered, this,
            [this] { openUserDetail(view->currentIndex(), menuPos); });

    EventBus::getDefault()->subscribe(this, {EVENT_FOLLOWED, EVENT_UNFOLLOWED});
    loadNext();
}

void FollowAndFansWidget::refresh()
{
    ++generation;
    busy = false;
    listModel->setFriends(QList<Friend>());
    view->reset();
    loadNext();
}

void FollowAndFansWidget::loadNext()
{
    if (busy) {
        return;
    }
    busy = true;
    const QPointer<LoadingDialog> loading = LoadingDialog::showLoading(this, QStringLiteral("获取列表中..."));
    refreshCount();
    const QPointer<FollowAndFansWidget> self(this);
    const int requested = generation;
    CloudUtil::getUserFollowsOrFans(
        isFans(), int(listModel->getFriends().size()), PAGE_SIZE,
        [self, loading, requested](const QList<Friend>& list, bool ok, const QString& message) {
            if (loading) {
                loading->close();
            }
            if (!self || requested != self->generation) {
                return;
            }
            if (ok) {
                self->appendPage(list);
            } else {
                ToastDialog::error(self, QStringLiteral("获取%1列表失败，%2")
                                             .arg(self->isFans() ? QStringLiteral("粉丝") : QStringLiteral("关注"), message));
            }
            self->busy = false;
        });
}

void FollowAndFansWidget::appendPage(const QList<Friend>& page)
{
    CacheManager::getInstance()->transaction([&page] {
        for (const Friend& entry : page) {
            saveFriendToCache(entry);
        }
    });
    for (const Friend& entry : page) {
        Utils::downloadUserImg(entry.id());
    }
    listModel->appendFriends(page);
}

void FollowAndFansWidget::refreshCount()
{
    const QPointer<FollowAndFansWidget> self(this);
    CloudUtil::getUserFansAndFollowsCount(CloudUtil::getUserId(), [self](const QJsonValue& data, bool ok,
                                                                          const QString&) {
        if (!self || !ok) {
            return;
        }
        const QString key = self->isFans() ? QStringLiteral("fansCount") : QStringLiteral("followsCount");
        self->titleLabel->setText(QStringLiteral("共 %1 个").arg(data.toObject().value(key).toInteger()));
    });
}

void FollowAndFansWidget::openChat(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= listModel->rowCount()) {
        return;
    }
    Friend peer = listModel->getFriends().at(index.row());
    Bus::post<EVENT_OPEN_CHAT>(&peer);
}

QString FollowAndFansWidget::followActionText(const Friend& entry) const
{
    return isFans() && entry.isEachOther() == 0 ? QStringLiteral("添加关注") : QStringLiteral("移除关注");
}

void FollowAndFansWidget::openMenu(const QPoint& pos)
{
    const QModelIndex index = view->currentIndex();
    if (!index.isValid()) {
        return;
    }
    menu->actions().at(1)->setText(followActionText(listModel->getFriends().at(index.row())));
    menuPos = pos;
    menu->exec(QCursor::pos());
}

void FollowAndFansWidget::openUserDetail(const QModelIndex& index, const QPoint& pos)
{
    if (!index.isValid()) {
        return;
    }
    QWidget* top = window();
    runDialog(new UserDetailDialog(listModel->getFriends().at(index.row()).id(), view->mapTo(top, pos), top));
}

void FollowAndFansWidget::onButtonClick(const QModelIndex& index, int)
{
    if (!index.isValid() || index.row() >= listModel->rowCount()) {
        return;
    }
    const Friend entry = listModel->getFriends().at(index.row());
    const bool unfollow = !isFans() || entry.isEachOther() != 0;
    const QPointer<LoadingDialog> loading =
        LoadingDialog::showLoading(this, unfollow ? QStringLiteral("取消关注") : QStringLiteral("添加关注"));
    setEnabled(false);
    const QPointer<FollowAndFansWidget> self(this);
    CloudUtil::followUser(entry.id(), unfollow, [self, loading, unfollow, entry](bool ok, const QString& message) {
        if (loading) {
            loading->close();
        }
        if (!self) {
            return;
        }
        self->setEnabled(true);
        if (!ok) {
            ToastDialog::error(self, message);
            return;
        }
        // The entry of that user where it stands now: events may have moved it.
        const int row = self->listModel->rowOf(entry.id());
        if (self->isFans()) {
            self->listModel->setEachOther(row, !unfollow);
        } else if (row >= 0) {
            self->listModel->removeRows(row, 1);
        }
        ToastDialog::success(self, unfollow ? QStringLiteral("取消关注成功") : QStringLiteral("添加关注成功"));
        Friend changed = entry;
        if (unfollow) {
            Bus::post<EVENT_UNFOLLOWED>(&changed);
        } else {
            Bus::post<EVENT_FOLLOWED>(&changed);
        }
    });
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
    const Friend entry = *payload;
    const int row = listModel->rowOf(entry.id());
    if (isFans()) {
        // Following a fan back changes nobody's count of fans.
        if (row >= 0) {
            listModel->setEachOther(row, event == EVENT_FOLLOWED);
        }
        return;
    }
    if (row >= 0 && event == EVENT_UNFOLLOWED) {
        listModel->removeRows(row, 1);
    } else if (row < 0 && event == EVENT_FOLLOWED) {
        listModel->prependFriend(entry);
    }
    // Every follow and unfollow changes the count, this page's own included (its reply
    // removed the row before the event came).
    refreshCount();
}
