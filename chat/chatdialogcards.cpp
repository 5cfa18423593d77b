// The two PK cards of the chat delegate: the room invitation inside a bubble frame, with
// its join button, and the contest result centred in the view.
#include "chat/chatdialoglistdelegate.h"

#include "core/constants.h"
#include "core/utils.h"
#include "pk/state/pkroomtexts.h"
#include "pk/state/pkutil.h"
#include "service/pkrecords.h"
#include "shell/headpictures.h"
#include "chat/chatdialoglistmodel.h"
#include "store/chat/onechat.h"
#include "widgets/svgpushbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {

const QString ICON_PLACEHOLDER = QStringLiteral("#333333");
constexpr int CARD_WIDTH = 320;
constexpr int CARD_HEIGHT = 120;
constexpr int CARD_HEAD = 24;

// Changes only size and weight of the painter's current font, so the family carries over. Leaving
// out bold switches it off again, which is how the text after a bold title returns to normal.
void setPixelSize(QPainter* painter, int pixelSize, bool bold = false)
{
    QFont font = painter->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter->setFont(font);
}

} // namespace

// Keeps one set of icons for the last colour used and makes all three again only when the colour
// differs, so repainting cards in one text colour does not render the SVGs each time.
void ChatDialogListDelegate::refreshIcons(const QColor& color) const
{
    if (iconColor == color) {
        return;
    }
    iconColor = color;
    lockIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_LOCK_PATH, color, QSize(18, 18), ICON_PLACEHOLDER);
    phoneIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_PHONE_PATH, color, QSize(20, 20), ICON_PLACEHOLDER);
    computerIcon = Utils::changeSvgColor(Constants::SVG_PK_ROOM_COMPUTER_PATH, color, QSize(20, 20), ICON_PLACEHOLDER);
}

// Runs inside paintDialog's save and restore, with the painter already moved to the row's corner;
// after the translate below, all positions are relative to the card. The join button is not drawn
// here: paintDialog adds it afterwards.
void ChatDialogListDelegate::paintPkInviteDialog(QPainter* painter, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index, const QRect& area) const
{
    const PkRoom room = index.data(ChatDialogListModel::RoomRole).value<PkRoom>();
    const bool own = index.data(ChatDialogListModel::OwnRole).toBool();
    const QColor text = textColor(option);

    painter->save();
    // An own card ends at the right of the area. In a row 700 wide, area.right() is 644, so the
    // card starts at 324; another user's card starts at the area's left, 55.
    painter->translate(own ? QPoint(area.right() - CARD_WIDTH, area.top()) : area.topLeft());
    // The frame is filled with the brush paintDialog left set, green for own rows and faint for
    // others, so it has to be drawn before the brush changes.
    painter->drawRoundedRect(QRect(0, 0, CARD_WIDTH, CARD_HEIGHT), 5, 5);

    painter->setBrush(text);
    painter->setOpacity(0.1);
    QPainterPath head;
    head.addEllipse(QRectF(10, 10, CARD_HEAD, CARD_HEAD));
    HeadPictures::paintHead(painter, head, index.data(ChatDialogListModel::RoomOwnerHeadRole).value<QPixmap>(),
                            Utils::getDefaultHead(text, CARD_HEAD));

    setPixelSize(painter, 14, true);
    painter->setPen(text);
    painter->drawText(QRect(40, 10, 210, 20), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(room.userName() + QStringLiteral("的拼字房"), Qt::ElideRight, 220));
    setPixelSize(painter, 12);
    painter->setOpacity(0.5);
    painter->drawText(QRect(40, 34, 270, 16), Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(room.pkMsg(), Qt::ElideRight, 270));

    // Chips on one line: room number, kind, target, state.
    setPixelSize(painter, 9);
    // The state text must stay last: the loop recognises it by its position and gives it green
    // while the room has not started.
    const QStringList chips{PkRoomTexts::numberText(room), PkRoomTexts::kindText(room), PkRoomTexts::targetText(room),
                            PkRoomTexts::stateText(room)};
    int x = 40;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        const bool state = i == chips.size() - 1;
        const int textWidth = painter->fontMetrics().horizontalAdvance(chips.at(i));
        painter->setPen(Qt::NoPen);
        painter->setBrush(state && !room.isStart() ? QColor(Qt::green) : text);
        painter->setOpacity(0.05);
        painter->drawRoundedRect(QRect(x, 56, textWidth + 10, 20), 2, 2);
        painter->setOpacity(0.5);
        painter->setPen(state && !room.isStart() ? QColor(0, 200, 0, 200) : text);
        painter->setBrush(Qt::NoBrush);
        painter->drawText(QRect(x + 4, 60, textWidth, 16), Qt::AlignLeft, chips.at(i));
        // The box is 10 wider than its text and the step is 14, which leaves a gap of 4. A text 30
        // wide at x = 40 fills 40 to 79, and the next chip starts at 84.
        x += textWidth + 14;
    }

    // Occupancy in the state's colour, red when full.
    setPixelSize(painter, 16);
    // When the room is not full no pen is set, because the one left by the last chip, the state
    // chip, is the colour wanted.
    if (room.nowLen() == room.maxLen()) {
        painter->setPen(QColor(Qt::red));
    }
    painter->drawText(QRect(249, 10, 60, 20), Qt::AlignRight | Qt::AlignVCenter,
                      PkRoomTexts::membersText(room));

    refreshIcons(text);
    // x moves right only for icons that are drawn, so no gap is left. Locked with both devices
    // gives lock 40, computer 60, phone 80; unlocked with a limit of 1 gives only the phone, at
    // 40. A limit of 1 hides the computer and 2 hides the phone.
    x = 20;
    if (room.isLock()) {
        x = 40;
        painter->drawPixmap(QRect(x, 84, 18, 18), lockIcon);
    }
    if (room.equipmentLimit() != 1) {
        x += 20;
        painter->drawPixmap(QRect(x, 84, 20, 20), computerIcon);
    }
    if (room.equipmentLimit() != 2) {
        painter->drawPixmap(QRect(x + 20, 84, 20, 20), phoneIcon);
    }
    painter->restore();
}

