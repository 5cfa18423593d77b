/*
 * Stores chapter texts as blobs and keeps their table's schema. createTable makes the bare table
 * and then runs upgrade from version 0, so new and old files get the chapId index from the same
 * statement.
 */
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

GvTextDao::GvTextDao(const QString& file, QObject* parent)
    : BaseDao<GvText>(file, parent)
{
}

QString GvTextDao::tableSql(const QString& table)
{
    // chapId is not unique, which lets one chapter own several texts.
    return QStringLiteral("create table %1(id integer primary key autoincrement not null,chapId integer,text blob,"
                           "count integer,md5 text,createdAt text)")
        .arg(table);
}

bool GvTextDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    upgrade(table, 0, version());
    return true;
}

int GvTextDao::version()
{
    return 1;
}

bool GvTextDao::upgrade(const QString& table, int oldVersion, int /*newVersion*/)
{
    if (oldVersion <= 0) {
        // With "if not exists" the step can run again on a table that already has the index.
        execSql(QStringLiteral("create index if not exists chapId on %1(chapId)").arg(table));
    }
    return true;
}
