#include "catalogue/versions/chapterversions.h"

#include "books/onechapter.h"
#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/cloudrecords.h"

#include <QDateTime>

namespace ChapterVersions {

QString keepText(OneChapter& chapter, const QString& text)
{
    bool read = false;
    const QString current = chapter.getText(&read);
    if (text.isEmpty() || (read && text == current)) {
        return QString();
    }
    if (chapter.saveHistory(text, QVariant(), CloudUtil::historyLimit())) {
        return QString();
    }
    return QStringLiteral("保存历史版本失败，%1").arg(chapter.lastError());
}

namespace {

// replaceText without the announcement.
QString storeReplacement(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                         const QDateTime& time, const QVariant& selection)
{
    if (text.size() > OneChapter::MAX_CHAPTER_LENGTH) {
        return QStringLiteral("内容超过%1字，无法写入章节").arg(OneChapter::MAX_CHAPTER_LENGTH);
    }
    if (!chapter->keepReplacedText(text, CloudUtil::historyLimit())) {
        return QStringLiteral("保存章节当前内容为历史版本失败，%1").arg(chapter->lastError());
    }
    if (!chapter->setText(text, count, time)) {
        return QStringLiteral("写入章节内容失败，%1").arg(chapter->lastError());
    }
    if (selection.isValid()) {
        chapter->setSelection(selection);
    }
    return QString();
}

} // namespace

QString replaceText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                    const QDateTime& time, const QVariant& selection)
{
    const QString error = storeReplacement(chapter, text, count, time, selection);
    if (error.isEmpty()) {
        Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
    }
    return error;
}

QString storeCloudText(const QSharedPointer<OneChapter>& chapter, const QString& text, const QVariant& count,
                       const UploadChap& cloud)
{
    const QString error = storeReplacement(chapter, text, count, cloud.textUpdatedAt(),
                                           qBound(qint64(0), qint64(cloud.selection()), qint64(text.size())));
    if (!error.isEmpty()) {
        return error;
    }
    // Seen by sync: the chapter and its cloud copy agree again, before anyone shows it.
    chapter->setYunMd5(cloud.md5());
    chapter->setYunTextUpdatedAt(cloud.textUpdatedAt());
    return QString();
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