// Draws the result card with one line per user. The position in userList is taken as the rank: it
// is the number shown, it picks the head picture, and it goes into the reward calculation, so the
// list has to come in rank order.
void ChatDialogListDelegate::paintPkRank(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    PkRoom room = index.data(ChatDialogListModel::RoomRole).value<PkRoom>();
    const QList<PkUser>& users = room.userList();
    const QList<QPixmap> heads = index.data(ChatDialogListModel::RoomMemberHeadsRole).value<QList<QPixmap>>();
    const int viewWidth = option.widget ? option.widget->width() : option.rect.width();
    // Width and height repeat the formulas in sizeHint; change them together, or the card no
    // longer fits its row. A view 600 wide gives min(480, 400) = 400, placed at x = 100.
    const int width = qMin(viewWidth / 5 * 4, 400);
    const QColor text = textColor(option);
    // The badges and chips are filled with the text colour, so what is written on them needs a
    // colour chosen against it.
    const QColor badge = Utils::getTextColorByBackgroundColor(text);

    painter->save();
    painter->translate((viewWidth - width) / 2, option.rect.top());
    painter->setPen(Qt::NoPen);
    painter->setBrush(text);
    painter->setOpacity(0.1);
    painter->drawRoundedRect(QRect(0, 0, width, int(users.size()) * 30 + 60), 5, 5);
    painter->setOpacity(1.0);
    painter->setPen(text);
    painter->setBrush(Qt::NoBrush);

    setPixelSize(painter, 14, true);
    painter->drawText(QRect(0, 0, width, 28), Qt::AlignCenter, QStringLiteral("本轮拼字结束"));
    setPixelSize(painter, 10);
    // A result stored before the start (clocks apart) took no time rather than negative time.
    const qint64 minutes = qMax<qint64>(0, room.startTime().secsTo(index.data(ChatDialogListModel::TimeRole).toDateTime()) / 60);
    // The division drops the started minute: 1799 seconds show as 29 minutes.
    painter->drawText(QRect(0, 28, width, 12), Qt::AlignCenter,
                      QStringLiteral("%1   %2").arg(PkRoomTexts::targetText(room), QStringLiteral("用时%1分钟").arg(minutes)));

    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (int i = 0; i < users.size(); ++i) {
        const PkUser& user = users.at(i);
        // Lines are 30 high and start below the 50 used by the headings. Three users take 50 to
        // 140 in a card 150 high, leaving 10 at the bottom.
        const int y = 50 + 30 * i;

        painter->setPen(Qt::NoPen);
        painter->setBrush(text);
        painter->setOpacity(0.8);
        painter->drawEllipse(QRect(10, y + 7, 16, 16));
        painter->setOpacity(1.0);
        setPixelSize(painter, 12);
        painter->setPen(badge);
        painter->drawText(QRect(10, y + 7, 16, 16), Qt::AlignCenter, QString::number(i + 1));

        painter->setPen(text);
        painter->setOpacity(0.1);
        QPainterPath head;
        head.addEllipse(QRectF(37, y + 3, CARD_HEAD, CARD_HEAD));
        // value(i) yields a null pixmap when there are fewer heads than users, where at(i) would
        // be out of range.
        HeadPictures::paintHead(painter, head, heads.value(i), Utils::getDefaultHead(text, CARD_HEAD));

        // Chips from the right: experience, tickets, typed count.
        const auto [tickets, experience] = PkUtil::getAddTickAndExpCount(i, int(users.size()));
        setPixelSize(painter, 8);
        const int chipHeight = QFontInfo(painter->font()).pixelSize() + 4;
        int left = width - 8;
        for (const QString& chip : {QStringLiteral("经验+%1").arg(experience), QStringLiteral("房票+%1").arg(tickets),
                                    QStringLiteral("%1字").arg(user.count())}) {
            const int textWidth = painter->fontMetrics().horizontalAdvance(chip);
            // left walks from the right edge towards the name, 10 plus the text width per chip,
            // while the box is 9 wider than its text, leaving 1 pixel between chips. At width 400,
            // a text 40 wide puts its box at 342 to 390.
            left -= textWidth + 10;
            const QRect box(left, y + 8, textWidth + 9, chipHeight);
            painter->setPen(Qt::NoPen);
            painter->setBrush(text);
            painter->setOpacity(0.8);
            painter->drawRoundedRect(box, 2, 2);
            painter->setPen(badge);
            painter->setOpacity(1.0);
            painter->drawText(box, Qt::AlignCenter, chip);
        }

        painter->setPen(text);
        setPixelSize(painter, 12);
        // The name gets what the chips leave over, less a gap of 6. If the leftmost chip starts at
        // 250, the name is cut to 179.
        const int nameWidth = left - 6 - 65;
        painter->drawText(QRect(65, y, nameWidth, 30), Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(user.name(), Qt::ElideRight, nameWidth));
    }
    painter->restore();
}

void ChatDialogListDelegate::beforePaintInnerButton(qsizetype, QStyleOptionButton& buttonOption,
                                                    const QStyleOptionViewItem&, const QModelIndex&) const
{
    // flushIcon has to run before the icon is copied, so that the option receives the icon as
    // flushIcon left it.
    enterPkRoomButton->flushIcon(&buttonOption);
    buttonOption.icon = enterPkRoomButton->icon();
}

// Only an invitation sent by somebody else offers the join button; a row without a content gets an
// empty rectangle.
ButtonProperties ChatDialogListDelegate::buttonProperties(qsizetype, const QStyleOptionViewItem&,
                                                          const QModelIndex& index) const
{
    ButtonProperties properties;
    const QVariant type = index.data(ChatDialogListModel::TypeRole);
    if (!type.isValid()) {
        properties.rect = QRect();
        return properties;
    }
    // QRect counts both corner points as inside, so this is 80 wide and 28 high, not 79 by 27.
    properties.rect = QRect(QPoint(280, 20), QPoint(359, 47));
    properties.alignment = Qt::AlignBottom;
    properties.visible = type.toLongLong() == OneChat::PkInvite && !index.data(ChatDialogListModel::OwnRole).toBool();
    return properties;
}
