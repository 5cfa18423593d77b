#pragma once

#include "store/chat/onechat.h"

#include "widgets/initwidget.h"

#include <QSharedPointer>

class ChatArea;
class ChatDialogListModel;
class ChatInputWidget;
class QLabel;
class QListView;
class QModelIndex;

// One conversation on the right of the messages page: the peer's name, the contents as
// bubbles, 30 at a time (older pages load when the list is scrolled to the top), and the
// input (none for the system notices). A message is stored and shown first, then sent; a
// send that fails adds a status line to the conversation, also when the page is gone by
// then: "发送失败，…" when the service refused it or it never left, and a line saying its
// fate is unknown when it was written but no whole answer came (none, cut, stalled, too
// large), for the service may have taken it. New contents (loadNewDialogs, when pushes
// were stored) append what was stored since the last row shown, by store order, so a
// message whose sender's clock lags still shows.
// Older pages go on from the oldest row paged in, in time order: such a late row, shown
// at the end, neither shifts them nor comes again in them.
// The join button of another user's invitation posts EVENT_PK_JOIN_ROOM with the room.
// Everything but the form is set up on the first show. GUI thread only.
class ChatPage : public InitWidget
{
    Q_OBJECT
public:
    static constexpr int PAGE_SIZE = 30;

    explicit ChatPage(const QSharedPointer<OneChat>& chat, QWidget* parent = nullptr);

    // Always empty: the input is cleared.
    QString sendChat(const QString& text);
    // Loads the next older page when value (the scroll bar's) is 0.
    void loadOldDialogs(int value);
    void loadNewDialogs();
    void enterPkRoom(const QModelIndex& index, qsizetype innerButtonIndex);

    ChatDialogListModel* getModel() const { return model; }
    bool isExhausted() const { return exhausted; }

protected:
    void init() override;

private:
    void setupUi();
    // Appends stored contents as rows and scrolls to the bottom.
    void appendContents(const QList<QSharedPointer<ChatContent>>& contents);

    QSharedPointer<OneChat> chat;
    // The oldest row of the pages loaded in time order; null before any.
    QSharedPointer<ChatContent> pageEdge;
    bool exhausted = false;
    ChatDialogListModel* model = nullptr;
    QLabel* title = nullptr;
    ChatArea* chatArea = nullptr;
    QListView* chatListView = nullptr;
    ChatInputWidget* inputWidget = nullptr;
};
