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

// Over the live chapter rows of live volumes with a record time: the cloud status bits of
// OneChapter::getCloudStatus (2, 4 and 16, column 0 to 2 being 1 when some row has the
// bit; a chapter pulled without its text, 21, counts for none), times compared to the
// millisecond. One pass of the database, no rows brought over.
QString chapterSidesSql()
{
    // Per row: the four times as Julian days (null when missing); r the record's side (1
    // same, 2 newer here, 4 newer in the cloud), t the text's (4 when the local text time
    // is the earlier, else 2), n 16 without a local text time, s whether md5 and both
    // times equal their cloud marks.
    return QStringLiteral(
        "with j as materialized (select coalesce(md5, '') = coalesce(yunMd5, '') as m, julianday(updatedAt) as u, "
        "julianday(yunUpdatedAt) as yu, julianday(textUpdatedAt) as tu, julianday(yunTextUpdatedAt) as ytu "
        "from GvChapter where isDelete = 0 and subId in (select id from GvSub where isDelete = 0)), "
        "d as (select m, case when yu is null then 2 when round((u - yu) * 86400000) = 0 then 1 "
        "when round((u - yu) * 86400000) > 0 then 2 else 4 end as r, "
        "case when tu is null then (ytu is not null) * 2 + 2 when ytu is null then 2 "
        "when round((tu - ytu) * 86400000) < 0 then 4 else 2 end as t, (tu is null) * 16 as n, "
        "coalesce(round((tu - ytu) * 86400000) = 0, tu is null and ytu is null) as st from j where u is not null), "
        "c as (select case when m and st and r = 1 then 1 else r | t | n end as v from d) "
        "select max((v & 2) > 0), max((v & 4) > 0), max((v & 16) > 0) from c where v != 21");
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

bool OneBook::forgetCloudCopy()
{
    try {
        TransUtil::transaction(master.file, [this] {
            master.execSql(QStringLiteral("update GvSub set yunId=0,yunUpdatedAt=null"));
            master.execSql(
                QStringLiteral("update GvChapter set yunId=0,yunMd5=null,yunUpdatedAt=null,yunTextUpdatedAt=null"));
            // A pull left half way has nothing left to complete: the book goes up as it is.
            if (!setYunId(0) || !setYunUpdatedAt(QDateTime()) || !setPullUnfinished(false)) {
                throw QStringLiteral("书籍信息写入失败");
            }
        });
    } catch (const QString& error) {
        qCritical() << "OneBook::forgetCloudCopy:" << error;
        return false;
    }
    // The loaded objects follow the file; lists not loaded yet are read from it later.
    getCacheSubs(false);
    QList<QSharedPointer<OneSubsection>> volumes;
    {
        ModelLocker locker(sharedFromThis());
        volumes = cacheSubs;
        if (outlineSub) {
            volumes << outlineSub;
        }
    }
    {
        ModelLocker locker(sharedFromThis());
        for (const QSharedPointer<OneSubsection>& volume : std::as_const(volumes)) {
            volume->GvSub::setYunId(0);
            volume->GvSub::setYunUpdatedAt(QDateTime());
            for (const auto* list : {&volume->chapters, &volume->deletedChapters}) {
                for (const QSharedPointer<OneChapter>& chapter : *list) {
                    chapter->GvChapter::setYunId(0);
                    chapter->GvChapter::setYunMd5(QString());
                    chapter->GvChapter::setYunUpdatedAt(QDateTime());
                    chapter->GvChapter::setYunTextUpdatedAt(QDateTime());
                }
            }
            volume->markChaptersChanged();
        }
    }
    markCloudStatusDirty();
    return true;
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
    // The chapters by the rule of OneChapter::getCloudStatus, outline entries included.
    try {
        QSqlQuery query = master.execSql(CHAPTER_SIDES_SQL);
        if (query.next()) {
            if (query.value(0).toInt() == 1) {
                status |= CloudFlag::LocalNewer;
            }
            if (query.value(1).toInt() == 1) {
                status |= CloudFlag::CloudNewer;
            }
            if (query.value(2).toInt() == 1) {
                status |= CloudFlag::TextPending;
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
