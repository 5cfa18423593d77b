/*
 * Searches a book's chapters for a term and writes replaced texts back. searchBook() copies the
 * volume and chapter lists, reads the text of the chapters it does not skip and passes it to
 * findInText(), which collects the hits and has snippet() cut a piece around the first one.
 * Results go out through callbacks as they are found. Replacing goes through writeWithVersion()
 * inside a transaction: storeWithVersion() handles one chapter, replaceAll() many in batches.
 * Failures travel as thrown QStrings to the transaction's caller, where they become reasons or
 * lead to a second attempt.
 */
#include "catalogue/fulltextsearch.h"

#include "books/bookdaomaster.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "service/cloudutil.h"
#include "store/transutil.h"

namespace {

bool isStopChar(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'。':
    case u'；':
    case u'“':
    case u'”':
    case u'.':
    case u';':
    case u' ':
    case u'\t':
        return true;
    default:
        return false;
    }
}

} // namespace

// Cuts the sentence around position p, from just after the previous stop character to the next
// one, and returns its beginning in start. With p = 100 and stops at 59 and 150 in a longer text,
// from is first 60, then 70 because 40 characters lie before p, and the end is 151, giving 81
// characters plus the ellipsis.
QString FullTextSearch::snippet(const QString& text, qsizetype p, qsizetype* start)
{
    const qsizetype length = text.size();
    qsizetype from = 0;
    for (qsizetype i = p; i >= 0; --i) {
        if (isStopChar(text.at(i))) {
            from = i + 1;
            break;
        }
    }
    if (p - from >= 31) {
        from = p - 30;
    }
    qsizetype stop = length;
    for (qsizetype i = p + 1; i < length; ++i) {
        if (isStopChar(text.at(i))) {
            stop = i;
            break;
        }
    }
    qsizetype end = stop - p > 100 ? p + 100 : stop + 1;
    end = qMin(end, length);
    QString piece = text.mid(from, end - from);
    if (end != length) {
        // The only newline the piece can hold is the closing stop itself; the ellipsis takes its
        // place instead of following it.
        if (piece.contains(QLatin1Char('\n'))) {
            piece.replace(QLatin1Char('\n'), QStringLiteral("..."));
        } else {
            piece += QStringLiteral("...");
        }
    }
    *start = from;
    return piece;
}

bool FullTextSearch::findInText(const QString& text, const QString& term, FullTextFindItem& item, const StopFlag& stop)
{
    item.offsets.clear();
    // indexOf() finds an empty term at every position, so the loop below would never move on or
    // end.
    if (term.isEmpty()) {
        return !stop;
    }
    qsizetype start = 0;
    qsizetype at = text.indexOf(term, 0, Qt::CaseSensitive);
    while (at >= 0) {
        if (item.offsets.isEmpty()) {
            item.snippet = snippet(text, at, &start);
        }
        // Offsets count from the snippet's start, not the text's: with start 70, hits at 100 and
        // 300 give 30 and 230, the second beyond the snippet.
        item.offsets << int(at - start);
        if (stop) {
            return false;
        }
        // Continues after the whole hit, so hits never overlap: "aa" in "aaaa" is found at 0 and
        // 2.
        at = text.indexOf(term, at + term.size(), Qt::CaseSensitive);
    }
    return !stop;
}

bool FullTextSearch::searchBook(const QSharedPointer<OneBook>& book, const QString& term, const StopFlag& stop,
                                const std::function<void(const FullTextFindItem&)>& found,
                                const std::function<void(qint64)>& counted)
{
    // First calls load the lists under the writer lock, so they come before the model lock.
    book->getCacheSubs(false);
    const QSharedPointer<OneSubsection> outline = book->getOutlineSub();
    QList<QSharedPointer<OneSubsection>> volumes;
    {
        // The list is copied under the lock and walked without it, so reading the texts does not
        // hold the model lock.
        ModelLocker locker(book);
        volumes = book->getCacheSubs(false);
    }
    if (outline) {
        volumes << outline;
    }
    qint64 total = 0;
    for (const QSharedPointer<OneSubsection>& volume : std::as_const(volumes)) {
        if (stop) {
            return false;
        }
        volume->getCacheChapters(false);
        QList<QSharedPointer<OneChapter>> chapters;
        {
            ModelLocker locker(book);
            chapters = volume->getCacheChapters(false);
        }
        const QString volumeName = volume->row().name();
        for (const QSharedPointer<OneChapter>& chapter : std::as_const(chapters)) {
            if (stop) {
                return false;
            }
            // A chapter with a cloud id of 1 or more and no valid text time is skipped too, and
            // skipped chapters do not reach counted().
            const GvChapter row = chapter->row();
            // A chapter deleted while the list was loaded stays in it until the list is.
            if (row.isDelete().toBool() || (row.yunId().toLongLong() >= 1 && !row.textUpdatedAt().isValid())) {
                continue;
            }
            // An unreadable text reads as empty and holds no hit.
            const QString text = chapter->getText();
            FullTextFindItem item;
            if (!findInText(text, term, item, stop)) {
                return false;
            }
            if (!item.offsets.isEmpty()) {
                item.chapter = chapter;
                item.searchText = term;
                item.title = QStringLiteral("【%1】%2").arg(volumeName, row.name());
                total += item.offsets.size();
                found(item);
            }
            counted(total);
        }
    }
    return true;
}

