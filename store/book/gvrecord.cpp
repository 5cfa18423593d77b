/*
 * Sets up a table of counts with creation times; its autoincrement key supplies the id of a new
 * row and does not reuse those of deleted rows.
 */
#include "store/book/gvrecord.h"

GvRecord::GvRecord(QObject* parent)
    : QObject(parent)
{
}

GvRecordDao::GvRecordDao(const QString& file, QObject* parent)
    : BaseDao<GvRecord>(file, parent)
{
}

QString GvRecordDao::tableSql(const QString& table)
{
    return QStringLiteral("create table %1(id integer primary key autoincrement not null,count integer not null,"
                          "createdAt text)")
        .arg(table);
}

bool GvRecordDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    return true;
}
