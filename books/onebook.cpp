/*
 * Keeps one book file's messages, cover and volume list in memory and writes changes back to the
 * file. The typed getters and setters all go through getBookMsg and setBookMsg, whose shared cache
 * follows the committed rows. A structure edit takes the writer lock, copies the list with
 * takeSubs, plans under the model lock, writes in a transaction without that lock, and then
 * changes the objects and cacheSubs. Failures travel as thrown QString values, which the message
 * methods and the edits turn into a log entry and a false or null result. The locker classes at
 * the end keep the lock order, writer before model.
 */
#include "books/onebook.h"

#include "books/bookmanager.h"
#include "books/bookrow.h"
#include "books/bookwork.h"
#include "books/onesubsection.h"
#include "core/constants.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QBuffer>
#include <QDebug>
#include <QMetaType>
#include <QMutexLocker>

namespace {

// Books travel in queued signals between threads.
const int sharedBookType = qRegisterMetaType<QSharedPointer<OneBook>>();

// Width by height in pixels of a stored cover; setBookImage scales to exactly this, whatever the
// shape of the source.
const QSize COVER_SIZE(120, 160);

} // namespace

OneBook::OneBook(const QString& path, QObject* parent)
    : QObject(parent)
    , file(path)
    , master(path)
{
    // The constant exists for the registration its initialiser performs; naming it here keeps the
    // compiler from reporting it as unused.
    Q_UNUSED(sharedBookType)
}

OneBook::~OneBook()
{
    // No work of this book runs (each holds it); its master, released after this body,
    // closes the file's connections unless another object or work of the file remains.
    qDebug() << "OneBook Release";
}

// Works by file name, not by object, so work that another book object runs on the same file counts
// too.
bool OneBook::close(int waitMs)
{
    const bool closed = BookWork::closeWhenIdle(file.fileName(), waitMs);
    qDebug() << "OneBook::close: " << file.fileName() << closed;
    return closed;
}

bool OneBook::deleteBook(int waitMs)
{
    // The rename is tried only after a successful close. It fails when the target exists, so a
    // leftover ".del" file makes the result false with the connections already closed. It runs on
    // a temporary QFile, which leaves the name held in the member unchanged.
    return close(waitMs) && QFile(file.fileName()).rename(file.fileName() + QStringLiteral(".del"));
}

// The pointer refers to a member, so it is valid only while the book lives; the caller must not
// delete it.
const QFile* OneBook::getFile() const
{
    return &file;
}

BookDaoMaster& OneBook::getMaster()
{
    return master;
}

QByteArray OneBook::pixmapToBytesArray(const QPixmap& pixmap)
{
    return imageToBytesArray(pixmap.toImage());
}

// An image that cannot be encoded, such as a null one, gives an empty array, which coverImage
// reads as having no cover.
QByteArray OneBook::imageToBytesArray(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpg", 80);
    return bytes;
}

// The row is written first and the cache follows in a commit callback, so other threads never get
// an uncommitted value from the cache. The callback holds a shared pointer to the book, which
// keeps it alive until the outermost commit.
bool OneBook::setBookMsg(const QString& key, const QVariant& value, QString* error)
{
    GvBookMsg message;
    message.setName(key);
    message.setValue(value);
    try {
        master.bookMsgDao.save(message);
    } catch (const QString& reason) {
        qCritical() << "OneBook::setBookMsg:" << key << reason;
        if (error) {
            *error = reason;
        }
        return false;
    }
    // Remembered once the row is in the file: at once outside a transaction, else after the
    // outermost commit; never when the transaction rolls back.
    TransUtil::afterCommit(master.file, [this, self = sharedFromThis(), key, value] {
        // The value and the counter change under one lock. A getBookMsg that is reading the file
        // meanwhile sees the higher count and leaves this newer value in place.
        QMutexLocker locker(&bookMsgMutex);
        bookMsgCache.insert(key, value);
        ++bookMsgStores;
    });
    return true;
}

