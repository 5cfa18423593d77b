#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class PkRoom;
class QTextDocument;

// One content of a conversation: a message, a time divider, a notice or a status line
// (type: OneChat::ContentType). The PK room chat makes such records in memory only, with
// dialogId 0. Besides its columns a content owns two caches the chat view fills on first
// use, neither stored nor copied: the laid-out text and the parsed room.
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
    // Copies the columns; the caches of the copy are empty.
    ChatContent(const ChatContent& other, QObject* parent);
    ~ChatContent() override;

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(qlonglong, dialogId, setDialogId)
    GV_COLUMN(qlonglong, userId, setUserId) // the author
    GV_COLUMN(qlonglong, type, setType)
    GV_COLUMN(QString, content, setContent) // JSON of the room for invitations and results
    GV_COLUMN(QDateTime, updatedAt, setUpdatedAt)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)

public:
    // The laid-out text of a text or notice row; null until set. The content takes
    // ownership and deletes an earlier one.
    QTextDocument* getTextDocument() const;
    void setTextDocument(QTextDocument* document);
    // The room of an invitation or result row, parsed from the content text on the first
    // call (members sorted by typed count, highest first); never null, owned by the
    // content. Built with the service records (service/chatcontentroom.cpp), so only code
    // that links them calls it.
    PkRoom* getPkRoom();

private:
    QTextDocument* textDocument = nullptr;
    // The room's class belongs to the service records, so the room is deleted through
    // the deleter they give.
    std::unique_ptr<PkRoom, void (*)(PkRoom*)> pkRoom{nullptr, nullptr};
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
