#include "store/book/gvrecord.h"

GvRecord::GvRecord(QObject* parent)
    : QObject(parent)
{
}

QVariant GvRecord::id() const
{
    return m_id;
}

void GvRecord::setId(const QVariant& id)
{
    m_id = id;
}

QVariant GvRecord::count() const
{
    return m_count;
}

void GvRecord::setCount(const QVariant& count)
{
    m_count = count;
}

QDateTime GvRecord::createdAt() const
{
    return m_createdAt;
}

void GvRecord::setCreatedAt(const QDateTime& createdAt)
{
    m_createdAt = createdAt;
}

GvRecordDao::GvRecordDao(const QString& file, QObject* parent)
    : BaseDao<GvRecord>(file, parent)
{
}

bool GvRecordDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,count integer not null,createdAt text)").arg(table));
    return true;
}
