#pragma once

#include "servicetest.h"

// What a service call's typed callback received.
template <typename T>
struct Reply {
    T value{};
    bool ok = false;
    QString message;
    bool done = false;
};

// Starts a call whose callback takes (value, ok, message) and waits (at most 15 s) for it.
template <typename T, typename Start>
Reply<T> waitReply(Start start)
{
    auto reply = std::make_shared<Reply<T>>();
    start([reply](const T& value, bool ok, const QString& message) { *reply = {value, ok, message, true}; });
    static_cast<void>(QTest::qWaitFor([reply] { return reply->done; }, 15000));
    return *reply;
}

// The same for a call whose callback takes (ok, message).
template <typename Start>
Reply<bool> waitStatus(Start start)
{
    auto reply = std::make_shared<Reply<bool>>();
    start([reply](bool ok, const QString& message) { *reply = {ok, ok, message, true}; });
    static_cast<void>(QTest::qWaitFor([reply] { return reply->done; }, 15000));
    return *reply;
}

// The ids of a list of records.
template <typename R>
QList<qint64> idsOf(const QList<R>& records)
{
    QList<qint64> ids;
    for (const R& record : records) {
        ids.append(record.id());
    }
    return ids;
}
