#pragma once

#include "catalogue/fulltextsearchmodel.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class OneBook;

// The whole-book search and replace without widgets: the hits of one text in one chapter
// text with the snippet around the first one, the search over a book and the replacement
// in found chapters. Searching and replacing are case-sensitive and go left to right
// without overlaps. Any thread; the book model guards what it shares.
class FullTextSearch
{
public:
    FullTextSearch() = delete;

    using StopFlag = std::atomic_bool;

    // Fills item's snippet and offsets from the hits of term in text (no offsets: no hit).
    // False, leaving the item half filled, when stop was found set after a step.
    static bool findInText(const QString& text, const QString& term, FullTextFindItem& item, const StopFlag& stop);
    // The piece of text around a hit at p and its start (see findInText's callers): from
    // after the last stop character at or before p (at most 30 units before p) to the
    // first stop character after p (at most 100 units after p); "..." marks a piece that
    // does not reach the end of the text.
    static QString snippet(const QString& text, qsizetype p, qsizetype* start);

    // Searches the live chapters of the book's volumes in book order, then of its outline
    // volume, skipping chapters pulled from the cloud whose text never arrived. found gets each chapter with hits, counted the running
    // number of hits after each searched chapter. False when stop was found set: nothing
    // was delivered for the chapter at hand.
    static bool searchBook(const QSharedPointer<OneBook>& book, const QString& term, const StopFlag& stop,
                           const std::function<void(const FullTextFindItem&)>& found,
                           const std::function<void(qint64)>& counted);

    // What a replacement in found chapters left undone, by the rows' titles.
    struct ReplaceOutcome
    {
        struct Failure
        {
            QString title;
            QString reason;
        };
        QStringList overlong;  // the new text would be longer than a chapter may be
        QList<Failure> failed; // unreadable, or its version or new text could not be stored
        bool allDone() const { return overlong.isEmpty() && failed.isEmpty(); }
    };
    // Replaces find by replace in each row's chapter, first storing the text it replaces
    // as a history version (the limit of CloudUtil::historyLimit()); the version and the
    // new text are written in one transaction, so neither is kept without the other
    // (several chapters share one transaction; one that fails is written again chapter by
    // chapter). A chapter whose new text would exceed OneChapter::MAX_CHAPTER_LENGTH is
    // left unchanged.
    static ReplaceOutcome replaceAll(const QList<FullTextFindItem>& rows, const QString& find, const QString& replace);
    // Stores text as the chapter's text (count and time computed), first storing the
    // current text as a history version when the chapter's id is not in versioned (then
    // added), both in one transaction. Empty on success, else the reason.
    static QString storeWithVersion(const QSharedPointer<OneChapter>& chapter, const QString& text,
                                    QSet<qint64>& versioned);
};
