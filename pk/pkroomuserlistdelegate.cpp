/*
 * Paints one member row of a PK room: head, name, small tags for typed count and owner or ready
 * state, and, where asked for, two hover buttons. paint() reads the member through the model's
 * roles and moves an x position to the right past the name and the tags. headPicture() keeps
 * finished heads between repaints. The buttons are hidden widgets handed to the base class;
 * buttonProperties() places them and beforePaintInnerButton() supplies their icons.
 */
#include "pk/pkroomuserlistdelegate.h"

#include "core/utils.h"
#include "pk/pkroomuserlistmodel.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "widgets/svgpushbutton.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {

const QSize ROW_SIZE(100, 40);
const QColor TAG_GREY(230, 230, 230, 240);
constexpr int HEAD = 28;
constexpr int NAME_LEFT = 45;

// The widget is only a pattern for painting, so it stays hidden; otherwise it would appear as a
// real child on top of the list.
SvgPushButton* newTemplate(QWidget* parent, const QString& name, const QString& text, const QString& svg)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setSvgFile(svg);
    button->setVisible(false);
    return button;
}

} // namespace

PkRoomUserListDelegate::PkRoomUserListDelegate(QWidget* parent)
    : PkRoomUserListDelegate(true, parent)
{
}

PkRoomUserListDelegate::PkRoomUserListDelegate(bool showButtons, QWidget* parent)
    : InnerButtonItemDelegate(parent)
    , showButtons(showButtons)
{
    // Buttons added here must be SvgPushButton objects, because beforePaintInnerButton() casts to
    // that type without a check. They are added even when showButtons is false, and then simply
    // not painted.
    addButton(newTemplate(parent, QStringLiteral("userDetailButton"), QStringLiteral("查看资料"),
                          QStringLiteral(":/res/svg/ic_user_detail.svg")));
    addButton(newTemplate(parent, QStringLiteral("tickButton"), QStringLiteral("踢出"), QStringLiteral(":/res/svg/ic_close.svg")));
}

// Draws a rounded box with centred text and returns the width of the text without the padding.
// Callers add 10 to it: a text 30 wide with padding 6 gives a box of 36 and a step of 40, so 4
// remain before the next tag. Pen and brush stay changed, which paint() undoes with its restore().
int PkRoomUserListDelegate::drawTag(QPainter* painter, int x, int c, const QString& text, int padding,
                                    const QColor& fill)
{
    const int width = painter->fontMetrics().horizontalAdvance(text);
    const QRect tag(x, c - 6, width + padding, 14);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(tag, 2, 2);
    painter->setPen(Qt::black);
    painter->drawText(tag, Qt::AlignCenter, text);
    return width;
}

void PkRoomUserListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!index.isValid()) {
        InnerButtonItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = option.widget;
    const QColor text = option.palette.color(QPalette::Text);
    painter->save();
    // From here on the row's top left corner is 0, 0, until restore().
    painter->translate(option.rect.topLeft());
    const int width = option.rect.width();
    const int height = option.rect.height();

    // The separator: a hairline of the text colour at 5 % along the bottom edge.
    QColor separator = text;
    separator.setAlphaF(0.05f * text.alphaF());
    painter->fillRect(QRect(0, height - 1, width, 1), separator);

    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (option.state & QStyle::State_MouseOver) {
        QStyleOptionViewItem panel = option;
        // The painter is already shifted, so the panel needs a rectangle starting at 0, 0; the
        // option's own one would shift it twice.
        panel.rect = QRect(0, 0, width, height);
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    }
    const QVariant row = index.data(PkRoomUserListModel::UserRole);
    // Without a member there is nothing more to draw, but the saved painter state must still be
    // restored before leaving.
    if (!row.canConvert<PkUser>()) {
        painter->restore();
        return;
    }
    const PkUser user = row.value<PkUser>();
    // Built from corner points, which are inclusive: a row of 200 by 40 gives x 10 to 189 and y 5
    // to 34.
    const QRect content(QPoint(10, 5), QPoint(width - 11, height - 6));

    const QPixmap head = headPicture(user.id(), index.data(UserLookRole::Head).value<QPixmap>(), text,
                                     painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRect(QPoint(10, 5), head.deviceIndependentSize().toSize()), head);

    QFont font = option.font;
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(text);
    int x = content.left() + NAME_LEFT;
    const QRect nameRect(x, content.top(), content.right() - x, content.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, user.name());
    // The tags follow the name's real width: a name 50 wide starting at 55 puts the first tag at
    // 110.
    x += painter->fontMetrics().horizontalAdvance(user.name()) + 5;

    font.setPixelSize(9);
    painter->setFont(font);
    const int c = (content.top() + content.bottom()) / 2;
    const bool started = index.data(PkRoomUserListModel::StartedRole).toBool();
    const bool ownerRow = index.data(PkRoomUserListModel::OwnerIdRole).toLongLong() == user.id();
    // During the contest the typed count comes first, for the owner as well. The ready state
    // appears only before the start and never for the owner, whose tag takes its place.
    if (started) {
        x += drawTag(painter, x, c, QStringLiteral("%1 字").arg(user.count()), 6, TAG_GREY) + 10;
    }
    if (ownerRow) {
        x += drawTag(painter, x, c, QStringLiteral("房主"), 4, Qt::yellow) + 10;
    } else if (!started) {
        const bool ready = user.isReady();
        drawTag(painter, x, c, ready ? QStringLiteral("已准备") : QStringLiteral("未准备"), 4,
                ready ? QColor(Qt::green) : TAG_GREY);
    }
    painter->restore();

    // Painted after restore(), since the option passed on still has its rectangle in the view's
    // coordinates.
    if (showButtons) {
        paintInnerButton(painter, option, index);
    }
}

