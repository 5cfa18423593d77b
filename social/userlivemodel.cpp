/*
 * Keeps the activity records in one list and answers the view's queries by row and role. Replacing
 * the list resets the model, which makes views drop selection and scroll position; adding a page
 * announces only the new rows, so views keep them.
 */
#include "social/userlivemodel.h"

#include "core/constants.h"

int UserLiveModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items.size());
}

QVariant UserLiveModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= items.size()) {
        return QVariant();
    }
    const UserLive& live = items.at(index.row());
    switch (role) {
    case LiveRole:
        return QVariant::fromValue(live);
    case TimeRole: {
        // Converted before the comparison, so "today" means the user's local day.
        const QDateTime local = live.createdAt().toLocalTime();
        return local.toString(local.date() == QDate::currentDate() ? QStringLiteral("HH:mm:ss")
                                                                   : Constants::DATE_FORMAT);
    }
    case TextRole:
        return live.text();
    default:
        return QVariant();
    }
}

void UserLiveModel::setItems(const QList<UserLive>& list)
{
    beginResetModel();
    items = list;
    endResetModel();
}

void UserLiveModel::appendItems(const QList<UserLive>& page)
{
    if (page.isEmpty()) {
        return;
    }
    // The last row is inclusive: 20 rows held and a page of 10 announce rows 20 to 29. An empty
    // page would announce 20 to 19, an invalid range, hence the early return.
    beginInsertRows(QModelIndex(), int(items.size()), int(items.size() + page.size() - 1));
    items.append(page);
    endInsertRows();
}

const QList<UserLive>& UserLiveModel::getItems() const
{
    return items;
}