// Looks in the cache, then reads the file without the lock, then caches the result if no store
// came in between. The default is cached like a stored value and later calls get it whatever
// default they pass, so callers of one key should agree on the default.
QVariant OneBook::getBookMsg(const QString& key, const QVariant& defaultValue)
{
    // A thread inside a transaction on the file reads its own writes from the file; what the
    // book remembers is what is committed.
    const bool inTransaction = TransUtil::inTransaction(master.file);
    quint64 stores = 0;
    QVariant remembered;
    {
        QMutexLocker locker(&bookMsgMutex);
        const auto cached = bookMsgCache.constFind(key);
        if (cached != bookMsgCache.cend()) {
            // Inside a transaction the cached value may be older than the thread's own write, so
            // it is kept only as the answer for a failed read.
            if (!inTransaction) {
                return *cached;
            }
            remembered = *cached;
        }
        // Taken in the same locked section as the lookup, so that a store arriving at any moment
        // after the cache miss is noticed. For example, with 5 here and 6 after the read, the
        // value read is returned but not cached.
        stores = bookMsgStores;
    }
    QVariant value;
    try {
        QSqlQuery query = QueryBuilder<GvBookMsg>(&master.bookMsgDao).eq(QStringLiteral("name"), key).limit(1).doQuery();
        if (query.next()) {
            value = query.value(QStringLiteral("value"));
        }
    } catch (const QString& error) {
        // Not the same as a missing row: the default is answered but not remembered.
        qCritical() << "OneBook::getBookMsg:" << key << error;
        return remembered.isValid() ? remembered : defaultValue;
    }
    qDebug() << "OneBook::getBookMsg:" << key << value;
    // The value is still invalid here when no row was found.
    if (!value.isValid()) {
        value = defaultValue;
    }
    if (inTransaction) {
        return value;
    }
    QMutexLocker locker(&bookMsgMutex);
    // A value stored since the read began may be newer than the one read.
    if (bookMsgStores == stores) {
        bookMsgCache.insert(key, value);
    }
    return value;
}

