#pragma once

#include "service/cloudutil.h"

#include <QJsonArray>
#include <QList>

// Reply conversions shared by the endpoint functions of CloudUtil: each turns the
// caller's callback into the CloudCallback a request completes with. On failure the data
// is the whole error object, so records wrap it, texts are empty and lists follow their
// rule (empty in practice).
namespace CloudReplies {

using StatusCallback = std::function<void(bool ok, const QString& message)>;
using TextCallback = std::function<void(const QString& value, bool ok, const QString& message)>;
template <typename R>
using RecordCallback = std::function<void(const R& record, bool ok, const QString& message)>;
template <typename R>
using ListCallback = std::function<void(const QList<R>& list, bool ok, const QString& message)>;

inline CloudCallback status(const StatusCallback& callback)
{
    return [callback](const QJsonValue&, bool ok, const QString& message) { callback(ok, message); };
}

// The data when it is a JSON string, else an empty text.
inline CloudCallback text(const TextCallback& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        callback(data.toString(), ok, message);
    };
}

// The data read as an object: anything else gives an empty record.
template <typename R>
CloudCallback record(const RecordCallback<R>& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        callback(R(data.toObject()), ok, message);
    };
}

// Rule "objects only": whenever the data is an array, whatever ok says, each element
// that is an object gives a record; other elements are skipped.
template <typename R>
CloudCallback objectsOnly(const ListCallback<R>& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        QList<R> list;
        for (const QJsonValue& element : data.toArray()) {
            if (element.isObject()) {
                list.append(R(element.toObject()));
            }
        }
        callback(list, ok, message);
    };
}

// Rule "every element": only on success, every element of the array gives a record; one
// that is no object gives an empty record.
template <typename R>
CloudCallback everyElement(const ListCallback<R>& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        QList<R> list;
        if (ok) {
            const QJsonArray array = data.toArray();
            list.reserve(array.size());
            for (const QJsonValue& element : array) {
                list.append(R(element.toObject()));
            }
        }
        callback(list, ok, message);
    };
}

// Rule "non-empty objects": only on success, every element that is an object with at
// least one key gives a record; anything else is skipped.
template <typename R>
CloudCallback nonEmptyObjects(const ListCallback<R>& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        QList<R> list;
        if (ok) {
            for (const QJsonValue& element : data.toArray()) {
                const QJsonObject object = element.toObject();
                if (!object.isEmpty()) {
                    list.append(R(object));
                }
            }
        }
        callback(list, ok, message);
    };
}

// The callback of a list asked for with a size: a reply longer than that is cut to it.
template <typename R>
ListCallback<R> atMost(int size, const ListCallback<R>& callback)
{
    return [size, callback](const QList<R>& list, bool ok, const QString& message) {
        callback(list.size() > size ? list.first(qMax(0, size)) : list, ok, message);
    };
}

} // namespace CloudReplies
