/*
 * Decides which books a whole-list cloud sync pulls, makes and pushes, and words the reasons for
 * those held back. pullSteps matches the cloud list to the shelf by id; pushBooks later filters
 * the shelf with the made ids and failed pulls its caller collected, asking whyHeldBack last.
 * leftToPull looks through one book's chapters for cloud text that is not here. The groups are
 * only read, and a book's busy flag counts as it stands at the call.
 */
#include "bookshelf/bookshelfsyncplan.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "service/lostpush.h"

#include <QDebug>

#include <algorithm>

namespace {

// The first shelf book whose last push, sent without a cloud id and lost on the way, may
// have made the cloud book, or null.
QSharedPointer<OneBook> lostPushMaker(const QList<BookGroup>& groups, const CloudBook& entry)
{
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            if (LostPush::mayHaveMade(book, entry)) {
                return book;
            }
        }
    }
    return {};
}

} // namespace

QList<BookShelfSyncPlan::PullStep> BookShelfSyncPlan::pullSteps(const QList<CloudBook>& cloud,
                                                                const QList<BookGroup>& groups)
{
    QList<PullStep> steps;
    QSet<qint64> seen;
    for (const CloudBook& entry : cloud) {
        const qint64 id = entry.id();
        // Without the seen test, a cloud book listed twice and not on the shelf would be planned
        // as two new books. The ids 7, 0, 7 give one step, for the first 7.
        if (id <= 0 || seen.contains(id)) {
            qWarning() << "BookShelfSyncPlan: cloud book entry passed over, id" << id;
            continue;
        }
        seen.insert(id);
        const QSharedPointer<OneBook> book = findBookByCloudId(groups, id);
        if (!book) {
            // Asked only when no shelf book has the id. Creating a book although a maker exists
            // would leave two shelf books for one cloud book.
            const QSharedPointer<OneBook> maker = lostPushMaker(groups, entry);
            steps.append(maker ? PullStep{PullStep::Skip, id, maker->getBookName(), maker}
                               : PullStep{PullStep::Create, id, BookManager::fixFilename(entry.bookName()), {}});
        } else {
            steps.append({book->getItemData().busy ? PullStep::Skip : PullStep::Pull, id, book->getBookName(), book});
        }
    }
    return steps;
}

QList<QSharedPointer<OneBook>> BookShelfSyncPlan::pushBooks(const QList<BookGroup>& groups, const QSet<qint64>& made,
                                                            const QSet<const OneBook*>& pullFailed,
                                                            QList<QSharedPointer<OneBook>>* heldBack)
{
    QList<QSharedPointer<OneBook>> books;
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            // These books are dropped before whyHeldBack is asked, so they do not appear in
            // heldBack even when their file is marked unfinished.
            if (made.contains(book->getYunId()) || pullFailed.contains(book.data()) || book->getItemData().busy) {
                continue;
            }
            if (whyHeldBack(book).isEmpty()) {
                books.append(book);
            } else if (heldBack) {
                heldBack->append(book);
            }
        }
    }
    return books;
}

QString BookShelfSyncPlan::whyHeldBack(const QSharedPointer<OneBook>& book)
{
    // The import's mark is tested first, so a book with both marks gets the import lines only.
    if (book->isImportUnfinished()) {
        return QStringLiteral("● 导入TXT未完成，书中内容可能不全，云端同步未上传此书\n"
                              "● 请重新导入此TXT；或确认内容无误后，用“上传至云端”手动上传一次，此后云端同步会照常上传\n");
    }
    if (book->isPullUnfinished()) {
        return QStringLiteral("● 拉取云端未完成，书中内容可能不全，云端同步未上传此书\n"
                              "● 请用“拉取云端数据”重新拉取，拉取完成后云端同步会照常上传；"
                              "云端书籍已被删除时，可用“上传至云端”作为新的云端书籍上传\n");
    }
    return QString();
}

QString BookShelfSyncPlan::leftToPull(const QSharedPointer<OneBook>& book)
{
    // First calls load the lists under the writer lock, so they come before the model lock.
    book->getCacheSubs(false);
    QList<QSharedPointer<OneSubsection>> volumes;
    {
        // The list is copied under the lock, so the loop below can walk it unlocked while the
        // book's own list changes; the shared pointers keep the volumes alive.
        ModelLocker locker(book);
        volumes = book->getCacheSubs(false);
    }
    // The volume list does not hold the outline, so it is added here for its entries to be checked
    // too.
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        volumes << outline;
    }
    QStringList names;
    for (const QSharedPointer<OneSubsection>& volume : std::as_const(volumes)) {
        // The same order as for the volumes: the loading call comes before the model lock is
        // taken, and the copy is made under it.
        volume->getCacheChapters(false);
        QList<QSharedPointer<OneChapter>> chapters;
        {
            ModelLocker locker(book);
            chapters = volume->getCacheChapters(false);
        }
        for (const QSharedPointer<OneChapter>& chapter : std::as_const(chapters)) {
            // A cloud copy with a text, which never came here.
            const GvChapter row = chapter->row();
            // A cloud text time of 0 ms is a valid QDateTime but counts as no text. With cloud id
            // 12 and no local text time, a cloud time of 5000 ms lists the chapter and 0 ms does
            // not.
            if (!row.isDelete().toBool() && row.yunId().toLongLong() > 0 && !row.textUpdatedAt().isValid()
                && row.yunTextUpdatedAt().isValid() && row.yunTextUpdatedAt().toMSecsSinceEpoch() > 0) {
                names << row.name();
            }
        }
    }
    constexpr int NAMED = 5;
    QString lines;
    if (names.isEmpty()) {
        lines = QStringLiteral("● 书中仍有未拉取的云端内容\n");
    } else {
        QString named;
        for (const QString& name : names.mid(0, NAMED)) {
            named += QStringLiteral("【%1】").arg(name);
        }
        // With seven names, five are spelled out and this ending follows, while the count in the
        // line still says 7.
        if (names.size() > NAMED) {
            named += QStringLiteral("等");
        }
        // The names go in with the last arg call, so a chapter name that itself contains "%1" is
        // not taken for a placeholder.
        lines = QStringLiteral("● 书中还有%1个章节的云端内容未拉取：%2\n").arg(names.size()).arg(named);
    }
    return lines + QStringLiteral("● 请用“拉取云端数据”拉取，拉取完成后云端同步会照常上传此书\n");
}

bool BookShelfSyncPlan::onShelf(const QList<BookGroup>& groups, const QSharedPointer<OneBook>& book)
{
    // contains compares the pointers, so a second object opened on the same book file does not
    // count as on the shelf.
    return std::any_of(groups.cbegin(), groups.cend(),
                       [&book](const BookGroup& group) { return group.books.contains(book); });
}

QSharedPointer<OneBook> BookShelfSyncPlan::findBookByCloudId(const QList<BookGroup>& groups, qint64 cloudId)
{
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            // The id is not checked here: 0 would match the first book that reports 0, so callers
            // rule such ids out first, as pullSteps does.
            if (book->getYunId() == cloudId) {
                return book;
            }
        }
    }
    return {};
}
