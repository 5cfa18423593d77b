#pragma once

#include <QStyledItemDelegate>

// Paints a row of the whole-book search's results from its FullTextFindItem alone: the
// item background (selected when the model's Qt::UserRole + 1 names the row), a small
// "【volume】chapter - (hits)" line, and the snippet with a green box over each hit that
// falls inside it. Every row is 100 x 50. GUI thread only.
class FullTextSearchDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FullTextSearchDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
