/*
 * Keeps the tabs as a flat list of TabMsg records and answers role queries from it. Reads go
 * through data(), which works on a copy and lets a held book or chapter supply the text; writes go
 * through setData(), straight into the record. Insertions, removals and moves are wrapped in Qt's
 * begin and end calls, which keep an attached view in step with the row count. addTab() relies on
 * insertTab(), and removeTab() on removeRows().
 */
#include "shell/tabbarmodel.h"

#include "books/onebook.h"
#include "books/onechapter.h"

#include <QSharedPointer>

TabBarModel::TabBarModel(QObject* parent, const QList<TabMsg>& tabs)
    : AbstractTabBarModel(parent), records(tabs)
{
}

QList<TabMsg>& TabBarModel::tabs()
{
    return records;
}

int TabBarModel::rowCount(const QModelIndex&) const
{
    return int(records.size());
}

bool TabBarModel::isValid(const QModelIndex& index) const
{
    // Tested before the list is indexed, since QList requires a row in range. An index made by
    // another model is refused even when its row would fit, and a default index fails because it
    // has no model.
    return index.model() == this && index.row() >= 0 && index.column() >= 0 && index.row() < records.size();
}

QVariant TabBarModel::data(const QModelIndex& index, int role) const
{
    if (!isValid(index)) {
        return QVariant();
    }
    // A copy, so the live name and cover below replace the stored ones for this answer only. Text
    // written to a book's tab by setData() is therefore stored but not shown.
    TabMsg msg = records.at(index.row());
    // The stored type must match exactly; any other content falls through to the record's own
    // text. The pointer is used without a null test, which relies on the rule stated at TabMsg.
    if (msg.data.metaType() == QMetaType::fromType<QSharedPointer<OneBook>>()) {
        const auto book = msg.data.value<QSharedPointer<OneBook>>();
        msg.text = book->getBookName();
        msg.icon = book->getBookImage();
    } else if (msg.data.metaType() == QMetaType::fromType<QSharedPointer<OneChapter>>()) {
        msg.text = msg.data.value<QSharedPointer<OneChapter>>()->name();
    }
    switch (role) {
    case TextRole:
        return msg.text;
    case IconRole:
        return msg.icon;
    case TextColorRole:
        return msg.textColor;
    case SelectColorRole:
        return msg.selectColor;
    case ToolTipRole:
        return msg.toolTip;
    case TextAlignmentRole:
        return msg.textAlignment;
    case MaxWidthRole:
        return msg.maxWidth;
    case MinWidthRole:
        return msg.minWidth;
    case CloseableRole:
        return msg.closeable;
    case MovableRole:
        return msg.movable;
    case OnlyReadRole:
        return msg.onlyRead;
    case ReadOnlyIconRole:
        return msg.readOnlyIcon;
    default:
        return QVariant();
    }
}

bool TabBarModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The roles form one unbroken range, so this test refuses unknown ones before the record is
    // touched and the switch needs no default.
    if (!isValid(index) || role < TextRole || role > ReadOnlyIconRole) {
        return false;
    }
    TabMsg& msg = records[index.row()];
    switch (role) {
    case TextRole:
        msg.text = value.toString();
        break;
    case IconRole:
        msg.icon = value.value<QIcon>();
        break;
    case TextColorRole:
        msg.textColor = value.value<QColor>();
        break;
    case SelectColorRole:
        msg.selectColor = value.value<QColor>();
        break;
    case ToolTipRole:
        msg.toolTip = value.toString();
        break;
    case TextAlignmentRole:
        msg.textAlignment = value.toInt();
        break;
    case MaxWidthRole:
        msg.maxWidth = value.toInt();
        break;
    case MinWidthRole:
        msg.minWidth = value.toInt();
        break;
    case CloseableRole:
        msg.closeable = value.toBool();
        break;
    case MovableRole:
        msg.movable = value.toBool();
        break;
    case OnlyReadRole:
        msg.onlyRead = value.toBool();
        break;
    case ReadOnlyIconRole:
        msg.readOnlyIcon = value.value<QIcon>();
        break;
    }
    return true;
}

bool TabBarModel::insertRows(int row, int count, const QModelIndex&)
{
    // A row equal to the size is accepted and appends.
    if (count < 1 || row < 0 || row > records.size()) {
        return false;
    }
    // Qt takes the last row inclusively: 3 rows inserted at row 2 are announced as 2 to 4.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        records.insert(row + i, TabMsg(QString(), QIcon(), QIcon(), Qt::AlignVCenter));
    }
    endInsertRows();
    return true;
}

bool TabBarModel::removeRows(int row, int count, const QModelIndex&)
{
    // Removing nothing counts as success, while insertRows() refuses a count below 1.
    if (count < 1) {
        return true;
    }
    // All or nothing: with 5 records, 2 rows from row 3 may go, but 3 rows from there are refused.
    if (row < 0 || row + count > records.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    records.remove(row, count);
    endRemoveRows();
    return true;
}

bool TabBarModel::moveTab(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= records.size() || to >= records.size()) {
        return false;
    }
    // One neighbour at a time: each exchange is announced exactly in the downward form
    // the bar follows, so the bar's tabs (and its current one) keep the records' order.
    const int step = from < to ? 1 : -1;
    // Moving 0 to 2 swaps rows 0 and 1, then 1 and 2; moving 2 to 0 swaps 1 and 2, then 0 and 1.
    // The tabs in between keep their relative order.
    for (int row = from; row != to; row += step) {
        const int low = qMin(row, row + step);
        // Qt's destination is the row to insert before, counted before the move, so passing one
        // neighbour needs low + 2; low + 1 would mean no move and be refused.
        if (!beginMoveRows(QModelIndex(), low, low, QModelIndex(), low + 2)) {
            return false;
        }
        records.swapItemsAt(low, low + 1);
        endMoveRows();
    }
    return true;
}

int TabBarModel::addTab(const TabMsg& msg)
{
    const int row = int(records.size());
    insertTab(row, msg);
    return row;
}

// The row must lie between 0 and the current size; unlike insertRows(), this method does not test
// it.
void TabBarModel::insertTab(int row, const TabMsg& msg)
{
    beginInsertRows(QModelIndex(), row, row);
    records.insert(row, msg);
    endInsertRows();
}

void TabBarModel::removeTab(int row, int count)
{
    removeRows(row, count, QModelIndex());
}
