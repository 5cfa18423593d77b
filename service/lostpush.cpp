#include "service/lostpush.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "core/appconfig.h"
#include "core/threadwait.h"
#include "service/cloudutil.h"
#include "service/syncjob.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

using SyncJob::SyncRows;

namespace {

const QString KEY = QStringLiteral("unansweredPush");
const QString STILL_LANDING = QStringLiteral("上次上传未收到服务器答复，可能仍在处理中，请稍后再试");

qint64 msOf(const QDateTime& time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

QJsonObject pending(const QSharedPointer<OneBook>& book)
{
    return QJsonDocument::fromJson(book->getBookMsg(KEY, QString()).toString().toUtf8()).object();
}

// False, with the reason in error, when the file could not take the records.
bool store(const QSharedPointer<OneBook>& book, const QJsonObject& records, QString* error)
{
    const QString text =
        records.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact));
    return book->getBookMsg(KEY, QString()).toString() == text || book->setBookMsg(KEY, text, error);
}

// Whether the push's answer reached this device and was stored with the book's details:
// nothing of the push can still land, and the records hold the ids the answer gave.
bool isAnswered(const QJsonObject& records)
{
    return records.value("answered").toBool();
}

// The cloud ids the book's volumes and chapters hold.
QSet<qint64> heldIds(const QSharedPointer<OneBook>& book)
{
    QSet<qint64> ids;
    try {
        QSqlQuery query = book->getMaster().execSql(
            QStringLiteral("select yunId from GvSub where yunId > 0 union all select yunId from GvChapter where yunId > 0"));
        while (query.next()) {
            ids.insert(query.value(0).toLongLong());
        }
    } catch (const QString& error) {
        qCritical() << "LostPush: cloud ids:" << error;
    }
    return ids;
}

// Whether another book file of the book's user holds the cloud book: two copies of one
// backup hold the same name and record time, and only one of them may own a cloud book.
bool heldByAnotherBook(const QSharedPointer<OneBook>& book, qint64 cloudId)
{
    static QAtomicInt serial;
    const QString own = QFileInfo(book->getFile()->fileName()).canonicalFilePath();
    for (const QString& path : BookManager::getAllBookFile(book->getUserId())) {
        if (QFileInfo(path).canonicalFilePath() == own) {
            continue;
        }
        // A connection of its own, read-only: the book may be open elsewhere.
        const QString name = QStringLiteral("LostPush-%1").arg(serial.fetchAndAddRelaxed(1));
        bool held = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                QSqlQuery query(db);
                query.prepare(QStringLiteral("select value from GvBookMsg where name = ?"));
                query.addBindValue(QStringLiteral("yunId"));
                held = query.exec() && query.next() && query.value(0).toLongLong() == cloudId;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (held) {
            return true;
        }
    }
    return false;
}

// The cloud book with its volumes and chapter records; false, with the reason in message,
// when the service could not be asked.
bool fetchCloudBook(qint64 cloudId, UploadBook* cloudBook, QString* message)
{
    ThreadWait wait(1);
    bool ok = false;
    CloudUtil::getCloudBook(cloudId, [&](const UploadBook& reply, bool done, const QString& reason) {
        *cloudBook = reply;
        ok = done;
        *message = reason;
        wait.down();
    });
    wait.wait();
    return ok;
}

// Whether the cloud book is what the remembered push of a new book could have made alone:
// exactly the remembered volumes (a normal one with its name and record time, the related
// material and the outline by their ids) in their places, each holding exactly the
// remembered chapters in their places, with their names and record times, none with text.
bool madeByPush(const UploadBook& cloudBook, const QJsonArray& subs)
{
    const QList<UploadSub> cloudSubs = cloudBook.uploadSubs();
    if (cloudSubs.size() != subs.size()) {
        return false;
    }
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const QJsonObject sub = subs.at(i).toObject();
        const UploadSub& cloudSub = cloudSubs.at(i);
        const qint64 subId = sub.value("subId").toInteger();
        const bool sameVolume = subId < 0 ? cloudSub.subId() == subId
                                          : subId == 0 && cloudSub.subId() > 0
                                                && cloudSub.subName() == sub.value("subName").toString()
                                                && msOf(cloudSub.updatedAt()) == sub.value("updatedAt").toInteger();
        const QJsonArray chaps = sub.value("chaps").toArray();
        const QList<UploadChap> cloudChaps = cloudSub.uploadChaps();
        if (sub.value("index").toInteger() != i || !sameVolume || cloudChaps.size() != chaps.size()) {
            return false;
        }
        for (qsizetype j = 0; j < chaps.size(); ++j) {
            const QJsonObject chap = chaps.at(j).toObject();
            const UploadChap& cloudChap = cloudChaps.at(j);
            if (chap.value("index").toInteger() != j || cloudChap.chapId() <= 0
                || cloudChap.chapName() != chap.value("chapName").toString()
                || msOf(cloudChap.updatedAt()) != chap.value("updatedAt").toInteger()
                || !SyncJob::hasNoCloudText(cloudChap.md5(), cloudChap.textUpdatedAt())) {
                return false;
            }
        }
    }
    return true;
}

