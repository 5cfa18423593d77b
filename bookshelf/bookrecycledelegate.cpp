/*
 * Each row is drawn in two stages: panel, cover and texts directly from the model's roles, then
 * the inner buttons through the base class. The buttons are not real widgets per row; two hidden
 * templates supply their look, and the base class asks back for icon and place by button index.
 * That index is set by the order of addButton in the constructor, and the dialog's click handler
 * relies on it too.
 */
#include "bookshelf/bookrecycledelegate.h"

#include "books/onebook.h"
#include "bookshelf/booklistmodel.h"
#include "widgets/svgpushbutton.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

// The height is the 60 pixel cover plus a margin of 10 above and below.
const QSize ROW_SIZE(100, 80);
const QSize RECYCLED_COVER_SIZE(45, 60);
constexpr int BUTTON_ROOM = 100;
// The 45 pixel cover plus a gap of 10.
constexpr int TEXT_LEFT = 55;
constexpr int DETAILS_TOP = 24;
constexpr int PROGRESS_TOP = 18;

SvgPushButton* templateButton(QWidget* view, const QString& name, const QString& text, const QString& svg)
{
    auto* button = new SvgPushButton(view);
    button->setObjectName(name);
    button->setText(text);
    button->setSvgFile(svg);
    button->setIconSize(QSize(14, 14));
    // Without an explicit hide, a child made before the view is shown would appear together with
    // it.
    button->hide();
    return button;
}

// One line of text from (left, top) to the right end of the content, cut with an ellipsis.
void drawLine(QPainter* painter, const QRect& content, int left, int top, const QString& text)
{
    // QRect's corners are inclusive. In a row 280 wide, content spans x 10 to 179 and the text
    // starts at 65, which leaves 115 pixels.
    const QRect line(QPoint(left, top), QPoint(content.right(), content.bottom()));
    painter->drawText(line, Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, line.width()));
}

} // namespace

BookRecycleDelegate::BookRecycleDelegate(QWidget* view)
    : InnerButtonItemDelegate(view)
{
    addButton(templateButton(view, QStringLiteral("restoreButton"), QStringLiteral("恢复本书"),
                             QStringLiteral(":/res/svg/ic_undo.svg")));
    addButton(templateButton(view, QStringLiteral("deleteButton"), QStringLiteral("彻底删除"),
                             QStringLiteral(":/res/svg/ic_delete.svg")));
}

void BookRecycleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        InnerButtonItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyleOptionViewItem panel = option;
    // Fills the copy with the index's data and state. Only the item panel is drawn from it, so the
    // style adds no text or icon of its own.
    initStyleOption(&panel, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    if (!index.data(BookListModel::ObjectRole).value<QSharedPointer<OneBook>>()) {
        // Balances the save() above; the row keeps its panel but gets no buttons.
        painter->restore();
        return;
    }
    const QRect content = option.rect.adjusted(10, 10, -BUTTON_ROOM, -10);
    const QRect cover(content.topLeft(), RECYCLED_COVER_SIZE);
    const QImage coverImage = index.data(BookListModel::CoverRole).value<QImage>();
    // QIcon scales a larger picture down in proportion; drawing into the rectangle then stretches
    // it to the full 45 x 60.
    painter->drawPixmap(cover, QIcon(QPixmap::fromImage(coverImage)).pixmap(RECYCLED_COVER_SIZE));

    const int left = cover.left() + TEXT_LEFT;
    painter->setPen(option.palette.color(QPalette::Text));
    QFont font = option.font;
    font.setPixelSize(16);
    painter->setFont(font);
    const QString name = index.data(BookListModel::NameRole).toString();
    drawLine(painter, content, left, content.top(), name.isEmpty() ? QStringLiteral("未知书名") : name);

    painter->setOpacity(0.5);
    font.setPixelSize(12);
    painter->setFont(font);
    const int details = content.top() + DETAILS_TOP;
    drawLine(painter, content, left, details,
             QStringLiteral("%1 字").arg(index.data(BookListModel::WordsRole).toLongLong()));
    const QString progress = index.data(BookListModel::ProgressRole).toString();
    drawLine(painter, content, left, details + PROGRESS_TOP, progress.isEmpty() ? QStringLiteral("未知") : progress);
    painter->setOpacity(1.0);
    // Restored before the buttons are painted, so the row's font, pen and render hints do not
    // carry over to them.
    painter->restore();

    paintInnerButton(painter, option, index);
}

QSize BookRecycleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return index.isValid() ? ROW_SIZE : InnerButtonItemDelegate::sizeHint(option, index);
}

void BookRecycleDelegate::beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption,
                                                 const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The cast is valid only because the constructor adds nothing but SvgPushButtons.
    auto* button = static_cast<SvgPushButton*>(buttonAt(i));
    // Must run before the icon is read: one template serves all rows, so its icon has to be
    // renewed for the state in this option.
    button->flushIcon(&buttonOption);
    buttonOption.icon = button->icon();
}

ButtonProperties BookRecycleDelegate::buttonProperties(qsizetype i, const QStyleOptionViewItem&,
                                                       const QModelIndex&) const
{
    ButtonProperties properties;
    // Both are 80 x 28 with 4 pixels between them. Together they span y 10 to 69, level with the
    // cover, and x 10 to 89 leaves 10 pixels on either side of BUTTON_ROOM.
    properties.rect = i == 0 ? QRect(QPoint(10, 10), QPoint(89, 37)) : QRect(QPoint(10, 42), QPoint(89, 69));
    properties.alignment = Qt::AlignRight;
    properties.visible = true;
    return properties;
}
