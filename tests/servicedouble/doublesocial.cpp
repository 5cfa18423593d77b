/*
 * Issues and checks login codes, and builds the records of activity, notices and chats. An e-mail
 * code passes a rate limit when sent, then an expiry check and a count of wrong tries when used; a
 * scan code is issued first and has its state set by later calls. Activity, notices and chats draw
 * their ids from one shared counter, so these records never share an id within a run.
 */
#include "doublesocial.h"

#include <QRandomGenerator>

DoubleSocial::DoubleSocial()
{
    tasks = {
        QJsonObject{{"id", SIGN_IN_TASK}, {"taskName", "每日签到"}, {"exp", 10}, {"ticketCount", 1}, {"keyCount", 0}},
        QJsonObject{{"id", WRITING_TASK},
                    {"taskName", QStringLiteral("今日码字%1字").arg(WRITING_TASK_WORDS)},
                    {"exp", 20},
                    {"ticketCount", 0},
                    {"keyCount", 1}},
    };
}

QString DoubleSocial::sendEmailCode(const QString& email)
{
    // take counts the send as it allows it, so a sixth code within the hour is refused, and the
    // code sent before it stays as it was.
    if (!codesSent.take(email)) {
        return QString();
    }
    // Zeros fill the front: a drawn 42 becomes "000042".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Replacing the entry also resets the count of wrong tries.
    emailCodes.insert(email, DoubleEmailCode{code, QDateTime::currentMSecsSinceEpoch(), 0});
    if (emailCodeSent) {
        emailCodeSent(email, code);
    }
    return code;
}

bool DoubleSocial::useEmailCode(const QString& email, const QString& code)
{
    const auto it = emailCodes.find(email);
    if (it == emailCodes.end()) {
        return false;
    }
    // Expiry is noticed only here, on use; until then a stale code stays in the map.
    if (QDateTime::currentMSecsSinceEpoch() - it->sentAt > CODE_LIFETIME_MS) {
        emailCodes.erase(it);
        return false;
    }
    if (code.isEmpty() || it->code != code) {
        // The fifth wrong guess removes the entry, so even the right code fails after it.
        if (++it->wrongTries >= MAX_CODE_TRIES) {
            emailCodes.erase(it);
        }
        return false;
    }
    emailCodes.erase(it);
    return true;
}

QString DoubleSocial::issueScanCode()
{
    const QString code = QString::number(QRandomGenerator::global()->generate64(), 16);
    scans.insert(code, DoubleScan());
    return code;
}

bool DoubleSocial::scan(const QString& code)
{
    const auto it = scans.find(code);
    if (it == scans.end()) {
        return false;
    }
    it->state = DoubleScan::Scanned;
    return true;
}

bool DoubleSocial::confirm(const QString& code, qint64 userId)
{
    const auto it = scans.find(code);
    if (it == scans.end()) {
        return false;
    }
    it->state = DoubleScan::Confirmed;
    it->userId = userId;
    return true;
}

void DoubleSocial::addLive(qint64 userId, const QString& text)
{
    lives[userId].append(QJsonObject{
        {"id", m_nextId++}, {"userId", userId}, {"text", text}, {"createdAt", QDateTime::currentMSecsSinceEpoch()}});
}

qint64 DoubleSocial::addNotice(const QString& msg, qint64 userId, qint64 createdAt)
{
    const qint64 id = m_nextId++;
    notices.append(QJsonObject{
        {"id", id}, {"msg", msg}, {"userId", userId}, {"isSendAll", userId == 0}, {"createdAt", createdAt}});
    return id;
}

qint64 DoubleSocial::addChat(qint64 fromUserId, qint64 toUserId, int type, const QString& content, qint64 createdAt)
{
    const qint64 id = m_nextId++;
    const QJsonObject message{{"id", id},
                              {"type", type},
                              {"thisUserId", fromUserId},
                              {"toUserId", toUserId},
                              {"content", content},
                              {"createdAt", createdAt}};
    chats.append(DoubleChat{message, false});
    return id;
}
