#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <limits>
#include <set>
#include <utility>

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
    // linear time, a broken one in O(n log n), both with the walk's result; only a list
    // with two or more kind-1 items (a book has one) takes the walk itself.
    template <typename T>
    static void sortByNext(QList<QSharedPointer<T>>& list)
    {
        if (!sortSoundChain(list) && !sortBrokenChain(list)) {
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
    // Replays walkByNext on a list with at most one kind-1 item K, in O(n log n). A pass
    // of the walk places the first item, by position, that is not K and links to the id
    // wanted, swapping it with the last unplaced position; when K stands in front of that
    // item, the scan first moves K to position 0 (once there, K stays, unless the last
    // unplaced position is K's and the swap takes it into the placed item's position). A
    // pass that finds nothing moves K to the front and ends the walk: later passes only
    // move K, which is in front already. The unplaced items are kept in a set ordered by
    // (next id, position), so each pass finds its item with one lookup; moving K shifts
    // the items before it by one, at most twice per sort. False, with the list untouched,
    // for two or more kind-1 items.
    template <typename T>
    static bool sortBrokenChain(QList<QSharedPointer<T>>& list)
    {
        const qsizetype n = list.size();
        qsizetype kindOne = -1;
        for (qsizetype i = 0; i < n; ++i) {
            if (list.at(i)->sortKind() == 1) {
                if (kindOne >= 0) {
                    return false;
                }
                kindOne = i;
            }
        }
        QList<qsizetype> at(n);       // position -> item (its index in the input)
        QList<qsizetype> position(n); // item -> position
        QList<qint64> next(n);
        std::set<std::pair<qint64, qsizetype>> linking; // (next id, position) of the unplaced items but K
        for (qsizetype i = 0; i < n; ++i) {
            at[i] = i;
            position[i] = i;
            next[i] = list.at(i)->sortNextId();
            if (i != kindOne) {
                linking.insert({next.at(i), i});
            }
        }
        const auto moveTo = [&](qsizetype item, qsizetype to) {
            if (item != kindOne) {
                linking.erase({next.at(item), position.at(item)});
                linking.insert({next.at(item), to});
            }
            at[to] = item;
            position[item] = to;
        };
        const auto kindOneToFront = [&] {
            if (kindOne < 0) {
                return;
            }
            for (qsizetype q = position.at(kindOne); q > 0; --q) {
                moveTo(at.at(q - 1), q);
            }
            at[0] = kindOne;
            position[kindOne] = 0;
        };
        qint64 wanted = -1;
        for (qsizetype unplaced = n; unplaced > 0; --unplaced) {
            const auto found = linking.lower_bound({wanted, std::numeric_limits<qsizetype>::min()});
            if (found == linking.end() || found->first != wanted) {
                kindOneToFront();
                break;
            }
            const qsizetype j = found->second;
            const qsizetype placed = at.at(j);
            linking.erase(found);
            if (kindOne >= 0 && position.at(kindOne) < j) {
                kindOneToFront();
            }
            const qsizetype last = at.at(unplaced - 1);
            if (last != placed) {
                moveTo(last, j);
                at[unplaced - 1] = placed;
                position[placed] = unplaced - 1;
            }
            wanted = list.at(placed)->sortId();
            if (wanted == -1) {
                break;
            }
        }
        QList<QSharedPointer<T>> sorted;
        sorted.reserve(n);
        for (const qsizetype item : at) {
            sorted << list.at(item);
        }
        list = std::move(sorted);
        return true;
    }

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
