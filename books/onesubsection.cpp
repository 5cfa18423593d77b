/*
 * Keeps one volume's live chapters and its recycle-bin chapters as two lists, loaded from the book
 * file on first use. In the file the order is a chain: a row's nextId names its successor and -1
 * ends it. The structural changes share one path: take the book's writer lock, load the lists,
 * plan the edits under the model lock, write them in one transaction, and only then apply them to
 * the loaded objects and the list. A transaction that throws therefore skips the step that changes
 * memory. Changes to the live list set chaptersChanged, which makes the next status query scan the
 * chapters again.
 */
#include "books/onesubsection.h"

#include "books/bookrow.h"
#include "books/onebook.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QDebug>

namespace {

using ChapterEdits = BookRow::Edits<OneChapter, GvChapter>;
using VolumeEdits = BookRow::Edits<OneSubsection, GvSub>;

// The edit holds its own copy of next, because it runs later, when the model lock used for
// planning has been released. A next of -1 makes the chapter the chain end.
ChapterEdits::Change linkTo(const QVariant& next)
{
    return [next](GvChapter& chapter) { chapter.setNextId(next); };
}

} // namespace

// Loads nothing; the chapter lists are filled by the first call that needs them. The book is held
// weakly because its own lists hold the volumes strongly.
OneSubsection::OneSubsection(const GvSub& row, const QWeakPointer<OneBook>& book)
    : GvSub(row)
    , book(book)
{
}

OneSubsection::~OneSubsection()
{
    qDebug() << "OneSubsection release:" << name();
}

// The empty column list stands for the whole row, as in writeRow.
void OneSubsection::updateThis(bool stamp)
{
    BookRow::updateRow(*this, QStringList(), stamp, "OneSubsection::updateThis:");
}

void OneSubsection::updateColumn(const QString& column, bool stamp)
{
    BookRow::updateRow(*this, {column}, stamp, "OneSubsection::updateThis:");
}

// Cuts the object down to its plain row, so the caller can go on reading the values after the lock
// is released and the live object has changed.
GvSub OneSubsection::row() const
{
    ModelLocker locker(getOneBook());
    return GvSub(*this);
}

// The status is marked before the row is written, so a write that throws leaves it marked too, at
// the cost of one more computation.
void OneSubsection::writeRow(GvSub& row, const QStringList& columns) const
{
    const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
    rowChanged();
    if (columns.isEmpty()) {
        owner->getMaster().subDao.update(row, true);
    } else {
        owner->getMaster().subDao.updateColumns(row, columns);
    }
}

void OneSubsection::rowChanged() const
{
    if (const QSharedPointer<OneBook> owner = getOneBook()) {
        owner->markCloudStatusDirty();
    }
}

// Works with two cached results: chaptersStatus, the combined flags of the live chapters, and
// cloudStatus, which adds the volume's own. force skips only the early return on cloudStatus; the
// chapters are scanned again only when chaptersChanged is set.
CloudState OneSubsection::getCloudStatus(bool force)
{
    const QSharedPointer<OneBook> owner = getOneBook();
    // A book that is not in the cloud has no status. The cached one is dropped as well, so it
    // cannot reappear once the book gets a cloud id.
    if (!owner || owner->getYunId() < 1) {
        ModelLocker locker(owner);
        cloudStatus = {};
        return {};
    }
    {
        ModelLocker locker(owner);
        // An empty cloudStatus counts as not computed yet.
        if (!force && cloudStatus && !chaptersChanged) {
            return cloudStatus;
        }
    }
    // The chapters must be loaded before the model lock is taken: loading wants the writer lock,
    // and under the model lock it would leave the links unrepaired.
    getCacheChapters(false);
    ModelLocker locker(owner);
    if (chaptersChanged) {
        // Cleared under the same lock as the scan, so a change made by another thread afterwards
        // sets it again and is not lost.
        chaptersChanged = false;
        chaptersStatus = {};
        for (const QSharedPointer<OneChapter>& chapter : qAsConst(chapters)) {
            if (chapter->isDelete().toLongLong() != 0 || !chapter->updatedAt().isValid()) {
                continue;
            }
            const CloudState status = OneChapter::getCloudStatus(*chapter);
            // A chapter whose text has not arrived yet is left out; its flags would otherwise show
            // the whole volume as newer in the cloud. The comparison is exact, so a chapter with
            // other flags beside these still counts.
            if (status != CLOUD_TEXT_NOT_PULLED) {
                chaptersStatus |= status;
            }
        }
    }
    // With a subType other than 0 the volume's own record times are not compared, and only its
    // chapters can add to InStep.
    const bool normal = subType().toLongLong() == 0;
    // The flags are joined, not ranked: one chapter newer locally and another newer in the cloud
    // give InStep, LocalNewer and CloudNewer together.
    cloudStatus = CloudFlag::InStep | (normal ? BookRow::newerSide(updatedAt(), yunUpdatedAt()) : CloudState())
                  | chaptersStatus;
    return cloudStatus;
}

