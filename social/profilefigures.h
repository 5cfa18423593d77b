#pragma once

#include "service/userrecords.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

// What the service tells of one user's profile: the profile itself (also stored in the
// profile cache), the counts of fans and follows, today's writing record and the
// activity, 20 entries a page; for the signed-in user also the token login that re-reads
// the stored user and the last daily sign-in. Every reply is handled here, once, and
// announced by a signal.
//
// Once the counts have been asked for, they are asked for again after every follow and
// unfollow (EVENT_FOLLOWED, EVENT_UNFOLLOWED) that changes them: any one for the signed-in
// user, whose follows changed, and one of this user for anybody else, whose fans
// changed. The activity pages end for good with the first empty or failed page.
//
// Each view owns one; replies that find it gone are dropped. GUI thread only.
class ProfileFigures : public QObject
{
    Q_OBJECT
public:
    // userId 0: whoever is signed in when a request is made.
    explicit ProfileFigures(qint64 userId, QObject* parent = nullptr);
    ~ProfileFigures() override;

    qint64 userId() const;

    void loadProfile();
    void loadCounts();
    void loadTodayRecord();
    // Asks for the activity page from offset; false, asking nothing, while a page is on
    // its way or after the paging ended.
    bool loadNextLive(int offset);
    // The signed-in user only: signs in again with the stored token; on success the user
    // goes into the profile cache. Announced by loginUserRefreshed(), then posted as
    // EVENT_USER_MSG_CHANGED, whatever the outcome, unless the program is closing.
    void refreshLoginUser();
    void loadSignInDay();

signals:
    void profileLoaded(const User& user);
    void profileFailed(const QString& message);
    void countsLoaded(qint64 fans, qint64 follows);
    void countsFailed(const QString& message);
    void todayRecordLoaded(const QJsonObject& record);
    // An empty page ends the paging.
    void livePageLoaded(const QList<UserLive>& page);
    void livePageFailed(const QString& message);
    void loginUserRefreshed(bool ok);
    void signInDayLoaded(bool signedToday);

public slots:
    void onEventBus(int event, void* data);

private:
    qint64 figuresOf;
    bool countsFollowChanges = false;
    bool liveLoading = false;
};
