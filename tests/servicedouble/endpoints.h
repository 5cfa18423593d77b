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
