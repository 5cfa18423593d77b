#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>

class OneBook;

// The books of one list as rows: role Qt::UserRole gives the row's QSharedPointer<OneBook>,
// every other role nothing. The list belongs to the caller (the bookshelf's shown group,
// the recycle bin's books) and must outlive the model or be replaced first; the model never
// copies, sorts or frees it. After changing the list in place the caller calls setItems (a
// reset) or removes rows through removeRows, which erases them from the list.
//
// GUI thread only.
class BookListModel : public QAbstractListModel
{
public:
    BookListModel(QList<QSharedPointer<OneBook>>* items, QObject* parent = nullptr);

    // Any row and column, without a range check: a row of -1 gives an invalid index.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Erases rows row .. row + count - 1 from the caller's list; false for a range outside it.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setItems(QList<QSharedPointer<OneBook>>* items);
    QList<QSharedPointer<OneBook>>* getItems() const;

private:
    QList<QSharedPointer<OneBook>>* items;
};
