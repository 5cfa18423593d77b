#pragma once

#include "service/pkrecords.h"

#include <QAbstractListModel>

class UserLooks;

// The members of a PK room, one row per member in the order of the room's member list,
// for the viewer (the logged-in user). The model shows a room it does not own (both room
// windows pass the stored room), so it reads the room's current state on every call;
// whoever changes the room resets the model with setItems. Every role hands a value of
// the whole row; the delegate paints from them. The members' head images
// (UserLookRole::Head) are read when rows are set and again, with dataChanged, when a
// member's head image arrives.
class PkRoomUserListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        UserRole = Qt::UserRole,   // the row's PkUser
        OwnerIdRole,               // the room's owner id
        StartedRole,               // the contest runs
        ViewerIsOwnerRole,         // the viewer owns the room
        RemovableRole,             // the viewer may remove this member: owner, not started, not self
        IsViewerRole,              // the row is the viewer
    };

    PkRoomUserListModel(qint64 viewerId, PkRoom& room, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    // Announces rows that the room's list already holds.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Removes the members from the room's list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The shown room takes the value of room (the same object in both windows), in a reset.
    void setItems(PkRoom& room);
    PkRoom& getItems() const { return *room; }

private:
    void fillLooks();

    qint64 viewerId;
    PkRoom* room;
    UserLooks* looks;
};
