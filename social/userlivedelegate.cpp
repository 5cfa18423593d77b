/*
 * Paints each activity as a stop on a timeline, with a line and dot, the time, and the text in a
 * rounded box. sizeHint() and paint() must agree: the 50 pixels added to the text height cover the
 * 36 above the text and the 14 below it.
 */
#include "social/userlivedelegate.h"

#include "core/utils.h"
#include "social/userlivemodel.h"

#include <QPainter>

#include <cmath>

QSize UserLiveDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    const QString liveText = index.data(UserLiveModel::TextRole).toString();
    const int widgetWidth = option.widget ? option.widget->width() : 0;
    // The floor of 50 keeps the divisor positive when there is no widget.
    const int available = qMax(50, widgetWidth - 50);
    // Estimates wrapping from the unwrapped width: 700 pixels in a 400 pixel view give 700 / 350 =
    // 2 lines. Empty text still gets one.
    const int lines = qMax(1, int(std::ceil(float(option.fontMetrics.horizontalAdvance(liveText)) / float(available))));
    return QSize(100, lines * option.fontMetrics.height() + 50);
}

void UserLiveDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QColor text = option.palette.color(QPalette::Text);
    const int w = option.rect.width();
    const int h = option.rect.height();
    const int fontHeight = option.fontMetrics.height();

    painter->save();
    painter->translate(option.rect.left(), option.rect.top());
    painter->setOpacity(0.6);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // Spans the full row height, so the lines of adjacent rows join.
    painter->drawLine(10, 0, 10, h);

    painter->setPen(Qt::NoPen);
    painter->setBrush(text);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawEllipse(QRect(QPoint(6, 11), QPoint(13, 18)));

    painter->setPen(text);
    painter->drawText(QPoint(20, fontHeight / 2 + 14), index.data(UserLiveModel::TimeRole).toString());

    painter->setPen(Qt::NoPen);
    painter->setBrush(Utils::getTextColorByBackgroundColor(text));
    painter->drawRoundedRect(QRect(20, 30, w - 30, h - 35), 2, 2);

    painter->setPen(text);
    painter->setOpacity(1.0);
    painter->drawText(QRect(QPoint(26, 36), QPoint(w - 15, h + 5)), Qt::AlignLeft | Qt::TextWordWrap,
                      index.data(UserLiveModel::TextRole).toString());
    painter->restore();
}
