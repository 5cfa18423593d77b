/*
 * Builds volume records, gives the chain sort its numbers and creates the volume table. After
 * BaseDao has filled the records, sortByNext reads id, subNext and subType from them to find each
 * one's place. The order of volumes therefore lives in the rows' links, not in their ids or the
 * order of a select.
 */
#include "store/book/gvsub.h"

GvSub::GvSub(QObject* parent)
    : NextSort(parent)
{
}

GvSub::GvSub(const QVariant& id,
             const QString& name,
             const QVariant& subType,
             const QVariant& subNext,
             const QVariant& yunId,
             const QDateTime& yunUpdatedAt,
             const QDateTime& updatedAt,
             const QDateTime& createdAt,
             const QVariant& isDelete,
             QObject* parent)
    : NextSort(parent)
    , m_id(id)
    , m_name(name)
    , m_subType(subType)
    , m_subNext(subNext)
    , m_yunId(yunId)
    , m_yunUpdatedAt(yunUpdatedAt)
    , m_updatedAt(updatedAt)
    , m_createdAt(createdAt)
    , m_isDelete(isDelete)
{
}

GvSub::GvSub(const GvSub& other)
    : GvSub(other.m_id,
            other.m_name,
            other.m_subType,
            other.m_subNext,
            other.m_yunId,
            other.m_yunUpdatedAt,
            other.m_updatedAt,
            other.m_createdAt,
            other.m_isDelete)
{
}

qint64 GvSub::sortId() const
{
    return m_id.toLongLong();
}

qint64 GvSub::sortNextId() const
{
    return m_subNext.toLongLong();
}

int GvSub::sortKind() const
{
    // An unset subType gives 0, so that volume is placed by its link; 1 puts it in front whatever
    // its link says.
    return m_subType.toInt();
}

GvSubDao::GvSubDao(const QString& file, QObject* parent)
    : BaseDao<GvSub>(file, parent)
{
}

QString GvSubDao::tableSql(const QString& table)
{
    // Nothing here makes subNext unique or ties it to an existing id, so broken chains can be
    // stored and are left to the sort.
    return QStringLiteral("create table %1(id integer primary key autoincrement not null,name text not null,"
                           "subType integer not null,subNext integer not null,yunId integer,yunUpdatedAt text,"
                           "updatedAt text,createdAt text,isDelete integer not null)")
        .arg(table);
}

bool GvSubDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    return true;
}
