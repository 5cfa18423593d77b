/*
 * Builds the shelf's group list from the user's books and answers questions about that list. load
 * opens the books, fills their caches and hands them to group, which sorts them into named lists
 * with the help of indexOf. latest and find walk such a list, while sort reorders the books of one
 * group. No state is kept between calls, and the groups share the book objects by pointer.
 */
#include "bookshelf/bookshelfgroups.h"

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/onebook.h"

#include <algorithm>
#include <utility>

QList<BookGroup> BookShelfGroups::load(qint64 userId, const QList<BookGroup>& snapshot, const QString& selected)
{
    // Files new to the shelf count as work from their first read on, as the shelf's own
    // books do in the caller's count: no close of another object takes a connection in use.
    QList<BookWork> reading;
    const QList<QSharedPointer<OneBook>> books = BookManager::openAllBook(userId, snapshot, &reading);
    for (const QSharedPointer<OneBook>& book : books) {
        // What the tiles, the sort and the latest-book search read, cached here.
        book->getBookName();
        book->getProgress();
        book->getUpdatedAt();
        book->getCreatedTime();
        book->getYunId();
        book->coverImage();
    }
    QList<BookGroup> groups = group(books);
    const int shown = indexOf(groups, selected);
    // group puts the default group at index 0 even when there are no books, so this fallback is in
    // range when the selected name no longer exists.
    for (const QSharedPointer<OneBook>& book : groups.at(shown < 0 ? 0 : shown).books) {
        book->getAllWordCount(true);
        book->getCloudStatus(true);
    }
    return groups;
}

QList<BookGroup> BookShelfGroups::group(const QList<QSharedPointer<OneBook>>& books)
{
    // The seed has an empty name, so books without a group name match it in indexOf. Books named
    // "B", "", "A", "B" give the groups "", "B", "A", with two books in "B".
    QList<BookGroup> groups{BookGroup()};
    for (const QSharedPointer<OneBook>& book : books) {
        const QString name = book->getBookGroup();
        const int at = indexOf(groups, name);
        if (at >= 0) {
            groups[at].books.append(book);
        } else {
            groups.append(BookGroup{name, {book}});
        }
    }
    return groups;
}

int BookShelfGroups::indexOf(const QList<BookGroup>& groups, const QString& name)
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).name == name) {
            return i;
        }
    }
    return -1;
}

void BookShelfGroups::sort(QList<QSharedPointer<OneBook>>& books, int sortType)
{
    const bool created = sortType == CreatedDesc || sortType == CreatedAsc;
    const bool ascending = sortType == UpdatedAsc || sortType == CreatedAsc;
    // Each book's time read once, not per comparison.
    QList<std::pair<QDateTime, QSharedPointer<OneBook>>> keyed;
    keyed.reserve(books.size());
    for (const QSharedPointer<OneBook>& book : books) {
        keyed.append({created ? book->getCreatedTime() : book->getUpdatedAt(), book});
    }
    std::sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
        // Descending swaps the operands instead of negating the result: equal times then compare
        // false both ways, which std::sort needs from its comparison.
        return ascending ? a.first < b.first : b.first < a.first;
    });
    for (qsizetype i = 0; i < keyed.size(); ++i) {
        books[i] = keyed.at(i).second;
    }
}

QSharedPointer<OneBook> BookShelfGroups::latest(const QList<BookGroup>& groups)
{
    QSharedPointer<OneBook> latestBook;
    QDateTime latestTime;
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            const QDateTime time = book->getUpdatedAt();
            // The first valid time is taken as it is, later ones only when strictly greater:
            // 10:00, 12:00, 12:00 gives the second book.
            if (time.isValid() && (!latestTime.isValid() || latestTime < time)) {
                latestTime = time;
                latestBook = book;
            }
        }
    }
    return latestBook;
}

QSharedPointer<OneBook> BookShelfGroups::find(const QList<BookGroup>& groups, const OneBook* book)
{
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& held : group.books) {
            // Only addresses are compared and book is never dereferenced, so it may point to an
            // object that is already gone.
            if (held.data() == book) {
                return held;
            }
        }
    }
    return {};
}
