// What a book computes over all its volumes and chapters: its word count, the purge of
// its recycle bin and its cloud status.
#include "books/onebook.h"

#include "books/bookrow.h"
#include "books/onesubsection.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QDebug>
#include <QElapsedTimer>

const QString OneBook::OVER_TIME_SQL = QStringLiteral("datetime(datetime(),'-1 month')");

namespace {

const QString WORD_COUNT = QStringLiteral("wordCount");

// A time in seconds with its milliseconds, from a stored date-time column.
QString secondsOf(const QString& column)
{
    return QStringLiteral("(strftime('%s',%1)-strftime('%S',%1)+strftime('%f',%1))").arg(column);
}

// The milliseconds by which the local time of a chapter's record (aliased id) and of its
// text (aliased subId) are later than the cloud's; null when either time is missing.
const QStringList CHAPTER_TIME_DIFFERENCES = {
    QStringLiteral("(%1-%2) * 1000 as id").arg(secondsOf(QStringLiteral("updatedAt")),
                                               secondsOf(QStringLiteral("yunUpdatedAt"))),
    QStringLiteral("(%1-%2) * 1000 as subId").arg(secondsOf(QStringLiteral("textUpdatedAt")),
                                                  secondsOf(QStringLiteral("yunTextUpdatedAt"))),
};

int differenceBits(const QVariant& milliseconds)
{
    if (milliseconds.isNull()) {
        return 0;
    }
    const qint64 difference = qRound64(milliseconds.toDouble());
    return difference > 0 ? 2 : difference < 0 ? 4 : 0;
}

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

int OneBook::getCloudStatus(bool force)
{
    bool recompute = force;
    {
        QMutexLocker locker(&itemDataMutex);
        if (!force && !cloudStatusDirty && itemData.cloudStatus >= 1) {
            return itemData.cloudStatus;
        }
        // A volume row written while this computation runs asks for the next one.
        recompute = recompute || cloudStatusDirty;
        cloudStatusDirty = false;
    }
    int status = 0;
    if (getYunId() >= 1) {
        status = 1 | BookRow::newerSide(getUpdatedAt(), getYunUpdatedAt());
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

void OneBook::setCloudStatus(int value)
{
    QMutexLocker locker(&itemDataMutex);
    itemData.cloudStatus = value;
    cloudStatusDirty = false;
}

int OneBook::fileCloudStatus()
{
    QElapsedTimer timer;
    timer.start();
    int status = 0;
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
    qDebug() << "OneBook::getCloudStatus" << timer.elapsed();
    // Every chapter row, outline entries and the recycle bin included.
    const QList<QSharedPointer<GvChapter>> chapters =
        QueryBuilder<GvChapter>(&master.chapterDao).select(CHAPTER_TIME_DIFFERENCES).list();
    for (const QSharedPointer<GvChapter>& chapter : chapters) {
        status |= differenceBits(chapter->id()) | differenceBits(chapter->subId());
    }
    qDebug() << "OneBook::getCloudStatus" << timer.elapsed();
    return status;
}

void OneBook::markCloudStatusDirty()
{
    QMutexLocker locker(&itemDataMutex);
    cloudStatusDirty = true;
}
