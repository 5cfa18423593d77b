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
    // The key read with the conversion of the field type: qint64, int, bool, QString or
    // QDateTime (a number with a fraction is no qint64 or int, a number no bool).
    template <typename T>
    T read(const QString& key) const;
    void write(const QString& key, const QVariant& value) { set(key, value); }
    void write(const QString& key, const QDateTime& date);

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

template <>
inline qint64 Entity::read<qint64>(const QString& key) const { return get(key).toInteger(); }
template <>
inline int Entity::read<int>(const QString& key) const { return get(key).toInt(); }
template <>
inline bool Entity::read<bool>(const QString& key) const { return get(key).toBool(); }
template <>
inline QString Entity::read<QString>(const QString& key) const { return get(key).toString(); }
template <>
inline QDateTime Entity::read<QDateTime>(const QString& key) const
{
    return QDateTime::fromMSecsSinceEpoch(read<qint64>(key));
}

// Accessors of one key of a record, named like the key: the getter, and the setter.
#define GV_JSON_GET(Type, name) \
    Type name() const { return read<Type>(QStringLiteral(#name)); }
#define GV_JSON_FIELD(Type, name, setter) \
    GV_JSON_GET(Type, name)               \
    void setter(const Type& value) { write(QStringLiteral(#name), value); }

// The envelope of every service reply.
class Response : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_GET(qint64, code)
    GV_JSON_GET(QString, message)
    GV_JSON_GET(bool, success)
    QJsonValue data() const { return get(QStringLiteral("data")); }
};

Q_DECLARE_METATYPE(Response)
