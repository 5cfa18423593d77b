/*
 * Shows one conversation and keeps its rows in step with the store. init reads the newest page and
 * sets model; until then appendContents and both loaders do nothing, as that first read will bring
 * whatever is stored. Afterwards sendChat and loadNewDialogs add rows at the bottom and
 * loadOldDialogs at the top. pageEdge marks how far back paging by time has gone, while the
 * highest id shown marks how far newer rows have come.
 */
#include "social/chatpage.h"

#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "service/httpclient.h"
#include "service/pkrecords.h"
#include "shell/toastdialog.h"
#include "chat/chatarea.h"
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "chat/chatinputwidget.h"
#include "store/chat/chatmanager.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Before the other in the store's order of contents: by time, then by id.
bool storedEarlier(const ChatContent& a, const ChatContent& b)
{
    if (a.createdAt() != b.createdAt()) {
        return a.createdAt() < b.createdAt();
    }
    // Ids are compared as numbers: as text "10" would come before "9".
    return a.id().toLongLong() < b.id().toLongLong();
}

} // namespace

ChatPage::ChatPage(const QSharedPointer<OneChat>& chat, QWidget* parent)
    : InitWidget(parent)
    , chat(chat)
{
    setupUi();
}

void ChatPage::setupUi()
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("ChatPage"));
    }
    resize(482, 465);
    setProperty("childrenCollapsible", false);
    auto* chatPageLayout = new QVBoxLayout(this);
    chatPageLayout->setObjectName(QStringLiteral("chatPageLayout"));
    chatPageLayout->setSpacing(0);
    chatPageLayout->setContentsMargins(1, 1, 1, 1);
    title = new QLabel(QStringLiteral("标题"), this);
    title->setObjectName(QStringLiteral("title"));
    // The peer chooses the name: it never renders as markup.
    title->setTextFormat(Qt::PlainText);
    chatPageLayout->addWidget(title);
    chatArea = new ChatArea(this);
    chatListView = chatArea->listView();
    inputWidget = chatArea->input();
    inputWidget->setMaximumHeight(200);
    chatPageLayout->addWidget(chatArea);
}

void ChatPage::init()
{
    title->setText(chat->toUserName());
    const qint64 self = CloudUtil::getUserId();
    const QList<QSharedPointer<ChatContent>> newest = chat->getChatContents(0, PAGE_SIZE);
    if (!newest.isEmpty()) {
        // Pages come oldest first, so the first row is the far end of what is loaded. In an empty
        // conversation the edge stays null and loadOldDialogs counts rows instead.
        pageEdge = newest.first();
    }
    chatArea->showContents(self, newest, false);
    model = chatArea->model();
    Bus::post<EVENT_UNREAD_COUNT>(int(ChatManager::getInstance()->noReadCount(self)));
    if (chat->toUserId() != 0) {
        connect(inputWidget, &ChatInputWidget::send, this, &ChatPage::sendChat);
        const QPointer<ChatPage> page(this);
        // The answer may come after the page is gone, so the callback goes by the guarded pointer,
        // not by this.
        Utils::getUserInfo(chat->toUserId(), [page](const User& user, bool ok, const QString& message) {
            if (!page) {
                return;
            }
            if (ok) {
                page->chat->setToUserName(user.name());
                page->title->setText(user.name());
            } else {
                ToastDialog::error(page, QStringLiteral("获取用户信息失败, %1").arg(message));
            }
        });
    } else {
        // Notices cannot be answered.
        inputWidget->close();
    }
    // Connected after showContents, so a bar value of 0 during that call does not already ask for
    // an older page.
    connect(chatListView->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatPage::loadOldDialogs);
    connect(chatArea->delegate(), &ChatDialogListDelegate::onInnerButtonClicked, this, &ChatPage::enterPkRoom);
}