// Like the getters below, converts on the way out, because a value may come from the cache as it
// was set or from the file as the database returns it. A missing number reads as 0 and a missing
// time as an invalid QDateTime.
QString OneBook::getBookName() { return getBookMsg(QStringLiteral("bookName"), QString()).toString(); }
bool OneBook::setBookName(const QString& name, QString* error)
{
    return setBookMsg(QStringLiteral("bookName"), BookManager::fixFilename(name), error);
}
QString OneBook::getProgress() { return getBookMsg(QStringLiteral("progress"), QStringLiteral("暂无")).toString(); }
bool OneBook::setProgress(const QString& progress, QString* error)
{
    return setBookMsg(QStringLiteral("progress"), progress, error);
}
QDateTime OneBook::getUpdatedAt() { return getBookMsg(QStringLiteral("updatedAt"), QString()).toDateTime(); }
bool OneBook::setUpdatedAt(const QDateTime& time, QString* error)
{
    return setBookMsg(QStringLiteral("updatedAt"), time, error);
}
QDateTime OneBook::getYunUpdatedAt() { return getBookMsg(QStringLiteral("yunUpdatedAt"), QString()).toDateTime(); }
bool OneBook::setYunUpdatedAt(const QDateTime& time, QString* error)
{
    return setBookMsg(QStringLiteral("yunUpdatedAt"), time, error);
}
QString OneBook::getSubNamePrefix()
{
    return getBookMsg(QStringLiteral("subNamePrefix"), QStringLiteral("第%n卷")).toString();
}
bool OneBook::setSubNamePrefix(const QString& prefix, QString* error)
{
    return setBookMsg(QStringLiteral("subNamePrefix"), prefix, error);
}
QString OneBook::getChapNamePrefix()
{
    return getBookMsg(QStringLiteral("chapNamePrefix"), QStringLiteral("第%n章")).toString();
}
bool OneBook::setChapNamePrefix(const QString& prefix, QString* error)
{
    return setBookMsg(QStringLiteral("chapNamePrefix"), prefix, error);
}
// 0 means the selected chapter is in the volume list, 1 that it is in the outline; see
// checkSelectChapter. A missing message therefore counts as the volume list.
int OneBook::getSelectType() { return getBookMsg(QStringLiteral("selectType"), QString()).toInt(); }
bool OneBook::setSelectType(const int& type, QString* error)
{
    return setBookMsg(QStringLiteral("selectType"), type, error);
}
qint64 OneBook::getSelectSub() { return getBookMsg(QStringLiteral("selectSub"), QString()).toLongLong(); }
bool OneBook::setSelectSub(const qint64& id, QString* error)
{
    return setBookMsg(QStringLiteral("selectSub"), id, error);
}
qint64 OneBook::getSelectChap() { return getBookMsg(QStringLiteral("selectChap"), QString()).toLongLong(); }
bool OneBook::setSelectChap(const qint64& id, QString* error)
{
    return setBookMsg(QStringLiteral("selectChap"), id, error);
}
qint64 OneBook::getSelectOutline() { return getBookMsg(QStringLiteral("selectOutline"), QString()).toLongLong(); }
bool OneBook::setSelectOutline(const qint64& id, QString* error)
{
    return setBookMsg(QStringLiteral("selectOutline"), id, error);
}
QDateTime OneBook::getCreatedTime() { return getBookMsg(QStringLiteral("createdTime"), QString()).toDateTime(); }
bool OneBook::setCreatedTime(const QDateTime& time, QString* error)
{
    return setBookMsg(QStringLiteral("createdTime"), time, error);
}
qint64 OneBook::getYunId() { return getBookMsg(QStringLiteral("yunId"), QString()).toLongLong(); }
bool OneBook::setYunId(const qint64& id, QString* error) { return setBookMsg(QStringLiteral("yunId"), id, error); }
float OneBook::getFeePrice() { return getBookMsg(QStringLiteral("feePrice"), QString()).toFloat(); }
bool OneBook::setFeePrice(const float& price, QString* error)
{
    return setBookMsg(QStringLiteral("feePrice"), price, error);
}
QString OneBook::getBookGroup() { return getBookMsg(QStringLiteral("bookGroup"), QString()).toString(); }
bool OneBook::setBookGroup(const QString& group, QString* error)
{
    return setBookMsg(QStringLiteral("bookGroup"), group, error);
}
bool OneBook::setImageUrl(const QString& url, QString* error)
{
    return setBookMsg(QStringLiteral("imageUrl"), url, error);
}
QString OneBook::getIntroduction() { return getBookMsg(QStringLiteral("introduction"), QString()).toString(); }
bool OneBook::setIntroduction(const QString& introduction, QString* error)
{
    return setBookMsg(QStringLiteral("introduction"), introduction, error);
}
int OneBook::getAutoDivider() { return getBookMsg(QStringLiteral("autoDivider"), QString()).toInt(); }
bool OneBook::setAutoDivider(const int& characters, QString* error)
{
    return setBookMsg(QStringLiteral("autoDivider"), characters, error);
}
qint64 OneBook::getUserId() { return getBookMsg(QStringLiteral("userId"), QString()).toLongLong(); }
bool OneBook::setUserId(const qint64& id, QString* error) { return setBookMsg(QStringLiteral("userId"), id, error); }
bool OneBook::isImportUnfinished() { return getBookMsg(QStringLiteral("txtImportUnfinished"), 0).toInt() != 0; }
// Stored as 1 or 0 instead of a bool, which the getter reads back through toInt().
bool OneBook::setImportUnfinished(bool unfinished, QString* error)
{
    return setBookMsg(QStringLiteral("txtImportUnfinished"), unfinished ? 1 : 0, error);
}