// The book sent without an id takes the one cloud book of its name and record time that
// the lost push alone could have made and no other book here holds. Another device's copy
// of the same book (a backup imported on two computers) holds texts or other records, or
// is held here: the push then makes its own cloud book.
bool adoptBook(const QSharedPointer<OneBook>& book, const QJsonObject& records, QString* message)
{
    ThreadWait wait(1);
    QList<CloudBook> list;
    bool ok = false;
    CloudUtil::getCloudBooks([&](const QList<CloudBook>& books, bool done, const QString& reason) {
        list = books;
        ok = done;
        *message = reason;
        wait.down();
    });
    wait.wait();
    if (!ok) {
        return false;
    }
    const QJsonObject sent = records.value("book").toObject();
    QList<qint64> found;
    for (const CloudBook& entry : std::as_const(list)) {
        if (entry.id() <= 0 || entry.bookName() != sent.value("bookName").toString()
            || msOf(entry.updatedAt()) != sent.value("updatedAt").toInteger() || heldByAnotherBook(book, entry.id())) {
            continue;
        }
        UploadBook cloudBook;
        if (!fetchCloudBook(entry.id(), &cloudBook, message)) {
            return false;
        }
        if (madeByPush(cloudBook, records.value("subs").toArray())) {
            found << entry.id();
        }
    }
    QString error;
    if (found.size() == 1 && !book->setYunId(found.constFirst(), &error)) {
        *message = LostPush::detailsNotStored(error);
        return false;
    }
    return true;
}

// The cloud volume with that id, else an empty record.
UploadSub cloudVolume(const QList<UploadSub>& cloudSubs, qint64 id)
{
    const auto found =
        std::find_if(cloudSubs.cbegin(), cloudSubs.cend(), [id](const UploadSub& cloud) { return cloud.subId() == id; });
    return found != cloudSubs.cend() ? *found : UploadSub();
}

