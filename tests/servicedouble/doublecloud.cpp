/*
 * Keeps cloud copies of books in memory and merges uploads from several clients into them. A
 * structure upload sets ids, names and order, and its reply says which chapters want a text;
 * uploadText() then stores that text under the chapter's id. The merge works in passes: it copies
 * the stored chapters, decides which records the push changes, orders the volumes, picks the
 * chapters that must move, and only then takes them out and puts them back. New ids for books,
 * volumes and chapters come from one counter, and lookups and deletions are limited to the given
 * user's books.
 */
#include "doublecloud.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <type_traits>

namespace {

qint64 integer(const QJsonObject& object, const char* key)
{
    // A missing key or a value that is no integer reads as 0, which the callers take as no id.
    return object.value(QLatin1String(key)).toInteger();
}

QString text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

QJsonObject chapterJson(const CloudChapterCopy& chapter, qint64 subId, bool withText)
{
    QJsonObject json{
        {"chapId", chapter.id},
        {"chapName", chapter.name},
        {"chapLength", chapter.length},
        {"md5", chapter.md5},
        {"subId", subId},
        {"selection", chapter.selection},
        {"updatedAt", chapter.updatedAt},
        {"textUpdatedAt", chapter.textUpdatedAt},
    };
    if (withText) {
        json.insert("text", chapter.text);
    }
    return json;
}

QJsonObject volumeJson(const CloudVolumeCopy& volume)
{
    return {{"subId", volume.id}, {"subName", volume.name}, {"updatedAt", volume.updatedAt}};
}

// The book's details, without volumes.
QJsonObject bookJson(const CloudBookCopy& book)
{
    return {
        {"bookId", book.id},
        {"bookName", book.name},
        {"bookImg", book.image},
        {"progress", book.progress},
        {"group", book.group},
        {"updatedAt", book.updatedAt},
        {"introduction", book.introduction},
    };
}

// The user's chapter (const or not, as the store) with the id of its volume.
template <typename Books>
auto findIn(Books& books, qint64 userId, qint64 chapId)
{
    using Chapter = std::conditional_t<std::is_const_v<Books>, const CloudChapterCopy, CloudChapterCopy>;
    // The pointer leads into the store itself, so uploadText() can write through it; it holds only
    // until the books or their lists change.
    for (auto& book : books) {
        if (book.userId != userId) {
            continue;
        }
        for (auto& volume : book.volumes) {
            for (auto& chapter : volume.chapters) {
                if (chapter.id == chapId) {
                    return std::optional<std::pair<Chapter*, qint64>>({&chapter, volume.id});
                }
            }
        }
    }
    return std::optional<std::pair<Chapter*, qint64>>();
}

// Whether the book is, or holds, the book ("bookId"), volume ("subId") or chapter
// ("chapId") of that id.
bool holds(const CloudBookCopy& book, const char* key, qint64 id)
{
    if (qstrcmp(key, "bookId") == 0) {
        return book.id == id;
    }
    const bool volumes = qstrcmp(key, "subId") == 0;
    return std::any_of(book.volumes.cbegin(), book.volumes.cend(), [volumes, id](const CloudVolumeCopy& volume) {
        return volumes ? volume.id == id
                       : std::any_of(volume.chapters.cbegin(), volume.chapters.cend(),
                                     [id](const CloudChapterCopy& chapter) { return chapter.id == id; });
    });
}

} // namespace

QJsonArray DoubleCloud::bookList(qint64 userId) const
{
    QJsonArray list;
    for (const CloudBookCopy& book : books) {
        if (book.userId == userId) {
            list.append(QJsonObject{
                {"id", book.id},
                {"userId", book.userId},
                {"bookName", book.name},
                {"bookImg", book.image},
                {"progress", book.progress},
                {"group", book.group},
                {"createdAt", book.createdAt},
                {"updatedAt", book.updatedAt},
            });
        }
    }
    return list;
}

