#include "store/book/gvbookmsg.h"

GvBookMsg::GvBookMsg(QObject* parent)
    : QObject(parent)
{
}

QString GvBookMsg::name() const
{
    return m_name;
}

void GvBookMsg::setName(const QString& name)
{
    m_name = name;
}

QVariant GvBookMsg::value() const
{
    return m_value;
}

void GvBookMsg::setValue(const QVariant& value)
{
    m_value = value;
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
