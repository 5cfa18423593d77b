/*
 * Wraps one JSON object and sends reads and writes alike through spelling(), so that a value is
 * replaced under the key it was found by. With only "qq" present, set("QQ", 5) changes "qq" and
 * adds no second key.
 */
#include "service/entity.h"

Entity::Entity(const QJsonObject& json)
    : m_json(json)
{
}

QJsonValue Entity::get(const QString& key) const
{
    const QString found = spelling(key);
    return m_json.contains(found) ? m_json.value(found) : QJsonValue(QJsonValue::Null);
}

void Entity::set(const QString& key, const QVariant& value)
{
    m_json.insert(spelling(key), QJsonValue::fromVariant(value));
}

void Entity::write(const QString& key, const QDateTime& date)
{
    set(key, date.isValid() ? date.toMSecsSinceEpoch() : qint64(0));
}

QString Entity::spelling(const QString& key) const
{
    if (m_json.contains(key)) {
        return key;
    }
    const QString lower = key.toLower();
    if (m_json.contains(lower)) {
        return lower;
    }
    const QString upper = key.toUpper();
    if (m_json.contains(upper)) {
        return upper;
    }
    return key;
}
