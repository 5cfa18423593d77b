#include "store/records/writerecordmanager.h"

#include "core/appconfig.h"
#include "core/constants.h"
#include "core/encryptutil.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"
#include "store/storefile.h"

#include <QDebug>
#include <QSqlError>

#include <algorithm>

namespace {

// The instants a stored local time can stand for: one, or two in the hour repeated when
// summer time ends. Which of the two the text reads back as is up to the C library, so a
// row made in that hour must be checked against both.
QList<qint64> instantsOf(const QDateTime& local)
{
    const qint64 wall = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    QList<qint64> instants;
    for (const QDateTime& near : {local.addDays(-1), local.addDays(1)}) {
        const qint64 instant = wall - near.offsetFromUtc() * qint64(1000);
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(instant);
        if (back.date() == local.date() && back.time() == local.time() && !instants.contains(instant)) {
            instants << instant;
        }
    }
    return instants.isEmpty() ? QList<qint64>{local.toMSecsSinceEpoch()} : instants;
}

} // namespace

WriteRecordManager::WriteRecordManager(const QString& file, QObject* parent)
    : QObject(parent)
    , file(file)
    , dao(new WriteRecordDao(file, this))
    , clock([] { return QDateTime::currentDateTime(); })
{
    dao->checkTable();
}

WriteRecordManager* WriteRecordManager::getInstance()
{
    static WriteRecordManager* const instance =
        new WriteRecordManager(storeFile(Constants::getRecordPath(), QStringLiteral("records.db")));
    return instance;
}

bool WriteRecordManager::insert(qint64 userId, qint64 count, qint64 useTime, double fee, bool isBlackHome)
{
    QSqlDatabase db = DBUtil::getDatabase(file);
    if (!db.transaction()) {
        qCritical() << "WriteRecordManager::insert:" << db.lastError().text();
        return false;
    }
    try {
        WriteRecord record(QVariant(), userId, count, fee, useTime, now(), isBlackHome, false, QString());
        dao->insert(record);
        record.setMd5(recordMd5(record));
        dao->update(record, false);
        if (!db.commit()) {
            throw db.lastError().text();
        }
        return true;
    } catch (const QString& reason) {
        qCritical() << "WriteRecordManager::insert:" << reason;
        db.rollback();
        return false;
    }
}

QString WriteRecordManager::recordMd5(const WriteRecord& record) const
{
    return tagOf(record, record.createAt().toMSecsSinceEpoch());
}

QString WriteRecordManager::tagOf(const WriteRecord& record, qint64 createAtMs) const
{
    const QString text = QStringLiteral("%1-%2-%3-%4-%5-%6-%7-%8-%9")
                             .arg(QString::number(record.id().toLongLong()),
                                  QString::number(record.userId().toLongLong()),
                                  QString::number(record.count().toLongLong()),
                                  QString::number(record.fee().toDouble(), 'g', 6),
                                  QString::number(record.useTime().toLongLong()),
                                  QString::number(createAtMs),
                                  QString::number(record.isBlackHome().toBool() ? 1 : 0),
                                  QString::number(record.upload().toBool() ? 1 : 0),
                                  AppConfig::get(AppConfig::RecordSalt));
    return EncryptUtil::md5(text.toUtf8());
}

QList<QPair<qint64, qint64>> WriteRecordManager::getWordRecord(qint64 userId, bool month)
{
    const QDate today = now().date();
    const QDate first = month ? QDate(today.year(), today.month(), 1) : today.addDays(1 - today.dayOfWeek());
    const int days = month ? today.daysInMonth() : 7;
    QList<QPair<qint64, qint64>> record;
    for (int i = 0; i < days; ++i) {
        const QDate day = first.addDays(i);
        const QSharedPointer<WriteRecord> sum = sums(userId, {QStringLiteral("sum(count) count")}, day);
        record << qMakePair(day.startOfDay().toMSecsSinceEpoch(), sum ? sum->count().toLongLong() : 0);
    }
    return record;
}

QPair<qint64, qint64> WriteRecordManager::getTodayWordCountAndTime(qint64 userId)
{
    const QSharedPointer<WriteRecord> sum =
        sums(userId, {QStringLiteral("sum(count) count"), QStringLiteral("sum(useTime) useTime")}, now().date());
    return sum ? qMakePair(sum->count().toLongLong(), sum->useTime().toLongLong()) : qMakePair(qint64(0), qint64(0));
}

QList<QSharedPointer<WriteRecord>> WriteRecordManager::todayNotUploadRecord(qint64 userId)
{
    // The lower bound on createAt adds nothing to the day's condition but lets SQLite
    // start from the createAt index (see sums()).
    const QDate today = now().date();
    const QList<QSharedPointer<WriteRecord>> rows = QueryBuilder<WriteRecord>(dao)
                                                        .eq(QStringLiteral("+userId"), userId)
                                                        .eq(QStringLiteral("upload"), false)
                                                        .eq(QStringLiteral("date(createAt)"), today)
                                                        .ge(QStringLiteral("createAt"), today.startOfDay())
                                                        .list();
    QList<QSharedPointer<WriteRecord>> valid;
    for (const QSharedPointer<WriteRecord>& row : rows) {
        try {
            if (row->md5().isEmpty()) {
                // Written before tags existed: counted as reported, never sent.
                row->setUpload(true);
                dao->update(*row, false);
            } else if (!tagHolds(*row)) {
                dao->deleteById(row->id());
            } else {
                valid << row;
            }
        } catch (const QString& reason) {
            qCritical() << "WriteRecordManager::todayNotUploadRecord:" << reason;
        }
    }
    return valid;
}

void WriteRecordManager::uploadFinish(const QList<QSharedPointer<WriteRecord>>& records)
{
    for (const QSharedPointer<WriteRecord>& record : records) {
        record->setUpload(true);
        record->setMd5(QStringLiteral(""));
        try {
            dao->update(*record, false);
        } catch (const QString& reason) {
            qCritical() << "WriteRecordManager::uploadFinish:" << reason;
        }
    }
}

bool WriteRecordManager::tagHolds(const WriteRecord& record) const
{
    // The instant the row was tagged with is nearly always the one its time reads as now;
    // only the repeated autumn hour needs the search over both instants.
    if (record.md5() == recordMd5(record)) {
        return true;
    }
    const QList<qint64> instants = instantsOf(record.createAt());
    return std::any_of(instants.cbegin(), instants.cend(),
                       [&](qint64 instant) { return record.md5() == tagOf(record, instant); });
}

void WriteRecordManager::setClock(const Clock& clock)
{
    this->clock = clock;
}

QDateTime WriteRecordManager::now() const
{
    return clock().toLocalTime();
}

QSharedPointer<WriteRecord> WriteRecordManager::sums(qint64 userId, const QStringList& selects, const QDate& day)
{
    // Times are bound in their stored text form, which orders like the times themselves.
    // "+userId" keeps SQLite on the createAt index: on one machine nearly every row is one
    // user's, so the userId index would walk the whole table for each day.
    return QueryBuilder<WriteRecord>(dao)
        .select(selects)
        .eq(QStringLiteral("+userId"), userId)
        .ge(QStringLiteral("createAt"), day.startOfDay())
        .lt(QStringLiteral("createAt"), day.addDays(1).startOfDay())
        .one(false);
}
