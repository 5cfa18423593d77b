/*
 * Sets up the phrase table, keyed by the phrase itself so that inserting the same one twice fails,
 * with an index on its sort number.
 */
#include "store/book/quickinput.h"

QuickInput::QuickInput(QObject* parent)
    : QObject(parent)
{
}

QuickInputDao::QuickInputDao(const QString& file, QObject* parent)
    : BaseDao<QuickInput>(file, parent)
{
}

QString QuickInputDao::tableSql(const QString& table)
{
    return QStringLiteral("create table %1(name text primary key not null,sort integer not null)").arg(table);
}

bool QuickInputDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    execSql(QStringLiteral("create index sort on %1(sort)").arg(table));
    return true;
}