std::optional<QJsonObject> DoubleCloud::bookRecord(qint64 userId, qint64 bookId) const
{
    const auto it = books.constFind(bookId);
    if (it == books.cend() || it->userId != userId) {
        return std::nullopt;
    }
    QJsonObject record = bookJson(*it);
    QJsonArray volumes;
    for (const CloudVolumeCopy& volume : it->volumes) {
        QJsonObject json = volumeJson(volume);
        QJsonArray chapters;
        for (const CloudChapterCopy& chapter : volume.chapters) {
            chapters.append(chapterJson(chapter, volume.id, false));
        }
        json.insert("uploadChaps", chapters);
        volumes.append(json);
    }
    record.insert("uploadSubs", volumes);
    return record;
}

bool DoubleCloud::wantsText(const QJsonObject& sent, const CloudChapterCopy* stored) const
{
    if (canUpload) {
        return canUpload(sent, stored);
    }
    // Both conditions must hold for a stored chapter: with a text marked "a" at time 100, a sent
    // "b" at 100 is not wanted, at 101 it is, and "a" at 101 is not.
    return !stored || (text(sent, "md5") != stored->md5 && integer(sent, "textUpdatedAt") > stored->textUpdatedAt);
}

std::optional<QJsonObject> DoubleCloud::upload(qint64 userId, const QJsonObject& sent, QString* error)
{
    qint64 bookId = integer(sent, "bookId");
    // A positive id must be a book of this user; zero and below skip this check and create one.
    if (bookId > 0 && (!books.contains(bookId) || books.value(bookId).userId != userId)) {
        *error = QStringLiteral("云端书籍不存在");
        return std::nullopt;
    }
    if (bookId <= 0) {
        bookId = m_nextId++;
        CloudBookCopy& created = books[bookId];
        created.id = bookId;
        created.userId = userId;
        created.createdAt = QDateTime::currentMSecsSinceEpoch();
        // Below any sent time from 0 up, so the comparison further down takes the new book's
        // details even when the upload has no updatedAt.
        created.updatedAt = -1;
    }
    CloudBookCopy& book = books[bookId];
    // An equal time is taken here, while a chapter record needs a strictly later one.
    if (integer(sent, "updatedAt") >= book.updatedAt) {
        book.name = text(sent, "bookName");
        book.progress = text(sent, "progress");
        book.group = text(sent, "group");
        book.introduction = text(sent, "introduction");
        book.updatedAt = integer(sent, "updatedAt");
        // An upload without bookImg leaves the stored image alone; the other fields become empty
        // when they are left out.
        if (sent.contains("bookImg")) {
            book.image = text(sent, "bookImg");
        }
    }

    // The stored chapters by id, with the volume each is in.
    QHash<qint64, std::pair<CloudChapterCopy, qint64>> stored;
    // A snapshot from before the volumes are rebuilt: later steps ask it which volume a chapter
    // was in and which record it had.
    for (const CloudVolumeCopy& volume : std::as_const(book.volumes)) {
        for (const CloudChapterCopy& chapter : volume.chapters) {
            stored.insert(chapter.id, {chapter, volume.id});
        }
    }
    // The chapters of each sent volume. One the push changes is new or has a record newer
    // than the stored one; the record of a changed chapter is taken.
    struct SentChapter {
        QJsonObject sent;
        qint64 id = 0;
        bool wanted = false;
    };
    QList<QList<SentChapter>> sentChapters;
    QHash<qint64, CloudChapterCopy> changed;
    QSet<qint64> seen;
    const QJsonArray sentVolumes = sent.value("uploadSubs").toArray();
    for (const QJsonValue& sentVolumeValue : sentVolumes) {
        QList<SentChapter> chapters;
        for (const QJsonValue& sentChapterValue : sentVolumeValue.toObject().value("uploadChaps").toArray()) {
            SentChapter entry;
            entry.sent = sentChapterValue.toObject();
            const qint64 chapId = integer(entry.sent, "chapId");
            // An id counts as known only the first time it is sent. If chapter 7 comes twice and
            // the next free id is 12, the first entry stays 7 and the second becomes new chapter
            // 12.
            const bool known = chapId != 0 && stored.contains(chapId) && !seen.contains(chapId);
            entry.wanted = wantsText(entry.sent, known ? &stored[chapId].first : nullptr);
            entry.id = known ? chapId : m_nextId++;
            seen.insert(entry.id);
            if (!known || integer(entry.sent, "updatedAt") > stored.value(chapId).first.updatedAt) {
                // Starting from the stored copy keeps the text, md5, length and textUpdatedAt,
                // which a structure upload does not set.
                CloudChapterCopy chapter = known ? stored.value(chapId).first : CloudChapterCopy();
                chapter.id = entry.id;
                chapter.name = text(entry.sent, "chapName");
                chapter.updatedAt = integer(entry.sent, "updatedAt");
                chapter.selection = entry.sent.value("selection").toInt();
                changed.insert(entry.id, chapter);
            }
            chapters.append(entry);
        }
        sentChapters.append(chapters);
    }

    // The volumes in the sent order, those not sent following in the order they had, each
    // with the chapters it held.
    QList<CloudVolumeCopy> unsent = std::move(book.volumes);
    // A moved-from list has no promised content, so it is emptied before the volumes are appended
    // again.
    book.volumes.clear();
    for (const QJsonValue& sentVolumeValue : sentVolumes) {
        const QJsonObject sentVolume = sentVolumeValue.toObject();
        const qint64 subId = integer(sentVolume, "subId");
        // A match is taken out of unsent below, so a volume id sent twice matches only once, and
        // subId 0 matches nothing.
        const auto found = std::find_if(unsent.begin(), unsent.end(),
                                        [subId](const CloudVolumeCopy& v) { return subId != 0 && v.id == subId; });
        CloudVolumeCopy volume;
        if (found != unsent.end()) {
            volume = *found;
            unsent.erase(found);
        } else {
            // The two fixed ids are kept even when the book has no such volume yet; an unknown id
            // is replaced by a new one.
            volume.id = subId == -1 || subId == -2 ? subId : m_nextId++;
            volume.updatedAt = -1;
        }
        if (integer(sentVolume, "updatedAt") >= volume.updatedAt) {
            volume.name = text(sentVolume, "subName");
            volume.updatedAt = integer(sentVolume, "updatedAt");
        }
        book.volumes.append(volume);
    }
    // Up to this index book.volumes, sentChapters and sentVolumes run in parallel; the loops below
    // rely on it, and the volumes after it were not sent.
    const qsizetype sentCount = book.volumes.size();
    book.volumes.append(unsent);

    // A record the push does not change keeps its place. A changed chapter sent in the
    // volume it is in keeps its place too when the push has it beside the same unchanged
    // chapter (before or after it) as the cloud, and in the same order as the cloud among
    // the changed chapters kept between the same unchanged ones: a rename, not a move.
    // Every other changed chapter goes where it was sent.
    QSet<qint64> moving;
    // Only marks the chapters that have to move. Nothing is taken out yet, because the comparison
    // needs each volume's stored order intact.
    for (qsizetype v = 0; v < sentCount; ++v) {
        const CloudVolumeCopy& volume = book.volumes.at(v);
        // These chapters are the fixed points of the comparison: the push leaves them alone and
        // the cloud has them in this very volume.
        const auto unchangedHere = [&](qint64 id) {
            return !changed.contains(id) && stored.contains(id) && stored.value(id).second == volume.id;
        };
        // The nearest unchanged chapter of this volume from index at in steps of step; 0 for none.
        const auto nearest = [&unchangedHere](const QList<qint64>& ids, qsizetype at, qsizetype step) {
            for (qsizetype i = at + step; i >= 0 && i < ids.size(); i += step) {
                if (unchangedHere(ids.at(i))) {
                    return ids.at(i);
                }
            }
            return qint64(0);
        };
        QList<qint64> storedIds;
        for (const CloudChapterCopy& chapter : volume.chapters) {
            storedIds << chapter.id;
        }
        QList<qint64> sentIds;
        for (const SentChapter& entry : sentChapters.at(v)) {
            sentIds << entry.id;
        }
        // Per chapter, how many unchanged chapters of this volume stand before it: chapters
        // with the same count in both lists stand between the same unchanged ones.
        const auto unchangedBefore = [&unchangedHere](const QList<qint64>& ids) {
            QList<qsizetype> counts;
            qsizetype count = 0;
            for (const qint64 id : ids) {
                counts << count;
                count += unchangedHere(id) ? 1 : 0;
            }
            return counts;
        };
        // With ids 5, 8, 6 where only 8 is changed, the counts are 0, 1, 1: chapter 8 lies in gap
        // 1, between 5 and 6.
        const QList<qsizetype> storedGaps = unchangedBefore(storedIds);
        const QList<qsizetype> sentGaps = unchangedBefore(sentIds);
        // Going from the last sent back, per gap (in the push, in the cloud): the cloud place
        // of the changed chapter kept last. One the cloud has after it was moved in front of it.
        QHash<QPair<qsizetype, qsizetype>, qsizetype> keptAfter;
        // Example: the cloud has 1, 2, 3, the push sends 1, 3, 2, and 2 and 3 are changed. Chapter
        // 2 comes first in this loop, at cloud index 1, and is kept. Chapter 3 is in the same gap
        // at index 2; the kept index 1 is smaller, so 3 moves and ends up in front of 2.
        for (qsizetype k = sentIds.size() - 1; k >= 0; --k) {
            const qint64 id = sentIds.at(k);
            if (!changed.contains(id)) {
                continue;
            }
            const qsizetype at = storedIds.indexOf(id);
            // An index below 0 means the chapter is new or comes from another volume. Otherwise it
            // moves only if both neighbours differ; one that agrees is enough to stay, and having
            // none on the same side in both lists counts as agreeing, since both give 0.
            if (at < 0 || (nearest(storedIds, at, -1) != nearest(sentIds, k, -1)
                           && nearest(storedIds, at, 1) != nearest(sentIds, k, 1))) {
                moving.insert(id);
                continue;
            }
            // A chapter may agree on one neighbour only, so the gap in each list is part of the
            // key.
            const QPair<qsizetype, qsizetype> gap(sentGaps.at(k), storedGaps.at(at));
            if (keptAfter.contains(gap) && keptAfter.value(gap) < at) {
                moving.insert(id);
            } else {
                // Replaces the last index with a smaller one, so the indexes kept in a gap fall
                // steadily as the loop runs backwards.
                keptAfter.insert(gap, at);
            }
        }
    }
    // Goes through the volumes that were not sent too, as a moving chapter may come from one of
    // them.
    for (CloudVolumeCopy& volume : book.volumes) {
        volume.chapters.removeIf([&moving](const CloudChapterCopy& chapter) { return moving.contains(chapter.id); });
        for (CloudChapterCopy& chapter : volume.chapters) {
            // A changed chapter that stays is replaced in place; the default keeps the others as
            // they are.
            chapter = changed.value(chapter.id, chapter);
        }
    }
    // The chapters that go where they were sent, each in front of the next one sent that
    // stands in its volume, or at the volume's end.
    for (qsizetype v = 0; v < sentCount; ++v) {
        QList<CloudChapterCopy>& chapters = book.volumes[v].chapters;
        const QList<SentChapter>& entries = sentChapters.at(v);
        // From the last to the first, so a moving chapter finds the moving one after it already in
        // place. With 4 standing and 8, 9 sent before it, 9 goes in front of 4 and then 8 in front
        // of 9.
        for (qsizetype k = entries.size() - 1; k >= 0; --k) {
            if (!moving.contains(entries.at(k).id)) {
                continue;
            }
            qsizetype at = chapters.size();
            // An at equal to the size means no successor has been found yet; a found index is
            // smaller, so the nearest one ends the search.
            for (qsizetype next = k + 1; next < entries.size() && at == chapters.size(); ++next) {
                const qint64 nextId = entries.at(next).id;
                const auto place = std::find_if(chapters.cbegin(), chapters.cend(),
                                                [nextId](const CloudChapterCopy& c) { return c.id == nextId; });
                if (place != chapters.cend()) {
                    at = place - chapters.cbegin();
                }
            }
            chapters.insert(at, changed.value(entries.at(k).id));
        }
    }

    QJsonArray replyVolumes;
    // Volumes that were not sent are kept in the store but left out of the reply.
    for (qsizetype v = 0; v < sentCount; ++v) {
        const CloudVolumeCopy& volume = book.volumes.at(v);
        QJsonArray replyChapters;
        for (const SentChapter& entry : sentChapters.at(v)) {
            // A chapter the push does not change is answered where it stays.
            const auto [storedChapter, storedVolume] = stored.value(entry.id);
            QJsonObject reply = changed.contains(entry.id) ? chapterJson(changed.value(entry.id), volume.id, false)
                                                           : chapterJson(storedChapter, storedVolume, false);
            reply.insert("position", entry.sent.value("position"));
            reply.insert("canUpload", entry.wanted);
            replyChapters.append(reply);
        }
        QJsonObject reply = volumeJson(volume);
        reply.insert("position", sentVolumes.at(v).toObject().value("position"));
        reply.insert("uploadChaps", replyChapters);
        replyVolumes.append(reply);
    }

    QJsonObject reply = bookJson(book);
    reply.insert("uploadSubs", replyVolumes);
    return reply;
}

