#pragma once

#include "service/entity.h"

// An application message. The one named "window_version" announces the newest version:
// value is its version code as decimal text, addText the release notes ("\n" between
// lines), addText2 the download address.
class AppMsg : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(qint64, id)
    GV_JSON_GET(QString, name)
    GV_JSON_GET(QString, value)
    GV_JSON_GET(QString, addText)
    GV_JSON_GET(QString, addText2)
};

// A chat message fetched from the service; type is a chat content type.
class ChatMsg : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(qint64, id)
    GV_JSON_GET(qint64, type)
    GV_JSON_GET(qint64, thisUserId)
    GV_JSON_GET(qint64, toUserId)
    GV_JSON_GET(QString, content)
    GV_JSON_GET(QDateTime, createdAt)
};

// A message of the push channel.
class ChatNotice : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(QString, equipment)
    GV_JSON_FIELD(int, type, setType)
    GV_JSON_FIELD(qint64, fromUserId, setFromUserId)
    GV_JSON_FIELD(qint64, toUserId, setToUserId)
    GV_JSON_FIELD(QString, msg, setMsg)
    GV_JSON_FIELD(QDateTime, time, setTime)
};

// A system notice.
class Notice : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(QString, msg, setMsg)
    GV_JSON_FIELD(qint64, userId, setUserId)
    GV_JSON_FIELD(bool, isSendAll, setIsSendAll)
    GV_JSON_FIELD(QDateTime, createdAt, setCreatedAt)
};

Q_DECLARE_METATYPE(AppMsg)
Q_DECLARE_METATYPE(ChatMsg)
Q_DECLARE_METATYPE(ChatNotice)
Q_DECLARE_METATYPE(Notice)
