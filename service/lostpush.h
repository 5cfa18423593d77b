#pragma once

#include "service/cloudrecords.h"

#include <QSharedPointer>
#include <QString>

class OneBook;

// A structure push whose answer never reached this device (the connection failed after
// the service may have stored it): the service may hold the push's new records (a new
// cloud book, new volumes and chapters) while the book here has no ids for them, so the
// next push would make them a second time. The book remembers the new records of its
// last unanswered push (book message "unansweredPush") until a push is answered, and the
// next sync first adopts what the service made of them.
namespace LostPush {

// Before a structure push is sent: remembers its new records (those sent with id 0) and
// when it was sent, or forgets an earlier push when it has none.
void sending(const QSharedPointer<OneBook>& book, const UploadBook& sent);
// The service answered a push (with its records or a refusal), or the push never left this
// computer: nothing is left to adopt.
void answered(const QSharedPointer<OneBook>& book);
// Whether the entry of the user's cloud book list may be what the book's last push, sent
// without a cloud id and unanswered, made: the same name and record time. The book's next
// push takes it over if it is.
bool mayHaveMade(const QSharedPointer<OneBook>& book, const CloudBook& entry);
// When the last push went unanswered: gives each of its new records that still has no
// cloud id here the id of the cloud record of the same kind, name, record time and place
// (the same volume, the same position in it) that holds no text and that no record here
// holds; a book sent without an id takes the one cloud book of its name and record time
// that no other book file of the user holds and that is exactly what the push could have
// made: the remembered volumes and chapters in their places, no chapter with text.
// Runs on a pool thread and waits for the service. False, with the reason in message,
// when the service could not be asked, or when it shows nothing yet of a record and its
// reads began less than a request's time-out after the push was sent (a gateway that cut
// this device off may still pass the push on, also while a read is on its way); the sync
// then stops rather than risk doubles.
bool adopt(const QSharedPointer<OneBook>& book, QString* message);

} // namespace LostPush
