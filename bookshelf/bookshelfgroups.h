#pragma once

#include "books/bookgroup.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class OneBook;

// The bookshelf's arithmetic on its groups, without widgets: how loaded books fall into
// groups, which group shows, how the shown books are ordered and which book was written
// last. Groups exist only as the group name each book stores; the empty name is the
// default group.
class BookShelfGroups
{
public:
    // Sort orders of the shown books; any other value sorts as UpdatedDesc.
    enum SortType { UpdatedDesc = 0, CreatedDesc = 1, UpdatedAsc = 2, CreatedAsc = 3 };

    // The pool job of a reload: the user's books (reusing the open ones of snapshot), each
    // book's messages read into its cache, and the word count and cloud status computed for
    // the books of the group that will show (selected, else the default group), so that
    // rebuilding and painting only read cached values. Any thread.
    static QList<BookGroup> load(qint64 userId, const QList<BookGroup>& snapshot, const QString& selected);
    // The default group first (even when empty), then the other names in the order their
    // first book comes; names compare case-sensitively.
    static QList<BookGroup> group(const QList<QSharedPointer<OneBook>>& books);
    // The position of the group named name, or -1.
    static int indexOf(const QList<BookGroup>& groups, const QString& name);
    // Sorts books in place by the sort type; books with equal times come in any order.
    static void sort(QList<QSharedPointer<OneBook>>& books, int sortType);
    // Over all groups, the book with the latest valid update time (the first met on a tie);
    // null when no book has a valid one.
    static QSharedPointer<OneBook> latest(const QList<BookGroup>& groups);
    // The shelf's own holder of that book object, or null: pointers that come with events
    // are followed only once found here.
    static QSharedPointer<OneBook> find(const QList<BookGroup>& groups, const OneBook* book);
};
