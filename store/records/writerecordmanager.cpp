#include "store/records/writerecordmanager.h"

#include "core/appconfig.h"
#include "core/constants.h"
#include "core/encryptutil.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"
#include "store/storefile.h"

#include <QDebug>
#include <QSqlError>

namespace {

// A time as it reads back from its stored text (local time, no zone). Tagging this form
// keeps the tag valid where the text is ambiguous, as in the hour repeated when summer
// time ends.
QDateTime storedForm(const QDateTime& time)
{
    return QDateTime::fromString(time.toString(Qt::ISODateWithMs), Qt::ISODateWithMs);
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
        WriteRecord record(QVariant(), userId, count, fee, useTime, storedForm(now()), isBlackHome, false, QString());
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
    const QString text = QStringLiteral("%1-%2-%3-%4-%5-%6-%7-%8-%9")
                             .arg(QString::number(record.id().toLongLong()),
                                  QString::number(record.userId().toLongLong()),
                                  QString::number(record.count().toLongLong()),
                                  QString::number(record.fee().toDouble(), 'g', 6),
                                  QString::number(record.useTime().toLongLong()),
                                  QString::number(record.createAt().toMSecsSinceEpoch()),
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
    const QList<QSharedPointer<WriteRecord>> rows = QueryBuilder<WriteRecord>(dao)
                                                        .eq(QStringLiteral("userId"), userId)
                                                        .eq(QStringLiteral("upload"), false)
                                                        .eq(QStringLiteral("date(createAt)"), now().date())
                                                        .list();
    QList<QSharedPointer<WriteRecord>> valid;
    for (const QSharedPointer<WriteRecord>& row : rows) {
        try {
            if (row->md5().isEmpty()) {
                // Written before tags existed: counted as reported, never sent.
                row->setUpload(true);
                dao->update(*row, false);
            } else if (row->md5() != recordMd5(*row)) {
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
    return QueryBuilder<WriteRecord>(dao)
        .select(selects)
        .eq(QStringLiteral("userId"), userId)
        .ge(QStringLiteral("createAt"), day.startOfDay())
        .lt(QStringLiteral("createAt"), day.addDays(1).startOfDay())
        .one(false);
}
