#pragma once

#include "books/cloudstate.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class OneChapter;
class OneSubsection;

// What a catalogue row shows of its volume or chapter.
struct RowFigures {
    QString name;
    qint64 words = 0; // a chapter's word count; a volume's: the sum over the chapters the list shows of it
    int children = 0; // a volume's: the number of those chapters
    CloudState cloud; // empty where the list shows no cloud state

    bool operator==(const RowFigures& other) const
    {
        return name == other.name && words == other.words && children == other.children && cloud == other.cloud;
    }
};

// The figures of the rows of one list by the object they show, worked out from the book
// model on any thread (the load runs on the pool) and handed to the list's model on the GUI
// thread. The table holds the objects it describes, so an address in it never names
// another object. Reading the book model takes its model lock; a volume's or a chapter's
// cloud state is the cached one of OneSubsection and OneChapter.
class RowFigureTable
{
public:
    // The volume's figures over those chapters, and each chapter's figures; with cloud the
    // cloud states too.
    void addVolume(const QSharedPointer<OneSubsection>& volume, const QList<QSharedPointer<OneChapter>>& chapters,
                   bool cloud);
    void addChapter(const QSharedPointer<OneChapter>& chapter, bool cloud);
    // Figures worked out elsewhere.
    void insert(const QSharedPointer<OneSubsection>& volume, const RowFigures& figures);
    void insert(const QSharedPointer<OneChapter>& chapter, const RowFigures& figures);
    // The same, worked out now without a table.
    static RowFigures volumeFigures(const QSharedPointer<OneSubsection>& volume,
                                    const QList<QSharedPointer<OneChapter>>& chapters, bool cloud);
    static RowFigures chapterFigures(const QSharedPointer<OneChapter>& chapter, bool cloud);

    // A copy of the volume's live chapters (with deleted: of its recycle bin), loaded
    // first when they are not yet. Any thread.
    static QList<QSharedPointer<OneChapter>> chaptersOf(const QSharedPointer<OneSubsection>& volume, bool deleted);

    // The figures of the object, null when the table has none.
    const RowFigures* find(const void* object) const;
    bool isEmpty() const;
    // Takes the other table's entries, replacing those of the same objects; returns the
    // objects whose figures differ from the ones replaced (not those that had none).
    QSet<const void*> merge(const RowFigureTable& other);

private:
    // A chapter's figures, read under its book's model lock; the cloud state only when its
    // book is in the cloud.
    static RowFigures figuresOf(const OneChapter& chapter, bool inCloud);

    struct Entry {
        QSharedPointer<OneSubsection> volume; // the object: one of the two
        QSharedPointer<OneChapter> chapter;
        RowFigures figures;
    };
    QHash<const void*, Entry> entries;
};
