#pragma once

#include "books/bookgroup.h"
#include "service/cloudrecords.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>

class OneBook;

// The decisions of the whole-list cloud sync, without widgets or service: what the pull
// phase does with each entry of the user's cloud book list, and which shelf books the
// push phase sends. Books match cloud entries by cloud id only (the first shelf book with
// that id, in group order, then list order). The shelf runs the steps one after the other
// and asks again, when a step is reached, whether its book has become busy meanwhile or
// has left the shelf (moved to the recycle bin while the run waited), and for a book to
// make, whether a shelf book has that cloud id by now (restored from the recycle bin).
class BookShelfSyncPlan
{
public:
    // One step of the pull phase.
    struct PullStep {
        enum Kind {
            // No shelf book has the cloud id: make one named name (the cloud name through
            // the book model's sanitiser), then pull it with every chapter's text.
            Create,
            // Pull the cloud copy into book.
            Pull,
            // book is busy with another job, or its last push, whose answer was lost, may
            // have made this cloud book (its own push takes it over): passed over.
            Skip,
        };
        Kind kind;
        qint64 cloudId;
        QString name;
        QSharedPointer<OneBook> book;
    };

    // The pull phase over the cloud list in its order. Entries whose id is not above 0
    // (no cloud book can match them) and repeats of an id met before are left out (logged).
    static QList<PullStep> pullSteps(const QList<CloudBook>& cloud, const QList<BookGroup>& groups);
    // The push phase: every shelf book in group order, then list order, except those made
    // by this run (cloud id in made), those whose pull in this run failed (pullFailed), those
    // busy and those held back (whyHeldBack), which go to heldBack when it is given, in the
    // same order. A sync failure of an earlier run does not hold a book back: its push is
    // tried again (a book whose cloud copy is gone asks the author once more).
    static QList<QSharedPointer<OneBook>> pushBooks(const QList<BookGroup>& groups, const QSet<qint64>& made,
                                                    const QSet<const OneBook*>& pullFailed,
                                                    QList<QSharedPointer<OneBook>>* heldBack = nullptr);
    // Why the whole-list sync does not push book, as error lines for its status record, or
    // an empty string: its file says it was left half imported or half pulled, in this run of
    // the program or an earlier one, whatever its status shows (its content may be
    // incomplete). The lines say what to do: a finished pull clears the pull's mark, and so
    // does letting the book go up as a new cloud book once its cloud copy was deleted; the
    // import's mark goes with the author's own upload of the book, or a new import makes a
    // whole book in its place.
    static QString whyHeldBack(const QSharedPointer<OneBook>& book);
    // What a book left half pulled still lacks here, as lines for its notice and status
    // record once the author uploaded it by hand: the chapters (outline entries included)
    // whose cloud text never came here, the first few by name, or the cloud content as a
    // whole when no such chapter is known here (the pull stopped before the book's
    // structure came); and how to fetch it.
    static QString leftToPull(const QSharedPointer<OneBook>& book);
    // Whether book is still one of the shelf's books.
    static bool onShelf(const QList<BookGroup>& groups, const QSharedPointer<OneBook>& book);
    // The first shelf book whose cloud id is cloudId, or null.
    static QSharedPointer<OneBook> findBookByCloudId(const QList<BookGroup>& groups, qint64 cloudId);
};
