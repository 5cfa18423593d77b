/*
 * Keeps the sync conflicts still to be settled, with the cloud text fetched for them, and carries
 * out the choice made for one. startFetch puts an entry into Fetching, and fetchFinished moves it
 * on to FetchFailed or, by way of decode, to Fetched or Undecodable. That state decides, through
 * canTakeCloud and canKeepLocal, whether apply() accepts taking the cloud text or keeping the
 * local one. An entry leaves the list only once its choice has succeeded.
 */
#include "catalogue/versions/conflictdeal.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterversions.h"
#include "service/cloudmanager.h"

#include <QStringDecoder>

ConflictDeal::ConflictDeal(const QList<ConflictItem>& conflicts)
{
    for (const ConflictItem& item : conflicts) {
        // The serial stays with the entry, while its row number drops as entries above it are
        // removed.
        Entry entry{item, NotFetched, QString(), QString(), nextSerial++};
        // A record that came with its text needs no fetch.
        if (!item.cloudChapter.text().isEmpty()) {
            decode(entry, item.cloudChapter.text());
        }
        entries.append(entry);
    }
}

QStringList ConflictDeal::rowTexts() const
{
    QStringList texts;
    for (const Entry& entry : entries) {
        const QSharedPointer<OneChapter>& chapter = entry.item.localChapter;
        const QSharedPointer<OneBook> book = chapter ? chapter->getOneBook() : nullptr;
        const QSharedPointer<OneSubsection> volume = chapter ? chapter->getOneSubsection() : nullptr;
        texts << QStringLiteral("《%1》【%2】%3")
                     .arg(book ? book->getBookName() : QString(), volume ? volume->name() : QString(),
                          chapter ? chapter->name() : QString());
    }
    return texts;
}

quint64 ConflictDeal::startFetch(int row)
{
    // The row must exist. The returned serial, not the row, is what fetchFinished expects back.
    Entry& entry = entries[row];
    entry.state = Fetching;
    entry.failure.clear();
    return entry.serial;
}

int ConflictDeal::fetchFinished(quint64 serial, const QString& encoded, bool ok, const QString& message)
{
    // If the first of three conflicts is settled while the third is being fetched, the third is
    // then at row 1 and its answer is matched there. An answer for an entry already removed
    // matches nothing and gives -1.
    for (int row = 0; row < entries.size(); ++row) {
        Entry& entry = entries[row];
        if (entry.serial != serial) {
            continue;
        }
        if (!ok) {
            entry.state = FetchFailed;
            entry.failure = message.isEmpty() ? QStringLiteral("获取云端数据失败") : message;
        } else {
            // An empty text is an empty cloud chapter.
            decode(entry, encoded);
        }
        return row;
    }
    return -1;
}

void ConflictDeal::decode(Entry& entry, const QString& encoded)
{
    entry.cloudText = QStringLiteral("");
    entry.failure.clear();
    entry.state = Fetched;
    if (encoded.isEmpty()) {
        return;
    }
    const QByteArray bytes = CloudManager::decryptText(encoded);
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // back for a next chunk.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString runs the decoding, so hasError() below must come after it.
    const QString text = bytes.isNull() ? QString() : QString(decoder.decode(bytes));
    if (bytes.isNull() || decoder.hasError()) {
        entry.state = Undecodable;
        entry.failure = QStringLiteral("云端内容无法解密");
        return;
    }
    entry.cloudText = text;
}

bool ConflictDeal::canTakeCloud(int row) const
{
    return row >= 0 && row < entries.size() && entries.at(row).state == Fetched;
}

bool ConflictDeal::canKeepLocal(int row) const
{
    // Undecodable is enough here, because the local text stays and the cloud text need not be
    // readable.
    return row >= 0 && row < entries.size()
           && (entries.at(row).state == Fetched || entries.at(row).state == Undecodable);
}

QString ConflictDeal::apply(int row, Choice choice)
{
    if (row < 0 || row >= entries.size()) {
        return QStringLiteral("没有选中的冲突");
    }
    const Entry& entry = entries.at(row);
    const QSharedPointer<OneChapter>& chapter = entry.item.localChapter;
    const UploadChap& cloud = entry.item.cloudChapter;
    switch (choice) {
    case TakeCloud: {
        if (!canTakeCloud(row)) {
            return QStringLiteral("云端版本尚未获取，无法应用");
        }
        // Without a count of its own the text is counted.
        const QVariant count = cloud.get(QStringLiteral("chapLength")).isDouble() ? QVariant(cloud.chapLength())
                                                                                  : QVariant();
        const QString error = ChapterVersions::takeCloudText(chapter, entry.cloudText, count, cloud);
        if (!error.isEmpty()) {
            return error;
        }
        break;
    }
    case KeepLocal: {
        if (!canKeepLocal(row)) {
            return QStringLiteral("云端版本尚未获取，无法比较");
        }
        // An undecodable entry has an empty cloudText, so there is nothing to store as a version.
        if (entry.state == Fetched) {
            const QString error = ChapterVersions::keepText(*chapter, entry.cloudText);
            if (!error.isEmpty()) {
                return error;
            }
        }
        // Both cloud marks: the push sends a text only over the cloud text it last saw.
        chapter->setYunMd5(cloud.md5());
        chapter->setYunTextUpdatedAt(cloud.textUpdatedAt());
        break;
    }
    case Postpone:
        // The chapter and its cloud marks stay as they are; only the entry goes.
        postponed = true;
        break;
    }
    // The error returns above skip this, so a failed choice can be tried again. The references
    // entry, chapter and cloud must not be used after it, and later rows move up by one.
    entries.removeAt(row);
    return QString();
}
