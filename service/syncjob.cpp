/*
 * Gathers a sync job's row changes for one book to write them in batches, and keeps count of its
 * chapter failures. A job plans edits with change(), asks isDue() whether to write, and calls
 * flush(), which the destructor also does. Chapter outcomes go through failed() and reached();
 * stopped() tells the job to give up, and finish() adds the closing lines. Failure lines and the
 * job's title both go into the book's item data.
 */
#include "service/syncjob.h"

#include "core/appconfig.h"
#include "core/utils.h"
#include "service/httpclient.h"
#include "store/transutil.h"

#include <QDebug>

namespace SyncJob {

SyncRows::SyncRows(const QSharedPointer<OneBook>& book)
    : book(book)
{
}

SyncRows::~SyncRows()
{
    // No failure pointer is passed, so an error here shows only in the log and the book's error
    // text.
    flush();
}

void SyncRows::change(const QSharedPointer<OneChapter>& chapter, const std::function<void(GvChapter&)>& change)
{
    if (!firstPlanned.isValid()) {
        firstPlanned.start();
    }
    chapterRefs << chapter;
    chapters.add(chapter, change);
}

void SyncRows::change(const QSharedPointer<OneSubsection>& volume, const std::function<void(GvSub&)>& change)
{
    if (!firstPlanned.isValid()) {
        firstPlanned.start();
    }
    volumeRefs << volume;
    volumes.add(volume, change);
}

bool SyncRows::isDue() const
{
    // Repeated changes to one row count each time: 300 chapter and 200 volume changes make the
    // batch due, and so does a single change planned 1000 ms ago.
    return chapterRefs.size() + volumeRefs.size() >= DUE_ROWS
           || (firstPlanned.isValid() && firstPlanned.elapsed() >= DUE_MS);
}

bool SyncRows::flush(QString* failure)
{
    if (chapterRefs.isEmpty() && volumeRefs.isEmpty()) {
        return true;
    }
    bool written = false;
    try {
        TransUtil::transaction(book->getMaster().file, [this] {
            volumes.write();
            chapters.write();
        });
        volumes.apply(book);
        chapters.apply(book);
        written = true;
    } catch (const QString& error) {
        qCritical() << "SyncRows::flush:" << error;
        appendErrorLine(book, QStringLiteral("● 保存同步信息失败，%1").arg(error));
        if (failure) {
            *failure = error;
        }
    }
    chapters = {};
    volumes = {};
    chapterRefs.clear();
    volumeRefs.clear();
    // Invalid again, so the next planned change starts the clock anew and an empty batch is not
    // due by time.
    firstPlanned.invalidate();
    return written;
}

ChapterFailures::ChapterFailures(const QSharedPointer<OneBook>& book)
    : book(book)
{
}

void ChapterFailures::failed(const QString& line, const QString& message, bool final)
{
    ++failures;
    finalFailures += final ? 1 : 0;
    // Any other failure resets the run: connect, connect, other, connect leaves 1, so stopped()
    // needs three connection failures with no other failure and no reached() between them.
    connectFailuresInRow = message == HttpClient::CONNECT_FAILED_TEXT ? connectFailuresInRow + 1 : 0;
    if (failures <= MAX_LINES) {
        appendErrorLine(book, line);
    }
}

void ChapterFailures::reached()
{
    connectFailuresInRow = 0;
}

bool ChapterFailures::stopped() const
{
    return connectFailuresInRow >= MAX_CONNECT_FAILURES;
}

bool ChapterFailures::anyMayComeLater() const
{
    return failures > finalFailures;
}

void ChapterFailures::finish()
{
    if (finished) {
        return;
    }
    finished = true;
    if (failures > MAX_LINES) {
        appendErrorLine(book, QStringLiteral("● …等%1章失败").arg(failures));
    }
    if (stopped()) {
        appendErrorLine(book, QStringLiteral("● 连续%1次无法连接到服务器，同步已停止").arg(connectFailuresInRow));
    }
}

bool hasNoCloudText(const QString& md5, const QDateTime& textUpdatedAt)
{
    // A time at or before the epoch counts as none: an empty md5 with time 0 gives true, an empty
    // md5 with a later time gives false.
    return md5.isEmpty() && (!textUpdatedAt.isValid() || textUpdatedAt.toMSecsSinceEpoch() <= 0);
}

bool textChangedHere(const GvChapter& local)
{
    return BookRow::earlier(local.yunTextUpdatedAt(), local.textUpdatedAt())
           || (!local.md5().isEmpty() && local.md5() != local.yunMd5());
}

void appendErrorLine(const QSharedPointer<OneBook>& book, const QString& line)
{
    book->updateItemData([&line](BookItemData& data) { data.errorText += line + QLatin1Char('\n'); });
}

QString errorText(const QSharedPointer<OneBook>& book)
{
    return book->getItemData().errorText;
}

void setTitle(const QSharedPointer<OneBook>& book, const QString& title)
{
    book->updateItemData([&title](BookItemData& data) { data.operation = title; });
}

void pauseAfterChapter()
{
    const int ms = AppConfig::syncPauseMs();
    if (ms > 0) {
        Utils::sleep(ms);
    }
}

} // namespace SyncJob
