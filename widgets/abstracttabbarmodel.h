#pragma once

#include "widgets/gvwidgets_global.h"

#include <QAbstractListModel>

// The contract between a CustomTabBar and the host's list of tabs: one row per tab, read
// through the twelve tab roles below. These roles are the bar's own numbers and overlap
// Qt's item roles, so such a model is not meant for Qt's item views.
//
// index() gives column 0 of any row without a range test; data() must answer an invalid
// value for rows outside the model (the bar asks for row -1 for a tab it does not list).
// moveTab() announces each move downward: rowsMoved with the lower row as source and the
// row after the higher one as destination; the bar moves its tab from the source to the
// destination less one, which is the same exchange for neighbouring rows.
class GVWIDGETS_EXPORT AbstractTabBarModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum TabRole {
        TextRole = 0,          // QString, the title
        IconRole = 1,          // QIcon left of the title
        TextColorRole = 2,     // QColor of the title of a tab that is not current
        SelectColorRole = 3,   // QColor of the title of the current tab
        ToolTipRole = 4,       // QString
        TextAlignmentRole = 5, // int of Qt::Alignment flags, Qt::AlignVCenter when absent
        MaxWidthRole = 6,      // int pixels, 0 for no limit
        MinWidthRole = 7,      // int pixels, 0 for no limit
        CloseableRole = 8,     // bool, the tab shows its close button
        MovableRole = 9,       // bool, the tab may be dragged to another place
        OnlyReadRole = 10,     // bool, the tab shows the read-only mark
        ReadOnlyIconRole = 11, // QIcon of the read-only mark
    };
    Q_ENUM(TabRole)

    explicit AbstractTabBarModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override = 0;
    QVariant data(const QModelIndex& index, int role) const override = 0;
    // Moves the record at from to position to and announces it in the downward form.
    virtual bool moveTab(int from, int to) = 0;
};
