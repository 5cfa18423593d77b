/*
 * Stores a chapter's text, credits the words typed since the last save, remembers where the author
 * was and writes a backup, with the outcome gathered in one result. A skipped or superseded save
 * returns before any of the later steps. A failed store does not: the selection and the backup are
 * still attempted, so the text may yet reach the backup file.
 */
#include "editor/chaptersavejob.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "editor/chapterbackup.h"
#include "store/records/writerecordmanager.h"
#include "store/transutil.h"

#include <QDateTime>
#include <QDebug>

ChapterSaveResult ChapterSaveJob::run() const
{
    ChapterSaveResult result;
    result.lastCountTime = lastCountTime;
    const qint64 count = OneChapter::getChineseCount(text);
    qDebug() << "ChapterEdit::saveText: wordCount" << count;
    // Read before storeText, which replaces the stored count; the difference below needs the old
    // one.
    const qint64 old = chapter->row().count().toLongLong();
    if (skip) {
        result.skipped = true;
        return result;
    }
    switch (chapter->storeText(text, count, QDateTime(), generation, &result.error, &result.generation)) {
    case OneChapter::TextStore::Superseded:
        result.superseded = true;
        return result;
    case OneChapter::TextStore::Stored:
        result.stored = true;
        break;
    case OneChapter::TextStore::Failed:
        break;
    }
    result.typed = typed;
    result.cut = result.stored && text.size() > OneChapter::MAX_CHAPTER_LENGTH;

    // A failed store counts nothing: the stored count is unchanged, so the next save
    // counts the same words.
    const qint64 difference = count - old;
    // From 1200 to 1230 words adds 30. From 1200 to 1170 reports -30, but writes no record and
    // leaves lastCountTime alone.
    if (result.stored && typed && qAbs(difference) <= MAX_TYPED_DIFFERENCE) {
        result.addCount = difference;
    }
    qDebug() << "ChapterEdit::saveText: addWordCount:" << result.addCount;
    if (result.addCount > 0) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A clock set back counts as 0, and a long pause as no more than MAX_USE_TIME.
        const qint64 useTime = qBound(qint64(0), now - lastCountTime, MAX_USE_TIME);
        result.lastCountTime = now;
        const float fee = feePrice * float(result.addCount);
        WriteRecordManager::getInstance()->insert(userId, result.addCount, useTime, double(fee), false);
    }

    storeSelection();
    const QString backup = ChapterBackup::path(userId, bookName, volumeName, chapterName);
    if (ChapterBackup::write(backup, text)) {
        result.backupPath = backup;
    }
    return result;
}

void ChapterSaveJob::storeSelection() const
{
    const QSharedPointer<OneBook> book = chapter->getOneBook();
    if (!book) {
        return;
    }
    const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection();
    // A failure here is only logged: the text is stored by its own call, so its result stands.
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            chapter->setSelection(position);
            if (volume) {
                storeBookSelection(*book, *volume, chapter->row().id().toLongLong());
            }
            book->setUpdatedAt(QDateTime::currentDateTime());
            book->setProgress(chapterName);
        });
    } catch (const QString& error) {
        qCritical() << "ChapterEdit::saveText:" << error;
    }
}

// For subType 2 only the outline id is set; otherwise the volume and chapter ids are. The other
// branch's ids keep their old values, so selectType tells which apply.
void ChapterSaveJob::storeBookSelection(OneBook& book, const OneSubsection& volume, qint64 chapterId)
{
    const GvSub volumeRow = volume.row();
    if (volumeRow.subType().toInt() == 2) {
        book.setSelectType(1);
        book.setSelectOutline(chapterId);
    } else {
        book.setSelectType(0);
        book.setSelectSub(volumeRow.id().toLongLong());
        book.setSelectChap(chapterId);
    }
}
