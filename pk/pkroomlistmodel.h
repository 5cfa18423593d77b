#pragma once

#include "service/pkrecords.h"

#include <QAbstractListModel>
#include <QList>

class UserLooks;

// The rows of the PK page's room list: one room per row, handed whole through
// Qt::UserRole, with the owner's head image under UserLookRole::Head (read when the row is
// set and again, with dataChanged, when the owner's head image arrives). The list belongs
// to the page; the model changes it only between the begin and end of each change it
// announces, so views never see rows before they exist.
class PkRoomListModel : public QAbstractListModel
{
public:
    PkRoomListModel(QList<PkRoom>& items, QObject* parent);

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Appends a page of rooms as new rows.
    void appendItems(const QList<PkRoom>& rooms);
    // Puts the room in place of the listed room with its id; a room not listed is ignored.
    void updateItem(const PkRoom& room);
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setItems(const QList<PkRoom>& items);
    const QList<PkRoom>& getItems() const;

private:
    void fillLooks(const QList<PkRoom>& rooms);

    QList<PkRoom>* items;
    UserLooks* looks;
};
