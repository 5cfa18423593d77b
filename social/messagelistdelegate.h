#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Paints one conversation per 200 x 60 row: the peer's head image (the notice icon on a
// pale orange box for the system notices, peer 0), the time of the last message, the
// peer's name coloured by membership, a red badge with the unread count and the last
// message, all from the roles of MessageListModel. All text is drawn as plain text. GUI
// thread only.
class MessageListDelegate : public QStyledItemDelegate
{
public:
    explicit MessageListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The unread badge of a row whose count text is textWidth pixels wide: at least 16
    // wide, 16 high, 10 pixels inside the right edge, 34 below the top.
    static QRect badgeRect(const QRect& row, int textWidth);

private:
    QPixmap noticeIcon;
};
