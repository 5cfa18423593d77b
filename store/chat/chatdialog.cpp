#include "store/chat/chatdialog.h"

ChatDialog::ChatDialog(QObject* parent)
    : QObject(parent)
    , m_userId(0)
    , m_toUserId(0)
    , m_notReadCount(0)
{
}

ChatDialog::ChatDialog(const ChatDialog& other, QObject* parent)
    : QObject(parent)
    , m_id(other.m_id)
    , m_userId(other.m_userId)
    , m_toUserId(other.m_toUserId)
    , m_toUserName(other.m_toUserName)
    , m_notReadCount(other.m_notReadCount)
    , m_lastContent(other.m_lastContent)
    , m_updatedAt(other.m_updatedAt)
    , m_createdAt(other.m_createdAt)
{
}

ChatDialogDao::ChatDialogDao(const QString& file, QObject* parent)
    : BaseDao<ChatDialog>(file, parent)
{
}

bool ChatDialogDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key autoincrement not null,userId integer not null,"
                           "toUserId integer not null,toUserName text,notReadCount integer not null,"
                           "lastContent text,updatedAt text not null,createdAt text not null)")
                .arg(table));
    execSql(QStringLiteral("create unique index userIdToUserId on %1(userId,toUserId)").arg(table));
    return true;
}
