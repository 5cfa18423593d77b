#include "catalogue/rowfigures.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"

void RowFigureTable::addVolume(const QSharedPointer<OneSubsection>& volume,
                               const QList<QSharedPointer<OneChapter>>& chapters, bool cloud)
{
    if (!volume) {
        return;
    }
    insert(volume, volumeFigures(volume, chapters, cloud));
    for (const QSharedPointer<OneChapter>& chapter : chapters) {
        addChapter(chapter, cloud);
    }
}

void RowFigureTable::addChapter(const QSharedPointer<OneChapter>& chapter, bool cloud)
{
    if (chapter) {
        insert(chapter, chapterFigures(chapter, cloud));
    }
}

void RowFigureTable::insert(const QSharedPointer<OneSubsection>& volume, const RowFigures& figures)
{
    entries.insert(volume.data(), {volume, {}, figures});
}

void RowFigureTable::insert(const QSharedPointer<OneChapter>& chapter, const RowFigures& figures)
{
    entries.insert(chapter.data(), {{}, chapter, figures});
}

RowFigures RowFigureTable::volumeFigures(const QSharedPointer<OneSubsection>& volume,
                                         const QList<QSharedPointer<OneChapter>>& chapters, bool cloud)
{
    RowFigures figures;
    if (!volume) {
        return figures;
    }
    figures.cloud = cloud ? volume->getCloudStatus(false) : CloudState();
    ModelLocker locker(volume->getOneBook());
    figures.name = volume->name();
    figures.children = int(chapters.size());
    for (const QSharedPointer<OneChapter>& chapter : chapters) {
        figures.words += chapter->count().toLongLong();
    }
    return figures;
}

RowFigures RowFigureTable::chapterFigures(const QSharedPointer<OneChapter>& chapter, bool cloud)
{
    RowFigures figures;
    if (!chapter) {
        return figures;
    }
    const QSharedPointer<OneBook> book = chapter->getOneBook();
    const bool inCloud = cloud && book && book->getYunId() >= 1;
    ModelLocker locker(book);
    figures.name = chapter->name();
    figures.words = chapter->count().toLongLong();
    // The state of the fields as they stand, read under the lock that guards them.
    figures.cloud = inCloud ? OneChapter::getCloudStatus(*chapter) : CloudState();
    return figures;
}

QList<QSharedPointer<OneChapter>> RowFigureTable::chaptersOf(const QSharedPointer<OneSubsection>& volume, bool deleted)
{
    if (!volume) {
        return {};
    }
    // Loading is database work, done before the lock is taken.
    const QList<QSharedPointer<OneChapter>>& list = deleted ? volume->getDeletedChapters(false)
                                                            : volume->getCacheChapters(false);
    ModelLocker locker(volume->getOneBook());
    return list;
}

const RowFigures* RowFigureTable::find(const void* object) const
{
    const auto found = entries.constFind(object);
    return found == entries.cend() ? nullptr : &found->figures;
}

bool RowFigureTable::isEmpty() const
{
    return entries.isEmpty();
}

QSet<const void*> RowFigureTable::merge(const RowFigureTable& other)
{
    QSet<const void*> changed;
    for (auto it = other.entries.cbegin(); it != other.entries.cend(); ++it) {
        const auto found = entries.find(it.key());
        if (found == entries.end()) {
            entries.insert(it.key(), it.value());
        } else if (found->volume != it->volume || found->chapter != it->chapter || !(found->figures == it->figures)) {
            *found = it.value();
            changed.insert(it.key());
        }
    }
    return changed;
}
