#pragma once

#include <QJsonValue>
#include <QtGlobal>

// What another user's message must be to reach the signed-in user, the same for the push
// channel and for the unread chats fetched at start: a chat goes to the user (or names no
// addressee) and comes from a user id other than the user's; the user's own message from
// another device comes from the user (or names no sender) and goes to a user id other than
// the user's. User ids run from 1 to the largest whole number a JSON number carries
// exactly. A message that fails is dropped with a warning; the caller says where it came
// from.
namespace SenderCheck {

// A chat from sender to addressee, received by self.
bool chatForUser(qint64 sender, qint64 addressee, qint64 self, const char* where);
// The user's own message to addressee, sent from another device, received by self.
bool ownForUser(qint64 sender, qint64 addressee, qint64 self, const char* where);

// When the message was sent, in ms since the epoch: its time when that is a whole number
// from the year 2000 to a day after it was received (receivedMs, ms since the epoch); else
// (absent, not a number, negative, far off) the time it was received, so that no message
// is filed in 1970 or in a far future.
qint64 sentAtMs(const QJsonValue& time, qint64 receivedMs);

} // namespace SenderCheck
