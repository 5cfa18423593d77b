/*
 * Answers the views' role requests from a table of figures kept per volume or chapter. Figures
 * enter the table handed over by the owner, worked out again after a change, or worked out on
 * first request. The first two ways announce the rows whose figures changed; the last one does
 * not, since it runs while a view is already reading the row. Subclasses supply the objects behind
 * the rows and the calculation.
 */
#include "catalogue/cataloguelistmodel.h"

#include "catalogue/catalogueobjects.h"

#include <algorithm>

namespace {

// The roles whose values derive from RowFigures. The object, expanded and group roles come from
// the row itself and are not announced here.
const QList<int> FIGURE_ROLES = {CatalogueListModel::NameRole, CatalogueListModel::WordsRole,
                                 CatalogueListModel::ChildrenRole, CatalogueListModel::CloudRole, Qt::ToolTipRole};

} // namespace

CatalogueListModel::CatalogueListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

const void* CatalogueListModel::RowObject::key() const
{
    // The chapter decides when both are set, because a chapter's row may carry its volume too.
    // Null means that there is no object.
    return chapter ? static_cast<const void*>(chapter.data()) : static_cast<const void*>(volume.data());
}

void CatalogueListModel::RowObject::keep(RowFigureTable& table, const RowFigures& figures) const
{
    // Must choose between chapter and volume as key() does, or figuresOf would not find what it
    // has just stored.
    if (chapter) {
        table.insert(chapter, figures);
    } else if (volume) {
        table.insert(volume, figures);
    }
}

void CatalogueListModel::setFigures(const RowFigureTable& table)
{
    // The merge finishes before the signal goes out, so a view that reads back during dataChanged
    // gets the new figures.
    announce(figures.merge(table));
}

void CatalogueListModel::refreshRow(int row)
{
    const RowObject object = objectAt(row);
    if (!object.key()) {
        return;
    }
    // A chapter's change shows in its volume's figures too.
    if (object.chapter) {
        // The second entry has no chapter, so it counts as the volume itself.
        refreshObjects({object, {object.volume, {}, false}});
    } else {
        refreshObjects({object});
    }
}

void CatalogueListModel::refreshObjects(const QList<RowObject>& objects)
{
    RowFigureTable now;
    // Everything goes into one table first, so a chapter and its volume are merged and announced
    // together.
    for (const RowObject& object : objects) {
        object.keep(now, figuresNow(object));
    }
    setFigures(now);
}

void CatalogueListModel::announce(const QSet<const void*>& changed)
{
    if (changed.isEmpty()) {
        return;
    }
    const QList<RowObject> rows = rowObjects();
    int first = -1;
    // Neighbouring changed rows share one signal, and the extra pass past the end closes a run
    // that reaches the last row. With 5 rows of which 1, 2 and 4 changed, row 3 emits 1 to 2 and
    // the pass at 5 emits 4 to 4.
    for (int row = 0; row <= rows.size(); ++row) {
        const bool shown = row < rows.size() && changed.contains(rows.at(row).key());
        if (shown && first < 0) {
            first = row;
        } else if (!shown && first >= 0) {
            emit dataChanged(index(first), index(row - 1), FIGURE_ROLES);
            first = -1;
        }
    }
}

const RowFigures& CatalogueListModel::figuresOf(const RowObject& object) const
{
    if (const RowFigures* known = figures.find(object.key())) {
        return *known;
    }
    // The object must have a key: without one keep() stores nothing and the lookup at the end has
    // nothing to return. multiData checks this beforehand.
    RowFigureTable now;
    object.keep(now, figuresNow(object));
    figures.merge(now);
    return *figures.find(object.key());
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const
{
    QModelRoleData one(role);
    multiData(index, one);
    return one.data();
}

void CatalogueListModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    // Clearing first means that every early return and every role not served leaves an empty
    // value, not one from an earlier use of the span.
    for (QModelRoleData& entry : roleDataSpan) {
        entry.clearData();
    }
    if (!index.isValid() || index.column() != 0 || index.model() != this) {
        return;
    }
    // The style asks for roles of its own on every layout: they cost nothing.
    const bool asked = std::any_of(roleDataSpan.begin(), roleDataSpan.end(), [](const QModelRoleData& entry) {
        // The range test relies on the enum running without gaps from ObjectRole to GroupRole; a
        // role added after GroupRole would be ignored until this is widened.
        return (entry.role() >= ObjectRole && entry.role() <= GroupRole) || entry.role() == Qt::ToolTipRole;
    });
    if (!asked) {
        return;
    }
    const RowObject object = objectAt(index.row());
    if (!object.key()) {
        return;
    }
    // Fetched at most once per call, and only when a figure role is asked, so the object, expanded
    // and group roles never cause figures to be worked out.
    const RowFigures* shown = nullptr;
    for (QModelRoleData& entry : roleDataSpan) {
        // Each continue here moves on to the next role of the span; only the figure roles break
        // out and reach the second switch.
        switch (entry.role()) {
        case ObjectRole:
            // The variant holds exactly one of the two pointer types, which is how
            // CatalogueObjects tells a volume from a chapter.
            entry.setData(object.chapter ? QVariant::fromValue(object.chapter) : QVariant::fromValue(object.volume));
            continue;
        case ExpandedRole:
            entry.setData(!object.chapter && object.expanded);
            continue;
        case GroupRole:
            entry.setData(!object.chapter);
            continue;
        case NameRole:
        case WordsRole:
        case ChildrenRole:
        case CloudRole:
        case Qt::ToolTipRole:
            break;
        default:
            continue;
        }
        if (!shown) {
            shown = &figuresOf(object);
        }
        switch (entry.role()) {
        case NameRole:
            entry.setData(shown->name);
            break;
        case WordsRole:
            entry.setData(shown->words);
            break;
        case ChildrenRole:
            entry.setData(shown->children);
            break;
        case CloudRole:
            entry.setData(QVariant::fromValue(shown->cloud));
            break;
        default:
            // Only the tooltip role can get here. A chapter "A" of 1200 words gives "A", a line
            // break and "共1200字".
            entry.setData(object.chapter ? QStringLiteral("%1\n共%2字").arg(shown->name).arg(shown->words)
                                         : QStringLiteral("%1\n拥有%2个章节，共%3字")
                                               .arg(shown->name)
                                               .arg(shown->children)
                                               .arg(shown->words));
            break;
        }
    }
}

QHash<int, QByteArray> CatalogueListModel::roleNames() const
{
    // Starts from the base class's names so that the standard roles keep theirs.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({{ObjectRole, "object"},
                  {NameRole, "name"},
                  {WordsRole, "words"},
                  {ChildrenRole, "children"},
                  {CloudRole, "cloud"},
                  {ExpandedRole, "expanded"},
                  {GroupRole, "group"}});
    return names;
}
