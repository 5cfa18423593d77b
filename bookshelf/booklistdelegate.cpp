/*
 * Draws one book of the shelf as a tile of fixed size from the values its model hands over. paint
 * reads the roles in one go into a Tile, lets the style draw the item's panel, then passes the
 * Tile to drawBookList and after it to drawLoading, whose veil has to lie over the finished cover.
 * Positions are offsets from the top-left corner of the item's rectangle. Two things outlive a
 * paint call: the row that last set the pointing hand, and the converted covers.
 */
#include "bookshelf/booklistdelegate.h"

#include "bookshelf/booklistmodel.h"
#include "core/utils.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

const QSize TILE_SIZE(160, 230);
const QSize COVER_SIZE(120, 160);
// Pixel offsets inside the tile.
const int COVER_LEFT = 20;
const int COVER_TOP = 10;
// The first column past the cover, 20 + 120 = 140. A QRect made from two corners includes both, so
// the veil ends at COVER_RIGHT - 1.
const int COVER_RIGHT = COVER_LEFT + 120;
const int TEXT_WIDTH = 120;
const qreal LABEL_OPACITY = 0.9;
const qreal VEIL_OPACITY = 0.8;
// Covers kept converted: the tiles of a full screen several times over.
const int COVER_CACHE_SIZE = 128;

// Sizes are set in pixels, not points, so that the text keeps fitting the tile's fixed pixel
// offsets.
QFont pixelFont(QFont font, int pixels, int weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

BookListDelegate::BookListDelegate(QObject* parent)
    : QStyledItemDelegate(parent), covers(COVER_CACHE_SIZE)
{
}

QSize BookListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    return TILE_SIZE;
}

void BookListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    Tile tile;
    // Tile::value finds a role by its distance from ObjectRole, so the array in Tile has to list
    // the roles in the order of their numbers.
    index.multiData(tile.roles);
    // The view's painter is lent to this tile: the opacity, pen, brush and hints changed below
    // must not reach what is painted next.
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    // The first entry is ObjectRole; a row the model gave no data for gets just the style's panel.
    if (tile.roles[0].data().isValid()) {
        drawBookList(painter, option, index, tile);
        drawLoading(painter, option, tile);
    }
    painter->restore();
}

