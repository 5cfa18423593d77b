#pragma once

#include "service/userrecords.h"

#include <QAbstractListModel>
#include <QList>

// A user's activity lines in the order fetched, page after page. appendItems adds a page
// between the begin and end of the rows it announces. Role Qt::UserRole gives the row's
// UserLive, TimeRole and TextRole what the delegate paints; every other role nothing. GUI
// thread only.
class UserLiveModel : public QAbstractListModel
{
public:
    enum Role {
        LiveRole = Qt::UserRole,
        TimeRole, // QString: the local time "HH:mm:ss" today, else date and time
        TextRole, // QString
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setItems(const QList<UserLive>& items);
    void appendItems(const QList<UserLive>& page);
    const QList<UserLive>& getItems() const;

private:
    QList<UserLive> items;
};
