#include "social/mymessagewidget.h"

#include "core/bus.h"
#include "core/utils.h"
#include "shell/basedialog.h"
#include "shell/toastdialog.h"
#include "social/chatpage.h"
#include "social/followandfanswidget.h"
#include "social/messagecentre.h"
#include "social/messagelistdelegate.h"
#include "social/messagelistmodel.h"
#include "social/userdetaildialog.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Peers above this id are users: only they can be removed from the list or looked at.
constexpr qint64 LAST_RESERVED_ID = 10000;

enum MenuEntry { RemoveEntry = 0, ReadEntry = 1, ProfileEntry = 3 };

} // namespace

MyMessageWidget::MyMessageWidget(MessageCentre* centre, QWidget* parent)
    : InitWidget(parent)
    , centre(centre)
{
    setupUi();
    EventBus::getDefault()->subscribe(this, {EVENT_SKIN_CHANGED, EVENT_OPEN_CHAT});
    setMessageList();
    connectCentre();
}

MyMessageWidget::~MyMessageWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
}

void MyMessageWidget::setupUi()
{
    setObjectName(QStringLiteral("MyMessageWidget"));
    resize(558, 430);
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(2);
    splitter->setChildrenCollapsible(false);
    mainLayout->addWidget(splitter);

    auto* leftWidget = new QWidget(splitter);
    leftWidget->setObjectName(QStringLiteral("leftWidget"));
    leftWidget->setMinimumWidth(200);
    leftWidget->setMaximumWidth(300);
    auto* leftLayout = new QVBoxLayout(leftWidget);
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 5, 0);
    tabWidget = new QWidget(leftWidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    auto* tabLayout = new QHBoxLayout(tabWidget);
    tabLayout->setObjectName(QStringLiteral("tabLayout"));
    tabLayout->setSpacing(0);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabButtonGroup = new QButtonGroup(this);
    tabButtonGroup->setObjectName(QStringLiteral("tabButtonGroup"));
    const auto makeTab = [&](const char* name, const QString& text) {
        auto* tab = new QPushButton(text, tabWidget);
        tab->setObjectName(QLatin1String(name));
        tab->setCheckable(true);
        tab->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
        tabLayout->addWidget(tab);
        tabButtonGroup->addButton(tab);
        return tab;
    };
    tabMessage = makeTab("tabMessage", QStringLiteral("消息"));
    tabFollow = makeTab("tabFollow", QStringLiteral("关注"));
    tabFans = makeTab("tabFans", QStringLiteral("粉丝"));
    tabMessage->setChecked(true);
    leftLayout->addWidget(tabWidget);
    leftStackedWidget = new QStackedWidget(leftWidget);
    leftStackedWidget->setObjectName(QStringLiteral("leftStackedWidget"));
    leftStackedWidget->setMinimumWidth(100);
    leftLayout->addWidget(leftStackedWidget);

    auto* messagePage = new QWidget(leftStackedWidget);
    messagePage->setObjectName(QStringLiteral("messagePage"));
    auto* messagePageLayout = new QVBoxLayout(messagePage);
    messagePageLayout->setObjectName(QStringLiteral("messagePageLayout"));
    messagePageLayout->setSpacing(0);
    messagePageLayout->setContentsMargins(0, 0, 0, 0);
    auto* menuLayout = new QHBoxLayout();
    menuLayout->setObjectName(QStringLiteral("menuLayout"));
    menuLayout->setContentsMargins(0, menuLayout->contentsMargins().top(), menuLayout->contentsMargins().right(),
                                   menuLayout->contentsMargins().bottom());
    titleLabel = new QLabel(QStringLiteral("共 1 条"), messagePage);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setIndent(10);
    menuLayout->addWidget(titleLabel);
    const auto makeTool = [&](const char* name, const QString& tip, const QString& icon) {
        auto* tool = new SvgToolButton(messagePage);
        tool->setObjectName(QLatin1String(name));
        tool->setToolTip(tip);
        tool->setSvgFile(icon);
        tool->setContextMenuPolicy(Qt::NoContextMenu);
        menuLayout->addWidget(tool);
        return tool;
    };
    findButton = makeTool("findButton", QStringLiteral("添加好友"), QStringLiteral(":/res/svg/ic_friend_add.svg"));
    clearButton = makeTool("clearButton", QStringLiteral("清空聊天"), QStringLiteral(":res/svg/ic_clear.svg"));
    messagePageLayout->addLayout(menuLayout);
    messageListView = new QListView(messagePage);
    messageListView->setObjectName(QStringLiteral("messageListView"));
    messageListView->setContextMenuPolicy(Qt::CustomContextMenu);
    messageListView->setFrameShape(QFrame::NoFrame);
    messageListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    messageListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    messageListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    messagePageLayout->addWidget(messageListView);
    leftStackedWidget->addWidget(messagePage);
    leftStackedWidget->addWidget(new FollowAndFansWidget(FollowsAndFansListModel::Follows, leftStackedWidget));
    leftStackedWidget->addWidget(new FollowAndFansWidget(FollowsAndFansListModel::Fans, leftStackedWidget));
    splitter->addWidget(leftWidget);

    rightStackedWidget = new QStackedWidget(splitter);
    rightStackedWidget->setObjectName(QStringLiteral("rightStackedWidget"));
    splitter->addWidget(rightStackedWidget);
    leftStackedWidget->setCurrentIndex(0);
}

