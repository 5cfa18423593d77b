#pragma once

#include "store/chat/chatcontent.h"
#include "store/chat/chatdialog.h"

#include <QList>
#include <QSharedPointer>

#include <optional>

// One conversation in memory: a copy of its row bound to the chat store's tables. The
// setters write the row back, and only when the value changed (the conversation list
// calls them while painting); a failed write is logged, never thrown. Callers keep one
// object per conversation and share it, so the copy in memory is always the latest.
// GUI thread only.
class OneChat : public ChatDialog
{
public:
    enum ContentType : int {
        Text = 0,
        PkInvite = 3,      // the room as JSON
        PkRank = 100,      // the finished room as JSON; only in the PK room's own chat
        TimeDivider = -1,  // no content; shown before the content stored with it
        SystemNotice = -2, // Markdown; only in the conversation with peer 0
        Toast = -3,        // a local status line
    };

    // made: the row was stored just now, so no content is stored in it yet.
    OneChat(ChatDialogDao& dialogDao, ChatContentDao& contentDao, const ChatDialog& row, bool made = false);
    ~OneChat() override;

    void setToUserName(const QString& toUserName);
    void setNotReadCount(const qlonglong& notReadCount);
    // Also moves updatedAt to now.
    void setLastContent(const QString& lastContent);

    // One page of the contents, skipping the newest offset rows; oldest first.
    QList<QSharedPointer<ChatContent>> getChatContents(qlonglong offset, qlonglong limit);
    // The contents stored after since (all when it is invalid); oldest first.
    QList<QSharedPointer<ChatContent>> getChatContents(const QDateTime& since);
    // The contents stored after the one with that id (all when it is 0), in the order they
    // were stored: also those whose time lies before the last one's (a peer's clock).
    QList<QSharedPointer<ChatContent>> getChatContentsAfterId(qlonglong lastId);
    // Stores a content made at time (now when invalid), after a time divider when the
    // conversation had no content yet or more than 3 minutes passed since its last
    // activity (never for a notice); the conversation's text and activity time follow,
    // unless a content of a later time is stored already: the line shows the newest
    // content, as the chat view does last, whatever order they come in, and the activity
    // time (updatedAt) is the time that content was written, so the list, most recently
    // active first, goes by when each conversation's newest message was written. Returns
    // the rows stored, divider first; empty when the database failed, and then nothing is
    // stored and the conversation is as before. Batched stores the content in a batch (many
    // contents in one transaction): the conversation's row is written once, by saveBatch.
    QList<QSharedPointer<ChatContent>> insertContent(const qlonglong& userId, const QString& content,
                                                     const ContentType& type, const QDateTime& time,
                                                     bool batched = false);
    // Ends a batch of insertContent inside the transaction that stored it: raises the
    // unread count by unread and writes it with the text and the activity time.
    void saveBatch(qlonglong unread);

private:
    // Writes only the named columns: another copy of the conversation (a chat page's send
    // that fails late, a later sign-in of the same user) never undoes what this one did not
    // change.
    void saveColumns(const QStringList& columns, const char* caller);
    // The time of the newest content stored (invalid when there is none), read from the
    // store once, then kept with each content stored through this object.
    QDateTime newestContentAt();
    // The activity time (updatedAt) in ms since the epoch, read once, then kept with each
    // content that becomes the line.
    qint64 activityMs();

    ChatDialogDao& dialogDao;
    ChatContentDao& contentDao;
    bool newestKnown = false;
    QDateTime newestAt;
    std::optional<qint64> activeMs;
};
