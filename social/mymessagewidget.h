#pragma once

#include "store/chat/onechat.h"

#include "widgets/initwidget.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSharedPointer>

class ChatPage;
class MessageCentre;
class MessageListDelegate;
class MessageListModel;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class SvgToolButton;

// The home page's messages page, a view of the signed-in user's message centre: on the
// left the tabs "消息" (the conversations), "关注" and "粉丝", on the right one chat page
// per opened conversation (kept, hidden, until the conversation is removed). Contents the
// centre stores go to the conversation's open chat page; messages arriving ask for
// attention, bringing the window forward only while it is the active one (never over
// another window of the program, where the author may be typing). Conversations are opened here (also on EVENT_OPEN_CHAT), marked read or
// unread from the context menu, removed and cleared. GUI thread only.
class MyMessageWidget : public InitWidget
{
    Q_OBJECT
public:
    // A view of centre, which outlives the page.
    explicit MyMessageWidget(MessageCentre* centre, QWidget* parent = nullptr);
    ~MyMessageWidget() override;

    void setQSS();
    // The conversation with that peer, made (at the top of the list) when there is none;
    // with open also shown. Null when the store could not make it.
    QSharedPointer<OneChat> openChat(bool open, qint64 peerId, const QString& peerName);
    // Shows the conversation's chat page, made on first use, and marks it read.
    void openChat(const QSharedPointer<OneChat>& chat);
    // The title's conversation count and the list's badges.
    void refreshTitleAndNoRead();
    // Removes every conversation with a peer id of 10000 or more.
    void clearChatList();
    // Deletes the conversation with its contents and closes its chat page; nothing when
    // the store refuses.
    void removeChat(const QSharedPointer<OneChat>& chat);
    // The context menu's actions for the conversation: "从聊天列表移除" and "查看资料" only
    // for a user (peer id above 10000), "全部已读" or "标记未读" by its unread count.
    void prepareMenu(const OneChat& chat);
    QMenu* contextMenu() const { return menu; }
    const QList<QSharedPointer<OneChat>>& conversations() const { return chats; }
    // The open chat page of the conversation, or null.
    ChatPage* chatPage(const OneChat& chat) const;

public slots:
    void onEventBus(int event, void* msg);
    void onMenu(QPoint point);

protected:
    void init() override;

private:
    void setupUi();
    void setMessageList();
    void connectCentre();
    void addConversations(const QList<QSharedPointer<OneChat>>& top);
    void dropConversation(const QSharedPointer<OneChat>& chat);
    void showNewContents(const QSharedPointer<OneChat>& chat);
    void callAttention();
    void addFriend();
    void openUserDetail(qint64 userId, const QPoint& inWindow);

    QSplitter* splitter = nullptr;
    QWidget* tabWidget = nullptr;
    QButtonGroup* tabButtonGroup = nullptr;
    QPushButton* tabMessage = nullptr;
    QPushButton* tabFollow = nullptr;
    QPushButton* tabFans = nullptr;
    QStackedWidget* leftStackedWidget = nullptr;
    QLabel* titleLabel = nullptr;
    SvgToolButton* findButton = nullptr;
    SvgToolButton* clearButton = nullptr;
    QListView* messageListView = nullptr;
    QStackedWidget* rightStackedWidget = nullptr;

    QPointer<MessageCentre> centre;
    MessageListModel* model = nullptr;
    MessageListDelegate* delegate = nullptr;
    // The centre's conversations in its order, as the list model shows them.
    QList<QSharedPointer<OneChat>> chats;
    QHash<qint64, QPointer<ChatPage>> chatPages;
    QMenu* menu = nullptr;
};
