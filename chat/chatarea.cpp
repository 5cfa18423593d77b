/*
 * Puts the message list above the input box and keeps the list filled: the first showContents
 * makes the model and the delegate, and after that contents are only handed to that same model.
 */
#include "chat/chatarea.h"

#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "chat/chatinputwidget.h"

#include <QListView>

ChatArea::ChatArea(QWidget* parent)
    : QSplitter(Qt::Vertical, parent)
    , chatListView(new QListView(this))
    , inputWidget(new ChatInputWidget(this))
{
    setObjectName(QStringLiteral("chatSplitter"));
    setChildrenCollapsible(false);
    chatListView->setObjectName(QStringLiteral("chatListView"));
    chatListView->setFocusPolicy(Qt::NoFocus);
    chatListView->setFrameShape(QFrame::NoFrame);
    // An editor here is the delegate's label with selectable text, so these triggers lay it over a
    // message that becomes current or is clicked.
    chatListView->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked
                                  | QAbstractItemView::SelectedClicked);
    chatListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    chatListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    chatListView->setWordWrap(true);
    addWidget(chatListView);
    inputWidget->setObjectName(QStringLiteral("inputWidget"));
    inputWidget->setMinimumHeight(120);
    addWidget(inputWidget);
}

void ChatArea::showContents(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents, bool showNames)
{
    if (chatModel) {
        chatModel->setDialogs(contents);
    } else {
        // viewerId and showNames count only on this first call; later calls pass on just the
        // contents.
        chatModel = new ChatDialogListModel(viewerId, contents, showNames, chatListView);
        chatDelegate = new ChatDialogListDelegate(chatListView);
        chatListView->setModel(chatModel);
        chatListView->setItemDelegate(chatDelegate);
    }
    chatListView->scrollToBottom();
}

void ChatArea::appendContents(const QList<QSharedPointer<ChatContent>>& contents)
{
    // Contents appended before the first showContents are dropped, as there is no model to hold
    // them.
    if (!chatModel) {
        return;
    }
    chatModel->appendDialogs(contents);
    chatListView->scrollToBottom();
}
