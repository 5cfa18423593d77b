/*
 * Creates writing records and holds the SQL for their table: making it, indexing it by user and
 * time, and adding the tag column to an older one. Column names match the record's properties,
 * through which rows are read and written.
 */
#include "store/records/writerecord.h"

WriteRecord::WriteRecord(QObject* parent)
    : QObject(parent)
{
}

WriteRecord::WriteRecord(const QVariant& id,
                         const QVariant& userId,
                         const QVariant& count,
                         const QVariant& fee,
                         const QVariant& useTime,
                         const QDateTime& createAt,
                         const QVariant& isBlackHome,
                         const QVariant& upload,
                         const QString& md5,
                         QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_userId(userId)
    , m_count(count)
    , m_fee(fee)
    , m_useTime(useTime)
    , m_createAt(createAt)
    , m_isBlackHome(isBlackHome)
    , m_upload(upload)
    , m_md5(md5)
{
}

WriteRecordDao::WriteRecordDao(const QString& file, QObject* parent)
    : BaseDao<WriteRecord>(file, parent)
{
}

bool WriteRecordDao::createTable(const QString& table)
{
    // The integer primary key is SQLite's row id, so a null id is assigned on insert. md5 stays
    // nullable because the tag covers that id and can only follow it.
    execSql(QStringLiteral("create table %1(id integer primary key not null,userId integer not null,"
                           "count integer not null,fee real not null,useTime integer not null,"
                           "createAt integer not null,isBlackHome integer not null,upload integer not null,md5 text)")
                .arg(table));
    execSql(QStringLiteral("create index userId on %1(userId)").arg(table));
    execSql(QStringLiteral("create index createAt on %1(createAt)").arg(table));
    return true;
}

int WriteRecordDao::version()
{
    return 1;
}

bool WriteRecordDao::upgrade(const QString& table, int oldVersion, int /*newVersion*/)
{
    // From version 0 the column is added; at 1 it already exists, and adding it again would fail.
    if (oldVersion <= 0) {
        // Rows written before the tag existed keep a NULL tag.
        execSql(QStringLiteral(" ALTER TABLE %1 ADD md5 text").arg(table));
    }
    return true;
}
