/*
 * Builds chapter records, hands the chain sort its numbers and keeps the schema of the chapter
 * table. BaseDao fills a record through its properties; sortByNext then reads id and nextId from
 * it as integers. createTable makes the table and its index, while upgrade only corrects rows that
 * an older table already holds. Both return true only after their statements ran, as a failed one
 * is thrown.
 */
#include "store/book/gvchapter.h"

GvChapter::GvChapter(QObject* parent)
    : NextSort(parent)
{
}

// createdAt comes before textUpdatedAt here, though the properties are declared the other way
// round. Both are QDateTime, so swapped arguments would compile unnoticed.
GvChapter::GvChapter(const QVariant& id,
                     const QVariant& subId,
                     const QString& name,
                     const QVariant& count,
                     const QVariant& selection,
                     const QVariant& textId,
                     const QVariant& nextId,
                     const QVariant& yunId,
                     const QString& md5,
                     const QString& yunMd5,
                     const QDateTime& yunUpdatedAt,
                     const QDateTime& yunTextUpdatedAt,
                     const QDateTime& updatedAt,
                     const QDateTime& createdAt,
                     const QDateTime& textUpdatedAt,
                     const QVariant& isDelete,
                     QObject* parent)
    : NextSort(parent)
    , m_id(id)
    , m_subId(subId)
    , m_name(name)
    , m_count(count)
    , m_selection(selection)
    , m_textId(textId)
    , m_nextId(nextId)
    , m_yunId(yunId)
    , m_md5(md5)
    , m_yunMd5(yunMd5)
    , m_yunUpdatedAt(yunUpdatedAt)
    , m_yunTextUpdatedAt(yunTextUpdatedAt)
    , m_updatedAt(updatedAt)
    , m_textUpdatedAt(textUpdatedAt)
    , m_createdAt(createdAt)
    , m_isDelete(isDelete)
{
}

// QObject has no copy constructor, so the values go through the long one. A column missing from
// this list would silently be unset in copies.
GvChapter::GvChapter(const GvChapter& other)
    : GvChapter(other.m_id,
                other.m_subId,
                other.m_name,
                other.m_count,
                other.m_selection,
                other.m_textId,
                other.m_nextId,
                other.m_yunId,
                other.m_md5,
                other.m_yunMd5,
                other.m_yunUpdatedAt,
                other.m_yunTextUpdatedAt,
                other.m_updatedAt,
                other.m_createdAt,
                other.m_textUpdatedAt,
                other.m_isDelete)
{
}

qint64 GvChapter::sortId() const
{
    return m_id.toLongLong();
}

qint64 GvChapter::sortNextId() const
{
    return m_nextId.toLongLong();
}

int GvChapter::sortKind() const
{
    // The same for every chapter, so the sort places chapters by their links alone and pulls none
    // to the front.
    return 0;
}

GvChapterDao::GvChapterDao(const QString& file, QObject* parent)
    : BaseDao<GvChapter>(file, parent)
{
}

QString GvChapterDao::tableSql(const QString& table)
{
    // insert leaves out invalid values and these columns have no defaults, so subId, count,
    // textId, nextId and isDelete must be set before a chapter is inserted.
    return QStringLiteral("create table %1(id integer primary key autoincrement not null,subId integer not null,"
                           "name text not null,count integer not null,selection integer,textId integer not null,"
                           "nextId integer not null,yunId integer,md5 text,yunMd5 text,yunUpdatedAt text,"
                           "yunTextUpdatedAt text,updatedAt text,createdAt text,textUpdatedAt text,"
                           "isDelete integer not null)")
        .arg(table);
}

bool GvChapterDao::createTable(const QString& table)
{
    execSql(tableSql(table));
    execSql(QStringLiteral("create index nextId on %1(nextId)").arg(table));
    return true;
}

int GvChapterDao::version()
{
    return 1;
}

bool GvChapterDao::upgrade(const QString& table, int oldVersion, int /*newVersion*/)
{
    if (oldVersion <= 0) {
        // A null yunMd5 fails the comparison and stays null. A row with yunMd5 'ab' and no
        // textUpdatedAt gets '', one with a textUpdatedAt keeps 'ab'; a second run changes
        // nothing.
        execSql(QStringLiteral("update %1 set yunMd5 = '' where textUpdatedAt is null and yunMd5 <> ''").arg(table));
    }
    return true;
}
