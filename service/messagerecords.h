#pragma once

#include "service/entity.h"

// An application message; the one named "window_version" announces the newest version.
class AppMsg : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    QString name() const { return getString("name"); }
    // The newest version code as decimal text.
    QString value() const { return getString("value"); }
    // Release notes, lines separated by "\n".
    QString addText() const { return getString("addText"); }
    // The download address.
    QString addText2() const { return getString("addText2"); }
};

// A chat message fetched from the service; type is a chat content type.
class ChatMsg : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    qint64 type() const { return getInteger("type"); }
    qint64 thisUserId() const { return getInteger("thisUserId"); }
    qint64 toUserId() const { return getInteger("toUserId"); }
    QString content() const { return getString("content"); }
    QDateTime createdAt() const { return getDate("createdAt"); }
};

// A message of the push channel.
class ChatNotice : public Entity
{
public:
    using Entity::Entity;
    QString equipment() const { return getString("equipment"); }
    int type() const { return getInt("type"); }
    void setType(int type) { set("type", type); }
    qint64 fromUserId() const { return getInteger("fromUserId"); }
    void setFromUserId(qint64 userId) { set("fromUserId", userId); }
    qint64 toUserId() const { return getInteger("toUserId"); }
    void setToUserId(qint64 userId) { set("toUserId", userId); }
    QString msg() const { return getString("msg"); }
    void setMsg(const QString& msg) { set("msg", msg); }
    QDateTime time() const { return getDate("time"); }
    void setTime(const QDateTime& time) { setDate("time", time); }
};

// A system notice.
class Notice : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    QString msg() const { return getString("msg"); }
    void setMsg(const QString& msg) { set("msg", msg); }
    qint64 userId() const { return getInteger("userId"); }
    void setUserId(qint64 userId) { set("userId", userId); }
    bool isSendAll() const { return getBool("isSendAll"); }
    void setIsSendAll(bool all) { set("isSendAll", all); }
    QDateTime createdAt() const { return getDate("createdAt"); }
    void setCreatedAt(const QDateTime& date) { setDate("createdAt", date); }
};

Q_DECLARE_METATYPE(AppMsg)
Q_DECLARE_METATYPE(ChatMsg)
Q_DECLARE_METATYPE(ChatNotice)
Q_DECLARE_METATYPE(Notice)
