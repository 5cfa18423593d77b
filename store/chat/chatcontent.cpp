#include "store/chat/chatcontent.h"

ChatContent::ChatContent(QObject* parent)
    : QObject(parent)
    , m_dialogId(0)
    , m_userId(0)
    , m_type(0)
{
}

ChatContent::ChatContent(const ChatContent& other, QObject* parent)
    : QObject(parent)
    , m_id(other.m_id)
    , m_dialogId(other.m_dialogId)
    , m_userId(other.m_userId)
    , m_type(other.m_type)
    , m_content(other.m_content)
    , m_updatedAt(other.m_updatedAt)
    , m_createdAt(other.m_createdAt)
{
}

ChatContentDao::ChatContentDao(const QString& file, QObject* parent)
    : BaseDao<ChatContent>(file, parent)
{
}

bool ChatContentDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,dialogId integer not null,"
                           "userId integer not null,type integer not null,content text,updatedAt text not null,"
                           "createdAt text not null)")
                .arg(table));
    execSql(QStringLiteral("create index dialogId on %1(dialogId)").arg(table));
    upgrade(table, 0, version());
    return true;
}

int ChatContentDao::version()
{
    return 1;
}

bool ChatContentDao::upgrade(const QString& table, int oldVersion, int /*newVersion*/)
{
    if (oldVersion <= 0) {
        // Pages of a conversation read in time order straight from this index (it ends in
        // the id, the tie-break) instead of sorting the whole conversation.
        execSql(QStringLiteral("create index dialogIdCreatedAt on %1(dialogId,createdAt)").arg(table));
    }
    return true;
}
