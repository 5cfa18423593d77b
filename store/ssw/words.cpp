/*
 * Sets a new word's defaults and creates the table linking each word to its group by id.
 */
#include "store/ssw/words.h"

Words::Words(QObject* parent)
    : QObject(parent)
    , m_id(0)
    , m_groupId(0)
{
}

SswWordDao::SswWordDao(const QString& file, QObject* parent)
    : BaseDao<Words>(file, parent)
{
}

bool SswWordDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,groupId integer not null,"
                           "word text not null)")
                .arg(table));
    // The same word may stand in two groups, so readers across groups need distinct.
    execSql(QStringLiteral("create unique index word on %1(groupId,word)").arg(table));
    return true;
}
