#pragma once

#include "service/userrecords.h"

#include <QList>
#include <QObject>

// One ranking of the service (0 words today, 1 words in total, 2 level by experience):
// the ranked users in place order and the signed-in user's own place, asked for together
// and answered independently. Every reply is handled here, once: the list's users are
// cached by the shared helper, and the own place comes as a place (below 1: none) and the
// count shown, the level for the level list. Replies that find it gone are dropped. GUI
// thread only.
class RankingList : public QObject
{
    Q_OBJECT
public:
    explicit RankingList(int type, QObject* parent = nullptr);

    int type() const { return ranking; }
    void setType(int type) { ranking = type; }
    void load();

    // The count a user shows in this ranking, and its format.
    qint64 countOf(const User& user) const;
    QString countFormat() const;

signals:
    void listLoaded(const QList<User>& users);
    void listFailed(const QString& message);
    void ownPlaceLoaded(int place, qint64 count);

private:
    int ranking;
};
