#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// One chapter save that added typed characters: who wrote, how many characters, the
// writing time (ms), their fee value, and whether the row was reported to the service.
// md5 is the row's integrity tag (WriteRecordManager::recordMd5), empty once reported.
class WriteRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QVariant userId READ userId WRITE setUserId)
    Q_PROPERTY(QVariant count READ count WRITE setCount)
    Q_PROPERTY(QVariant fee READ fee WRITE setFee)
    Q_PROPERTY(QVariant useTime READ useTime WRITE setUseTime)
    Q_PROPERTY(QDateTime createAt READ createAt WRITE setCreateAt)
    Q_PROPERTY(QVariant isBlackHome READ isBlackHome WRITE setIsBlackHome)
    Q_PROPERTY(QVariant upload READ upload WRITE setUpload)
    Q_PROPERTY(QString md5 READ md5 WRITE setMd5)

public:
    explicit WriteRecord(QObject* parent = nullptr);
    WriteRecord(const QVariant& id,
                const QVariant& userId,
                const QVariant& count,
                const QVariant& fee,
                const QVariant& useTime,
                const QDateTime& createAt,
                const QVariant& isBlackHome,
                const QVariant& upload,
                const QString& md5,
                QObject* parent = nullptr);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QVariant, userId, setUserId)
    GV_COLUMN(QVariant, count, setCount)
    GV_COLUMN(QVariant, fee, setFee)
    GV_COLUMN(QVariant, useTime, setUseTime)
    GV_COLUMN(QDateTime, createAt, setCreateAt)
    GV_COLUMN(QVariant, isBlackHome, setIsBlackHome)
    GV_COLUMN(QVariant, upload, setUpload)
    GV_COLUMN(QString, md5, setMd5)
};

// The WriteRecord table of records.db. Version 1 added the md5 column.
class WriteRecordDao : public BaseDao<WriteRecord>
{
public:
    explicit WriteRecordDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    int version() override;
    bool upgrade(const QString& table, int oldVersion, int newVersion) override;
};