void BookListDelegate::drawBookList(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                    const Tile& tile) const
{
    // The pointing hand over a tile that can be opened; the tile that set it takes it back.
    auto* widget = const_cast<QWidget*>(option.widget);
    if ((option.state & QStyle::State_MouseOver) && !tile.value(BookListModel::BusyRole).toBool()) {
        // Comparing rows keeps the hand when the pointer goes from one tile to another: if the new
        // tile is painted first, hoverRow is already its row and the old tile leaves the cursor
        // alone.
        hoverRow = index.row();
        if (widget) {
            widget->setCursor(Qt::PointingHandCursor);
        }
    } else if (hoverRow == index.row() && widget) {
        widget->setCursor(Qt::ArrowCursor);
    }

    const int x0 = option.rect.x();
    const int y0 = option.rect.y();
    const QColor textColor = option.palette.color(option.palette.currentColorGroup(), QPalette::Text);
    const QColor labelColor = Utils::getTextColorByBackgroundColor(textColor);
    const QFont font = painter->font();
    QString name = tile.value(BookListModel::NameRole).toString();
    if (name.isEmpty()) {
        name = tr("未知书名");
    }
    const QString words = QStringLiteral("%1 字").arg(tile.value(BookListModel::WordsRole).toLongLong());
    QString progress = tile.value(BookListModel::ProgressRole).toString();
    if (progress.isEmpty()) {
        progress = QStringLiteral("未知");
    }

    // The cover, already smoothed to its size: copied pixel for pixel. Smooth transformation
    // would change nothing here but sends every draw down the raster engine's slow path.
    painter->setOpacity(1.0);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(QPoint(x0 + COVER_LEFT, y0 + COVER_TOP),
                        coverPixmap(tile.value(BookListModel::CoverRole).value<QImage>()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    // The cloud badge in the cover's top-right corner and the id label in its top-left one;
    // a book without a cloud copy shows the badge only when a job on it failed (云端同步
    // left it out), so that its tile says so.
    const qint64 yunId = tile.value(BookListModel::CloudIdRole).toLongLong();
    const CloudState cloud = tile.value(BookListModel::CloudRole).value<CloudState>();
    if (yunId > 0 || cloud.testFlag(CloudFlag::Failed)) {
        // Only the lower left corner is round: the arc runs from the left side at y 27 to the
        // bottom at x 123, and fillPath closes the shape along the cover's right edge.
        QPainterPath badge;
        badge.moveTo(x0 + COVER_RIGHT, y0 + 10);
        badge.lineTo(x0 + 118, y0 + 10);
        badge.lineTo(x0 + 118, y0 + 22);
        badge.arcTo(QRectF(x0 + 118, y0 + 22, 10, 10), 180, 90);
        badge.lineTo(x0 + COVER_RIGHT, y0 + 32);
        painter->setOpacity(LABEL_OPACITY);
        painter->fillPath(badge, labelColor);
        painter->setOpacity(1.0);
        const CloudIcon icon = CloudIcon::forBook(cloud);
        painter->drawPixmap(QPoint(x0 + 121, y0 + 13), icon.pixmap(textColor, QSize()));
    }
    if (yunId > 0) {
        const QString id = QStringLiteral("ID %1").arg(yunId);
        painter->setFont(pixelFont(font, 10));
        // The label grows with its text: it spans x 20 to 26 + w, and the text is centred in that
        // width, which leaves 3 pixels on either side.
        const int w = painter->fontMetrics().horizontalAdvance(id);
        QPainterPath label;
        label.moveTo(x0 + COVER_LEFT, y0 + 10);
        label.lineTo(x0 + COVER_LEFT, y0 + 26);
        label.lineTo(x0 + 16 + w, y0 + 26);
        label.arcTo(QRectF(x0 + 16 + w, y0 + 16, 10, 10), -90, 90);
        label.lineTo(x0 + 26 + w, y0 + 10);
        painter->setOpacity(LABEL_OPACITY);
        painter->fillPath(label, labelColor);
        painter->setPen(textColor);
        painter->setOpacity(1.0);
        painter->drawText(QRect(x0 + COVER_LEFT, y0 + 10, w + 6, 16), Qt::AlignCenter, id);
    }

    // The word count on the cover's bottom-left corner.
    painter->setFont(pixelFont(font, 11));
    // Measured in the font set just above. The label spans x 20 to 30 + wc and the text starts at
    // 25, so 5 pixels stay free on both sides; its lower edge at 170 is the cover's.
    const int wc = painter->fontMetrics().horizontalAdvance(words);
    QPainterPath wordLabel;
    wordLabel.moveTo(x0 + COVER_LEFT, y0 + 154);
    wordLabel.lineTo(x0 + COVER_LEFT, y0 + 170);
    wordLabel.lineTo(x0 + 30 + wc, y0 + 170);
    wordLabel.lineTo(x0 + 30 + wc, y0 + 159);
    wordLabel.arcTo(QRectF(x0 + 20 + wc, y0 + 154, 10, 10), 0, 90);
    painter->setOpacity(LABEL_OPACITY);
    painter->fillPath(wordLabel, labelColor);
    painter->setOpacity(1.0);
    painter->setPen(textColor);
    painter->drawText(QRectF(QPointF(x0 + 25, y0 + 154), QPointF(x0 + 150, y0 + 219)), words, QTextOption());

    // The name and, fainter, the progress text under the cover.
    painter->setFont(pixelFont(font, 16));
    // Eliding to the cover's width keeps the name on one line, which leaves the room from y 199
    // down to the progress text.
    painter->drawText(QRect(QPoint(x0 + COVER_LEFT, y0 + 174), QPoint(x0 + COVER_RIGHT, y0 + 219)),
                      Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, TEXT_WIDTH));
    painter->setOpacity(0.5);
    painter->setFont(pixelFont(font, 12));
    painter->drawText(QRect(QPoint(x0 + COVER_LEFT, y0 + 199), QPoint(x0 + COVER_RIGHT, y0 + 219)),
                      Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(progress, Qt::ElideRight, TEXT_WIDTH));
    // drawLoading derives its fonts from the painter's current one, so the original has to be back
    // by then.
    painter->setFont(font);
}

void BookListDelegate::drawLoading(QPainter* painter, const QStyleOptionViewItem& option, const Tile& tile) const
{
    if (!tile.value(BookListModel::BusyRole).toBool()) {
        return;
    }
    // A dark veil over the cover.
    QRect veil(QPoint(option.rect.x() + COVER_LEFT, option.rect.y() + COVER_TOP),
               QPoint(option.rect.x() + COVER_RIGHT - 1, option.rect.y() + 169));
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    // Stays in force for the pie, the ring and the texts drawn after the veil.
    painter->setOpacity(VEIL_OPACITY);
    painter->drawRect(veil);

    // The progress as a white pie from twelve o'clock clockwise inside a white ring.
    painter->setBrush(Qt::white);
    painter->setPen(Qt::white);
    const QPoint centre = veil.center();
    const QRect pie(centre.x() - 20, centre.y() - 20, 40, 40);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The start
    // is therefore 90 * 16 and the sweep negative: a progress of 0.25 gives 90 degrees, passed as
    // -1440.
    painter->drawPie(pie, 90 * 16, -int(tile.value(BookListModel::JobProgressRole).toDouble() * 360) * 16);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(pie);

    // The job's title at the top and its message under the pie.
    const QFont font = painter->font();
    veil.adjust(10, 10, -10, -10);
    painter->setFont(pixelFont(font, 10, QFont::Bold));
    painter->drawText(veil, Qt::AlignHCenter | Qt::AlignTop, tile.value(BookListModel::OperationRole).toString());
    painter->setFont(pixelFont(font, 10));
    // The veil is 120 x 160 and the adjusted rectangle 100 x 140, so the message gets the lowest
    // 40 pixels, starting at y 120 of the tile, below the ring's end near 109.
    veil.setTop(veil.top() + 100);
    // Elided to three times the width, 300 pixels, so that the wrapped text takes about three
    // lines.
    painter->drawText(veil, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                      painter->fontMetrics().elidedText(tile.value(BookListModel::MessageRole).toString(),
                                                        Qt::ElideMiddle, 3 * veil.width()));
    painter->setFont(font);
}

QPixmap BookListDelegate::coverPixmap(const QImage& image) const
{
    // Copies of a QImage that share their pixels share the key, and a changed image gets a new
    // one, so a new cover is converted without the old entry being removed by hand.
    if (const QPixmap* cached = covers.object(image.cacheKey())) {
        return *cached;
    }
    // Other sizes are stretched to 120 x 160 without regard to their proportions; a null image
    // stays null and gives a null pixmap, which draws nothing.
    const QPixmap pixmap = QPixmap::fromImage(
        image.isNull() || image.size() == COVER_SIZE
            ? image
            : image.scaled(COVER_SIZE, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The cache owns this object and may delete it on a later insert, so callers get a copy, which
    // shares the pixels. Each entry has the default cost of 1, which makes the cache's limit a
    // number of covers.
    covers.insert(image.cacheKey(), new QPixmap(pixmap));
    return pixmap;
}
