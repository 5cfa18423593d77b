#include "doublestate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

qint64 DoubleState::addUser(const QString& email, const QString& password, QJsonObject profile)
{
    const qint64 id = m_nextUserId++;
    profile.insert("id", id);
    users.insert(id, DoubleUser{profile, email, passwordDigest(password)});
    return id;
}

void DoubleState::setMembership(qint64 userId, qint64 fromNowMs)
{
    users[userId].profile.insert("vipOverDate", QDateTime::currentMSecsSinceEpoch() + fromNowMs);
}

bool DoubleState::isMember(qint64 userId) const
{
    const qint64 end = users.value(userId).profile.value("vipOverDate").toInteger();
    return QDateTime::currentMSecsSinceEpoch() < end;
}

QString DoubleState::issueToken(qint64 userId)
{
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    const QString token = QString::fromLatin1(random.toHex());
    tokens.insert(token, userId);
    return token;
}

void DoubleState::revokeToken(const QString& token)
{
    tokens.remove(token);
}

qint64 DoubleState::userOf(const QString& token) const
{
    return tokens.value(token, 0);
}

QString DoubleState::passwordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

qint64 DoubleState::userByEmail(const QString& email) const
{
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
        if (it->email == email) {
            return it.key();
        }
    }
    return 0;
}
