#pragma once

#include "doubleratelimit.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// A QR login code: issued to the program, scanned by the phone app, then confirmed there
// for one user; the program's next poll signs that user in and uses the code up.
struct DoubleScan {
    enum State { Issued, Scanned, Confirmed };
    State state = Issued;
    qint64 userId = 0;
};

// An e-mail code as sent: it holds for CODE_LIFETIME_MS and dies after MAX_CODE_TRIES
// wrong guesses.
struct DoubleEmailCode {
    QString code;
    qint64 sentAt = 0;
    int wrongTries = 0;
};

// A user's daily sign-in: the streak of days and the first and last sign-in (ms).
struct DoubleSignIn {
    qint64 days = 0;
    qint64 first = 0;
    qint64 last = 0;
};

// A chat message in the shape of the service's chat record, and whether its receiver
// has it (pushed, or fetched as unread).
struct DoubleChat {
    QJsonObject message;
    bool read = false;
};

// What the double keeps about its users beyond their profiles: e-mail and QR codes,
// follows, sign-ins, tasks, writing records, activity, notices and chats. Tests seed it
// and look at it; the account, social and message endpoints change it.
class DoubleSocial
{
public:
    // Task ids: the daily sign-in, and writing WRITING_TASK_WORDS words in a day.
    static constexpr qint64 SIGN_IN_TASK = 1;
    static constexpr qint64 WRITING_TASK = 2;
    static constexpr qint64 WRITING_TASK_WORDS = 1000;
    // The most words one writing record may count; a sum of records stays far from overflow.
    static constexpr qint64 MAX_RECORD_WORDS = 1000000;

    DoubleSocial();

    static constexpr qint64 CODE_LIFETIME_MS = 10 * 60 * 1000;
    static constexpr int MAX_CODE_TRIES = 5;
    // New codes per address in an hour, so that new codes do not buy endless guesses.
    static constexpr int CODES_PER_HOUR = 5;
    DoubleRateLimit<QString> codesSent{CODES_PER_HOUR, 3600 * 1000};

    // Makes a new six-digit code for the address, keeps it as the address's only valid
    // one and reports it through emailCodeSent; an empty text (nothing sent) when the
    // address had CODES_PER_HOUR codes in the last hour.
    QString sendEmailCode(const QString& email);
    // Uses up the address's code when it is the one given and still holds; a wrong one
    // counts against it.
    bool useEmailCode(const QString& email, const QString& code);
    // The newest code sent to each address; a registration or reset uses it up.
    QHash<QString, DoubleEmailCode> emailCodes;
    // Called with every code sent (the double run as its own program prints it).
    std::function<void(const QString& email, const QString& code)> emailCodeSent;

    QString issueScanCode();
    // What the phone app does with a code; false for an unknown or used-up code.
    bool scan(const QString& code);
    bool confirm(const QString& code, qint64 userId);
    QHash<QString, DoubleScan> scans;

    // Follower → the users followed.
    QHash<qint64, QSet<qint64>> follows;
    QHash<qint64, DoubleSignIn> signIns;
    // The daily tasks in the shape of the service's task record (no finish time), and
    // per user the time (ms) each task id was last finished.
    QList<QJsonObject> tasks;
    QHash<qint64, QHash<qint64, qint64>> taskFinished;
    // Writing records per user as uploaded ("id", "count", "createAt", ...).
    QHash<qint64, QList<QJsonObject>> writeRecords;

    // A line of the user's activity, made now.
    void addLive(qint64 userId, const QString& text);
    // Activity per user in the shape of the service's activity record, oldest first.
    QHash<qint64, QList<QJsonObject>> lives;

    // A system notice for one user, or for everybody with userId 0; its id.
    qint64 addNotice(const QString& msg, qint64 userId = 0,
                     qint64 createdAt = QDateTime::currentMSecsSinceEpoch());
    // In the shape of the service's notice record, oldest first.
    QList<QJsonObject> notices;

    // A chat message from one user to another, made at createdAt (ms since the epoch); its
    // id. The unread chats are listed in the order they were added.
    qint64 addChat(qint64 fromUserId, qint64 toUserId, int type, const QString& content,
                   qint64 createdAt = QDateTime::currentMSecsSinceEpoch());
    QList<DoubleChat> chats;
    // Chats a user may send in a minute, to anybody: more than a person writes, few
    // enough that no user floods another.
    static constexpr int CHATS_PER_MINUTE = 60;
    DoubleRateLimit<qint64> chatsSent{CHATS_PER_MINUTE, 60 * 1000};

private:
    friend class DoubleStateFile;
    qint64 m_nextId = 1;
};