bool OneBook::isPullUnfinished() { return getBookMsg(QStringLiteral("pullUnfinished"), 0).toInt() != 0; }
bool OneBook::setPullUnfinished(bool unfinished, QString* error)
{
    return setBookMsg(QStringLiteral("pullUnfinished"), unfinished ? 1 : 0, error);
}

qint64 OneBook::getCloudDeletePending() { return getBookMsg(QStringLiteral("cloudDeletePending"), 0).toLongLong(); }
bool OneBook::setCloudDeletePending(qint64 cloudId, QString* error)
{
    return setBookMsg(QStringLiteral("cloudDeletePending"), cloudId, error);
}

QIcon OneBook::getBookImage()
{
    return QIcon(QPixmap::fromImage(coverImage()));
}

// Two threads may both miss the cache and decode the cover; the lock is not held while reading and
// decoding, so other users of the status record do not wait for that.
QImage OneBook::coverImage()
{
    {
        QMutexLocker locker(&itemDataMutex);
        if (!itemData.cover.isNull()) {
            return itemData.cover;
        }
    }
    const QByteArray bytes = getBookMsg(QStringLiteral("bookImage"), QString()).toByteArray();
    QImage image;
    if (!bytes.isEmpty()) {
        image.loadFromData(bytes);
    }
    // Stored bytes that do not decode show the default cover too (and are kept as they are).
    const bool isDefault = image.isNull();
    if (isDefault) {
        image.load(Constants::IMG_BOOK_DEFAULT_ICON_PATH);
    }
    // Inside a transaction the bytes read may not be committed yet.
    if (TransUtil::inTransaction(master.file)) {
        return image;
    }
    QMutexLocker locker(&itemDataMutex);
    // The image and its default flag change together under the lock, so a copy from getItemData
    // never pairs one cover with the flag of another.
    itemData.cover = image;
    itemData.defaultBookImage = isDefault;
    return image;
}

// Loads nothing itself: the answer describes the cover only after coverImage or setBookImage has
// filled the record.
bool OneBook::isDefaultBookImage() const
{
    QMutexLocker locker(&itemDataMutex);
    return itemData.defaultBookImage;
}

bool OneBook::setBookImage(const QImage& image)
{
    if (image.isNull()) {
        return false;
    }
    // The aspect ratio is ignored, so a 400 x 400 image is squeezed to 120 x 160. The scaled image
    // is both what gets encoded and what is cached, which saves decoding the JPEG again.
    const QImage scaled = image.scaled(COVER_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!setBookMsg(QStringLiteral("bookImage"), imageToBytesArray(scaled))) {
        return false;
    }
    // Shown once the file holds it, as the messages are.
    TransUtil::afterCommit(master.file, [this, self = sharedFromThis(), scaled] {
        // Goes through updateItemData so that the cover and the flag change in one locked step.
        updateItemData([&scaled](BookItemData& data) {
            data.cover = scaled;
            data.defaultBookImage = false;
        });
    });
    // The results of these two writes are not checked: the cover row has been written by now, and
    // it alone decides the return value.
    setImageUrl(QStringLiteral(""));
    setUpdatedAt(QDateTime::currentDateTime());
    return true;
}

BookItemData OneBook::getItemData() const
{
    QMutexLocker locker(&itemDataMutex);
    return itemData;
}

// The lock is not recursive, so change must not call back into getItemData, coverImage,
// isDefaultBookImage or updateItemData; the thread would block on itself.
void OneBook::updateItemData(const std::function<void(BookItemData&)>& change)
{
    QMutexLocker locker(&itemDataMutex);
    change(itemData);
}

ModelMutex& OneBook::modelMutex()
{
    return modelLock;
}

