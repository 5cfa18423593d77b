/*
 * Paints the PkRoom found under Qt::UserRole as a tile; rows without one go to the base class.
 * paint() first lays down frame, tint and hover background in the view's coordinates. It then
 * moves the origin to the tile's corner and places head, texts, chips and icons by fixed offsets
 * from the left edge or from w and h. The hover row and the icon pixmaps are shared by the rows
 * and mutable, because paint() is const.
 */
#include "pk/pkroomlistdelegate.h"

#include "core/constants.h"
#include "core/utils.h"
#include "pk/state/pkroomtexts.h"
#include "service/pkrecords.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString ICON_PLACEHOLDER = QStringLiteral("#333333");

// Works on a copy of the base font, so the sizes used in one tile do not build on each other.
// Pixel sizes keep the text in step with the fixed rectangles.
QFont pixelFont(const QFont& base, int pixels)
{
    QFont font(base);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

PkRoomListDelegate::PkRoomListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize PkRoomListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return {1000, 100};
}

void PkRoomListDelegate::refreshIcons(const QColor& color) const
{
    // iconColor starts as an invalid colour, which equals no valid one, so the first tile renders
    // the icons.
    if (color == iconColor) {
        return;
    }
    iconColor = color;
    lockIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_LOCK_PATH, color, QSize(18, 18), ICON_PLACEHOLDER);
    phoneIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_PHONE_PATH, color, QSize(20, 20), ICON_PLACEHOLDER);
    computerIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_COMPUTER_PATH, color, QSize(20, 20), ICON_PLACEHOLDER);
}

void PkRoomListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& opt, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::UserRole);
    if (!value.canConvert<PkRoom>()) {
        QStyledItemDelegate::paint(painter, opt, index);
        return;
    }
    const PkRoom room = value.value<PkRoom>();
    QStyleOptionViewItem option(opt);
    // Cleared on the copy, so the style's item panel is drawn without a selection.
    option.state &= ~QStyle::State_Selected;

    painter->save();
    QPen framePen = painter->pen();
    framePen.setWidthF(0.2);
    // The faint frame: hairline edges in the pen colour, as light as a thin stroke at a tenth
    // of the opacity looks; filled, since stroking at a reduced opacity costs more than all
    // the rest of the tile. The tint below is a colour's alpha for the same reason.
    QColor frame = framePen.color();
    frame.setAlphaF(frame.alphaF() * 0.05f);
    const QRect& r = option.rect;
    painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), frame);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), frame);
    // The sides leave out the first and last pixel row, which the edges above have covered.
    // Translucent fills would add up and darken the corners; a tile 100 high gets sides of 98.
    painter->fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), frame);
    painter->fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), frame);

    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QColor text = option.palette.color(QPalette::Text);
    QColor tint = room.isStart() ? text : QColor(Qt::green);
    tint.setAlphaF(tint.alphaF() * 0.02f);
    painter->fillRect(option.rect, tint);
    painter->setPen(framePen);
    painter->setBrush(Qt::NoBrush);

    // setCursor() needs a non-const widget, and the option may carry none; then the application's
    // style is used and the cursor stays.
    auto* view = const_cast<QWidget*>(option.widget);
    if (!room.isStart()) {
        const QStyle* style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
        if (option.state & QStyle::State_MouseOver) {
            hoverRow = index.row();
            if (view) {
                view->setCursor(Qt::PointingHandCursor);
            }
        } else if (hoverRow == index.row() && view) {
            // Only the row that last set the hand takes it back. With the mouse on row 3, a
            // repaint of row 4 finds hoverRow 3 and leaves the cursor alone.
            view->setCursor(Qt::ArrowCursor);
        }
    }

    painter->translate(option.rect.topLeft());
    const int w = option.rect.width() - 1;
    const int h = option.rect.height() - 1;

    // The owner's head.
    QPainterPath clip;
    clip.addEllipse(QRect(15, 15, 34, 34));
    painter->setBrush(text);
    painter->setOpacity(0.1);
    HeadPictures::paintHead(painter, clip, index.data(UserLookRole::Head).value<QPixmap>(),
                            Utils::getDefaultHead(text, 34));
    painter->setBrush(Qt::NoBrush);

    // Title and slogan.
    const QFont base = painter->font();
    painter->setFont(pixelFont(base, 16));
    const QString title = painter->fontMetrics().elidedText(room.userName() + QStringLiteral("的拼字房"), Qt::ElideRight,
                                                            w - 123);
    painter->drawText(QRect(59, 15, w - 123, 20), Qt::AlignLeft | Qt::AlignTop, title);
    painter->setFont(pixelFont(base, 12));
    painter->setOpacity(0.5);
    // Starts at 59 and is w - 73 wide, so it ends 14 pixels before w; longer slogans are elided.
    painter->drawText(QRect(59, 41, w - 73, 16), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(room.pkMsg(), Qt::ElideRight, w - 73));

    // The chips.
    painter->setFont(pixelFont(base, 10));
    const QPen waitingPen(QColor(0, 200, 0, 200));
    const QPen statePen = room.isStart() ? framePen : waitingPen;
    struct Chip {
        QString text;
        QColor colour;
        QPen pen;
    };
    const Chip chips[] = {
        {PkRoomTexts::numberText(room), text, framePen},
        {PkRoomTexts::kindText(room), text, framePen},
        {PkRoomTexts::targetText(room), text, framePen},
        {PkRoomTexts::stateText(room), room.isStart() ? text : QColor(Qt::green), statePen},
    };
    // Each chip starts where the last one ended plus a gap of 4. A text 40 wide gets a box of 50
    // at x 59, and the next chip starts at 113.
    int x = 59;
    for (const Chip& chip : chips) {
        const int textWidth = painter->fontMetrics().horizontalAdvance(chip.text);
        painter->setPen(Qt::NoPen);
        painter->setBrush(chip.colour);
        painter->setOpacity(0.05);
        painter->drawRoundedRect(QRect(x, 65, textWidth + 10, 20), 2, 2);
        painter->setOpacity(0.5);
        painter->setPen(chip.pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawText(QRect(x + 4, 69, textWidth, 16), Qt::AlignLeft | Qt::AlignTop, chip.text);
        x += textWidth + 10 + 4;
    }

    // Occupancy.
    painter->setFont(pixelFont(base, 18));
    painter->setPen(room.nowLen() == room.maxLen() ? QPen(Qt::red) : statePen);
    painter->drawText(QRect(w - 70, 15, 60, 20), Qt::AlignRight | Qt::AlignVCenter,
                      PkRoomTexts::membersText(room));

    // Icons, right to left: lock, computer, phone.
    refreshIcons(text);
    painter->setOpacity(0.5);
    // iconX is the left edge of the last icon placed, so a missing icon leaves no gap. With w 999
    // and a lock at 964, the computer goes to 944 and the phone to 924; without the lock they go
    // to 964 and 944.
    int iconX = w - 15;
    if (room.isLock()) {
        painter->drawPixmap(QRect(w - 35, h - 34, 18, 18), lockIcon);
        iconX = w - 35;
    }
    if (room.equipmentLimit() != 1) {
        iconX -= 20;
        painter->drawPixmap(QRect(iconX, h - 35, 20, 20), computerIcon);
    }
    if (room.equipmentLimit() != 2) {
        painter->drawPixmap(QRect(iconX - 20, h - 35, 20, 20), phoneIcon);
    }
    // Undoes the shifted origin, opacity, font and pens, which would otherwise carry over to the
    // next tile.
    painter->restore();
}
