/*
 * Keeps user profiles in a memory cache over a database table. Reads try the memory first and fill
 * it from the table; saves write the table first and renew the memory copy only when that worked.
 * The QCache owns separate parentless copies and deletes them when they are replaced or pushed
 * out.
 */
#include "store/cache/cachemanager.h"

#include "core/constants.h"
#include "core/utils.h"
#include "store/storefile.h"
#include "store/transutil.h"

#include <QDebug>

CacheManager::CacheManager(const QString& file, QObject* parent)
    : QObject(parent)
    , dao(new UserDataCacheDao(file, this))
{
    dao->checkTable();
}

CacheManager* CacheManager::getInstance()
{
    static CacheManager* const instance =
        new CacheManager(storeFile(Constants::getCachePath(), QStringLiteral("cache.db")));
    return instance;
}

UserDataCache* CacheManager::getUserCache(qint64 id)
{
    // object() returns null for an unknown id and for a remembered absence alike; contains() tells
    // them apart.
    if (userCache.contains(id)) {
        return userCache.object(id);
    }
    const QSharedPointer<UserDataCache> found = dao->findById(id);
    UserDataCache* entry = found ? new UserDataCache(*found, nullptr) : nullptr;
    userCache.insert(id, entry);
    return entry;
}

void CacheManager::saveUserCache(UserDataCache& user)
{
    // The table keeps a name for every user: none from the service is an empty one.
    if (user.name().isNull()) {
        user.setName(QStringLiteral(""));
    }
    // Callers that know no MD5 pass a null or an empty one; a given one is kept.
    if (user.userImgUrlMd5().isEmpty() && !user.userImgUrl().isEmpty()) {
        user.setUserImgUrlMd5(Utils::md5(user.userImgUrl()));
    }
    try {
        if (dao->findById(user.id())) {
            dao->update(user, false);
        } else {
            dao->insert(user);
        }
    } catch (const QString& reason) {
        // The failure ends here, so inside transaction() the work carries on with the next user.
        qCritical() << "CacheManager::saveUserCache:" << reason;
        return;
    }
    userCache.insert(user.id().toLongLong(), new UserDataCache(user, nullptr));
}

void CacheManager::transaction(const std::function<void()>& work)
{
    try {
        TransUtil::transaction(dao->getFile(), work);
    } catch (const QString& reason) {
        qCritical() << "CacheManager::transaction:" << reason;
    }
}