// Recursive, which the edits rely on: insertSubsectionToNext holds it while takeSubs may load the
// list, and getSubs and resetSubOrder then take it again on the same thread.
QRecursiveMutex& OneBook::writerMutex()
{
    return TransUtil::writerLock(master.file);
}

// Builds new volume objects and replaces the whole list, so volumes handed out earlier are no
// longer the ones in it. The returned reference is to the shared list, not to a copy.
QList<QSharedPointer<OneSubsection>>& OneBook::getSubs()
{
    // Taken before the rows are read, so that no other edit changes the links between reading them
    // and writing them back.
    const WriterLocker writer(this);
    QList<QSharedPointer<GvSub>> rows = QueryBuilder<GvSub>(&master.subDao)
                                            .ne(QStringLiteral("subType"), 2)
                                            .eq(QStringLiteral("isDelete"), false)
                                            .list();
    NextSort::sortByNext(rows);
    QList<QSharedPointer<OneSubsection>> subs;
    subs.reserve(rows.size());
    for (const QSharedPointer<GvSub>& row : qAsConst(rows)) {
        subs << getOneSubsection(*row);
    }
    {
        QMutexLocker locker(&modelLock);
        // The list is built aside and published in one step. subsLoaded has to be set before
        // resetSubOrder runs: that calls takeSubs, which for a book without volumes would
        // otherwise load again and end up back here without end.
        cacheSubs = subs;
        subsLoaded = true;
    }
    if (writer.isLocked()) {
        resetSubOrder();
    } else {
        qWarning("OneBook::getSubs: loaded under the model lock, the links are rewritten by the next load");
    }
    return cacheSubs;
}

// An empty list alone does not trigger a load, since a loaded book may have no volumes. The model
// lock is released before getSubs, which needs the writer lock and does database work.
QList<QSharedPointer<OneSubsection>>& OneBook::getCacheSubs(bool resort)
{
    bool load = false;
    {
        QMutexLocker locker(&modelLock);
        load = cacheSubs.isEmpty() && !subsLoaded;
    }
    if (load) {
        return getSubs();
    }
    if (resort) {
        QMutexLocker locker(&modelLock);
        NextSort::sortByNext(cacheSubs);
    }
    return cacheSubs;
}

// The copy can be walked while another thread changes cacheSubs, but the volume objects in it are
// shared, so reading their fields still needs the model lock.
QList<QSharedPointer<OneSubsection>> OneBook::takeSubs()
{
    getCacheSubs(false);
    QMutexLocker locker(&modelLock);
    return cacheSubs;
}

// The links are worked out from the list under the model lock and written after releasing it.
// Without the writer lock nothing is done and the stored links stay as they are.
void OneBook::resetSubOrder()
{
    const WriterLocker writer(this);
    if (!writer.isLocked()) {
        return;
    }
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    QVariantList nexts;
    {
        QMutexLocker locker(&modelLock);
        for (qsizetype i = 0; i < subs.size(); ++i) {
            // Each volume links to the id of the one after it and the last to -1: ids 5, 8, 9 give
            // the links 8, 9, -1.
            nexts << (i + 1 < subs.size() ? subs.at(i + 1)->id() : QVariant(-1));
        }
    }
    for (qsizetype i = 0; i < subs.size(); ++i) {
        subs.at(i)->setSubNext(nexts.at(i));
        subs.at(i)->resetChapOrder();
    }
    // The outline is not in the volume list, so the loop above has not reached its chapters.
    if (const QSharedPointer<OneSubsection> outline = getOutlineSub()) {
        outline->resetChapOrder();
    }
}

QSharedPointer<OneSubsection> OneBook::getOneSubsection(const GvSub& row)
{
    return QSharedPointer<OneSubsection>(new OneSubsection(row, sharedFromThis()));
}

