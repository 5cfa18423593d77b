#include "social/messagelistdelegate.h"

#include "core/utils.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "social/messagelistmodel.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

const QSize ROW_SIZE(200, 60);
const int AVATAR = 40;

QFont pixelFont(int pixels)
{
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

MessageListDelegate::MessageListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , noticeIcon(QStringLiteral(":res/svg/ic_notice.svg"))
{
}

QSize MessageListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return ROW_SIZE;
}

QRect MessageListDelegate::badgeRect(const QRect& row, int textWidth)
{
    const int width = qMax(6, textWidth);
    return QRect(row.right() - width - 20, row.top() + 34, width + 10, 16);
}

void MessageListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect& r = option.rect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.right();
    const int bottom = r.bottom();
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QColor textColor = option.palette.color(group, QPalette::Text);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setOpacity(0.05);
    QPen separator = painter->pen();
    separator.setWidthF(0.2);
    painter->setPen(separator);
    painter->drawLine(left, bottom, right, bottom);
    painter->restore();

    painter->save();
    painter->setOpacity(1);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
    if (!index.data(MessageListModel::ChatRole).isValid()) {
        painter->restore();
        return;
    }
    const qint64 peer = index.data(MessageListModel::PeerRole).toLongLong();

    // Head image.
    QColor boxColor = textColor;
    boxColor.setAlpha(20);
    painter->setOpacity(0.5);
    QPixmap head;
    QPixmap fallback;
    if (peer == 0) {
        boxColor = QColor(255, 200, 0, 50);
        fallback = noticeIcon;
    } else {
        head = index.data(UserLookRole::Head).value<QPixmap>();
        fallback = Utils::getDefaultHead(textColor, AVATAR);
        painter->setOpacity(head.isNull() ? 0.5 : 1);
    }
    const QRect avatar(left + 10, top + 10, AVATAR, AVATAR);
    QPainterPath clip;
    clip.addRoundedRect(avatar, 5, 5);
    painter->setPen(Qt::NoPen);
    painter->setBrush(boxColor);
    HeadPictures::paintHead(painter, clip, head, fallback);

    // Time of the last message.
    painter->setBrush(textColor);
    painter->setPen(textColor);
    painter->setOpacity(0.5);
    QFont font = pixelFont(10);
    painter->setFont(font);
    const QString time = index.data(MessageListModel::TimeRole).toString();
    const int timeWidth = painter->fontMetrics().horizontalAdvance(time);
    painter->drawText(QPoint(right - 10 - timeWidth, top + font.pixelSize() + 14), time);

    // Name, coloured by membership.
    painter->setOpacity(1);
    font.setPixelSize(16);
    painter->setFont(font);
    const QString name = index.data(UserLookRole::Name).toString();
    const int nameWidth = (right - left) - timeWidth - 79;
    const QString elidedName = painter->fontMetrics().elidedText(name, Qt::ElideRight, nameWidth);
    const int grade = index.data(UserLookRole::VipGrade).toInt();
    if (grade == 1) {
        painter->setPen(QColor(Qt::red));
    } else if (grade == 2) {
        painter->setPen(Utils::rainbowPen(
            QRect(left + 60, top + 10, painter->fontMetrics().horizontalAdvance(elidedName), font.pixelSize())));
    }
    painter->drawText(QRectF(left + 60, top + 10, nameWidth, (bottom - top) - 19), elidedName, QTextOption());

    // Unread badge.
    painter->setPen(textColor);
    font.setPixelSize(12);
    painter->setFont(font);
    int textRight = right - 10;
    const qlonglong notRead = index.data(MessageListModel::NotReadRole).toLongLong();
    if (notRead > 0) {
        const QString count = QString::number(notRead);
        const QRect badge = badgeRect(r, painter->fontMetrics().horizontalAdvance(count));
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(Qt::red));
        painter->drawRoundedRect(badge, 8, 8);
        painter->setPen(QColor(Qt::white));
        painter->drawText(badge, Qt::AlignCenter, count);
        textRight = badge.left() - 10;
    }

    // Last message.
    painter->setOpacity(0.5);
    painter->setPen(textColor);
    const int lastWidth = textRight - left - 59;
    const QString last = painter->fontMetrics().elidedText(index.data(MessageListModel::LastContentRole).toString(),
                                                          Qt::ElideRight, lastWidth);
    painter->drawText(QRectF(left + 60, top + 34, lastWidth, (bottom - top) - 43), last, QTextOption());
    painter->restore();
}
