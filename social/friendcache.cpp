#include "social/friendcache.h"

#include "service/userrecords.h"
#include "store/cache/cachemanager.h"

void saveFriendToCache(const Friend& entry)
{
    CacheManager* cache = CacheManager::getInstance();
    const UserDataCache* known = cache->getUserCache(entry.id());
    UserDataCache merged(entry.id(), entry.name(), QString(), entry.userImgUrl(), QString(), QVariant(),
                         entry.vipOverDate());
    if (known) {
        merged.setNickname(known->nickname());
        merged.setSex(known->sex());
        if (entry.name().isEmpty()) {
            merged.setName(known->name());
        }
        if (entry.userImgUrl().isEmpty()) {
            merged.setUserImgUrl(known->userImgUrl());
            merged.setUserImgUrlMd5(known->userImgUrlMd5());
        } else if (entry.userImgUrl() == known->userImgUrl()) {
            merged.setUserImgUrlMd5(known->userImgUrlMd5());
        }
        if (entry.get(QStringLiteral("vipOverDate")).isNull()) {
            merged.setVipOverDate(known->vipOverDate());
        }
        if (merged.name() == known->name() && merged.userImgUrl() == known->userImgUrl()
            && merged.vipOverDate() == known->vipOverDate()) {
            return;
        }
    }
    cache->saveUserCache(merged);
}
