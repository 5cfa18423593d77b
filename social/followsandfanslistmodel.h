#pragma once

#include "service/userrecords.h"

#include <QAbstractListModel>
#include <QList>

class UserLooks;

// The rows of a follows or fans page: one Friend each. Every change goes through the
// model, which edits its list between the begin and end of the change it announces, so
// views see counts that match. Roles: Qt::UserRole the row's Friend, Qt::UserRole + 1 the
// list's type (int), OnlineRole, EachOtherRole, and the user look (UserLookRole: the record's name, else
// the id; its membership grade; the head image read when the row is set and again, with
// dataChanged, when the user's head image arrives); every other role nothing. GUI thread
// only.
class FollowsAndFansListModel : public QAbstractListModel
{
public:
    enum Type { Follows = 0, Fans = 1 };
    static constexpr int TypeRole = Qt::UserRole + 1;
    static constexpr int OnlineRole = Qt::UserRole + 2;    // bool
    static constexpr int EachOtherRole = Qt::UserRole + 3; // bool: they follow each other

    FollowsAndFansListModel(const QList<Friend>& friends, Type type, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Erases rows row .. row + count - 1; false for a range outside the list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setFriends(const QList<Friend>& list);
    void appendFriends(const QList<Friend>& list);
    void prependFriend(const Friend& entry);
    // Sets the row's mutual flag and announces the row.
    void setEachOther(int row, bool eachOther);
    const QList<Friend>& getFriends() const;
    // The first row of that user, -1 when none.
    int rowOf(qint64 userId) const;
    Type type() const { return listType; }

private:
    void fillLooks(const QList<Friend>& list);

    QList<Friend> friends;
    Type listType;
    UserLooks* looks;
};
