#pragma once

#include "shell/entitymodel.h"
#include "service/userrecords.h"

#include <QStyledItemDelegate>

// The daily tasks of the sign-in dialog, in the service's order; no row is selected.
class TaskListModel : public EntityModel<TaskMsg>
{
    Q_OBJECT
public:
    using EntityModel<TaskMsg>::EntityModel;
};

// One task of TaskListModel, 200 x 54: the tag "任务", the name, "已完成" or "未完成" (done
// when it was finished today) and the rewards as pills "经验+%1", "拼字房票+%1",
// "锁定钥匙+%1".
class TaskListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the task counts as done on the day today.
    static bool isDone(const TaskMsg& task, const QDate& today);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