// Only sets the mark; the next getCloudStatus does the work, even without force.
void OneSubsection::markChaptersChanged()
{
    ModelLocker locker(getOneBook());
    chaptersChanged = true;
}

QSharedPointer<OneBook> OneSubsection::getOneBook() const
{
    return book.toStrongRef();
}

// Each call makes a new object with its own copy of the row, so two calls for one row give two
// objects that do not follow each other's fields. The volume must itself be held by a shared
// pointer, or sharedFromThis has nothing to return.
QSharedPointer<OneChapter> OneSubsection::getOneChapter(const GvChapter& row)
{
    return QSharedPointer<OneChapter>(new OneChapter(row, book, sharedFromThis()));
}

// The field changes first and the column is written only if the value differed. A new name stamps
// updatedAt, which lets the volume count as newer than its cloud record.
void OneSubsection::setName(const QString& name)
{
    if (BookRow::assignChanged(*this, &GvSub::name, &GvSub::setName, name, BookRow::sameText)) {
        updateColumn(QStringLiteral("name"), true);
    }
}

void OneSubsection::setSubNext(const QVariant& next)
{
    // Copied before the assignment, because the log line shows the old link beside the new one.
    const GvSub before = row();
    if (BookRow::assignChanged(*this, &GvSub::subNext, &GvSub::setSubNext, next, BookRow::sameNumber)) {
        qDebug() << "OneSubsection::setSubNext" << before.name() << before.subNext() << next;
        // The link is written without a stamp: a new position among the volumes leaves updatedAt,
        // and with it the cloud comparison, as it was.
        updateColumn(QStringLiteral("subNext"), false);
    }
}

void OneSubsection::setYunId(const QVariant& yunId)
{
    if (BookRow::assignChanged(*this, &GvSub::yunId, &GvSub::setYunId, yunId, BookRow::sameNumber)) {
        updateColumn(QStringLiteral("yunId"), false);
    }
}

// Must not stamp updatedAt: that would move it past the cloud time just recorded, and the volume
// would look changed locally.
void OneSubsection::setYunUpdatedAt(const QDateTime& time)
{
    if (BookRow::assignChanged(*this, &GvSub::yunUpdatedAt, &GvSub::setYunUpdatedAt, time, BookRow::sameTime)) {
        updateColumn(QStringLiteral("yunUpdatedAt"), false);
    }
}

