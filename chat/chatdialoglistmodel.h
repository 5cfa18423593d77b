#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSharedPointer>

#include <memory>

class ChatContent;
class PkRoom;
class QTextDocument;
class UserLooks;

// The contents of one conversation, one row each, oldest first, for a chat list view
// (ChatDialogListDelegate paints them). Rows hand out the whole content (ContentRole),
// whether the viewer wrote it (OwnRole), whether sender names are shown (ShowNamesRole,
// the same for every row) and what the delegate paints: the type, text and time, the
// sender's look (UserLookRole: name, else the sender id; head image), the parsed room of
// an invitation or result (RoomRole) with its owner's head image, and the laid-out text
// of a text or notice row (LayoutRole, made on the first ask and kept with the row).
// Looks are read when rows are added and again, with dataChanged, when a sender's or
// owner's profile or head image arrives. Every row is editable, so the view may open a
// selectable-text label over it. GUI thread only.
class ChatDialogListModel : public QAbstractListModel
{
public:
    enum Role {
        ContentRole = Qt::UserRole, // QSharedPointer<ChatContent>
        OwnRole,                    // bool: the content's userId is the viewer's
        ShowNamesRole,              // bool
        TypeRole,                   // qlonglong: OneChat::ContentType
        TextRole,                   // QString: the content text
        TimeRole,                   // QDateTime: createdAt
        RoomRole,                   // PkRoom, members sorted by typed count, highest first
        RoomOwnerHeadRole,          // QPixmap: the room owner's head image, null when none
        RoomMemberHeadsRole,        // QList<QPixmap>: the members' head images in RoomRole's order
        LayoutRole,                 // QTextDocument*, owned by the model; null for other types
    };

    // viewerId: the user whose contents are drawn on the right. The owners pass the list
    // view as parent.
    ChatDialogListModel(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents, bool showNames,
                        QObject* parent);
    ~ChatDialogListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Erases count rows from row on; false for a range outside the list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the whole list (a model reset); contents also in the new list keep their
    // laid-out text and parsed room.
    void setDialogs(const QList<QSharedPointer<ChatContent>>& contents);
    // Adds rows after the last one, or before the first one.
    void appendDialogs(const QList<QSharedPointer<ChatContent>>& contents);
    void prependDialogs(const QList<QSharedPointer<ChatContent>>& contents);
    const QList<QSharedPointer<ChatContent>>& getDialogs() const;

    // The room of an invitation or result content parsed from its text (text that is no
    // JSON object gives an empty room), its members sorted by typed count, highest first.
    static PkRoom getPkRoom(const ChatContent& content);

private:
    // What the model keeps beside a content for painting.
    struct RowCache;

    void fillLooks(const QList<QSharedPointer<ChatContent>>& contents);
    RowCache& cacheOf(const ChatContent* content) const;

    qint64 viewerId;
    QList<QSharedPointer<ChatContent>> dialogs;
    bool showNames;
    UserLooks* looks;
    mutable QHash<const ChatContent*, std::shared_ptr<RowCache>> caches; // by row content
};