// Only a volume that was found is remembered; while the file has none, each call queries again.
QSharedPointer<OneSubsection>& OneBook::getOutlineSub()
{
    {
        QMutexLocker locker(&modelLock);
        if (outlineSub) {
            return outlineSub;
        }
    }
    const QSharedPointer<GvSub> row = QueryBuilder<GvSub>(&master.subDao).eq(QStringLiteral("subType"), 2).one(true);
    if (row) {
        const QSharedPointer<OneSubsection> outline = getOneSubsection(*row);
        QMutexLocker locker(&modelLock);
        // Another thread may have loaded the outline during the query. The first object stored is
        // kept, so that callers share one object.
        if (!outlineSub) {
            outlineSub = outline;
        }
    }
    return outlineSub;
}

QSharedPointer<OneSubsection> OneBook::getRelateSub()
{
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    QMutexLocker locker(&modelLock);
    for (const QSharedPointer<OneSubsection>& sub : subs) {
        if (sub->sortKind() == 1) {
            return sub;
        }
    }
    // value(0) gives a null pointer for an empty list, where at(0) would be out of range.
    return subs.value(0);
}

QSharedPointer<OneSubsection> OneBook::findSubById(qint64 id)
{
    // Both are fetched before the model lock is taken, since either may have to load from the
    // file.
    const QSharedPointer<OneSubsection> outline = getOutlineSub();
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    QMutexLocker locker(&modelLock);
    if (outline && outline->sortId() == id) {
        return outline;
    }
    for (const QSharedPointer<OneSubsection>& sub : subs) {
        if (sub->sortId() == id) {
            return sub;
        }
    }
    return QSharedPointer<OneSubsection>();
}

// Puts the new row into the chain between two neighbours. With the chain 5, 8 and index 0, the new
// volume takes over the link to 8 and list position 1; if its row gets id 12, volume 5 is relinked
// to 12, giving 5, 12, 8.
QSharedPointer<OneSubsection> OneBook::insertSubsectionToNext(const qint64& index, const QString& name, qint64 yunId,
                                                              QDateTime yunUpdatedAt)
{
    const WriterLocker writer(this);
    try {
        // Inside the try block on purpose: the text it throws is logged below and becomes a null
        // result.
        writer.requireLocked();
        const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
        const QDateTime now = QDateTime::currentDateTime();
        QSharedPointer<OneSubsection> before; // the volume the new one follows
        QVariant next = -1;
        qint64 position = 0;
        {
            QMutexLocker locker(&modelLock);
            // Valid positions run from -1 to the last index; with an empty list the index is not
            // looked at.
            if (!subs.isEmpty() && (index < -1 || index >= subs.size())) {
                throw QStringLiteral("位置 %1 不在分卷列表内").arg(index);
            }
            // At the front no volume links to the new one, so before stays null and only the
            // insert is written.
            if (!subs.isEmpty() && index < 0) {
                next = subs.first()->id();
            } else if (!subs.isEmpty()) {
                before = subs.at(index);
                next = before->subNext();
                position = index + 1;
            }
        }
        GvSub sub(QVariant(), name, 0, next, yunId, yunUpdatedAt, yunUpdatedAt.isValid() ? yunUpdatedAt : now, now,
                  false);
        BookRow::Edits<OneSubsection, GvSub> edits;
        // The insert and the relinking share one transaction, so a failure cannot leave a row
        // outside the chain or a link to a row that was not written.
        TransUtil::transaction(master.file, [&] {
            master.subDao.insert(sub);
            if (before) {
                // The id is known only after the insert, so this edit has to be planned inside the
                // transaction.
                const QVariant id = sub.id();
                edits.add(before, [id](GvSub& row) { row.setSubNext(id); });
                edits.write();
            }
        });
        // Reached only when the transaction did not throw, so after a failure the objects and the
        // list still match the file.
        edits.apply(sharedFromThis());
        const QSharedPointer<OneSubsection> created = getOneSubsection(sub);
        QMutexLocker locker(&modelLock);
        // The position was worked out from an earlier copy of the list; the limit keeps the insert
        // within the list as it is now.
        cacheSubs.insert(qMin<qsizetype>(position, cacheSubs.size()), created);
        return created;
    } catch (const QString& error) {
        qCritical() << "OneBook::insertSubsectionToNext:" << error;
        return QSharedPointer<OneSubsection>();
    }
}