std::optional<QJsonObject> DoubleCloud::chapterRecord(qint64 userId, qint64 chapId, bool withText) const
{
    const auto found = findIn(books, userId, chapId);
    if (!found) {
        return std::nullopt;
    }
    return chapterJson(*found->first, found->second, withText);
}

std::optional<QJsonObject> DoubleCloud::uploadText(qint64 userId, const QJsonObject& sent, const QString& encoded)
{
    const auto found = findIn(books, userId, integer(sent, "chapId"));
    if (!found) {
        return std::nullopt;
    }
    CloudChapterCopy& chapter = *found->first;
    // No time is compared here: whatever arrives replaces the stored text and its marks. The name
    // and updatedAt of the record stay.
    chapter.text = encoded;
    chapter.md5 = text(sent, "md5");
    chapter.length = integer(sent, "chapLength");
    chapter.selection = sent.value("selection").toInt();
    chapter.textUpdatedAt = integer(sent, "textUpdatedAt");
    return chapterJson(chapter, found->second, false);
}

bool DoubleCloud::namesOthers(qint64 userId, const QJsonArray& records, const char* key) const
{
    for (const QJsonValue& record : records) {
        const qint64 id = integer(record.toObject(), key);
        // The related material and the outline have the same ids in every book.
        if (id <= 0) {
            continue;
        }
        for (const CloudBookCopy& book : books) {
            if (book.userId != userId && holds(book, key, id)) {
                return true;
            }
        }
    }
    return false;
}

