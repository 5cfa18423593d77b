/*
 * Manages the double's accounts, memberships and login tokens in memory. A new account gets its
 * id, tickets and a salted hash of its password's digest; a login can then look the account up by
 * address, check the digest and issue a token, which later leads back to the user id. The value 0
 * stands for "no user" in both lookups, so it must never become an account's id.
 */
#include "doublestate.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QDateTime>
#include <QRandomGenerator>

qint64 DoubleState::addUser(const QString& email, const QString& password, QJsonObject profile)
{
    const qint64 id = m_nextUserId++;
    profile.insert("id", id);
    giveNewAccountTickets(profile);
    DoubleUser& user = users[id];
    user.profile = profile;
    user.email = email;
    // The plain password is digested first, because setPassword and hasPassword both work on the
    // digest a client sends.
    user.setPassword(passwordDigest(password));
    return id;
}

void DoubleState::giveNewAccountTickets(QJsonObject& profile)
{
    // Only a missing key is filled in; a profile that names 0 tickets keeps 0.
    if (!profile.contains("pkTicketCount")) {
        profile.insert("pkTicketCount", NEW_ACCOUNT_TICKETS);
    }
}

namespace {

QByteArray passwordHashOf(const QString& digest, const QByteArray& salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digest.toUtf8(), salt,
                                              DoubleUser::PASSWORD_ROUNDS, 32);
}

} // namespace

void DoubleUser::setPassword(const QString& digest)
{
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange writes 32-bit words, so the 16 bytes are filled as four; a salt size that is no
    // multiple of 4 would leave bytes unset.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    passwordSalt = QString::fromLatin1(salt.toHex());
    passwordHash = QString::fromLatin1(passwordHashOf(digest, salt).toHex());
}

bool DoubleUser::hasPassword(const QString& digest) const
{
    if (passwordHash.isEmpty()) {
        return false;
    }
    const QByteArray hash = passwordHashOf(digest, QByteArray::fromHex(passwordSalt.toLatin1()));
    const QByteArray stored = QByteArray::fromHex(passwordHash.toLatin1());
    // Compared in full whatever differs first.
    char difference = char(hash.size() != stored.size());
    for (qsizetype i = 0; i < qMin(hash.size(), stored.size()); ++i) {
        difference |= char(hash.at(i) ^ stored.at(i));
    }
    return difference == 0;
}

void DoubleState::setMembership(qint64 userId, qint64 fromNowMs)
{
    users[userId].profile.insert("vipOverDate", QDateTime::currentMSecsSinceEpoch() + fromNowMs);
}

bool DoubleState::isMember(qint64 userId) const
{
    // An unknown user or a profile without an end date reads as 0, which is long past.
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
    // The map runs in id order and the comparison minds case, so the lowest id with exactly this
    // address is found.
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
        if (it->email == email) {
            return it.key();
        }
    }
    return 0;
}
