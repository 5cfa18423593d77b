#pragma once

#include "service/entity.h"

// A message of the PK channel, in both directions.
class PkNotice : public Entity
{
public:
    using Entity::Entity;
    int type() const { return getInt("type"); }
    void setType(int type) { set("type", type); }
    QString msg() const { return getString("msg"); }
    void setMsg(const QString& msg) { set("msg", msg); }
    qint64 fromUserId() const { return getInteger("fromUserId"); }
    void setFromUserId(qint64 userId) { set("fromUserId", userId); }
    QDateTime time() const { return getDate("time"); }
    void setTime(const QDateTime& time) { setDate("time", time); }
};

// A member of a PK room.
class PkUser : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    QString userImgUrl() const { return getString("userImgUrl"); }
    void setUserImgUrl(const QString& url) { set("userImgUrl", url); }
    qint64 pkRoomId() const { return getInteger("pkRoomId"); }
    void setPkRoomId(qint64 id) { set("pkRoomId", id); }
    int count() const { return getInt("count"); }
    void setCount(int count) { set("count", count); }
    // "ready" true, else "isReady" the exact text "true".
    bool isReady() const;
    // Writes both forms: "ready" as a boolean and "isReady" as text.
    void setIsReady(bool ready);
    QString name() const { return getString("name"); }
    void setName(const QString& name) { set("name", name); }
};

// A PK room. Its members are parsed once into a list that copies of the room carry
// along; changes to that list reach the JSON object through setUserList only.
class PkRoom : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    // The owner: "userId", else "userID".
    qint64 userId() const;
    void setUserId(qint64 userId) { set("userId", userId); }
    // 0 words, 1 time, 2 locked words, 3 locked time.
    int pkType() const { return getInt("pkType"); }
    void setPkType(int type) { set("pkType", type); }
    int pkCount() const { return getInt("pkCount"); }
    void setPkCount(int count) { set("pkCount", count); }
    QString pkMsg() const { return getString("pkMsg"); }
    void setPkMsg(const QString& msg) { set("pkMsg", msg); }
    // "isLock", else "lock".
    bool isLock() const { return getBool("isLock") || getBool("lock"); }
    void setIsLock(bool lock) { set("isLock", lock); }
    QString password() const { return getString("password"); }
    void setPassword(const QString& password) { set("password", password); }
    bool isStart() const { return getBool("isStart"); }
    void setIsStart(bool start) { set("isStart", start); }
    int maxLen() const { return getInt("maxLen"); }
    void setMaxLen(int length) { set("maxLen", length); }
    int nowLen() const { return getInt("nowLen"); }
    void setNowLen(int length) { set("nowLen", length); }
    QDateTime startTime() const { return getDate("startTime"); }
    void setStartTime(const QDateTime& time) { setDate("startTime", time); }
    QString userName() const { return getString("userName"); }
    void setUserName(const QString& name) { set("userName", name); }
    QString userImgUrl() const { return getString("userImgUrl"); }
    void setUserImgUrl(const QString& url) { set("userImgUrl", url); }
    bool canChat() const { return getBool("canChat"); }
    void setCanChat(bool canChat) { set("canChat", canChat); }
    // 0 no limit, 1 hides the computer icon, 2 hides the phone icon.
    int equipmentLimit() const { return getInt("equipmentLimit"); }
    void setEquipmentLimit(int limit) { set("equipmentLimit", limit); }
    // The cached members, filled from "userList" while empty.
    QList<PkUser>& userList();
    void setUserList(const QList<PkUser>& users);

private:
    QList<PkUser> m_userList;
};

Q_DECLARE_METATYPE(PkNotice)
Q_DECLARE_METATYPE(PkUser)
Q_DECLARE_METATYPE(PkRoom)
