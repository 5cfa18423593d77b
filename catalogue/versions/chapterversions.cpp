#include "catalogue/versions/chapterversions.h"

#include "books/bookrow.h"
#include "books/onechapter.h"
#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/cloudrecords.h"
#include "store/transutil.h"

#include <QDateTime>
#include <QDebug>

namespace ChapterVersions {

QString keepText(OneChapter& chapter, const QString& text)
{
    bool read = false;
    const QString current = chapter.getText(&read);
    if (text.isEmpty() || (read && text == current)) {
        return QString();
    }
    QString reason;
    if (chapter.saveHistory(text, QVariant(), CloudUtil::historyLimit(), &reason)) {
        return QString();
    }
    return QStringLiteral("保存历史版本失败，%1").arg(reason);
}

namespace {

using ChapterEdits = BookRow::Edits<OneChapter, GvChapter>;

// The changes a replacement makes to the chapter's row beside its text, and what they are
// called in a failure message ("光标位置" and the like).
struct RowMarks {
    ChapterEdits::Change change;
    QString name;
};

// replaceText without the announcement, in one transaction: the current text kept as a
// version, text stored with its count and time, and the row given the marks. Nothing of
// it stays when a part fails, so a replacement tried again keeps the replaced text once;
// the chapter object takes the changes only once the file holds them.
QString storeReplacement(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                         const QDateTime& time, const RowMarks& marks)
{
    if (text.size() > OneChapter::MAX_CHAPTER_LENGTH) {
        return QStringLiteral("内容超过%1字，无法写入章节").arg(OneChapter::MAX_CHAPTER_LENGTH);
    }
    ChapterEdits edits;
    edits.add(chapter, marks.change);
    // The message of a failing step; a failed commit is the text's.
    QString failure;
    try {
        const QSharedPointer<OneBook> book = BookRow::requireBook(*chapter);
        // Held from the row's changes planned to their being applied, as for every edit.
        const WriterLocker writer(book.data());
        TransUtil::transaction(book->getMaster().file, [&] {
            QString reason;
            if (!chapter->keepReplacedText(text, CloudUtil::historyLimit(), &reason)) {
                failure = QStringLiteral("保存章节当前内容为历史版本失败，%1").arg(reason);
                throw reason;
            }
            try {
                edits.write();
            } catch (const QString& error) {
                failure = QStringLiteral("写入章节%1失败，%2").arg(marks.name, error);
                throw;
            }
            if (chapter->storeText(text, count, time, OneChapter::ANY_GENERATION, &reason)
                != OneChapter::TextStore::Stored) {
                throw reason;
            }
        });
        edits.apply(book);
    } catch (const QString& reason) {
        qCritical() << "ChapterVersions::storeReplacement:" << reason;
        return failure.isEmpty() ? QStringLiteral("写入章节内容失败，%1").arg(reason) : failure;
    }
    return QString();
}

} // namespace

QString replaceText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                    const QDateTime& time, const QVariant& selection)
{
    const RowMarks marks{[selection](GvChapter& row) {
                             if (selection.isValid()) {
                                 row.setSelection(selection);
                             }
                         },
                         QStringLiteral("光标位置")};
    const QString error = storeReplacement(chapter, text, count, time, marks);
    if (error.isEmpty()) {
        Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
    }
    return error;
}

QString storeCloudText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                       const UploadChap& cloud)
{
    const qint64 selection = qBound(qint64(0), qint64(cloud.selection()), qint64(text.size()));
    // Seen by sync: the chapter and its cloud copy agree again, before anyone shows it.
    const RowMarks marks{[selection, cloud](GvChapter& row) {
                             row.setSelection(selection);
                             row.setYunMd5(cloud.md5());
                             row.setYunTextUpdatedAt(cloud.textUpdatedAt());
                         },
                         QStringLiteral("光标位置和云端同步标记")};
    return storeReplacement(chapter, text, count, cloud.textUpdatedAt(), marks);
}

QString takeCloudText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                      const UploadChap& cloud)
{
    const QString error = storeCloudText(chapter, text, count, cloud);
    if (error.isEmpty()) {
        Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
    }
    return error;
}

QString restore(const QSharedPointer<OneChapter>& chapter, const GvText& version)
{
    bool decoded = false;
    const QString text = OneChapter::bytesToText(version.text(), &decoded);
    if (!decoded) {
        return QStringLiteral("历史版本无法解密");
    }
    return replaceText(chapter, text, version.count(), QDateTime(), QVariant());
}

} // namespace ChapterVersions
