#pragma once

#include "service/entity.h"

// A message of the PK channel, in both directions.
class PkNotice : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(int, type, setType)
    GV_JSON_FIELD(QString, msg, setMsg)
    GV_JSON_FIELD(qint64, fromUserId, setFromUserId)
    GV_JSON_FIELD(QDateTime, time, setTime)
};

// A member of a PK room.
class PkUser : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(QString, userImgUrl, setUserImgUrl)
    GV_JSON_FIELD(qint64, pkRoomId, setPkRoomId)
    // The words the member typed, as the service sums them: a whole number from 0 to the
    // largest 64-bit integer. Anything else (a fraction, a negative or larger number, no
    // number) is no count and reads as 0.
    qint64 count() const;
    bool hasCount() const;
    void setCount(qint64 count) { set(QStringLiteral("count"), count); }
    GV_JSON_FIELD(QString, name, setName)
    // "ready" true, else "isReady" the exact text "true".
    bool isReady() const;
    // Writes both forms: "ready" as a boolean and "isReady" as text.
    void setIsReady(bool ready);
};

// A PK room. Its members are parsed once into a list that copies of the room carry
// along; changes to that list reach the JSON object through setUserList only. Once parsed
// (or set) the list is never read from the JSON again, so members removed in place stay
// removed even when the list runs empty.
class PkRoom : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    // The owner: "userId", else "userID".
    qint64 userId() const;
    void setUserId(qint64 userId) { set("userId", userId); }
    // 0 words, 1 time, 2 locked words, 3 locked time.
    GV_JSON_FIELD(int, pkType, setPkType)
    GV_JSON_FIELD(int, pkCount, setPkCount)
    GV_JSON_FIELD(QString, pkMsg, setPkMsg)
    // "isLock", else "lock".
    bool isLock() const { return read<bool>("isLock") || read<bool>("lock"); }
    void setIsLock(bool lock) { set("isLock", lock); }
    GV_JSON_FIELD(QString, password, setPassword)
    GV_JSON_FIELD(bool, isStart, setIsStart)
    GV_JSON_FIELD(int, maxLen, setMaxLen)
    GV_JSON_FIELD(int, nowLen, setNowLen)
    GV_JSON_FIELD(QDateTime, startTime, setStartTime)
    GV_JSON_FIELD(QString, userName, setUserName)
    GV_JSON_FIELD(QString, userImgUrl, setUserImgUrl)
    GV_JSON_FIELD(bool, canChat, setCanChat)
    // 0 no limit, 1 hides the computer icon, 2 hides the phone icon.
    GV_JSON_FIELD(int, equipmentLimit, setEquipmentLimit)
    // The cached members, filled from "userList" on the first call.
    QList<PkUser>& userList();
    void setUserList(const QList<PkUser>& users);

private:
    QList<PkUser> m_userList;
    bool m_userListParsed = false;
};

Q_DECLARE_METATYPE(PkNotice)
Q_DECLARE_METATYPE(PkUser)
Q_DECLARE_METATYPE(PkRoom)
