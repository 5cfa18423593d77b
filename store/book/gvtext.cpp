#include "store/book/gvtext.h"

GvText::GvText(QObject* parent)
    : QObject(parent)
{
}

GvText::GvText(const QVariant& id,
               const QVariant& chapId,
               const QByteArray& text,
               const QVariant& count,
               const QString& md5,
               const QDateTime& createdAt,
               QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_chapId(chapId)
    , m_text(text)
    , m_count(count)
    , m_md5(md5)
    , m_createdAt(createdAt)
{
}

QVariant GvText::id() const
{
    return m_id;
}

void GvText::setId(const QVariant& id)
{
    m_id = id;
}

QVariant GvText::chapId() const
{
    return m_chapId;
}

void GvText::setChapId(const QVariant& chapId)
{
    m_chapId = chapId;
}

QByteArray GvText::text() const
{
    return m_text;
}

void GvText::setText(const QByteArray& text)
{
    m_text = text;
}

QVariant GvText::count() const
{
    return m_count;
}

void GvText::setCount(const QVariant& count)
{
    m_count = count;
}

QString GvText::md5() const
{
    return m_md5;
}

void GvText::setMd5(const QString& md5)
{
    m_md5 = md5;
}

QDateTime GvText::createdAt() const
{
    return m_createdAt;
}

void GvText::setCreatedAt(const QDateTime& createdAt)
{
    m_createdAt = createdAt;
}

GvTextDao::GvTextDao(const QString& file, QObject* parent)
    : BaseDao<GvText>(file, parent)
{
}

bool GvTextDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,chapId integer,text blob,count integer,md5 text,createdAt text)").arg(table));
    return true;
}