QPixmap PkRoomUserListDelegate::headPicture(qint64 userId, const QPixmap& cached, const QColor& color,
                                            qreal ratio) const
{
    // Drawing the circle, the clip and the opacities for every row and repaint is what a
    // member list's repaint would spend most on; the picture is made once instead.
    const qint64 key = cached.isNull() ? 0 : userId;
    HeadPicture& held = headPictures[key];
    // A kept picture is reused only while text colour and pixel ratio are the same. For a real
    // head the pixmap's cache key must match too, so a newly arrived image replaces the old
    // picture.
    if (!held.picture.isNull() && held.color == color && held.ratio == ratio
        && (key == 0 || held.sourceKey == cached.cacheKey())) {
        return held.picture;
    }
    // One extra row of height, because the circle begins at y 1. At a ratio of 2 the pixmap has 56
    // by 58 pixels, yet paint() still places it as 28 by 29.
    QPixmap picture(QSize(HEAD, HEAD + 1) * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it is cleared before drawing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.setOpacity(0.1);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 1, HEAD, HEAD));
    HeadPictures::paintHead(&painter, circle, cached, Utils::getDefaultHead(color, 34));
    // Painting must be finished before the pixmap is copied into the cache.
    painter.end();
    held = {key == 0 ? 0 : cached.cacheKey(), color, ratio, picture};
    return picture;
}

QSize PkRoomUserListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ROW_SIZE;
}

ButtonProperties PkRoomUserListDelegate::buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const
{
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool removable = index.data(PkRoomUserListModel::RemovableRole).toBool();
    ButtonProperties properties;
    properties.enabled = true;
    properties.alignment = Qt::AlignRight;
    if (i == TickButton) {
        properties.rect = QRect(QPoint(5, 5), QPoint(64, 32));
        // Removal is offered only under the mouse and only on rows the model marks as removable.
        properties.visible = showButtons && hovered && removable;
    } else if (i == UserDetailButton) {
        // The removal button covers 5 to 64, so the details button starts at 65 and ends at 144
        // when both are shown. Alone it takes 5 to 84.
        const int e = hovered && removable ? 65 : 5;
        properties.rect = QRect(QPoint(e, 5), QPoint(e + 79, 32));
        properties.visible = showButtons && hovered && !index.data(PkRoomUserListModel::IsViewerRole).toBool();
    } else {
        properties.rect = QRect();
        properties.alignment = Qt::AlignLeft;
        properties.visible = true;
    }
    return properties;
}

void PkRoomUserListDelegate::beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption,
                                                    const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* button = static_cast<SvgPushButton*>(buttonAt(i));
    button->flushIcon(&buttonOption);
    // The icon is read after flushIcon(), so the option carries what the button holds following
    // that call.
    buttonOption.icon = button->icon();
}
