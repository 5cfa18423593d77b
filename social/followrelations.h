#pragma once

#include "service/userrecords.h"

#include <QList>
#include <QObject>

// The login user's ties to other users at the service: the fans and follows lists a page
// at a time, following and unfollowing a user, and whether a user is followed. Every
// reply is handled here, once: a fetched page goes into the profile cache (merged with
// what it knows) and its head images are fetched; a follow or unfollow the service agreed
// to is announced to the owner first and then posted as EVENT_FOLLOWED or
// EVENT_UNFOLLOWED, by which every list, panel and dialog keeps in step.
//
// Each view owns one and hears only its own requests' answers. At most one page is on
// its way; a page asked for before dropPendingPage() is dropped when it comes. Replies
// that find the object gone are dropped. GUI thread only.
class FollowRelations : public QObject
{
    Q_OBJECT
public:
    explicit FollowRelations(QObject* parent = nullptr);

    // Asks for count entries of the fans (or follows) list from offset; false, asking
    // nothing, while a page is on its way.
    bool loadPage(bool fans, int offset, int count);
    bool isLoadingPage() const { return pageLoading; }
    // Forgets the page on its way: it is dropped when it comes.
    void dropPendingPage();
    // What a fetched page does: stores each entry in the profile cache, starts its head
    // image, then announces the page.
    void applyPage(const QList<Friend>& page);

    // Follows the user, or stops following them.
    void follow(const Friend& user, bool unfollow);
    void loadFollowState(qint64 userId);

signals:
    void pageLoaded(const QList<Friend>& page);
    void pageFailed(const QString& message);
    // The service agreed; the user's entry as given to follow().
    void followChanged(const Friend& user, bool following);
    void followFailed(const Friend& user, bool unfollow, const QString& message);
    void followStateLoaded(qint64 userId, bool following);

private:
    bool pageLoading = false;
    // Counts the dropped pages: a page asked for before the last drop is not announced.
    int generation = 0;
};