// Always reads the file again and replaces the list with new objects; chapter objects from an
// earlier load that are still held elsewhere are no longer the ones in the list. The result is the
// member list itself, not a copy, so walking it needs the model lock.
QList<QSharedPointer<OneChapter>>& OneSubsection::getChapters()
{
    const QSharedPointer<OneBook> owner = getOneBook();
    // Taken before the query and kept until the links are rewritten, so no other writer can change
    // the rows between the reading and the repair. A caller that holds the model lock does not get
    // it and only has the list loaded.
    const WriterLocker writer(owner.data());
    const QList<QSharedPointer<OneChapter>> loadedList = queryChapters(false);
    {
        ModelLocker locker(getOneBook());
        chapters = loadedList;
        loaded = true;
        chaptersChanged = true;
    }
    if (writer.isLocked()) {
        // Sorting copes with a broken chain only in memory; this brings the file into line with
        // the list. loaded is already true here, so the call does not come back to getChapters.
        resetChapOrder();
    } else {
        qWarning("OneSubsection::getChapters: loaded under the model lock, the links are rewritten by the next load");
    }
    return chapters;
}

QList<QSharedPointer<OneChapter>>& OneSubsection::getCacheChapters(bool resort)
{
    if (!chaptersLoaded()) {
        return getChapters();
    }
    // Sorts the list in memory by the links the chapters hold now and writes nothing. A fresh load
    // needs no sorting, as queryChapters has done it.
    if (resort) {
        ModelLocker locker(getOneBook());
        NextSort::sortByNext(chapters);
    }
    return chapters;
}

// Makes every nextId agree with the list order, writing only the links that differ. With the ids
// 5, 9, 7 and the links 9, -1, -1, only chapter 9 is changed, to link to 7.
void OneSubsection::resetChapOrder()
{
    if (!chaptersLoaded()) {
        // Loading calls this method again once the list is filled, so there is nothing left to do
        // after it.
        getChapters();
        return;
    }
    const QSharedPointer<OneBook> owner = getOneBook();
    const WriterLocker writer(owner.data());
    if (!writer.isLocked()) {
        return;
    }
    // One transaction for all links: a load after a break may rewrite thousands of them.
    ChapterEdits edits;
    {
        ModelLocker locker(owner);
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            const QVariant next = i + 1 < chapters.size() ? chapters.at(i + 1)->id() : QVariant(-1);
            if (!BookRow::sameNumber(chapters.at(i)->nextId(), next)) {
                edits.add(chapters.at(i), linkTo(next));
            }
        }
    }
    if (edits.isEmpty()) {
        return;
    }
    try {
        TransUtil::transaction(owner->getMaster().file, [&] { edits.write(); });
        edits.apply(owner);
    } catch (const QString& error) {
        qCritical() << "OneSubsection::resetChapOrder:" << error;
    }
}

QSharedPointer<OneChapter> OneSubsection::getSelectChapter(const qint64& id)
{
    return findChapterById(id);
}

// Searches the live list only, loading it if needed; a chapter in the recycle bin gives null, like
// an unknown id.
QSharedPointer<OneChapter> OneSubsection::findChapterById(qint64 id)
{
    getCacheChapters(false);
    ModelLocker locker(getOneBook());
    for (const QSharedPointer<OneChapter>& chapter : qAsConst(chapters)) {
        if (chapter->sortId() == id) {
            return chapter;
        }
    }
    return QSharedPointer<OneChapter>();
}

