#pragma once

#include "service/entity.h"

// A user profile: the logged-in user, ranking entries and other users' profiles.
class User : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(QString, name, setName)
    GV_JSON_FIELD(QString, userImgUrl, setUserImgUrl)
    // True for female.
    GV_JSON_FIELD(bool, sex, setSex)
    GV_JSON_FIELD(QDateTime, vipOverDate, setVipOverDate)
    GV_JSON_GET(qint64, allCount)
    // Words written on dayCountDate; useTime is the writing time of that day in ms.
    GV_JSON_GET(qint64, dayCount)
    GV_JSON_GET(QDateTime, dayCountDate)
    GV_JSON_GET(qint64, useTime)
    GV_JSON_GET(qint64, experience)
    GV_JSON_FIELD(QString, sign, setSign)
    GV_JSON_GET(bool, online)
    GV_JSON_FIELD(QString, QQ, setQQ)
    GV_JSON_FIELD(QString, weiXin, setWeiXin)
    GV_JSON_GET(bool, bindQQ)
    GV_JSON_GET(QString, bindEmail)
    GV_JSON_GET(qint64, pkTicketCount)
    GV_JSON_GET(qint64, tokenTicketCount)
    GV_JSON_GET(qint64, lockCancelCount)
};

// An entry of the follow and fan lists.
class Friend : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(QString, name, setName)
    GV_JSON_FIELD(QDateTime, vipOverDate, setVipOverDate)
    GV_JSON_FIELD(QString, userImgUrl, setUserImgUrl)
    GV_JSON_FIELD(bool, isOnline, setIsOnline)
    // Non-zero when the two users follow each other.
    GV_JSON_FIELD(int, isEachOther, setIsEachOther)
};

// The daily sign-in state: the streak of days up to updatedAt, the last sign-in.
class SignIn : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(qint64, userId, setUserId)
    GV_JSON_FIELD(qint64, signInDayCount, setSignInDayCount)
    GV_JSON_FIELD(QDateTime, updatedAt, setUpdatedAt)
    GV_JSON_FIELD(QDateTime, createdAt, setCreatedAt)
};

// A daily task with its rewards; it counts as done on the day of userFinishTime.
class TaskMsg : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(qint64, id)
    GV_JSON_GET(QString, taskName)
    GV_JSON_GET(int, exp)
    GV_JSON_GET(int, ticketCount)
    GV_JSON_GET(int, keyCount)
    GV_JSON_GET(QDateTime, userFinishTime)
};

// One line of a user's activity.
class UserLive : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(qint64, id)
    GV_JSON_GET(qint64, userId)
    GV_JSON_GET(QString, text)
    GV_JSON_GET(QDateTime, createdAt)
};

Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(Friend)
Q_DECLARE_METATYPE(SignIn)
Q_DECLARE_METATYPE(TaskMsg)
Q_DECLARE_METATYPE(UserLive)
