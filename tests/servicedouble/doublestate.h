#pragma once

#include "doublecloud.h"
#include "doubleratelimit.h"
#include "doublesocial.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QJsonObject>
#include <QMap>
#include <QString>

// A user account of the double: the profile in the shape of the service's user record,
// and what the e-mail login checks. The client sends the password as a digest (upper-case
// hexadecimal MD5 of its UTF-8 bytes); the double keeps only a salted slow hash of that
// digest (PBKDF2-HMAC-SHA256, PASSWORD_ROUNDS rounds, a random salt per password).
struct DoubleUser {
    static constexpr int PASSWORD_ROUNDS = 20000;

    QJsonObject profile;
    QString email;
    // Hexadecimal.
    QString passwordSalt;
    QString passwordHash;

    void setPassword(const QString& digest);
    bool hasPassword(const QString& digest) const;
};

// Everything the double knows, in memory. Endpoints read and change it; tests seed it
// and look at it.
class DoubleState
{
public:
    // User ids up to this one are the service's own (0 stands for the system notices);
    // the program offers its user entries only for peers above it.
    static constexpr qint64 LAST_RESERVED_ID = 10000;
    // The id of the first account: six digits, the fewest the program's search for a
    // user by id takes. A state kept with smaller ids keeps them; its next accounts get
    // ids from here on.
    static constexpr qint64 FIRST_USER_ID = 100001;

    // Room tickets ("pkTicketCount") a new account starts with, unless its profile names
    // its own.
    static constexpr qint64 NEW_ACCOUNT_TICKETS = 20;
    // Gives a profile that names no room tickets those of a new account.
    static void giveNewAccountTickets(QJsonObject& profile);

    // Gives the user the next id (also into the profile's "id") and returns it.
    qint64 addUser(const QString& email, const QString& password, QJsonObject profile = QJsonObject());
    // Membership runs until now plus the given milliseconds (negative: it has ended).
    void setMembership(qint64 userId, qint64 fromNowMs);
    bool isMember(qint64 userId) const;
    // Membership, in milliseconds from the registration, that accounts registered from
    // now on get (0: none; the demo run gives one, so the cloud can be tried at once).
    qint64 registeredMembershipMs = 0;

    // A new random token for the user, 32 hexadecimal characters.
    QString issueToken(qint64 userId);
    void revokeToken(const QString& token);
    // 0 for an unknown or revoked token.
    qint64 userOf(const QString& token) const;

    static QString passwordDigest(const QString& password);
    // 0 when no account has the address.
    qint64 userByEmail(const QString& email) const;

    QMap<qint64, DoubleUser> users;
    QHash<QString, qint64> tokens;
    // Application messages by name ("window_version").
    QHash<QString, QJsonObject> appMsgs;
    // Files served unauthenticated, without envelope, by path ("img/head.png").
    QHash<QString, QByteArray> files;
    // The users' cloud copies of books.
    DoubleCloud cloud;

    // Codes, follows, sign-ins, tasks, writing records, activity, notices and chats.
    DoubleSocial social;

    // PK rooms by id, each in the shape of the service's room record with its members in
    // "userList" (a user is a member of one room at most), and the next room's id.
    QMap<qint64, QJsonObject> pkRooms;
    qint64 nextPkRoomId = 100001;
    // The result of a contest (the room record of its end notice, 204) by member, for the
    // members it reached on no PK connection: it goes to the member's next one while the
    // member waits in that room.
    QMap<qint64, QJsonObject> pkResultsDue;

    // Wrong room passwords per user: at most PK_PASSWORD_TRIES in PK_PASSWORD_WINDOW_MS.
    static constexpr int PK_PASSWORD_TRIES = 5;
    static constexpr qint64 PK_PASSWORD_WINDOW_MS = 60 * 1000;
    DoubleRateLimit<qint64> wrongPkPasswords{PK_PASSWORD_TRIES, PK_PASSWORD_WINDOW_MS};
    // What a person can type in a second, generously (a fast typist writes a few Chinese
    // characters a second): a member's contest count never goes beyond this times the whole
    // seconds the contest has run, so what an upload claims beyond it is not counted.
    static constexpr qint64 PK_TYPED_PER_SECOND = 30;
    // What every start takes from each member, token tickets first, then room tickets; a
    // user holding fewer can neither create nor enter a room.
    static constexpr qint64 PK_START_TICKETS = 2;
    // Room chat lines a member may send in a minute: as many as chats.
    DoubleRateLimit<qint64> pkChatsSent{DoubleSocial::CHATS_PER_MINUTE, 60 * 1000};

private:
    friend class DoubleStateFile;
    qint64 m_nextUserId = FIRST_USER_ID;
};
