/*
 * Paints one daily task as a row: a tag and the task's name on top, its three rewards as pills
 * below, and a done or not done badge at the right. paint() works in coordinates relative to the
 * row and measures each text before placing what follows it. The badge comes from isDone(), which
 * is evaluated at every paint.
 */
#include "social/tasklistdelegate.h"

#include "shell/painting.h"

#include <QPainter>

namespace {

using Painting::edges;

QFont sized(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

} // namespace

bool TaskListDelegate::isDone(const TaskMsg& task, const QDate& today)
{
    // A task finished on an earlier day counts as not done again, and so does one with no valid
    // finish time.
    return task.userFinishTime().isValid() && task.userFinishTime().date() == today;
}

void TaskListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::UserRole);
    // An index holding any other type of data is left unpainted.
    if (!index.isValid() || value.metaType() != QMetaType::fromType<TaskMsg>()) {
        return;
    }
    const TaskMsg task = value.value<TaskMsg>();
    const QColor text = option.palette.color(QPalette::Text);
    const int w = option.rect.width() - 1;
    const int hh = option.rect.height() - 1;
    // The view's painter is shared between rows, so the shift, fonts and pens set here must be
    // undone at the end.
    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setPen(Qt::NoPen);

    const QString tag = QStringLiteral("任务");
    // Set before measuring, because fontMetrics() answers for the painter's current font.
    painter->setFont(sized(option.font, 12));
    const int t = painter->fontMetrics().horizontalAdvance(tag);
    const QRect tagRect = edges(10, 8, t + 15, 21);
    painter->setBrush(QColor(230, 230, 0, 240));
    painter->drawRoundedRect(tagRect, 2, 2);
    painter->setPen(Qt::black);
    painter->drawText(tagRect, Qt::AlignCenter, tag);

    painter->setPen(text);
    painter->setFont(sized(option.font, 16));
    painter->drawText(edges(t + 25, 5, w - 110, 24), Qt::AlignLeft | Qt::AlignVCenter, task.taskName());

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(sized(option.font, 12));
    const bool done = isDone(task, QDate::currentDate());
    const QString status = done ? QStringLiteral("已完成") : QStringLiteral("未完成");
    const int s = painter->fontMetrics().horizontalAdvance(status);
    const QRect statusRect = edges(w - s - 24, hh / 2 - 10, w - 11, hh / 2 + 9);
    painter->setPen(Qt::NoPen);
    painter->setBrush(done ? QColor(0, 230, 0, 240) : QColor(230, 230, 230, 50));
    painter->drawRoundedRect(statusRect, 10, 10);
    painter->setPen(text);
    painter->drawText(statusRect, Qt::AlignCenter, status);

    painter->setFont(sized(option.font, 10));
    // The pills start at the same x as the task's name.
    int x = t + 25;
    for (const QString& reward : {QStringLiteral("经验+%1").arg(task.exp()),
                                  QStringLiteral("拼字房票+%1").arg(task.ticketCount()),
                                  QStringLiteral("锁定钥匙+%1").arg(task.keyCount())}) {
        const QRect pill(x, 30, painter->fontMetrics().horizontalAdvance(reward) + 8, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(230, 230, 230, 50));
        painter->drawRoundedRect(pill, 2, 2);
        painter->setPen(text);
        painter->drawText(pill, Qt::AlignCenter, reward);
        // right() is the pill's last pixel column, so a pill ending at 89 puts the next at 92,
        // leaving a gap of 2 pixels.
        x = pill.right() + 3;
    }
    painter->restore();
}

QSize TaskListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(200, 54);
}
