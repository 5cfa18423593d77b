#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>

class OneChat;

// The conversations of the messages page as rows of a list view. The list belongs to the
// page, which changes it in place and then announces the change: insertRows only
// announces rows the page has already put into the list, removeRows erases them from the
// list itself, setItems replaces the whole list (a reset). The model never copies the
// list and must not outlive it.
//
// Role Qt::UserRole gives the row's QSharedPointer<OneChat>; every other role, and a row
// outside the list, gives an invalid value. GUI thread only.
class MessageListModel : public QAbstractListModel
{
public:
    MessageListModel(QList<QSharedPointer<OneChat>>& items, QObject* parent);
    ~MessageListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Announces count rows the caller has inserted at row; always true.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Erases count conversations from row on; false for a range outside the list.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setItems(const QList<QSharedPointer<OneChat>>& list);
    QList<QSharedPointer<OneChat>>* getItems() const;

private:
    QList<QSharedPointer<OneChat>>* items;
};
