/*
 * Sets a new group's defaults and creates the table of word groups, whose names must be unique.
 */
#include "store/ssw/groups.h"

Groups::Groups(QObject* parent)
    : QObject(parent)
    , m_id(0)
    , m_user(false)
    , m_used(false)
{
}

SswGroupDao::SswGroupDao(const QString& file, QObject* parent)
    : BaseDao<Groups>(file, parent)
{
}

bool SswGroupDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,name text not null,"
                           "user integer not null,used integer not null)")
                .arg(table));
    // SQLite index names are shared by the whole file, so no other table there can have an index
    // called "name".
    execSql(QStringLiteral("create unique index name on %1(name)").arg(table));
    return true;
}
