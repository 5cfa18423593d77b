#pragma once

#include "service/messagerecords.h"
#include "store/chat/onechat.h"

#include "widgets/initwidget.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

class ChatPage;
class MessageListDelegate;
class MessageListModel;
class NoticeWebSocketClient;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTimer;
class SvgToolButton;

// The home page's messages page: on the left the tabs "消息" (the conversations), "关注"
// and "粉丝", on the right one chat page per opened conversation (kept, hidden, until the
// conversation is removed). It owns the push channel for as long as the user is signed
// in: chats, system notices and the user's own messages from other devices are stored in
// the chat store as they arrive, announced to the open chat page (EVENT_CHAT_NOTICE with
// the conversation's peer) and counted into the unread total (EVENT_UNREAD_COUNT, posted
// on every refresh). The constructor loads the conversations, fetches the unread notices
// and chats and connects the channel, so this runs at login, before the first show.
//
// Pushes are filed as follows (other users' types are never trusted as local ones: a peer
// decides only between a text and a PK invitation):
//   100        the notice conversation (peer 0), as a notice; unread + 1 (from sender 0)
//   below 100  the sender's conversation, text or invitation (3); unread + 1
//   101-199    the addressee's conversation, as the user's own text or invitation (113)
//   200 on     nothing stored; only an unknown sender's profile is fetched
// A user's type 100 is that user's text: only the service sends notices. Pushes are
// queued as they arrive and applied on the next turn of the event loop, up to 100 at a
// time: stored in one store transaction, each conversation's page told once, the list
// and the unread total refreshed once. The start-up import of unread chats is one store
// transaction. GUI thread only.
class MyMessageWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit MyMessageWidget(QWidget* parent = nullptr);
    ~MyMessageWidget() override;

    void setQSS();
    // Queues the push; the queue is applied on the next turn of the event loop.
    void onNoticeReceive(const ChatNotice& notice);
    // Applies the oldest queued pushes (at most 100) together; a longer queue goes on in
    // the next turn.
    void applyPushes();
    qsizetype pendingPushCount() const { return pendingPushes.size(); }
    // The conversation with that peer, made (at the top of the list) when there is none;
    // with open also shown. Null when the store could not make it.
    QSharedPointer<OneChat> openChat(bool open, qint64 peerId, const QString& peerName);
    // Shows the conversation's chat page, made on first use, and marks it read.
    void openChat(const QSharedPointer<OneChat>& chat);
    void refreshTitleAndNoRead();
    // Files unread messages fetched from the service into their senders' conversations
    // (made at the top of the list when missing), each raising the unread count, in one
    // store transaction.
    void importChats(const QList<ChatMsg>& list);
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
    void connectNoticeWebsocket();
    void loadNotice();
    void loadNoReadChat();
    void addFriend();
    void openUserDetail(qint64 userId, const QPoint& inWindow);
    // Fetches the user into the profile cache unless it knows the user already or a fetch
    // of the user is under way.
    void fetchUnknownUser(qint64 userId);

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

    MessageListModel* model = nullptr;
    MessageListDelegate* delegate = nullptr;
    QList<QSharedPointer<OneChat>> chats;
    QHash<qint64, QPointer<ChatPage>> chatPages;
    NoticeWebSocketClient* noticeClient = nullptr;
    QList<ChatNotice> pendingPushes;
    QSet<qint64> fetchingUsers;
    QTimer* pushTimer = nullptr;
    QMenu* menu = nullptr;
};
