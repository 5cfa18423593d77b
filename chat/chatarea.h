#pragma once

#include <QList>
#include <QSharedPointer>
#include <QSplitter>

class ChatContent;
class ChatDialogListDelegate;
class ChatDialogListModel;
class ChatInputWidget;
class QListView;

// The chat area of a conversation page and of the PK room chat window: a vertical splitter
// "chatSplitter" (children not collapsible) holding the contents as bubbles in the list
// view "chatListView" (no focus, no frame, scrolling per pixel, word wrap) and the input
// "inputWidget" (at least 120 high). The model and the delegate are made, with the list
// view as their parent, when the first contents are shown. GUI thread only.
class ChatArea : public QSplitter
{
    Q_OBJECT
public:
    explicit ChatArea(QWidget* parent);

    // Shows the contents with viewerId's on the right and, when showNames, the other
    // senders' names; scrolls to the bottom. Made once: later calls replace the contents.
    void showContents(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents, bool showNames);
    // Adds the contents after the last row and scrolls to the bottom.
    void appendContents(const QList<QSharedPointer<ChatContent>>& contents);

    QListView* listView() const { return chatListView; }
    ChatInputWidget* input() const { return inputWidget; }
    // Null before showContents.
    ChatDialogListModel* model() const { return chatModel; }
    ChatDialogListDelegate* delegate() const { return chatDelegate; }

private:
    QListView* chatListView;
    ChatInputWidget* inputWidget;
    ChatDialogListModel* chatModel = nullptr;
    ChatDialogListDelegate* chatDelegate = nullptr;
};
