#pragma once

#include "servicedouble.h"

// The double's endpoints, one table per group of the service. A group adds a file with
// its handlers and its table function here, and one line to ServiceDouble's constructor.

// The login by token and the application messages.
QList<Endpoint> coreEndpoints();

// The cloud copies of books: their lists, structures, chapter texts and deletions.
QList<Endpoint> cloudEndpoints();
// Sign-in and account (acl/login/ but the login by token).
QList<Endpoint> accountEndpoints();
// Profiles, follows, sign-in, tasks, writing records, rankings and tickets (user/).
QList<Endpoint> socialEndpoints();
// Notices and chats (push/notice/, push/chat/).
QList<Endpoint> messageEndpoints();

// The PK rooms, and the PK channel's part in them: a member's (re)connection gets the
// room (205) and a contest result that reached the member nowhere (204), a member's chat
// goes to the others (206). Time contests end by themselves, those of a state read back too.
QList<Endpoint> pkEndpoints(ServiceDouble& service);
// Closes a PK room as the service does: the reason (210) to every member, then the room
// is gone.
void closePkRoom(ServiceDouble& service, qint64 roomId, const QString& reason);
