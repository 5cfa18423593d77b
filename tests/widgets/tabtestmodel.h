#pragma once

#include "widgets/abstracttabbarmodel.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"

#include <QHash>
#include <QList>
#include <QStringList>

// A tab model over a list of titles, each row with its own role values. Moves are
// announced in the downward form the bar relies on.
class TabTestModel : public AbstractTabBarModel
{
public:
    struct Row {
        QString text;
        QHash<int, QVariant> roles;
    };

    explicit TabTestModel(const QStringList& texts = {}, const QHash<int, QVariant>& roles = {})
    {
        for (const QString& text : texts) {
            rows.append({text, roles});
        }
    }

    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(rows.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.row() < 0 || index.row() >= rows.size()) {
            return QVariant();
        }
        const Row& row = rows[index.row()];
        if (row.roles.contains(role)) {
            return row.roles[role];
        }
        return role == TextRole ? QVariant(row.text) : QVariant();
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.row() < 0 || index.row() >= rows.size()) {
            return false;
        }
        rows[index.row()].roles[role] = value;
        return true;
    }

    bool removeRows(int row, int count, const QModelIndex& = QModelIndex()) override
    {
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        rows.remove(row, count);
        endRemoveRows();
        return true;
    }

    bool moveTab(int from, int to) override
    {
        const int low = qMin(from, to);
        const int high = qMax(from, to);
        if (!beginMoveRows(QModelIndex(), low, low, QModelIndex(), high + 1)) {
            return false;
        }
        rows.move(from, to);
        endMoveRows();
        return true;
    }

    void insertText(int row, const QString& text, const QHash<int, QVariant>& roles = {})
    {
        beginInsertRows(QModelIndex(), row, row);
        rows.insert(row, {text, roles});
        endInsertRows();
    }

    void setRole(int row, int role, const QVariant& value) { rows[row].roles[role] = value; }

    QStringList texts() const
    {
        QStringList list;
        for (const Row& row : rows) {
            list << row.text;
        }
        return list;
    }

    QList<Row> rows;
};

// The titles of the bar's tab widgets, each read from the row the widget was made for:
// equal to the model's titles exactly when the widgets are in the model's order.
inline QStringList widgetTitles(const CustomTabBar& bar, const QHash<CustomTab*, QString>& titleOf)
{
    QStringList list;
    for (CustomTab* tab : bar.getTabs()) {
        list << titleOf.value(tab);
    }
    return list;
}

inline QHash<CustomTab*, QString> titlesByWidget(const CustomTabBar& bar)
{
    QHash<CustomTab*, QString> titles;
    for (CustomTab* tab : bar.getTabs()) {
        titles.insert(tab, tab->text());
    }
    return titles;
}
