#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

// A flat list model over value records whose delegates paint each record themselves. A
// view gets the whole record of a row (Qt::UserRole) and the row to paint as selected
// (Qt::UserRole + 1, the same for every row, -1 for none); every other role is empty.
//
// The owner reaches list and selectIndex directly: it replaces the whole list with
// resetList(), or appends records and then announces them with
// insertRows(), which never touches the list itself. Nothing is emitted for a change of
// selectIndex; the delegate reads it on the next repaint. GUI thread only.
template <typename T>
class EntityModel : public QAbstractListModel
{
public:
    explicit EntityModel(QObject* parent = nullptr)
        : QAbstractListModel(parent)
    {
    }

    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(list.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= list.size()) {
            return QVariant();
        }
        if (role == Qt::UserRole) {
            return QVariant::fromValue(list.at(index.row()));
        }
        if (role == Qt::UserRole + 1) {
            return selectIndex;
        }
        return QVariant();
    }

    // Replaces the whole list in a model reset; selectIndex stays as it was.
    void resetList(const QList<T>& records)
    {
        beginResetModel();
        list = records;
        endResetModel();
    }

    // Announces count records the owner has already placed at row.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override
    {
        beginInsertRows(parent, row, row + count - 1);
        endInsertRows();
        return true;
    }

    QList<T> list;
    int selectIndex = -1;
};
