#include "store/cache/userdatacache.h"

UserDataCache::UserDataCache(QObject* parent)
    : QObject(parent)
{
}

UserDataCache::UserDataCache(qint64 id,
                             const QString& name,
                             const QString& nickname,
                             const QString& userImgUrl,
                             const QString& userImgUrlMd5,
                             const QVariant& sex,
                             const QDateTime& vipOverDate,
                             QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_name(name)
    , m_nickname(nickname)
    , m_userImgUrl(userImgUrl)
    , m_userImgUrlMd5(userImgUrlMd5)
    , m_vipOverDate(vipOverDate)
    , m_sex(sex)
{
}

UserDataCache::UserDataCache(const UserDataCache& other, QObject* parent)
    : QObject(parent)
    , m_id(other.m_id)
    , m_name(other.m_name)
    , m_nickname(other.m_nickname)
    , m_userImgUrl(other.m_userImgUrl)
    , m_userImgUrlMd5(other.m_userImgUrlMd5)
    , m_vipOverDate(other.m_vipOverDate)
    , m_sex(other.m_sex)
{
}

UserDataCacheDao::UserDataCacheDao(const QString& file, QObject* parent)
    : BaseDao<UserDataCache>(file, parent)
{
}

bool UserDataCacheDao::createTable(const QString& table)
{
    execSql(QStringLiteral("create table %1(id integer primary key not null,name text not null,nickname text,"
                           "userImgUrl text,userImgUrlMd5 text,sex integer,vipOverDate text)")
                .arg(table));
    return true;
}
