#pragma once

#include "service/entity.h"

// A user profile: the logged-in user, ranking entries and other users' profiles.
class User : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    QString name() const { return getString("name"); }
    void setName(const QString& name) { set("name", name); }
    QString userImgUrl() const { return getString("userImgUrl"); }
    void setUserImgUrl(const QString& url) { set("userImgUrl", url); }
    // True for female.
    bool sex() const { return getBool("sex"); }
    void setSex(bool sex) { set("sex", sex); }
    QDateTime vipOverDate() const { return getDate("vipOverDate"); }
    void setVipOverDate(const QDateTime& date) { setDate("vipOverDate", date); }
    qint64 allCount() const { return getInteger("allCount"); }
    // Words written on dayCountDate; useTime is the writing time of that day in ms.
    qint64 dayCount() const { return getInteger("dayCount"); }
    QDateTime dayCountDate() const { return getDate("dayCountDate"); }
    qint64 useTime() const { return getInteger("useTime"); }
    qint64 experience() const { return getInteger("experience"); }
    QString sign() const { return getString("sign"); }
    void setSign(const QString& sign) { set("sign", sign); }
    bool online() const { return getBool("online"); }
    QString QQ() const { return getString("QQ"); }
    void setQQ(const QString& qq) { set("QQ", qq); }
    QString weiXin() const { return getString("weiXin"); }
    void setWeiXin(const QString& weiXin) { set("weiXin", weiXin); }
    bool bindQQ() const { return getBool("bindQQ"); }
    QString bindEmail() const { return getString("bindEmail"); }
    qint64 pkTicketCount() const { return getInteger("pkTicketCount"); }
    qint64 tokenTicketCount() const { return getInteger("tokenTicketCount"); }
    qint64 lockCancelCount() const { return getInteger("lockCancelCount"); }
};

// An entry of the follow and fan lists.
class Friend : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    QString name() const { return getString("name"); }
    void setName(const QString& name) { set("name", name); }
    QDateTime vipOverDate() const { return getDate("vipOverDate"); }
    void setVipOverDate(const QDateTime& date) { setDate("vipOverDate", date); }
    QString userImgUrl() const { return getString("userImgUrl"); }
    void setUserImgUrl(const QString& url) { set("userImgUrl", url); }
    bool isOnline() const { return getBool("isOnline"); }
    void setIsOnline(bool online) { set("isOnline", online); }
    // Non-zero when the two users follow each other.
    int isEachOther() const { return getInt("isEachOther"); }
    void setIsEachOther(int eachOther) { set("isEachOther", eachOther); }
};

// The daily sign-in state.
class SignIn : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    qint64 userId() const { return getInteger("userId"); }
    void setUserId(qint64 userId) { set("userId", userId); }
    // Consecutive sign-in days up to updatedAt, the last sign-in.
    qint64 signInDayCount() const { return getInteger("signInDayCount"); }
    void setSignInDayCount(qint64 count) { set("signInDayCount", count); }
    QDateTime updatedAt() const { return getDate("updatedAt"); }
    void setUpdatedAt(const QDateTime& date) { setDate("updatedAt", date); }
    QDateTime createdAt() const { return getDate("createdAt"); }
    void setCreatedAt(const QDateTime& date) { setDate("createdAt", date); }
};

// A daily task with its rewards.
class TaskMsg : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    QString taskName() const { return getString("taskName"); }
    int exp() const { return getInt("exp"); }
    int ticketCount() const { return getInt("ticketCount"); }
    int keyCount() const { return getInt("keyCount"); }
    // The task counts as done on the calendar day of this time.
    QDateTime userFinishTime() const { return getDate("userFinishTime"); }
};

// One line of a user's activity.
class UserLive : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    qint64 userId() const { return getInteger("userId"); }
    QString text() const { return getString("text"); }
    QDateTime createdAt() const { return getDate("createdAt"); }
};

Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(Friend)
Q_DECLARE_METATYPE(SignIn)
Q_DECLARE_METATYPE(TaskMsg)
Q_DECLARE_METATYPE(UserLive)
