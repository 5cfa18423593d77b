#pragma once
// Helpers of the social tests: a counter of event posts and the profile of a user as the
// double keeps it.

#include "core/eventbus.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>

namespace SocialTest {

// Noon of the day that many days before today, in ms since the epoch.
inline qint64 daysAgo(int days)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0)).toMSecsSinceEpoch();
}

// Counts the posts of some events.
class EventCounter : public QObject
{
    Q_OBJECT
public:
    explicit EventCounter(const QList<int>& events) { EventBus::getDefault()->subscribe(this, events); }
    ~EventCounter() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QHash<int, int> count;

public slots:
    void onEventBus(int event, void*) { ++count[event]; }
};

} // namespace SocialTest