void MyMessageWidget::init()
{
    setQSS();
    tabButtonGroup->setId(tabMessage, 0);
    tabButtonGroup->setId(tabFollow, 1);
    tabButtonGroup->setId(tabFans, 2);
    connect(tabButtonGroup, &QButtonGroup::idClicked, leftStackedWidget, &QStackedWidget::setCurrentIndex);
    // Only the left button opens a conversation: a right click selects it for the menu.
    connect(messageListView, &QListView::clicked, this, [this](const QModelIndex& index) {
        openChat(index.data(Qt::UserRole).value<QSharedPointer<OneChat>>());
    });
    connect(clearButton, &SvgToolButton::clicked, this, &MyMessageWidget::clearChatList);
    menu = new QMenu(this);
    menu->addAction(QStringLiteral("从聊天列表移除"));
    menu->addAction(QStringLiteral("全部已读"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("查看资料"));
    connect(messageListView, &QListView::customContextMenuRequested, this, &MyMessageWidget::onMenu);
    connect(findButton, &SvgToolButton::clicked, this, &MyMessageWidget::addFriend);
}

void MyMessageWidget::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/messagelist.qss"));
}

void MyMessageWidget::setMessageList()
{
    if (!delegate) {
        delegate = new MessageListDelegate(messageListView);
        messageListView->setItemDelegate(delegate);
    }
    if (model) {
        model->setItems(centre->conversations());
    } else {
        chats = centre->conversations();
        model = new MessageListModel(chats, messageListView);
        messageListView->setModel(model);
    }
    refreshTitleAndNoRead();
}

void MyMessageWidget::connectCentre()
{
    connect(centre, &MessageCentre::conversationsAdded, this, &MyMessageWidget::addConversations);
    connect(centre, &MessageCentre::conversationRemoved, this, &MyMessageWidget::dropConversation);
    connect(centre, &MessageCentre::conversationsReloaded, this, &MyMessageWidget::setMessageList);
    connect(centre, &MessageCentre::contentAppended, this, &MyMessageWidget::showNewContents);
    connect(centre, &MessageCentre::unreadChanged, this, &MyMessageWidget::refreshTitleAndNoRead);
    connect(centre, &MessageCentre::messagesArrived, this, &MyMessageWidget::callAttention);
}

void MyMessageWidget::addConversations(const QList<QSharedPointer<OneChat>>& top)
{
    chats = top + chats;
    model->insertRows(0, int(top.size()));
}

void MyMessageWidget::dropConversation(const QSharedPointer<OneChat>& chat)
{
    const QPointer<ChatPage> page = chatPages.take(chat->id().toLongLong());
    const qsizetype row = chats.indexOf(chat);
    if (row >= 0) {
        model->removeRows(int(row), 1);
    }
    if (page) {
        rightStackedWidget->removeWidget(page);
        page->close();
        page->deleteLater();
    }
}

void MyMessageWidget::showNewContents(const QSharedPointer<OneChat>& chat)
{
    if (ChatPage* page = chatPage(*chat)) {
        page->loadNewDialogs();
    }
}

