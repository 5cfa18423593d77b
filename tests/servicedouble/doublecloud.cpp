#include "doublecloud.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <type_traits>

namespace {

qint64 integer(const QJsonObject& object, const char* key)
{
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
    return !stored || (text(sent, "md5") != stored->md5 && integer(sent, "textUpdatedAt") > stored->textUpdatedAt);
}

std::optional<QJsonObject> DoubleCloud::upload(qint64 userId, const QJsonObject& sent, QString* error)
{
    qint64 bookId = integer(sent, "bookId");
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
        created.updatedAt = -1;
    }
    CloudBookCopy& book = books[bookId];
    if (integer(sent, "updatedAt") >= book.updatedAt) {
        book.name = text(sent, "bookName");
        book.progress = text(sent, "progress");
        book.group = text(sent, "group");
        book.introduction = text(sent, "introduction");
        book.updatedAt = integer(sent, "updatedAt");
        if (sent.contains("bookImg")) {
            book.image = text(sent, "bookImg");
        }
    }

    // Every stored chapter comes loose; the sent ones are placed as sent, the others
    // go back to the volume they were in.
    QList<CloudVolumeCopy> unsent = std::move(book.volumes);
    book.volumes.clear();
    QHash<qint64, CloudChapterCopy> loose;
    QList<std::pair<qint64, qint64>> formerPlaces; // volume id, chapter id
    for (CloudVolumeCopy& volume : unsent) {
        for (const CloudChapterCopy& chapter : std::as_const(volume.chapters)) {
            loose.insert(chapter.id, chapter);
            formerPlaces.append({volume.id, chapter.id});
        }
        volume.chapters.clear();
    }

    QJsonArray replyVolumes;
    for (const QJsonValue& sentVolumeValue : sent.value("uploadSubs").toArray()) {
        const QJsonObject sentVolume = sentVolumeValue.toObject();
        const qint64 subId = integer(sentVolume, "subId");
        const auto stored = std::find_if(unsent.begin(), unsent.end(),
                                         [subId](const CloudVolumeCopy& v) { return subId != 0 && v.id == subId; });
        CloudVolumeCopy volume;
        if (stored != unsent.end()) {
            volume = *stored;
            unsent.erase(stored);
        } else {
            volume.id = subId == -1 || subId == -2 ? subId : m_nextId++;
            volume.updatedAt = -1;
        }
        if (integer(sentVolume, "updatedAt") >= volume.updatedAt) {
            volume.name = text(sentVolume, "subName");
            volume.updatedAt = integer(sentVolume, "updatedAt");
        }
        QJsonArray replyChapters;
        for (const QJsonValue& sentChapterValue : sentVolume.value("uploadChaps").toArray()) {
            const QJsonObject sentChapter = sentChapterValue.toObject();
            const qint64 chapId = integer(sentChapter, "chapId");
            std::optional<CloudChapterCopy> known;
            if (chapId != 0 && loose.contains(chapId)) {
                known = loose.take(chapId);
            }
            const bool wanted = wantsText(sentChapter, known ? &*known : nullptr);
            // A record older than the stored one does not move the chapter: it stays
            // where the newer record put it.
            if (known && integer(sentChapter, "updatedAt") < known->updatedAt) {
                const auto former = std::find_if(formerPlaces.cbegin(), formerPlaces.cend(),
                                                 [chapId](const auto& place) { return place.second == chapId; });
                if (former != formerPlaces.cend() && former->first != volume.id) {
                    QJsonObject reply = chapterJson(*known, former->first, false);
                    reply.insert("position", sentChapter.value("position"));
                    reply.insert("canUpload", wanted);
                    replyChapters.append(reply);
                    loose.insert(chapId, *known);
                    continue;
                }
            }
            CloudChapterCopy chapter;
            if (known) {
                chapter = *known;
            } else {
                chapter.id = m_nextId++;
                chapter.updatedAt = -1;
            }
            if (integer(sentChapter, "updatedAt") >= chapter.updatedAt) {
                chapter.name = text(sentChapter, "chapName");
                chapter.updatedAt = integer(sentChapter, "updatedAt");
                chapter.selection = sentChapter.value("selection").toInt();
            }
            volume.chapters.append(chapter);
            QJsonObject reply = chapterJson(chapter, volume.id, false);
            reply.insert("position", sentChapter.value("position"));
            reply.insert("canUpload", wanted);
            replyChapters.append(reply);
        }
        QJsonObject reply = volumeJson(volume);
        reply.insert("position", sentVolume.value("position"));
        reply.insert("uploadChaps", replyChapters);
        replyVolumes.append(reply);
        book.volumes.append(volume);
    }
    book.volumes.append(unsent);
    for (const auto& [volumeId, chapId] : std::as_const(formerPlaces)) {
        if (!loose.contains(chapId)) {
            continue;
        }
        for (CloudVolumeCopy& volume : book.volumes) {
            if (volume.id == volumeId) {
                volume.chapters.append(loose.take(chapId));
                break;
            }
        }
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
    if (namesOthers(userId, records, "bookId")) {
        return false;
    }
    for (const QJsonValue& record : records) {
        const qint64 bookId = integer(record.toObject(), "bookId");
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
                volume.chapters.removeIf([chapId](const CloudChapterCopy& chapter) { return chapter.id == chapId; });
            }
        }
    }
    return true;
}
