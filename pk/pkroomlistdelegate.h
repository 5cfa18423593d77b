#pragma once

#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

// One painted tile per room of the PK page (1000 x 100 hint): the owner's head, the title
// "<owner>的拼字房", the room's slogan, the chips (number, kind, target, state), the
// occupancy (red when full) and the lock and device icons at the bottom right. Waiting
// rooms are tinted green and show the hover background and a pointing cursor; started
// rooms do neither. Tiles never look selected. The icons are rendered once per text
// colour; heads come from the profile cache's memory. GUI thread only.
class PkRoomListDelegate : public QStyledItemDelegate
{
public:
    explicit PkRoomListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Renders the three icons again when the text colour changed.
    void refreshIcons(const QColor& color) const;

    mutable int hoverRow = -1;
    mutable QColor iconColor;
    mutable QPixmap lockIcon;
    mutable QPixmap phoneIcon;
    mutable QPixmap computerIcon;
};
