#pragma once

#include "books/bookrow.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"

#include <QElapsedTimer>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>

// What the sync jobs (the pull's merge, the upload passes) share.
namespace SyncJob {

// The cloud ids of the two special volumes, and the names the upload gives them.
constexpr qint64 RELATE_CLOUD_ID = -1;
constexpr qint64 OUTLINE_CLOUD_ID = -2;
inline const QString RELATE_CLOUD_NAME = QStringLiteral("|relate|");
inline const QString OUTLINE_CLOUD_NAME = QStringLiteral("|outline|");
// The text of a reply that lacks what it must hold.
inline const QString BAD_REPLY = QStringLiteral("服务器返回数据错误");

// Row changes a sync job gathers for one book: planned as changes of the volumes' and
// chapters' fields, written together in one short transaction by flush() and given to
// the objects only once it committed, so a failed flush leaves the objects as the file
// has them. A job flushes before every status read and structure edit, when the batch is
// due, and at its end; no transaction is ever open while the job waits for the service.
//
// Planned changes are not visible in the objects before flush(): a job plans from what
// the objects held before. Not thread-safe: one job, one batch.
class SyncRows
{
public:
    explicit SyncRows(const QSharedPointer<OneBook>& book);
    // Flushes what is left.
    ~SyncRows();
    Q_DISABLE_COPY_MOVE(SyncRows)

    void change(const QSharedPointer<OneChapter>& chapter, const std::function<void(GvChapter&)>& change);
    void change(const QSharedPointer<OneSubsection>& volume, const std::function<void(GvSub&)>& change);
    // Enough is gathered to write it now (many rows, or planned a while ago).
    bool isDue() const;
    // Writes and applies what is gathered; false when the transaction failed (logged, an
    // error line added to the book's status record, the reason in error when given; nothing
    // of it is kept).
    bool flush(QString* error = nullptr);

private:
    static constexpr int DUE_ROWS = 500;
    static constexpr int DUE_MS = 1000;

    QSharedPointer<OneBook> book;
    // Held until the changes are applied.
    QList<QSharedPointer<OneChapter>> chapterRefs;
    QList<QSharedPointer<OneSubsection>> volumeRefs;
    BookRow::Edits<OneChapter, GvChapter> chapters;
    BookRow::Edits<OneSubsection, GvSub> volumes;
    QElapsedTimer firstPlanned;
};

// The chapter failures of one sync job (a cloud volume that could not be made here counts
// as one: its chapters are missing too). The first MAX_LINES lines go into the book's
// errorText as they happen; the rest are counted, and finish() closes the report with
// "● …等N章失败" (N every failed chapter). After MAX_CONNECT_FAILURES failures in a row
// that never reached the service the job should stop (stopped()): every further chapter
// would wait out the time-out too. Not thread-safe: one job, one record.
class ChapterFailures
{
public:
    static constexpr int MAX_LINES = 10;
    static constexpr int MAX_CONNECT_FAILURES = 3;

    explicit ChapterFailures(const QSharedPointer<OneBook>& book);
    // One chapter failed: line is its error line, message the reason it carries. final: the
    // service answered with what no later try here can take.
    void failed(const QString& line, const QString& message, bool final = false);
    // One chapter reached the service: the run of connection failures ends.
    void reached();
    bool stopped() const;
    // Whether a chapter failed that a later try may still bring.
    bool anyMayComeLater() const;
    // Writes the summary line, and a stopped job's reason, once.
    void finish();

private:
    QSharedPointer<OneBook> book;
    int failures = 0;
    int finalFailures = 0;
    int connectFailuresInRow = 0;
    bool finished = false;
};

// A cloud chapter record that holds no text: no md5 and no text time (a text upload was
// refused, cut short or never made).
bool hasNoCloudText(const QString& md5, const QDateTime& textUpdatedAt);

// Whether the chapter's text was written here since it was last synced: its text time is
// later than the cloud text time it recorded, or its md5 differs from the cloud md5 it
// recorded. An empty md5 alone is no text change (book files from before kept an empty
// md5 after a chapter moved to another volume). The push and the pull both decide by it.
bool textChangedHere(const GvChapter& local);

// Appends one failure line ("● ..." and a line break) to the book's errorText.
void appendErrorLine(const QSharedPointer<OneBook>& book, const QString& line);
QString errorText(const QSharedPointer<OneBook>& book);
// Sets the status record's title (the job's name).
void setTitle(const QSharedPointer<OneBook>& book, const QString& title);
// The pause after each chapter text; none while the program is closing.
void pauseAfterChapter();

} // namespace SyncJob
