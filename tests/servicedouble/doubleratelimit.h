#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>

#include <algorithm>

// At most limit events per key (a user, an address) within the last windowMs
// milliseconds. Kept in memory only: a restart forgets what was counted.
template <typename Key>
class DoubleRateLimit
{
public:
    DoubleRateLimit(int limit, qint64 windowMs)
        : limit(limit)
        , windowMs(windowMs)
    {
    }

    int limit;
    qint64 windowMs;

    // Whether one more event of the key fits now.
    bool allows(const Key& key) const
    {
        const qint64 since = QDateTime::currentMSecsSinceEpoch() - windowMs;
        const QList<qint64> times = m_times.value(key);
        return std::count_if(times.cbegin(), times.cend(), [since](qint64 time) { return time > since; }) < limit;
    }

    void count(const Key& key)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<qint64>& times = m_times[key];
        times.removeIf([this, now](qint64 time) { return time <= now - windowMs; });
        times.append(now);
    }

    // Counts the event when it fits; whether it did.
    bool take(const Key& key)
    {
        if (!allows(key)) {
            return false;
        }
        count(key);
        return true;
    }

private:
    // The times of each key's recent events, oldest first.
    QHash<Key, QList<qint64>> m_times;
};