// Gives the push's records that still lack a cloud id the ids of what the service made of
// them (see adopt). False, with the reason in message, when the service could not be asked.
bool takeOver(const QSharedPointer<OneBook>& book, const QJsonObject& records, QString* message)
{
    if (records.contains("book") && !isAnswered(records) && book->getYunId() <= 0
        && !adoptBook(book, records, message)) {
        return false;
    }
    const qint64 cloudId = book->getYunId();
    if (cloudId <= 0 || !records.contains("subs")) {
        return true;
    }
    UploadBook cloudBook;
    if (!fetchCloudBook(cloudId, &cloudBook, message)) {
        return false;
    }
    const QList<UploadSub> cloudSubs = cloudBook.uploadSubs();
    QSet<qint64> held = heldIds(book);
    // A cloud record the lost push made: the place, name and record time it was sent
    // with, no text, and no record here holds it.
    const auto unheld = [&held](qint64 id) { return id > 0 && !held.contains(id); };
    SyncRows rows(book);
    for (const QJsonValue& value : records.value("subs").toArray()) {
        const QJsonObject sub = value.toObject();
        const QSharedPointer<OneSubsection> volume = book->findSubById(sub.value("position").toInteger());
        if (!volume) {
            continue;
        }
        qint64 subId = sub.value("subId").toInteger();
        // The cloud record the answer named, else the one in the volume's place that looks as
        // the push sent it.
        const qint64 named = sub.value("cloudId").toInteger();
        const UploadSub cloudSub = named > 0 ? cloudVolume(cloudSubs, named) : cloudSubs.value(sub.value("index").toInt());
        const bool fits = named > 0 ? cloudSub.subId() == named
                                    : cloudSub.subName() == sub.value("subName").toString()
                                          && msOf(cloudSub.updatedAt()) == sub.value("updatedAt").toInteger();
        if (subId == 0 && volume->row().yunId().toLongLong() <= 0 && unheld(cloudSub.subId()) && fits) {
            subId = cloudSub.subId();
            held.insert(subId);
            rows.change(volume, [subId](GvSub& row) { row.setYunId(subId); });
        }
        if (subId == 0) {
            subId = volume->row().yunId().toLongLong();
        }
        const auto place = std::find_if(cloudSubs.cbegin(), cloudSubs.cend(),
                                        [subId](const UploadSub& cloud) { return subId != 0 && cloud.subId() == subId; });
        if (place == cloudSubs.cend()) {
            continue;
        }
        const QList<UploadChap> cloudChaps = place->uploadChaps();
        for (const QJsonValue& chapValue : sub.value("chaps").toArray()) {
            const QJsonObject chap = chapValue.toObject();
            const QSharedPointer<OneChapter> chapter = volume->findChapterById(chap.value("position").toInteger());
            const qint64 named = chap.value("cloudId").toInteger();
            const auto namedChap = std::find_if(cloudChaps.cbegin(), cloudChaps.cend(),
                                                [named](const UploadChap& cloud) { return cloud.chapId() == named; });
            const UploadChap cloudChap = named <= 0 ? cloudChaps.value(chap.value("index").toInt())
                                         : namedChap != cloudChaps.cend() ? *namedChap
                                                                          : UploadChap();
            const bool fits = named > 0 ? cloudChap.chapId() == named
                                        : cloudChap.chapName() == chap.value("chapName").toString()
                                              && msOf(cloudChap.updatedAt()) == chap.value("updatedAt").toInteger()
                                              && SyncJob::hasNoCloudText(cloudChap.md5(), cloudChap.textUpdatedAt());
            if (chapter && chapter->row().yunId().toLongLong() <= 0 && unheld(cloudChap.chapId()) && fits) {
                const qint64 chapId = cloudChap.chapId();
                held.insert(chapId);
                rows.change(chapter, [chapId](GvChapter& row) { row.setYunId(chapId); });
            }
        }
    }
    QString error;
    if (!rows.flush(&error)) {
        *message = QStringLiteral("● 保存同步信息失败，%1").arg(error);
        return false;
    }
    return true;
}

// Whether a record the push sent without an id still has none here: the service has not
// shown what the push made of it (yet).
bool leftUnadopted(const QSharedPointer<OneBook>& book, const QJsonObject& records)
{
    if (records.contains("book") && book->getYunId() <= 0) {
        return true;
    }
    for (const QJsonValue& value : records.value("subs").toArray()) {
        const QJsonObject sub = value.toObject();
        const QSharedPointer<OneSubsection> volume = book->findSubById(sub.value("position").toInteger());
        if (!volume) {
            continue;
        }
        if (sub.value("subId").toInteger() == 0 && volume->row().yunId().toLongLong() <= 0) {
            return true;
        }
        for (const QJsonValue& chap : sub.value("chaps").toArray()) {
            const qint64 position = chap.toObject().value("position").toInteger();
            const QSharedPointer<OneChapter> chapter = volume->findChapterById(position);
            if (chapter && chapter->row().yunId().toLongLong() <= 0) {
                return true;
            }
        }
    }
    return false;
}

// Whether the push may still be landing in the service: sent less than a request's time-out
// ago (a gateway that cut this device off may still pass it on). This device's clock set
// back far makes it old.
bool mayStillLand(const QJsonObject& records)
{
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - records.value("sentAt").toInteger();
    return qAbs(since) < AppConfig::serviceTimeoutMs();
}

} // namespace