// Creates a chapter behind the one at index, or at the front for -1; in an empty volume index is
// ignored. In the list 10, 20, 30 with index 0, the new chapter links to 20, chapter 10 links to
// the new one, and it is placed at position 1. Null on failure, which is logged.
QSharedPointer<OneChapter> OneSubsection::insertChapterToNext(const qint64& index, const QString& name, qint64 yunId,
                                                              QString yunMd5, QDateTime yunUpdatedAt,
                                                              QDateTime yunTextUpdatedAt)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        BookDaoMaster& master = owner->getMaster();
        getCacheChapters(false);
        const QDateTime now = QDateTime::currentDateTime();
        QSharedPointer<OneChapter> before; // the chapter the new one follows
        QVariant next = -1;
        qint64 position = 0;
        QVariant volumeId;
        {
            ModelLocker locker(owner);
            volumeId = id();
            const qsizetype count = chapters.size();
            if (count > 0 && (index < -1 || index >= count)) {
                throw QStringLiteral("位置 %1 不在章节列表内").arg(index);
            }
            if (count > 0 && index < 0) {
                next = chapters.first()->id();
            } else if (count > 0) {
                before = chapters.at(index);
                // Takes the successor from the link and not from the list, so it relies on the two
                // agreeing, as resetChapOrder leaves them.
                next = before->nextId();
                position = index + 1;
            }
        }
        // A given cloud time also becomes the record's own time, so the two start out equal. A
        // given cloud text time leaves the local text time invalid, which
        // OneChapter::getCloudStatus reports as TextPending until a text is stored; otherwise both
        // times are now.
        GvChapter chapter(QVariant(), volumeId, name, 0, 0, QVariant(), next, yunId, QStringLiteral(""), yunMd5,
                          yunUpdatedAt, yunTextUpdatedAt, yunUpdatedAt.isValid() ? yunUpdatedAt : now, now,
                          yunTextUpdatedAt.isValid() ? QDateTime() : now, false);
        ChapterEdits edits;
        TransUtil::transaction(master.file, [&] {
            master.insertChapter(chapter, now);
            if (before) {
                // Planned inside the transaction because the new row has no id until insertChapter
                // has run. If writing the link fails, the inserted row is rolled back with it.
                edits.add(before, linkTo(chapter.id()));
                edits.write();
            }
        });
        edits.apply(owner);
        const QSharedPointer<OneChapter> created = getOneChapter(chapter);
        ModelLocker locker(owner);
        // The model lock was released during the write, so the position is limited to the present
        // length of the list.
        chapters.insert(qMin<qsizetype>(position, chapters.size()), created);
        chaptersChanged = true;
        return created;
    } catch (const QString& error) {
        qCritical() << "OneBook::insertChapterToNext:" << error;
        return QSharedPointer<OneChapter>();
    }
}

// Puts a chapter of this book into this volume at pos. The list and links of the place it comes
// from are not touched; moveChapterToSub is the method that closes that gap as well.
bool OneSubsection::insertChapter(qint64 pos, const QSharedPointer<OneChapter>& chapter)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        if (!chapter || chapter->getOneBook() != owner) {
            throw QStringLiteral("章节不属于本书");
        }
        getCacheChapters(false);
        ChapterEdits edits;
        qint64 at = 0;
        {
            ModelLocker locker(owner);
            at = planInsert(pos, chapter, QDateTime::currentDateTime(), edits);
        }
        TransUtil::transaction(owner->getMaster().file, [&] { edits.write(); });
        edits.apply(owner);
        ModelLocker locker(owner);
        placeChapter(at, chapter);
        return true;
    } catch (const QString& error) {
        qCritical() << "OneSubsection::insertChapter:" << error;
        return false;
    }
}

// Here to is an insert position counted before the chapter is taken out. In A, B, C, D, moving
// from 0 to 2 gives B, A, C, D, while to 1 changes nothing; values beyond the end mean the end.
bool OneSubsection::moveChapter(const int& from, const int& to)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        getCacheChapters(false);
        ChapterEdits edits;
        QSharedPointer<OneChapter> moved;
        qsizetype target = 0;
        {
            ModelLocker locker(owner);
            if (from < 0 || from >= chapters.size() || to < 0) {
                throw QStringLiteral("位置 %1 -> %2 不在章节列表内").arg(from).arg(to);
            }
            target = qMin<qsizetype>(to, chapters.size());
            // Before itself or before its successor: it already stands there.
            if (target == from || target == from + 1) {
                return true;
            }
            moved = chapters.at(from);
            BookRow::planMove(chapters, from, target, QDateTime::currentDateTime(), &GvChapter::nextId,
                              &GvChapter::setNextId, edits);
        }
        TransUtil::transaction(owner->getMaster().file, [&] { edits.write(); });
        edits.apply(owner);
        ModelLocker locker(owner);
        BookRow::moveInList(chapters, moved, from, target);
        return true;
    } catch (const QString& error) {
        qCritical() << "OneSubsection::moveChapter:" << error;
        return false;
    }
}