bool DoubleCloud::deleteBooks(qint64 userId, const QJsonArray& records)
{
    // All records are checked before the first deletion, so a request naming one book of another
    // user removes nothing.
    if (namesOthers(userId, records, "bookId")) {
        return false;
    }
    for (const QJsonValue& record : records) {
        const qint64 bookId = integer(record.toObject(), "bookId");
        // An id that is not stored gives a default copy with userId 0 and is passed over.
        if (books.value(bookId).userId == userId) {
            books.remove(bookId);
        }
    }
    return true;
}

bool DoubleCloud::deleteVolumes(qint64 userId, const QJsonArray& records)
{
    if (namesOthers(userId, records, "subId")) {
        return false;
    }
    for (const QJsonValue& record : records) {
        const qint64 subId = integer(record.toObject(), "subId");
        for (CloudBookCopy& book : books) {
            // Without the check for a positive id, -1 or -2 would remove the related material or
            // the outline from every book of the user.
            if (book.userId == userId && subId > 0) {
                book.volumes.removeIf([subId](const CloudVolumeCopy& volume) { return volume.id == subId; });
            }
        }
    }
    return true;
}

bool DoubleCloud::deleteChapters(qint64 userId, const QJsonArray& records)
{
    if (namesOthers(userId, records, "chapId")) {
        return false;
    }
    for (const QJsonValue& record : records) {
        const qint64 chapId = integer(record.toObject(), "chapId");
        for (CloudBookCopy& book : books) {
            if (book.userId != userId) {
                continue;
            }
            for (CloudVolumeCopy& volume : book.volumes) {
                // Only the chapter id is read from the record, so every volume of the user's books
                // is searched.
                volume.chapters.removeIf([chapId](const CloudChapterCopy& chapter) { return chapter.id == chapId; });
            }
        }
    }
    return true;
}
