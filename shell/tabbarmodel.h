#pragma once

#include "shell/tabmsg.h"
#include "widgets/abstracttabbarmodel.h"

#include <QList>

// The tab list behind a CustomTabBar: the main window's tabs (home page and one writing
// page per open book) and an editor page's chapter tabs. A record holding a book shows
// the book's current name and cover, one holding a chapter the chapter's current name, at
// every read, so renames elsewhere show at the next repaint without touching the record.
//
// Every change is announced. A move goes one neighbour at a time, each announced in the
// bar's downward form (the lower row moves before the row after the higher one), so the
// bar's tabs follow any move exactly. setData changes a record silently (the bar writes
// roles 1 and 3 that way).
// GUI thread only.
class TabBarModel : public AbstractTabBarModel
{
    Q_OBJECT
public:
    explicit TabBarModel(QObject* parent = nullptr, const QList<TabMsg>& tabs = {});

    // The records in tab order; changes made here are not announced.
    QList<TabMsg>& tabs();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Invalid for an index outside the records and for roles outside 0 to 11.
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Inserts count empty records (alignment vertically centred).
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool moveTab(int from, int to) override;

    // Appends the record; returns its row.
    int addTab(const TabMsg& msg);
    void insertTab(int row, const TabMsg& msg);
    void removeTab(int row, int count = 1);

private:
    bool isValid(const QModelIndex& index) const;

    QList<TabMsg> records;
};