// Closes the gap here and opens one in target within the same transaction, so the file never holds
// the chapter in neither or both chains. Moving chapter 2 out of 1, 2, 3 to position 1 of 7, 8
// gives 1, 3 and 7, 2, 8. A position outside the list returns false without a log entry.
bool OneSubsection::moveChapterToSub(const int& from, const QSharedPointer<OneSubsection>& target, const int& to)
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        getCacheChapters(false);
        {
            ModelLocker locker(owner);
            if (from < 0 || from >= chapters.size()) {
                return false;
            }
        }
        if (!target || target.data() == this || target->getOneBook() != owner) {
            throw QStringLiteral("移动章节到分卷失败");
        }
        // Loaded before the model lock is taken, so that the load can get its writer lock and
        // repair the links.
        target->getCacheChapters(false);
        ChapterEdits edits;
        QSharedPointer<OneChapter> moved;
        qint64 at = 0;
        {
            ModelLocker locker(owner);
            const qsizetype count = chapters.size();
            // Tested again because the model lock was released while the target was loading.
            if (from >= count) {
                return false;
            }
            moved = chapters.at(from);
            if (from > 0) {
                edits.add(chapters.at(from - 1), linkTo(from + 1 < count ? chapters.at(from + 1)->id() : QVariant(-1)));
            }
            const QDateTime now = QDateTime::currentDateTime();
            at = target->planInsert(to, moved, now, edits);
            edits.add(moved, [now](GvChapter& chapter) { chapter.setUpdatedAt(now); });
        }
        TransUtil::transaction(owner->getMaster().file, [&] { edits.write(); });
        edits.apply(owner);
        ModelLocker locker(owner);
        target->placeChapter(at, moved);
        // Removed by pointer, not by position, so it takes out the right chapter even if the list
        // shifted during the write. placeChapter has marked only the target as changed; this
        // volume needs its own mark.
        chapters.removeOne(moved);
        chaptersChanged = true;
        return true;
    } catch (const QString& error) {
        qCritical() << "OneSubsection::moveChapter:" << error;
        return false;
    }
}

// Moves the volume and its live chapters into the recycle bin in one transaction: its own row, the
// link of its predecessor, then the chapters. The chapters keep their nextId, from which
// recoverThisDeletedSub can rebuild their order.
bool OneSubsection::deleteThisSubsection()
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        BookDaoMaster& master = owner->getMaster();
        // The id and the old link are copied once and serve both the statements and the loaded
        // objects, so file and memory get the same values.
        const GvSub current = row();
        const QDateTime now = QDateTime::currentDateTime();
        VolumeEdits edits;
        edits.add(this, [](GvSub& sub) {
            sub.setIsDelete(true);
            sub.setYunId(0);
            sub.setYunUpdatedAt(QDateTime());
        });
        TransUtil::transaction(master.file, [&] {
            edits.write();
            master.execSql(QStringLiteral("update GvSub set subNext=? where subNext=? and isDelete=0"),
                           {current.subNext(), current.id()});
            master.execSql(QStringLiteral("update GvChapter set isDelete=1,yunId=null,yunMd5=null,yunUpdatedAt=null,"
                                          "updatedAt=? where subId=? and isDelete=0"),
                           {now, current.id()});
        });
        edits.apply(owner);
        // The loaded objects take what the two statements did to their rows.
        ModelLocker locker(owner);
        QList<QSharedPointer<OneSubsection>> volumes = owner->cacheSubs;
        // The outline volume is kept apart from cacheSubs and may be null, hence the pointer test
        // in the loop.
        volumes << owner->outlineSub;
        for (const QSharedPointer<OneSubsection>& volume : qAsConst(volumes)) {
            if (volume && volume.data() != this && volume->sortNextId() == current.sortId()
                && volume->isDelete().toLongLong() == 0) {
                // The base class setter changes the field alone. The setter of OneSubsection would
                // write the column again, although the statement has already done so; the chapter
                // setters below are qualified for the same reason.
                volume->GvSub::setSubNext(current.subNext());
            }
        }
        // Its live chapters are in the recycle bin now: they leave the live list for the
        // deleted one (when that is loaded; else its next load finds them).
        for (const QSharedPointer<OneChapter>& chapter : qAsConst(chapters)) {
            chapter->setIsDelete(1);
            chapter->GvChapter::setYunId(QVariant());
            chapter->GvChapter::setYunMd5(QString());
            chapter->GvChapter::setYunUpdatedAt(QDateTime());
            chapter->setUpdatedAt(now);
        }
        if (deletedLoaded) {
            deletedChapters << chapters;
        }
        chapters.clear();
        cloudStatus = {};
        chaptersChanged = true;
        return true;
    } catch (const QString& error) {
        qCritical() << "OneBook::deleteThisSubsection:" << error;
        return false;
    }
}