namespace {

// Stores the chapter's text, first its current text as a history version when asked;
// throws the reason of a failure. Run it inside a transaction, which keeps both or none.
void writeWithVersion(OneChapter& chapter, const QString& text, bool version)
{
    QString reason;
    // The history must be saved before storeText(), which replaces the text it is to keep.
    if (version && !chapter.saveHistory(CloudUtil::historyLimit(), &reason)) {
        throw QStringLiteral("保存历史版本失败，%1").arg(reason);
    }
    if (chapter.storeText(text, QVariant(), QDateTime(), OneChapter::ANY_GENERATION, &reason) !=
        OneChapter::TextStore::Stored) {
        throw reason.isEmpty() ? QStringLiteral("保存失败") : reason;
    }
}

// Chapters replaced together in one transaction: one commit for many chapters. A batch
// that fails is written again chapter by chapter, so only the failing chapters are left.
constexpr int REPLACE_BATCH = 50;

struct Replacement {
    QSharedPointer<OneChapter> chapter;
    QString text;
    QString title;
};

// Stores text as the chapter's text in a transaction of its own, first its current text as
// a history version when asked. Empty on success, else the reason.
QString storeOne(const QSharedPointer<OneChapter>& chapter, const QString& text, bool version)
{
    const QSharedPointer<OneBook> book = chapter->getOneBook();
    if (!book) {
        return QStringLiteral("书籍已关闭");
    }
    try {
        TransUtil::transaction(book->getMaster().file, [&] { writeWithVersion(*chapter, text, version); });
    } catch (const QString& reason) {
        return reason;
    }
    return QString();
}

} // namespace

// Saves a history version only at a chapter's first successful store for this versioned set: three
// replacements in one chapter leave one version, with the text before the first. A failed store
// does not enter the id, so the next attempt asks for the version again.
QString FullTextSearch::storeWithVersion(const QSharedPointer<OneChapter>& chapter, const QString& text,
                                         QSet<qint64>& versioned)
{
    const qint64 id = chapter->row().id().toLongLong();
    const QString error = storeOne(chapter, text, !versioned.contains(id));
    if (error.isEmpty()) {
        versioned.insert(id);
    }
    return error;
}

FullTextSearch::ReplaceOutcome FullTextSearch::replaceAll(const QList<FullTextFindItem>& rows, const QString& find,
                                                          const QString& replace)
{
    ReplaceOutcome outcome;
    QList<Replacement> planned;
    for (const FullTextFindItem& row : rows) {
        bool ok = true;
        // ok tells an unreadable text from an empty one; without it the empty result would be
        // stored over the chapter.
        QString text = row.chapter->getText(&ok);
        if (!ok || !row.chapter->getOneBook()) {
            outcome.failed << ReplaceOutcome::Failure{
                row.title, ok ? QStringLiteral("书籍已关闭") : QStringLiteral("无法读取章节内容")};
            continue;
        }
        text.replace(find, replace, Qt::CaseSensitive);
        if (text.size() > OneChapter::MAX_CHAPTER_LENGTH) {
            outcome.overlong << row.title;
            continue;
        }
        planned << Replacement{row.chapter, text, row.title};
    }
    for (qsizetype from = 0; from < planned.size(); from += REPLACE_BATCH) {
        const QList<Replacement> batch = planned.mid(from, REPLACE_BATCH);
        // One transaction covers one file, so the rows must all belong to the same book; the first
        // chapter names it.
        const QString file = batch.first().chapter->getOneBook()->getMaster().file;
        try {
            TransUtil::transaction(file, [&] {
                for (const Replacement& one : batch) {
                    writeWithVersion(*one.chapter, one.text, true);
                }
            });
        } catch (const QString&) {
            // The failed batch was undone whole, history versions included, so each chapter is
            // stored with a version again; only reasons from this second attempt are reported.
            for (const Replacement& one : batch) {
                const QString reason = storeOne(one.chapter, one.text, true);
                if (!reason.isEmpty()) {
                    outcome.failed << ReplaceOutcome::Failure{one.title, reason};
                }
            }
        }
    }
    return outcome;
}
