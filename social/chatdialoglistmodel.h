#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>

class ChatContent;

// The contents of one conversation, one row each, oldest first, for a chat list view
// (ChatDialogListDelegate paints them). Rows hand out the whole content (ContentRole),
// whether the viewer wrote it (OwnRole) and whether sender names are shown (ShowNamesRole,
// the same for every row). Every row is editable, so the view may open a selectable-text
// label over it.
// The owner edits the list in place through getDialogs() (prepend a page of older contents,
// append new ones, drop some) and then announces the change with insertRows or removeRows,
// which change nothing themselves; the view sees the list as it was at the last
// announcement (or setDialogs), so rows never change under it unannounced.
// GUI thread only.
class ChatDialogListModel : public QAbstractListModel
{
public:
    enum Role {
        ContentRole = Qt::UserRole, // QSharedPointer<ChatContent>
        OwnRole,                    // bool: the content's userId is the viewer's
        ShowNamesRole,              // bool
    };

    // viewerId: the user whose contents are drawn on the right. The owners pass the list
    // view as parent.
    ChatDialogListModel(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents, bool showNames,
                        QObject* parent);
    ~ChatDialogListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Announcements only: the owner has already changed the list by that many rows at row.
    // Nothing to announce (count below 1) gives false.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces the whole list (a model reset).
    void setDialogs(const QList<QSharedPointer<ChatContent>>& contents);
    // The list itself, for the owner to edit before announcing.
    QList<QSharedPointer<ChatContent>>& getDialogs();

private:
    qint64 viewerId;
    QList<QSharedPointer<ChatContent>> dialogs; // the owner's list
    QList<QSharedPointer<ChatContent>> shown;   // as last announced: what the rows are
    bool showNames;
};