void MyMessageWidget::callAttention()
{
    // The window asks for attention and never covers another window of the program that
    // holds the keyboard (the author may be typing there): it comes forward only when it is
    // the active window already.
    QWidget* own = window();
    if (QApplication::activeWindow() == own) {
        own->raise();
    }
    QApplication::alert(own);
}

QSharedPointer<OneChat> MyMessageWidget::openChat(bool open, qint64 peerId, const QString& peerName)
{
    const QSharedPointer<OneChat> chat = centre->conversationWith(peerId, peerName);
    if (open) {
        openChat(chat);
    }
    return chat;
}

void MyMessageWidget::openChat(const QSharedPointer<OneChat>& chat)
{
    if (!chat) {
        return;
    }
    const qint64 key = chat->id().toLongLong();
    if (chatPages.contains(key)) {
        if (ChatPage* page = chatPages.value(key)) {
            rightStackedWidget->setCurrentWidget(page);
        }
    } else {
        auto* page = new ChatPage(chat, rightStackedWidget);
        chatPages.insert(key, page);
        rightStackedWidget->addWidget(page);
        rightStackedWidget->setCurrentWidget(page);
    }
    centre->setNotReadCount(chat, 0);
}

ChatPage* MyMessageWidget::chatPage(const OneChat& chat) const
{
    return chatPages.value(chat.id().toLongLong());
}

void MyMessageWidget::refreshTitleAndNoRead()
{
    titleLabel->setText(QStringLiteral("共 %1 条聊天").arg(chats.size()));
    messageListView->viewport()->update();
}

void MyMessageWidget::clearChatList()
{
    centre->clearChatList();
    ToastDialog::info(this, QStringLiteral("已清除所有聊天"));
}

void MyMessageWidget::removeChat(const QSharedPointer<OneChat>& chat)
{
    centre->removeChat(chat);
}

void MyMessageWidget::prepareMenu(const OneChat& chat)
{
    const QList<QAction*> actions = menu->actions();
    const bool user = chat.toUserId() > LAST_RESERVED_ID;
    actions.at(RemoveEntry)->setVisible(user);
    actions.at(ReadEntry)->setText(chat.notReadCount() != 0 ? QStringLiteral("全部已读") : QStringLiteral("标记未读"));
    actions.at(ProfileEntry)->setVisible(user);
}

void MyMessageWidget::onMenu(QPoint point)
{
    const QModelIndexList selected = messageListView->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    const auto chat = selected.first().data(Qt::UserRole).value<QSharedPointer<OneChat>>();
    if (!chat) {
        return;
    }
    prepareMenu(*chat);
    const QPointer<MyMessageWidget> self(this);
    QAction* chosen = menu->exec(QCursor::pos());
    if (!self || !chosen) {
        return;
    }
    switch (menu->actions().indexOf(chosen)) {
    case ProfileEntry:
        openUserDetail(chat->toUserId(), messageListView->mapTo(window(), point));
        break;
    case ReadEntry:
        centre->setNotReadCount(chat, chat->notReadCount() == 0 ? 1 : 0);
        break;
    case RemoveEntry:
        removeChat(chat);
        centre->publishNoRead();
        break;
    default:
        break;
    }
}

void MyMessageWidget::addFriend()
{
    const QPointer<MyMessageWidget> self(this);
    const std::optional<QString> answer =
        runDialog(BaseDialog::showDialog(window(), QStringLiteral("添加好友"), QStringLiteral("请输入用户ID"), true,
                                         QString(), 6, 10),
                  [](BaseDialog& dialog) { return dialog.getEditText(); });
    if (!self || !answer) {
        return;
    }
    const qint64 userId = answer->toLongLong();
    if (userId <= 0) {
        ToastDialog::error(this, QStringLiteral("请输入正确的ID"));
        return;
    }
    openUserDetail(userId, mapTo(window(), QPoint(0, 0)));
}

void MyMessageWidget::openUserDetail(qint64 userId, const QPoint& inWindow)
{
    // Made on the heap: when the window goes during the wait, the dialog goes with it.
    runDialog(new UserDetailDialog(userId, inWindow, window()));
}

void MyMessageWidget::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_OPEN_CHAT:
        if (const Friend* user = Bus::payload<EVENT_OPEN_CHAT>(msg)) {
            openChat(true, user->id(), user->name());
        }
        break;
    case EVENT_SKIN_CHANGED:
        setQSS();
        break;
    default:
        break;
    }
}
