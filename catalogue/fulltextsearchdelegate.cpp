/*
 * Draws a result row in layers: first the style's panel in view coordinates, then, with the
 * painter moved to the row's corner, the title line, the hit boxes and last the snippet text over
 * them. Each call reads its item from the model again, so nothing is kept between rows. The pixel
 * positions fit the fixed height that sizeHint returns.
 */
#include "catalogue/fulltextsearchdelegate.h"

#include "catalogue/fulltextsearchmodel.h"

#include <QApplication>
#include <QPainter>

FullTextSearchDelegate::FullTextSearchDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize FullTextSearchDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return QSize(100, 50);
}

void FullTextSearchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid()) {
        return;
    }
    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<FullTextFindItem>()) {
        return;
    }
    const FullTextFindItem item = value.value<FullTextFindItem>();
    QStyleOptionViewItem panel(option);
    // The option is copied and changed because the model's own row number also decides the
    // selection here, besides the view's state.
    if (index.data(Qt::UserRole + 1).toInt() == index.row()) {
        panel.state |= QStyle::State_Selected;
    }
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    painter->save();
    painter->translate(option.rect.left(), option.rect.top());
    const int width = option.rect.right() - option.rect.left();

    QFont titleFont = painter->font();
    titleFont.setPixelSize(12);
    painter->setFont(titleFont);
    painter->setOpacity(0.6);
    painter->drawText(QRect(5, 5, width - 14, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("%1 - (%3)").arg(item.title).arg(item.offsets.size()));

    QFont textFont = painter->font();
    textFont.setPixelSize(14);
    painter->setFont(textFont);
    const QFontMetrics metrics(textFont);
    const QBrush brush = painter->brush();
    painter->setOpacity(0.4);
    painter->setBrush(QBrush(Qt::green));
    const int termWidth = metrics.horizontalAdvance(item.searchText);
    // A box is drawn only if it ends inside the text area. In a row 300 pixels wide, width is 299
    // and the text spans x 10 to 289; a term 28 pixels wide gives a limit of 252, and a box there
    // ends at 252 + 28 + 9 = 289.
    const int limit = width - 19 - termWidth;
    for (const int offset : item.offsets) {
        // Stopping at the first offset past the snippet relies on the offsets being in ascending
        // order.
        if (offset >= item.snippet.size()) {
            break;
        }
        const int x = metrics.horizontalAdvance(offset < 0 ? item.snippet : item.snippet.left(offset));
        if (x > limit) {
            break;
        }
        painter->drawRect(QRect(QPoint(x + 10, 25), QPoint(x + termWidth + 9, textFont.pixelSize() + 27)));
    }
    painter->setBrush(brush);
    painter->setOpacity(1);
    const int textWidth = width - 19;
    painter->drawText(QRect(10, 25, textWidth, option.rect.bottom() - option.rect.top() - 34),
                      Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(item.snippet, Qt::ElideRight, textWidth));
    painter->restore();
}
