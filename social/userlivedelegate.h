#pragma once

#include <QStyledItemDelegate>

// One activity line of UserLiveModel as a timeline entry: a vertical line through every
// row with a dot, the time ("HH:mm:ss" today, else the full date), and the text wrapped
// in a rounded box. The row is as tall as the wrapped text needs plus 50 px.
class UserLiveDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
