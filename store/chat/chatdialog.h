#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// One conversation of chat.db: an owner (the logged-in user) and a peer (0 for the
// system notices), with the unread count and the text shown in the conversation list.
class ChatDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(qlonglong userId READ userId WRITE setUserId)
    Q_PROPERTY(qlonglong toUserId READ toUserId WRITE setToUserId)
    Q_PROPERTY(QString toUserName READ toUserName WRITE setToUserName)
    Q_PROPERTY(qlonglong notReadCount READ notReadCount WRITE setNotReadCount)
    Q_PROPERTY(QString lastContent READ lastContent WRITE setLastContent)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)

public:
    explicit ChatDialog(QObject* parent = nullptr);
    ChatDialog(const ChatDialog& other, QObject* parent);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(qlonglong, userId, setUserId)
    GV_COLUMN(qlonglong, toUserId, setToUserId)
    GV_COLUMN(QString, toUserName, setToUserName)
    GV_COLUMN(qlonglong, notReadCount, setNotReadCount)
    GV_COLUMN(QString, lastContent, setLastContent) // null until something was set
    GV_COLUMN(QDateTime, updatedAt, setUpdatedAt)   // last activity
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
};

class ChatDialogDao : public BaseDao<ChatDialog>
{
public:
    explicit ChatDialogDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};
