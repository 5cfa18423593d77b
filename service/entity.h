#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// The base of every service record: a value wrapping one JSON object. A key is looked up
// as written, then in lower case, then in upper case ("qq" answers for "QQ", "Qq" does
// not). Records name their accessors after the keys; the typed reads give 0, false, an
// empty text or the epoch start (a valid date) for a key that is absent or of another
// JSON type. Dates travel as milliseconds since the epoch.
class Entity
{
public:
    Entity() = default;
    explicit Entity(const QJsonObject& json);

    // Null when no spelling of the key is present.
    QJsonValue get(const QString& key) const;
    // Replaces the first spelling present, else adds the key as written.
    void set(const QString& key, const QVariant& value);
    // The whole object, keys no accessor names included: what goes to the service.
    QJsonObject getJson() const { return m_json; }

protected:
    qint64 getInteger(const QString& key) const { return get(key).toInteger(); }
    int getInt(const QString& key) const { return get(key).toInt(); }
    bool getBool(const QString& key) const { return get(key).toBool(); }
    QString getString(const QString& key) const { return get(key).toString(); }
    QDateTime getDate(const QString& key) const { return QDateTime::fromMSecsSinceEpoch(getInteger(key)); }
    void setDate(const QString& key, const QDateTime& date);

    // Each element's object wrapped in T, in array order; anything else gives an empty T.
    template <typename T>
    QList<T> getList(const QString& key) const
    {
        const QJsonArray array = get(key).toArray();
        QList<T> list;
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            list.append(T(element.toObject()));
        }
        return list;
    }

    template <typename T>
    void setList(const QString& key, const QList<T>& list)
    {
        QJsonArray array;
        for (const T& record : list) {
            array.append(record.getJson());
        }
        set(key, array);
    }

private:
    // The spelling of the key present in the object, or the key as written.
    QString spelling(const QString& key) const;

    QJsonObject m_json;
};

// The envelope of every service reply.
class Response : public Entity
{
public:
    using Entity::Entity;
    qint64 code() const { return getInteger(QStringLiteral("code")); }
    QString message() const { return getString(QStringLiteral("message")); }
    bool success() const { return getBool(QStringLiteral("success")); }
    QJsonValue data() const { return get(QStringLiteral("data")); }
};

Q_DECLARE_METATYPE(Response)
