// What a book computes over all its volumes and chapters: its word count, the purge of
// its recycle bin and its cloud status.
#include "books/onebook.h"

#include "books/bookrow.h"
#include "books/onesubsection.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QDebug>

const QString OneBook::OVER_TIME_SQL = QStringLiteral("datetime(datetime(),'-1 month')");

namespace {

const QString WORD_COUNT = QStringLiteral("wordCount");

// Over every chapter row: whether some local time (of the record or of its text) is later
// than the cloud's (column 0 is 1) and whether some is earlier (column 1 is 1), to the
// millisecond; rows missing a time count for neither. One pass of the database, no rows
// brought over.
QString chapterSidesSql()
{
    const auto difference = [](const QString& local, const QString& cloud) {
        return QStringLiteral("round((julianday(%1)-julianday(%2))*86400000)").arg(local, cloud);
    };
    return QStringLiteral("with d as materialized (select %1 as a, %2 as b from GvChapter) "
                          "select max(a>0 or b>0), max(a<0 or b<0) from d")
        .arg(difference(QStringLiteral("updatedAt"), QStringLiteral("yunUpdatedAt")),
             difference(QStringLiteral("textUpdatedAt"), QStringLiteral("yunTextUpdatedAt")));
}

const QString CHAPTER_SIDES_SQL = chapterSidesSql();

} // namespace

qint64 OneBook::getAllWordCount(bool force)
{
    if (!force) {
        QMutexLocker locker(&bookMsgMutex);
        const auto cached = bookMsgCache.constFind(WORD_COUNT);
        if (cached != bookMsgCache.cend()) {
            return cached->toLongLong();
        }
    }
    qint64 count = 0;
    try {
        // The outline volume's entries are notes, not words of the book.
        QSqlQuery query = master.execSql(QStringLiteral("select sum(count) from GvChapter where isDelete = 0 and "
                                                        "subId not in (select id from GvSub where subType = 2)"));
        if (query.next()) {
            count = query.value(0).toLongLong();
        }
    } catch (const QString& error) {
        qCritical() << "OneBook::getAllWordCount:" << error;
    }
    QMutexLocker locker(&bookMsgMutex);
    bookMsgCache.insert(WORD_COUNT, count);
    return count;
}

void OneBook::deleteOverTimeRecycle()
{
    try {
        TransUtil::transaction(master.file, [this] {
            master.execSql(QStringLiteral("delete from GvText where chapId in (select id from GvChapter where "
                                          "isDelete = 1 and datetime(updatedAt) < %1)")
                               .arg(OVER_TIME_SQL));
            master.execSql(
                QStringLiteral("delete from GvChapter where isDelete = 1 and datetime(updatedAt) < %1").arg(OVER_TIME_SQL));
        });
    } catch (const QString& error) {
        qCritical() << "OneBook::deleteOverTimeRecycle:" << error;
    }
    try {
        master.execSql(QStringLiteral("delete from GvSub where GvSub.isDelete = 1 and GvSub.subType = 0 and (select "
                                      "count(1) from GvChapter where GvChapter.subId = GvSub.id) == 0"));
    } catch (const QString& error) {
        qCritical() << "OneBook::deleteOverTimeRecycle:" << error;
    }
}

CloudState OneBook::getCloudStatus(bool force)
{
    bool recompute = force;
    {
        QMutexLocker locker(&itemDataMutex);
        if (!force && !cloudStatusDirty && itemData.cloudStatus) {
            return itemData.cloudStatus;
        }
        // A volume row written while this computation runs asks for the next one.
        recompute = recompute || cloudStatusDirty;
        cloudStatusDirty = false;
    }
    CloudState status;
    if (getYunId() >= 1) {
        status = CloudFlag::InStep | BookRow::newerSide(getUpdatedAt(), getYunUpdatedAt());
        QList<QSharedPointer<OneSubsection>> subs;
        {
            QMutexLocker locker(&modelLock);
            subs = cacheSubs;
        }
        if (subs.isEmpty()) {
            status |= fileCloudStatus();
        } else {
            subs << getOutlineSub();
            for (const QSharedPointer<OneSubsection>& sub : qAsConst(subs)) {
                if (sub) {
                    status |= sub->getCloudStatus(recompute);
                }
            }
        }
    }
    QMutexLocker locker(&itemDataMutex);
    itemData.cloudStatus = status;
    return status;
}

void OneBook::setCloudStatus(CloudState value)
{
    QMutexLocker locker(&itemDataMutex);
    itemData.cloudStatus = value;
    cloudStatusDirty = false;
}

CloudState OneBook::fileCloudStatus()
{
    CloudState status;
    const QList<QSharedPointer<GvSub>> subs =
        QueryBuilder<GvSub>(&master.subDao)
            .select({QStringLiteral("subType"), QStringLiteral("updatedAt"), QStringLiteral("yunUpdatedAt")})
            .eq(QStringLiteral("isDelete"), false)
            .list();
    for (const QSharedPointer<GvSub>& sub : subs) {
        if (!sub->subType().isNull() && sub->subType().toLongLong() == 0) {
            status |= BookRow::newerSide(sub->updatedAt(), sub->yunUpdatedAt());
        }
    }
    // Every chapter row, outline entries and the recycle bin included.
    try {
        QSqlQuery query = master.execSql(CHAPTER_SIDES_SQL);
        if (query.next()) {
            if (query.value(0).toInt() == 1) {
                status |= CloudFlag::LocalNewer;
            }
            if (query.value(1).toInt() == 1) {
                status |= CloudFlag::CloudNewer;
            }
        }
    } catch (const QString& error) {
        qCritical() << "OneBook::fileCloudStatus:" << error;
    }
    return status;
}

void OneBook::markCloudStatusDirty()
{
    QMutexLocker locker(&itemDataMutex);
    cloudStatusDirty = true;
}
