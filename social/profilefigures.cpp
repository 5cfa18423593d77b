/*
 * Turns the service's callback replies about one user into Qt signals. Each request holds a
 * guarded pointer to the object, so a late reply touches nothing once it is gone. loadCounts()
 * also joins the event bus on its first call; from then on onEventBus() calls it again when a
 * follow or unfollow affects the shown user. loadNextLive() keeps a single page on its way through
 * liveLoading, which also marks the end of the paging.
 */
#include "social/profilefigures.h"

#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "store/cache/cachemanager.h"

#include <QDate>
#include <QPointer>

namespace {
constexpr int LIVE_PAGE_SIZE = 20;
}

ProfileFigures::ProfileFigures(qint64 userId, QObject* parent)
    : QObject(parent)
    , figuresOf(userId)
{
}

ProfileFigures::~ProfileFigures()
{
    // Only loadCounts() subscribes, so an object never asked for counts has nothing to undo.
    if (countsFollowChanges) {
        EventBus::getDefault()->unsubscribe(this, {});
    }
}

qint64 ProfileFigures::userId() const
{
    return figuresOf != 0 ? figuresOf : CloudUtil::getUserId();
}

void ProfileFigures::loadProfile()
{
    const QPointer<ProfileFigures> self(this);
    Utils::getUserInfo(userId(), [self](const User& user, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (ok) {
            emit self->profileLoaded(user);
        } else {
            emit self->profileFailed(message);
        }
    });
}

void ProfileFigures::loadCounts()
{
    // The flag keeps repeated calls, also those from onEventBus(), from subscribing again.
    if (!countsFollowChanges) {
        countsFollowChanges = true;
        EventBus::getDefault()->subscribe(this, {EVENT_FOLLOWED, EVENT_UNFOLLOWED});
    }
    const QPointer<ProfileFigures> self(this);
    CloudUtil::getUserFansAndFollowsCount(userId(), [self](const QJsonValue& data, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (!ok) {
            emit self->countsFailed(message);
            return;
        }
        const QJsonObject counts = data.toObject();
        emit self->countsLoaded(counts.value(QStringLiteral("fansCount")).toInteger(),
                                counts.value(QStringLiteral("followsCount")).toInteger());
    });
}

void ProfileFigures::onEventBus(int event, void* data)
{
    const Friend* changed = event == EVENT_FOLLOWED     ? Bus::payload<EVENT_FOLLOWED>(data)
                            : event == EVENT_UNFOLLOWED ? Bus::payload<EVENT_UNFOLLOWED>(data)
                                                        : nullptr;
    if (!changed) {
        return;
    }
    const qint64 shown = userId();
    // With user 42 signed in, a view of user 500 reloads when 500 is followed but not when 600 is;
    // a view of 42 reloads in both cases.
    if (shown == CloudUtil::getUserId() || changed->id() == shown) {
        loadCounts();
    }
}

void ProfileFigures::loadTodayRecord()
{
    const QPointer<ProfileFigures> self(this);
    CloudUtil::getUserTodayRecord(userId(), [self](const QJsonValue& data, bool ok, const QString&) {
        // A failure emits nothing, so a view keeps what it shows.
        if (self && ok) {
            emit self->todayRecordLoaded(data.toObject());
        }
    });
}

bool ProfileFigures::loadNextLive(int offset)
{
    if (liveLoading) {
        return false;
    }
    liveLoading = true;
    const QPointer<ProfileFigures> self(this);
    CloudUtil::getUserLive(userId(), offset, LIVE_PAGE_SIZE,
                           [self](const QList<UserLive>& list, bool ok, const QString& message) {
                               if (!self) {
                                   return;
                               }
                               // A failure leaves liveLoading set, so later calls return false and
                               // the paging is over.
                               if (!ok) {
                                   emit self->livePageFailed(message);
                                   return;
                               }
                               // Only a page with entries lets the next one be asked for.
                               self->liveLoading = list.isEmpty();
                               // liveLoading is already updated here, so a slot may ask for the
                               // next page directly from this signal.
                               emit self->livePageLoaded(list);
                           });
    return true;
}

void ProfileFigures::refreshLoginUser()
{
    const QPointer<ProfileFigures> self(this);
    CloudUtil::loginByToken([self](bool ok, const QString&) {
        if (!self || Utils::isExitApp()) {
            return;
        }
        if (ok) {
            const User user = CloudUtil::getLoginUser();
            UserDataCache cached(user.id(), user.name(), QString(), user.userImgUrl(), QString(), user.sex(),
                                 user.vipOverDate());
            // Stored before the signal and the event go out, so that their receivers already find
            // the new values in the cache.
            CacheManager::getInstance()->saveUserCache(cached);
        }
        emit self->loginUserRefreshed(ok);
        Bus::post<EVENT_USER_MSG_CHANGED>();
    });
}

void ProfileFigures::loadSignInDay()
{
    const QPointer<ProfileFigures> self(this);
    CloudUtil::getSignInDay([self](const SignIn& signIn, bool ok, const QString&) {
        if (self && ok) {
            // The day is compared in local time: a sign-in at 17:00 UTC counts for the next day at
            // UTC+8.
            emit self->signInDayLoaded(signIn.updatedAt().toLocalTime().date() == QDate::currentDate());
        }
    });
}
