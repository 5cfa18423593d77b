#pragma once
#include <QStyledItemDelegate>
class BookListDelegate : public QStyledItemDelegate
{
public:
    explicit BookListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {160, 230}; }
};