// Loads the recycle-bin list on first use, or again when force is set, which replaces its objects
// with new ones. The query runs without the model lock.
QList<QSharedPointer<OneChapter>>& OneSubsection::getDeletedChapters(bool force)
{
    bool load = force;
    if (!load) {
        ModelLocker locker(getOneBook());
        load = !deletedLoaded;
    }
    if (load) {
        const QList<QSharedPointer<OneChapter>> loadedList = queryChapters(true);
        ModelLocker locker(getOneBook());
        deletedChapters = loadedList;
        deletedLoaded = true;
    }
    return deletedChapters;
}

// Brings back the chapters of this volume that are still in the recycle bin, behind those already
// live, and the volume itself if it is deleted. Returns false and changes nothing when no such
// chapter is left.
bool OneSubsection::recoverThisDeletedSub()
{
    try {
        const QSharedPointer<OneBook> owner = BookRow::requireBook(*this);
        const WriterLocker writer(owner.data());
        writer.requireLocked();
        getDeletedChapters(false);
        getCacheChapters(false);
        ChapterEdits chapterEdits;
        VolumeEdits volumeEdits;
        QList<QSharedPointer<OneChapter>> back;
        {
            ModelLocker locker(owner);
            // Chapters of the list brought back since it was loaded stay where they are.
            for (const QSharedPointer<OneChapter>& chapter : qAsConst(deletedChapters)) {
                if (chapter->isDelete().toLongLong() != 0) {
                    back << chapter;
                }
            }
            if (back.isEmpty()) {
                return false;
            }
            // Rebuilds the order from the old links, since the bin list is ordered by updatedAt.
            // The loop below then writes a complete new chain.
            NextSort::sortByNext(back);
            const QDateTime now = QDateTime::currentDateTime();
            for (qsizetype i = 0; i < back.size(); ++i) {
                const QVariant next = i + 1 < back.size() ? back.at(i + 1)->id() : QVariant(-1);
                chapterEdits.add(back.at(i), [next, now](GvChapter& chapter) {
                    chapter.setIsDelete(false);
                    chapter.setMd5(QStringLiteral(""));
                    chapter.setNextId(next);
                    chapter.setUpdatedAt(now);
                });
            }
            if (!chapters.isEmpty()) {
                // Joins the two chains: with 1, 2 live and 5, 6 coming back, chapter 2 links to 5
                // and 6 becomes the end.
                chapterEdits.add(chapters.last(), linkTo(back.first()->id()));
            }
            if (isDelete().toLongLong() != 0) {
                volumeEdits.add(this, [](GvSub& sub) {
                    sub.setIsDelete(false);
                    // The volume returns as a chain end; placing it among the book's volumes is
                    // not done here.
                    sub.setSubNext(-1);
                });
            }
        }
        TransUtil::transaction(owner->getMaster().file, [&] {
            chapterEdits.write();
            volumeEdits.write();
        });
        chapterEdits.apply(owner);
        volumeEdits.apply(owner);
        ModelLocker locker(owner);
        // The chapters also stay in deletedChapters, so a reader of that list has to look at
        // isDelete, as the scan above does.
        chapters << back;
        chaptersChanged = true;
        return true;
    } catch (const QString& error) {
        qCritical() << "OneSubsection::recoverThisDeletedSub:" << error;
        return false;
    }
}

