/*
 * Keeps one process-wide list that ties each holder to a weakly held book and the function storing
 * its typing. add and remove edit that list, isOpen searches it by book, and flush runs the
 * functions of one book's holders.
 */
#include "books/openbooks.h"

#include "books/onebook.h"

#include <QList>
#include <QWeakPointer>

#include <algorithm>

namespace {

struct Holder {
    const QObject* holder;
    QWeakPointer<OneBook> book;
    OpenBooks::Flush flush;
};

// In the order of registration.
QList<Holder>& holders()
{
    static QList<Holder> list;
    return list;
}

} // namespace

void OpenBooks::add(const QObject* holder, const QSharedPointer<OneBook>& book, Flush flush)
{
    holders().append({holder, book, std::move(flush)});
}

void OpenBooks::remove(const QObject* holder)
{
    holders().removeIf([holder](const Holder& entry) { return entry.holder == holder; });
}

bool OpenBooks::isOpen(const QSharedPointer<OneBook>& book)
{
    const QList<Holder>& list = holders();
    // Without the null test, an entry registered with a null book would match a null argument.
    return book && std::any_of(list.cbegin(), list.cend(), [&book](const Holder& entry) { return entry.book == book; });
}

bool OpenBooks::flush(const QSharedPointer<OneBook>& book)
{
    // The holders are collected first because a store may change the list, which would invalidate
    // iterators into it; each is looked up again before its turn.
    QList<const QObject*> open;
    for (const Holder& entry : std::as_const(holders())) {
        if (book && entry.book == book) {
            open << entry.holder;
        }
    }
    for (const QObject* holder : std::as_const(open)) {
        const QList<Holder>& list = holders();
        const auto entry =
            std::find_if(list.cbegin(), list.cend(), [holder](const Holder& each) { return each.holder == holder; });
        // A copy: the store may unregister the holder while it runs.
        const Flush store = entry != list.cend() && entry->book == book ? entry->flush : Flush();
        if (store && !store()) {
            return false;
        }
    }
    return true;
}
