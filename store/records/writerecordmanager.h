#pragma once

#include "store/records/writerecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>

#include <functional>

// The writing records of records.db: one row per chapter save that added characters,
// day totals for the statistics, and the day's unreported rows for the upload. Every row
// carries an integrity tag over its fields and the configured salt word; a row whose tag
// no longer matches is deleted when the day's rows are collected instead of being
// reported. Inserts come from pool threads, everything else from the GUI thread; each
// thread works on its own connection.
class WriteRecordManager : public QObject
{
public:
    // Supplies "now" for new rows and for the day windows.
    using Clock = std::function<QDateTime()>;

    // The store over file, its table checked (made, or upgraded to the tagged form).
    explicit WriteRecordManager(const QString& file, QObject* parent = nullptr);

    // The one store over records.db in the data folder's settings folder, made on the
    // first call from whichever thread comes first; lives until the process ends.
    static WriteRecordManager* getInstance();

    // Adds one row made now and tags it, all in one transaction; false (logged) when
    // anything failed, and then no part of the row stays.
    bool insert(qint64 userId, qint64 count, qint64 useTime, double fee, bool isBlackHome);
    // The integrity tag of the record's current values: upper-case MD5 of
    // "id-userId-count-fee-useTime-createAtMs-isBlackHome-upload-salt".
    QString recordMd5(const WriteRecord& record) const;
    // (start of the day in ms since the epoch, characters written that day) for each day
    // of this week from Monday, or of this month from the 1st, days after today included.
    QList<QPair<qint64, qint64>> getWordRecord(qint64 userId, bool month);
    // (characters, writing ms) of today; (0, 0) when there are none.
    QPair<qint64, qint64> getTodayWordCountAndTime(qint64 userId);
    // Today's unreported rows of the user whose tags hold. On the way, rows without a tag
    // are flagged reported and rows whose tag fails are deleted; neither is returned.
    QList<QSharedPointer<WriteRecord>> todayNotUploadRecord(qint64 userId);
    // Flags the rows reported and clears their tags; a failing row is logged and the
    // others are still written.
    void uploadFinish(const QList<QSharedPointer<WriteRecord>>& records);

    // Replaces the clock (the system's local time by default). Set it before the store is
    // used from other threads.
    void setClock(const Clock& clock);

private:
    QDateTime now() const;
    QString tagOf(const WriteRecord& record, qint64 createAtMs) const;
    // Whether the record's tag matches its fields, for any instant its stored time
    // stands for.
    bool tagHolds(const WriteRecord& record) const;
    // Sums of the selected columns over the user's rows made on day (local midnight to
    // midnight); null when the query failed.
    QSharedPointer<WriteRecord> sums(qint64 userId, const QStringList& selects, const QDate& day);

    QString file;
    WriteRecordDao* dao;
    Clock clock;
};
