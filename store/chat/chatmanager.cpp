#include "store/chat/chatmanager.h"

#include "core/constants.h"
#include "store/querybuilder.h"
#include "store/storefile.h"
#include "store/transutil.h"

#include <QDebug>

ChatManager::ChatManager(const QString& file, QObject* parent)
    : QObject(parent)
    , dialogDao(new ChatDialogDao(file, this))
    , contentDao(new ChatContentDao(file, this))
{
    dialogDao->checkTable();
    contentDao->checkTable();
    // Pushes arrive many a second, each its own commit: with a write-ahead log a commit
    // needs no flush to the disk; a crash of the program still loses nothing committed.
    dialogDao->execSql(QStringLiteral("PRAGMA journal_mode=WAL"));
    dialogDao->execSql(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

ChatManager* ChatManager::getInstance()
{
    static ChatManager* const instance =
        new ChatManager(storeFile(Constants::getCachePath(), QStringLiteral("chat.db")));
    return instance;
}

QSharedPointer<OneChat> ChatManager::createChat(qlonglong userId, qlonglong toUserId, const QString& toUserName,
                                                int notReadCount, const QString& lastContent)
{
    const QDateTime now = QDateTime::currentDateTime();
    ChatDialog row;
    row.setUserId(userId);
    row.setToUserId(toUserId);
    row.setToUserName(toUserName);
    row.setNotReadCount(notReadCount);
    row.setLastContent(lastContent);
    row.setUpdatedAt(now);
    row.setCreatedAt(now);
    try {
        dialogDao->insert(row);
    } catch (const QString& reason) {
        qCritical() << "ChatManager::appendChat:" << reason;
        return QSharedPointer<OneChat>();
    }
    return QSharedPointer<OneChat>(new OneChat(*dialogDao, *contentDao, row, true));
}

QSharedPointer<OneChat> ChatManager::chatWith(qlonglong userId, qlonglong toUserId, const QString& toUserName)
{
    const QSharedPointer<ChatDialog> row = QueryBuilder<ChatDialog>(dialogDao)
                                               .eq(QStringLiteral("userId"), userId)
                                               .eq(QStringLiteral("toUserId"), toUserId)
                                               .one(true);
    if (row) {
        return QSharedPointer<OneChat>(new OneChat(*dialogDao, *contentDao, *row));
    }
    return createChat(userId, toUserId, toUserName, 0, QString());
}

QList<QSharedPointer<OneChat>> ChatManager::chatList(qlonglong userId)
{
    const qint64 notices =
        QueryBuilder<ChatDialog>(dialogDao).eq(QStringLiteral("userId"), userId).eq(QStringLiteral("toUserId"), 0).count();
    if (notices == 0) {
        createChat(userId, 0, QStringLiteral("系统消息"), 0, QString());
    }
    // Of conversations whose newest messages were written in the same millisecond, the one
    // stored into last comes first; of those with none, the one made last.
    const QString lastStored = QStringLiteral("(select max(id) from %1 where dialogId=%2.id)")
                                   .arg(contentDao->getTable(), dialogDao->getTable());
    const QList<QSharedPointer<ChatDialog>> rows =
        QueryBuilder<ChatDialog>(dialogDao)
            .eq(QStringLiteral("userId"), userId)
            .orderByDesc(QStringList{QStringLiteral("updatedAt"), lastStored, QStringLiteral("id")})
            .list();
    QList<QSharedPointer<OneChat>> chats;
    for (const QSharedPointer<ChatDialog>& row : rows) {
        chats << QSharedPointer<OneChat>(new OneChat(*dialogDao, *contentDao, *row));
    }
    return chats;
}

bool ChatManager::deleteChat(qlonglong dialogId)
{
    try {
        TransUtil::transaction(dialogDao->getFile(), [&] {
            QueryBuilder<ChatContent>(contentDao).eq(QStringLiteral("dialogId"), dialogId).doDelete();
            dialogDao->deleteById(dialogId);
        });
    } catch (const QString& reason) {
        qCritical() << "ChatManager::deleteChat:" << reason;
        return false;
    }
    return true;
}

bool ChatManager::transaction(const std::function<void()>& work)
{
    try {
        TransUtil::transaction(dialogDao->getFile(), work);
    } catch (const QString& reason) {
        qCritical() << "ChatManager::transaction:" << reason;
        return false;
    }
    return true;
}

qlonglong ChatManager::noReadCount(qlonglong userId)
{
    // A sum over no rows is NULL, which reads as 0.
    const QSharedPointer<ChatDialog> sum = QueryBuilder<ChatDialog>(dialogDao)
                                               .select(QStringLiteral("sum(notReadCount) as notReadCount"))
                                               .eq(QStringLiteral("userId"), userId)
                                               .one(false);
    return sum ? sum->notReadCount() : 0;
}
