#include "store/book/gvbookmsg.h"

GvBookMsg::GvBookMsg(QObject* parent)
    : QObject(parent)
{
}

GvBookMsgDao::GvBookMsgDao(const QString& file, QObject* parent)
    : BaseDao<GvBookMsg>(file, parent)
{
}

bool GvBookMsgDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(name text primary key not null,value text)").arg(table));
    return true;
}
