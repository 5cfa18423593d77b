/*
 * Sets up the name/value table, where the text primary key allows one row per name and is what
 * save() looks a pair up by.
 */
#include "store/book/gvbookmsg.h"

GvBookMsg::GvBookMsg(QObject* parent)
    : QObject(parent)
{
}

GvBookMsgDao::GvBookMsgDao(const QString& file, QObject* parent)
    : BaseDao<GvBookMsg>(file, parent)
{
}

QString GvBookMsgDao::tableSql(const QString& table)
{
    return QStringLiteral("create table %1(name text primary key not null,value text)")
        .arg(table);
}

bool GvBookMsgDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    return true;
}