namespace LostPush {

bool sending(const QSharedPointer<OneBook>& book, const UploadBook& sent, QString* error)
{
    QJsonObject records;
    if (sent.bookId() <= 0) {
        records.insert("book", QJsonObject{{"bookName", sent.bookName()}, {"updatedAt", msOf(sent.updatedAt())}});
    }
    QJsonArray subs;
    const QList<UploadSub> volumes = sent.uploadSubs();
    for (qsizetype i = 0; i < volumes.size(); ++i) {
        const UploadSub& volume = volumes.at(i);
        QJsonArray chaps;
        const QList<UploadChap> chapters = volume.uploadChaps();
        for (qsizetype j = 0; j < chapters.size(); ++j) {
            const UploadChap& chapter = chapters.at(j);
            if (chapter.chapId() <= 0) {
                chaps.append(QJsonObject{{"index", j},
                                         {"position", chapter.position()},
                                         {"chapName", chapter.chapName()},
                                         {"updatedAt", msOf(chapter.updatedAt())}});
            }
        }
        if (volume.subId() == 0 || !chaps.isEmpty()) {
            subs.append(QJsonObject{{"index", i},
                                    {"position", volume.position()},
                                    {"subId", volume.subId()},
                                    {"subName", volume.subName()},
                                    {"updatedAt", msOf(volume.updatedAt())},
                                    {"chaps", chaps}});
        }
    }
    if (!subs.isEmpty()) {
        records.insert("subs", subs);
    }
    if (!records.isEmpty()) {
        records.insert("sentAt", QDateTime::currentMSecsSinceEpoch());
    }
    return store(book, records, error);
}

void answered(const QSharedPointer<OneBook>& book, const UploadBook& reply)
{
    QJsonObject records = pending(book);
    if (records.isEmpty()) {
        return;
    }
    QHash<qint64, qint64> volumeIds;
    QHash<qint64, QHash<qint64, qint64>> chapterIds;
    for (const UploadSub& sub : reply.uploadSubs()) {
        if (sub.subId() > 0) {
            volumeIds.insert(sub.position(), sub.subId());
        }
        for (const UploadChap& chap : sub.uploadChaps()) {
            if (chap.chapId() > 0) {
                chapterIds[sub.position()].insert(chap.position(), chap.chapId());
            }
        }
    }
    QJsonArray subs;
    for (const QJsonValue& value : records.value("subs").toArray()) {
        QJsonObject sub = value.toObject();
        const qint64 position = sub.value("position").toInteger();
        if (sub.value("subId").toInteger() == 0 && volumeIds.contains(position)) {
            sub.insert("cloudId", volumeIds.value(position));
        }
        const QHash<qint64, qint64> ids = chapterIds.value(position);
        QJsonArray chaps;
        for (const QJsonValue& chapValue : sub.value("chaps").toArray()) {
            QJsonObject chap = chapValue.toObject();
            const qint64 chapId = ids.value(chap.value("position").toInteger());
            if (chapId > 0) {
                chap.insert("cloudId", chapId);
            }
            chaps.append(chap);
        }
        sub.insert("chaps", chaps);
        subs.append(sub);
    }
    if (!subs.isEmpty()) {
        records.insert("subs", subs);
    }
    records.insert("answered", true);
    QString error;
    if (!store(book, records, &error)) {
        throw error;
    }
}

void forget(const QSharedPointer<OneBook>& book)
{
    QString error;
    if (!store(book, QJsonObject(), &error)) {
        qWarning() << "LostPush::forget: the push stays remembered:" << error;
    }
}

bool mayHaveMade(const QSharedPointer<OneBook>& book, const CloudBook& entry)
{
    const QJsonObject records = pending(book);
    const QJsonObject sent = records.value("book").toObject();
    return !sent.isEmpty() && !isAnswered(records) && book->getYunId() <= 0
           && entry.bookName() == sent.value("bookName").toString()
           && msOf(entry.updatedAt()) == sent.value("updatedAt").toInteger();
}

bool adopt(const QSharedPointer<OneBook>& book, QString* message)
{
    const QJsonObject records = pending(book);
    if (records.isEmpty()) {
        return true;
    }
    // What the service shows is a final word on the push only when it was read after the
    // push could no longer land: the reads start now.
    const bool stillLanding = !isAnswered(records) && mayStillLand(records);
    if (!takeOver(book, records, message)) {
        return false;
    }
    if (stillLanding && leftUnadopted(book, records)) {
        *message = STILL_LANDING;
        return false;
    }
    return true;
}

QString detailsNotStored(const QString& reason)
{
    return QStringLiteral("● 保存云端书籍信息失败，%1").arg(reason);
}

} // namespace LostPush
