#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// One content of a conversation: a message, a time divider, a notice or a status line
// (type: OneChat::ContentType). The PK room chat makes such records in memory only, with
// dialogId 0.
class ChatContent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(qlonglong dialogId READ dialogId WRITE setDialogId)
    Q_PROPERTY(qlonglong userId READ userId WRITE setUserId)
    Q_PROPERTY(qlonglong type READ type WRITE setType)
    Q_PROPERTY(QString content READ content WRITE setContent)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)

public:
    explicit ChatContent(QObject* parent = nullptr);
    ChatContent(const ChatContent& other, QObject* parent);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(qlonglong, dialogId, setDialogId)
    GV_COLUMN(qlonglong, userId, setUserId) // the author
    GV_COLUMN(qlonglong, type, setType)
    GV_COLUMN(QString, content, setContent) // JSON of the room for invitations and results
    GV_COLUMN(QDateTime, updatedAt, setUpdatedAt)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
};

// The ChatContent table of chat.db. Version 1 added the index that pages read by.
class ChatContentDao : public BaseDao<ChatContent>
{
public:
    explicit ChatContentDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    int version() override;
    bool upgrade(const QString& table, int oldVersion, int newVersion) override;
};