QString ChatPage::sendChat(const QString& text)
{
    chat->setNotReadCount(0);
    Bus::post<EVENT_CHAT_SENT>();
    const QList<QSharedPointer<ChatContent>> stored =
        chat->insertContent(CloudUtil::getUserId(), text, OneChat::Text, QDateTime::currentDateTime());
    // Without a stored row nothing is sent, so the peer gets no message that is missing here.
    if (stored.isEmpty()) {
        return QString();
    }
    appendContents(stored);
    const QPointer<ChatPage> page(this);
    // The callback shares ownership of the conversation, so a failure can still be written to it
    // once the page is deleted.
    const QSharedPointer<OneChat> held = chat;
    CloudUtil::sendChat(OneChat::Text, chat->toUserId(), text, [page, held](bool ok, const QString& message) {
        if (ok) {
            return;
        }
        // Written, but no whole answer came: the service may have stored and pushed the chat,
        // and a chat sent again would reach the peer twice.
        const QString status = HttpClient::failedUnanswered()
                                   ? QStringLiteral("发送结果未知，对方可能已收到，请确认后再重发")
                                   : QStringLiteral("发送失败，%1").arg(message);
        const QList<QSharedPointer<ChatContent>> line =
            held->insertContent(held->userId(), status, OneChat::Toast, QDateTime::currentDateTime());
        if (page && !line.isEmpty()) {
            page->appendContents(line);
        }
    });
    return QString();
}

void ChatPage::appendContents(const QList<QSharedPointer<ChatContent>>& contents)
{
    if (!model) {
        return;
    }
    chatArea->appendContents(contents);
}

void ChatPage::loadOldDialogs(int value)
{
    if (value != 0 || exhausted || !model) {
        return;
    }
    const QList<QSharedPointer<ChatContent>>& rows = model->getDialogs();
    // The store's newest rows down to the edge are all shown; rows shown that lie before
    // the edge (a push stamped by a lagging clock) are not among them.
    qsizetype offset = rows.size();
    QSet<qlonglong> shown;
    if (pageEdge) {
        // With 30 rows paged in, 2 newer ones appended and 1 late row dated before the edge, 33
        // rows are shown but the offset is 32. Counting the late row too could skip a stored row
        // not yet shown.
        offset = 0;
        for (const QSharedPointer<ChatContent>& row : std::as_const(rows)) {
            offset += storedEarlier(*row, *pageEdge) ? 0 : 1;
            shown.insert(row->id().toLongLong());
        }
    }
    const QList<QSharedPointer<ChatContent>> page = chat->getChatContents(offset, PAGE_SIZE);
    // A short page proves that the store has no more. With exactly 60 rows the second page is
    // still full, and only a third read, which brings nothing, sets this.
    if (page.size() < PAGE_SIZE) {
        exhausted = true;
    }
    if (page.isEmpty()) {
        return;
    }
    // The edge moves even when rows of this page are already shown; otherwise the next offset
    // would come out the same and read this page again.
    pageEdge = page.first();
    QList<QSharedPointer<ChatContent>> older;
    for (const QSharedPointer<ChatContent>& row : page) {
        if (!shown.contains(row->id().toLongLong())) {
            older << row;
        }
    }
    if (older.isEmpty()) {
        return;
    }
    model->prependDialogs(older);
    // The row that was first now has the index older.size(): with 29 rows put in front, scrolling
    // to 29 keeps the reader's place.
    chatListView->scrollTo(model->index(int(older.size()), 0), QAbstractItemView::PositionAtTop);
}

void ChatPage::loadNewDialogs()
{
    if (!model) {
        return;
    }
    const QList<QSharedPointer<ChatContent>>& rows = model->getDialogs();
    // The last row need not have the highest id: with 7, 9, 8 shown, asking after 8 would bring 9
    // a second time.
    qlonglong lastId = 0;
    for (const QSharedPointer<ChatContent>& row : rows) {
        lastId = qMax(lastId, row->id().toLongLong());
    }
    const QList<QSharedPointer<ChatContent>> newer = chat->getChatContentsAfterId(lastId);
    if (!newer.isEmpty()) {
        appendContents(newer);
    }
}

void ChatPage::enterPkRoom(const QModelIndex& index, qsizetype)
{
    if (!index.isValid()) {
        return;
    }
    if (!index.data(ChatDialogListModel::RoomRole).isValid()) {
        return;
    }
    PkRoom room = index.data(ChatDialogListModel::RoomRole).value<PkRoom>();
    // An invitation that names no room has nothing to join.
    if (room.id() > 0) {
        // The event carries the address of a local copy, so a subscriber that needs the room later
        // has to copy it.
        Bus::post<EVENT_PK_JOIN_ROOM>(&room);
    }
}