// The target is counted in the list as it stands before the move, so from + 1 means in front of
// the next volume, which is where the volume already is.
bool OneBook::moveSubsection(const qint64& from, const qint64& to)
{
    if (to == from || to == from + 1) {
        return true;
    }
    const WriterLocker writer(this);
    try {
        writer.requireLocked();
        const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
        BookRow::Edits<OneSubsection, GvSub> edits;
        QSharedPointer<OneSubsection> moved;
        qsizetype target = 0;
        {
            QMutexLocker locker(&modelLock);
            if (from < 0 || from >= subs.size() || to < 0) {
                throw QStringLiteral("位置 %1 -> %2 不在分卷列表内").arg(from).arg(to);
            }
            // A target past the end means the end. Only then can the last volume be recognised as
            // staying put: with 3 volumes, from 2 and to 9, the target becomes 3, which is from +
            // 1, and nothing is written.
            target = qMin<qsizetype>(to, subs.size());
            if (target == from + 1) {
                return true;
            }
            moved = subs.at(from);
            BookRow::planMove(subs, from, target, QDateTime::currentDateTime(), &GvSub::subNext, &GvSub::setSubNext,
                              edits);
        }
        TransUtil::transaction(master.file, [&] { edits.write(); });
        edits.apply(sharedFromThis());
        // The list is reordered after the transaction and the changes to the objects, so a failed
        // write leaves the old order.
        QMutexLocker locker(&modelLock);
        BookRow::moveInList(cacheSubs, moved, from, target);
        return true;
    } catch (const QString& error) {
        qCritical() << "OneBook::moveSubsection:" << error;
        return false;
    }
}

QList<QSharedPointer<OneSubsection>> OneBook::getHasDeletedChaptersSubs()
{
    QList<QSharedPointer<OneSubsection>> result;
    try {
        QSqlQuery query = QueryBuilder<GvChapter>(&master.chapterDao)
                              .select(QStringLiteral("distinct subId"))
                              .eq(QStringLiteral("isDelete"), 1)
                              .doQuery();
        // The ids are all read before any is looked up, because the lookups below run queries of
        // their own.
        QList<qint64> ids;
        while (query.next()) {
            ids << query.value(0).toLongLong();
        }
        const QSharedPointer<OneSubsection> outline = getOutlineSub();
        for (const qint64 id : qAsConst(ids)) {
            QSharedPointer<OneSubsection> found = findSubById(id);
            // The null check matters: without an outline, a volume that was not found would
            // compare equal to it.
            if (found && found == outline) {
                result.prepend(found);
                continue;
            }
            if (!found) {
                // findSubById covers the outline and the live volumes only, so a volume that is
                // itself deleted is read by its row. Its object is not cached; an id without a row
                // is left out.
                const QSharedPointer<GvSub> row = master.subDao.findById(id);
                if (row) {
                    found = getOneSubsection(*row);
                }
            }
            if (found) {
                result << found;
            }
        }
    } catch (const QString& error) {
        // The volumes gathered before the failure are still returned, so the result may be
        // incomplete.
        qCritical() << "OneBook::getHasDeletedChaptersSubs:" << error;
    }
    return result;
}

// A type of 1 looks in the outline with selectOutline, 0 in the volume list with selectSub and
// selectChap; any other type gives null.
QSharedPointer<OneChapter> OneBook::checkSelectChapter()
{
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    const int type = getSelectType();
    if (type == 1) {
        const QSharedPointer<OneSubsection> outline = getOutlineSub();
        return outline ? outline->getSelectChapter(getSelectOutline()) : QSharedPointer<OneChapter>();
    }
    if (type != 0) {
        return QSharedPointer<OneChapter>();
    }
    const qsizetype at = indexOfSub(subs, getSelectSub());
    return at >= 0 ? subs.at(at)->getSelectChapter(getSelectChap()) : QSharedPointer<OneChapter>();
}

