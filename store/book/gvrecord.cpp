#include "store/book/gvrecord.h"

GvRecord::GvRecord(QObject* parent)
    : QObject(parent)
{
}

GvRecordDao::GvRecordDao(const QString& file, QObject* parent)
    : BaseDao<GvRecord>(file, parent)
{
}

bool GvRecordDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,count integer not null,"
                           "createdAt text)")
                .arg(table));
    return true;
}
