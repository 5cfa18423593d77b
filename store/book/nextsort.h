#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

// A row of a list linked through a "next" column (volumes of a book, chapters of a
// volume). Numbers read from unset or non-numeric values are 0.
class NextSort : public QObject
{
public:
    explicit NextSort(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual qint64 sortId() const = 0;
    // The id of the row that follows this one; -1 for the last row.
    virtual qint64 sortNextId() const = 0;
    // Kind of the row: rows of kind 1 are placed first.
    virtual int sortKind() const = 0;

    // Puts the items into the order of their next links, in place. Kind-1 items end in
    // front. A broken chain (a link to a missing id, two items linking to one id, a cycle,
    // no last item) orders what the walk backwards from the last item reaches behind the
    // items it does not reach; walkByNext tells exactly how. A sound chain is ordered in
    // linear time with the same result.
    template <typename T>
    static void sortByNext(QList<QSharedPointer<T>>& list)
    {
        if (!sortSoundChain(list)) {
            walkByNext(list);
        }
    }

    // The reference order: a walk backwards from the end of the chain, one placement per
    // pass, filling the list from its end. Each scan of the unplaced front part moves every
    // kind-1 item it meets to position 0 and places the first item that links to the id
    // wanted (first -1, then the id of the item placed last). A pass that places nothing
    // leaves the wanted id as it is, so from then on only kind-1 items move; when even the
    // first pass finds no last item the walk ends at once. Quadratic in the list size.
    template <typename T>
    static void walkByNext(QList<QSharedPointer<T>>& list)
    {
        const qsizetype n = list.size();
        qint64 wanted = -1;
        for (qsizetype r = 0; r < n; ++r) {
            for (qsizetype j = 0; j < n - r; ++j) {
                if (list.at(j)->sortKind() == 1) {
                    list.move(j, 0);
                } else if (list.at(j)->sortNextId() == wanted) {
                    wanted = list.at(j)->sortId();
                    list.swapItemsAt(j, n - 1 - r);
                    break;
                }
            }
            if (wanted == -1) {
                return;
            }
        }
    }

private:
    // Orders a sound chain: at most one kind-1 item, and the other items with distinct ids
    // other than -1 forming one chain that ends in -1, each id linked to at most once. On
    // such a list walkByNext places every item but the kind-1 one in chain order and leaves
    // that one in front, which is what this does. False, with the list untouched, for any
    // other list.
    template <typename T>
    static bool sortSoundChain(QList<QSharedPointer<T>>& list)
    {
        const qsizetype n = list.size();
        QHash<qint64, qsizetype> linkingTo; // next id -> the position of the item holding it
        QHash<qint64, qsizetype> positionOf; // id -> position
        linkingTo.reserve(n);
        positionOf.reserve(n);
        qsizetype kindOne = -1;
        for (qsizetype i = 0; i < n; ++i) {
            const T& item = *list.at(i);
            if (item.sortKind() == 1) {
                if (kindOne >= 0) {
                    return false;
                }
                kindOne = i;
                continue;
            }
            const qint64 id = item.sortId();
            const qint64 next = item.sortNextId();
            if (id == -1 || positionOf.contains(id) || linkingTo.contains(next)) {
                return false;
            }
            positionOf.insert(id, i);
            linkingTo.insert(next, i);
        }
        const qsizetype chained = positionOf.size();
        QList<qsizetype> order(chained);
        qint64 wanted = -1;
        for (qsizetype placed = 0; placed < chained; ++placed) {
            const auto found = linkingTo.constFind(wanted);
            if (found == linkingTo.cend()) {
                return false;
            }
            order[chained - 1 - placed] = *found;
            wanted = list.at(*found)->sortId();
        }
        QList<QSharedPointer<T>> sorted;
        sorted.reserve(n);
        if (kindOne >= 0) {
            sorted << list.at(kindOne);
        }
        for (const qsizetype position : order) {
            sorted << list.at(position);
        }
        list = std::move(sorted);
        return true;
    }
};