SelectGroup OneBook::checkSelectGroup()
{
    const QList<QSharedPointer<OneSubsection>> subs = takeSubs();
    if (getSelectType() != 0) {
        return SelectGroup();
    }
    const qsizetype subIndex = indexOfSub(subs, getSelectSub());
    if (subIndex < 0) {
        return SelectGroup();
    }
    const qint64 chapterId = getSelectChap();
    // Fetched before the model lock is taken, because a first request may load the chapters from
    // the file.
    const QList<QSharedPointer<OneChapter>>& chapters = subs.at(subIndex)->getCacheChapters(false);
    QMutexLocker locker(&modelLock);
    for (qsizetype k = 0; k < chapters.size(); ++k) {
        if (chapters.at(k)->sortId() == chapterId) {
            return {true, subIndex, k};
        }
    }
    // Also the answer for a volume without chapters, so a caller has to check that position 0
    // exists before using it.
    return {true, subIndex, 0};
}

// Takes the model lock itself, as the ids are fields of shared objects. The position holds for the
// list passed in, not for a later state of cacheSubs.
qsizetype OneBook::indexOfSub(const QList<QSharedPointer<OneSubsection>>& subs, qint64 id)
{
    QMutexLocker locker(&modelLock);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        if (subs.at(i)->sortId() == id) {
            return i;
        }
    }
    return -1;
}

// Reads the members directly instead of through getOutlineSub or takeSubs, which could start a
// load.
QList<QSharedPointer<OneSubsection>> OneBook::loadedSubs(qint64 id)
{
    QMutexLocker locker(&modelLock);
    QList<QSharedPointer<OneSubsection>> found;
    if (outlineSub && outlineSub->sortId() == id) {
        found << outlineSub;
    }
    for (const QSharedPointer<OneSubsection>& sub : qAsConst(cacheSubs)) {
        if (sub->sortId() == id) {
            found << sub;
        }
    }
    return found;
}

ModelLocker::ModelLocker(QSharedPointer<OneBook> book)
    : book(std::move(book))
{
    // this-> is needed: the parameter has the same name and is empty after the move.
    if (this->book) {
        this->book->modelMutex().lock();
    }
}

ModelLocker::~ModelLocker()
{
    // The body runs before the member is released, so the mutex still exists when it is unlocked,
    // even if this was the last holder of the book.
    if (book) {
        book->modelMutex().unlock();
    }
}

// Trying the lock is allowed even under the model lock, because it does not wait. Waiting there
// could deadlock: one thread would hold the model lock and want the writer lock while the other
// holds the writer lock and wants the model lock. In that case the object stays without the lock.
WriterLocker::WriterLocker(OneBook* book)
{
    if (!book) {
        return;
    }
    QRecursiveMutex& writer = book->writerMutex();
    if (writer.tryLock()) {
        // Set only once the lock is held; isLocked and the destructor both depend on that. The
        // pointer is a plain one, so the caller must keep the book alive for as long as this
        // object exists.
        this->book = book;
    } else if (!book->modelMutex().heldByCurrentThread()) {
        TransUtil::lockWriter(book->getMaster().file);
        this->book = book;
    }
}

WriterLocker::~WriterLocker()
{
    if (book) {
        book->writerMutex().unlock();
    }
}

// The exception is a QString, like the database failures, so an edit's one catch block handles
// both.
void WriterLocker::requireLocked() const
{
    if (!book) {
        qCritical("WriterLocker: a structure edit was asked for while holding the model lock");
        throw QStringLiteral("书籍结构正在修改，请稍后");
    }
}
