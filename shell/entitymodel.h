#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

// A flat list model over value records for views whose delegates paint each record
// themselves. A row gives the whole record (a copy) under Qt::UserRole and the row to be
// painted as selected under Qt::UserRole + 1 (the same number for every row); every other
// role gives nothing.
//
// The owner changes the records through append (one row announced as inserted) and
// setList (a model reset), so views always see the rows and their announcements agree.
// selectIndex (-1: none) is the owner's; the model never changes it and emits nothing for
// it. GUI thread only.
template <typename T>
class EntityModel : public QAbstractListModel
{
public:
    explicit EntityModel(QObject* parent)
        : QAbstractListModel(parent)
    {
    }
    ~EntityModel() override = default;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(records.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.model() != this || index.row() >= records.size()) {
            return QVariant();
        }
        if (role == Qt::UserRole) {
            return QVariant::fromValue(records.at(index.row()));
        }
        if (role == Qt::UserRole + 1) {
            return selectIndex;
        }
        return QVariant();
    }

    const QList<T>& list() const { return records; }

    void append(const T& record)
    {
        beginInsertRows(QModelIndex(), int(records.size()), int(records.size()));
        records.append(record);
        endInsertRows();
    }

    void setList(const QList<T>& list)
    {
        beginResetModel();
        records = list;
        endResetModel();
    }

    int selectIndex = -1;

private:
    QList<T> records;
};