bool OneSubsection::chaptersLoaded() const
{
    ModelLocker locker(getOneBook());
    // The flag matters for a volume without chapters: judged by the list alone, it would be
    // queried again on each access.
    return loaded || !chapters.isEmpty();
}

// Collects the edits for an insertion and returns the position, limited to 0 up to the list
// length; nothing is changed yet. The caller holds the model lock. With the ids 4, 6 and pos 9 the
// result is 2: chapter 6 links to the new one, which gets -1.
qint64 OneSubsection::planInsert(qint64 pos, const QSharedPointer<OneChapter>& chapter, const QDateTime& now,
                                 ChapterEdits& edits)
{
    const qsizetype count = chapters.size();
    const qint64 at = pos < 1 ? 0 : qMin<qint64>(pos, count);
    const QVariant volumeId = id();
    const QVariant next = at < count ? chapters.at(at)->id() : QVariant(-1);
    edits.add(chapter, [volumeId, next, now](GvChapter& row) {
        row.setSubId(volumeId);
        row.setUpdatedAt(now);
        row.setNextId(next);
    });
    if (at > 0) {
        edits.add(chapters.at(at - 1), linkTo(chapter->id()));
    }
    return at;
}

// The memory half of planInsert, called under the model lock after the transaction has succeeded.
// The position is limited again because the lock was released in between.
void OneSubsection::placeChapter(qint64 at, const QSharedPointer<OneChapter>& chapter)
{
    chapter->volume = sharedFromThis();
    chapters.insert(qMin<qsizetype>(at, chapters.size()), chapter);
    chaptersChanged = true;
}

// Changes loaded objects only, through the base class setter, so the caller has to change the rows
// in the file itself.
void OneSubsection::relinkChapters(qint64 from, qint64 to)
{
    ModelLocker locker(getOneBook());
    for (const QSharedPointer<OneChapter>& chapter : qAsConst(chapters)) {
        if (chapter->sortNextId() == from && chapter->isDelete().toLongLong() == 0) {
            chapter->GvChapter::setNextId(to);
        }
    }
}

// Makes new objects from the file and leaves the member lists alone. Live chapters come in chain
// order, deleted ones by updatedAt, oldest first; without a book the list is empty.
QList<QSharedPointer<OneChapter>> OneSubsection::queryChapters(bool deleted)
{
    QList<QSharedPointer<OneChapter>> list;
    const QSharedPointer<OneBook> owner = getOneBook();
    if (!owner) {
        return list;
    }
    QueryBuilder<GvChapter> query(&owner->getMaster().chapterDao);
    query.eq(QStringLiteral("subId"), rowId()).eq(QStringLiteral("isDelete"), deleted ? 1 : 0);
    if (deleted) {
        query.orderByAsc(QStringLiteral("updatedAt"));
    }
    QList<QSharedPointer<GvChapter>> rows = query.list();
    if (!deleted) {
        NextSort::sortByNext(rows);
    }
    list.reserve(rows.size());
    for (const QSharedPointer<GvChapter>& row : qAsConst(rows)) {
        list << getOneChapter(*row);
    }
    return list;
}

// Holds the model lock just long enough to read the id, so the query that uses it runs without the
// lock.
qint64 OneSubsection::rowId() const
{
    ModelLocker locker(getOneBook());
    return sortId();
}
