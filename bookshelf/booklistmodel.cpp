#include "bookshelf/booklistmodel.h"

#include "books/onebook.h"

BookListModel::BookListModel(QList<QSharedPointer<OneBook>>* items, QObject* parent)
    : QAbstractListModel(parent), items(items)
{
}

QModelIndex BookListModel::index(int row, int column, const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return createIndex(row, column);
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children below its rows.
    if (parent.isValid() || !items) {
        return 0;
    }
    return int(items->size());
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::UserRole || !index.isValid() || index.model() != this || !items || index.row() >= items->size()) {
        return {};
    }
    return QVariant::fromValue(items->at(index.row()));
}

bool BookListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || !items || row < 0 || count < 1 || row + count > items->size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    items->remove(row, count);
    endRemoveRows();
    return true;
}

void BookListModel::setItems(QList<QSharedPointer<OneBook>>* items)
{
    beginResetModel();
    this->items = items;
    resetInternalData();
    endResetModel();
}

QList<QSharedPointer<OneBook>>* BookListModel::getItems() const
{
    return items;
}
