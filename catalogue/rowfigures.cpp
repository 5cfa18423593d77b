/*
 * Works out names, word counts, child counts and cloud states for catalogue rows and keys them by
 * the address of the volume or chapter shown. addVolume fills the table for a volume and its
 * chapters, and chaptersOf can supply a copied list for it, so the walk needs no lock between its
 * runs. Names and counts are read under the book's ModelLocker, while chapter loading and a
 * volume's cloud state come before that lock. merge folds another table into this one and reports
 * what changed.
 */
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
    // volumeFigures takes the book's lock itself and releases it on return, so it is called before
    // the loop below takes that lock.
    insert(volume, volumeFigures(volume, chapters, cloud));
    const QSharedPointer<OneBook> book = volume->getOneBook();
    const bool inCloud = cloud && book && book->getYunId() >= 1;
    // The lock taken per run of chapters: neither once per chapter nor for so long that
    // the GUI thread waits for it.
    const qsizetype run = 256;
    // With 600 chapters the lock is taken three times, for indexes 0 to 255, 256 to 511 and 512 to
    // 599; qMin cuts the last run short.
    for (qsizetype first = 0; first < chapters.size(); first += run) {
        ModelLocker locker(book);
        for (qsizetype i = first; i < qMin(first + run, chapters.size()); ++i) {
            if (const QSharedPointer<OneChapter>& chapter = chapters.at(i)) {
                insert(chapter, figuresOf(*chapter, inCloud));
            }
        }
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
    if (!chapter) {
        return {};
    }
    const QSharedPointer<OneBook> book = chapter->getOneBook();
    const bool inCloud = cloud && book && book->getYunId() >= 1;
    ModelLocker locker(book);
    return figuresOf(*chapter, inCloud);
}

RowFigures RowFigureTable::figuresOf(const OneChapter& chapter, bool inCloud)
{
    RowFigures figures;
    figures.name = chapter.name();
    figures.words = chapter.count().toLongLong();
    figures.cloud = inCloud ? OneChapter::getCloudStatus(chapter) : CloudState();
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
    // The copy is made before the locker is destroyed, so the caller can walk it after the lock is
    // gone.
    return list;
}

const RowFigures* RowFigureTable::find(const void* object) const
{
    const auto found = entries.constFind(object);
    // The pointer leads into the hash, so it holds only until the table is next changed.
    return found == entries.cend() ? nullptr : &found->figures;
}

bool RowFigureTable::isEmpty() const
{
    return entries.isEmpty();
}

QSet<const void*> RowFigureTable::merge(const RowFigureTable& other)
{
    QSet<const void*> changed;
    if (entries.isEmpty()) {
        // With no earlier figures nothing is replaced, so the result stays empty although the
        // whole other table is taken.
        entries = other.entries;
        return changed;
    }
    for (auto it = other.entries.cbegin(); it != other.entries.cend(); ++it) {
        // If a chapter's words go from 1200 to 1250, its entry is replaced and its address
        // reported; equal figures for the same object leave the entry alone.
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
