#pragma once

#include "service/cloudrecords.h"

#include <QSharedPointer>
#include <QString>

class OneBook;

// A structure push whose answer never reached this device (the connection failed after
// the service may have stored it), or reached it but could not be stored here (a full disk,
// the program killed): the service may hold the push's new records (a new cloud book, new
// volumes and chapters) while the book here has no ids for them, so the next push would
// make them a second time. The book remembers the new records of its last push (book
// message "unansweredPush") from before it is sent until the cloud ids of its answer are in
// the file, and the next sync first adopts what the service made of them.
namespace LostPush {

// Before a structure push is sent: remembers its new records (those sent with id 0) and
// when it was sent, or forgets an earlier push when it has none. False, with the reason in
// error, when the file could not take that: the push must then not be sent (with its answer
// lost, the next push could not take over what it made).
bool sending(const QSharedPointer<OneBook>& book, const UploadBook& sent, QString* error);
// Inside the transaction that stores the book's details from the push's answer (reply):
// the push is marked answered (nothing of it can still land) and each remembered record
// takes the cloud id the answer gave it, so what the push made stays remembered until
// those ids are in the file too. Throws the reason when the mark could not be written.
void answered(const QSharedPointer<OneBook>& book, const UploadBook& reply);
// Nothing is left to adopt: the service refused the push, the push never left this
// computer, or the cloud ids of its answer are all in the file. A mark that cannot be
// forgotten is only logged: whatever the next sync adopts of it, it makes nothing twice.
void forget(const QSharedPointer<OneBook>& book);
// Whether the entry of the user's cloud book list may be what the book's last push, sent
// without a cloud id and not answered here, made: the same name and record time. The
// book's next push takes it over if it is.
bool mayHaveMade(const QSharedPointer<OneBook>& book, const CloudBook& entry);
// When the last push's records are still remembered: gives each of them that still has no
// cloud id here the id of its cloud record: the one the answer named, else the cloud
// record of the same kind, name, record time and place (the same volume, the same position
// in it) that holds no text and that no record here holds; a book sent without an id and
// not answered takes the one cloud book of its name and record time that no other book
// file of the user holds and that is exactly what the push could have made: the remembered
// volumes and chapters in their places, no chapter with text.
// Runs on a pool thread and waits for the service. False, with the reason in message,
// when the service could not be asked, when an id taken over could not be stored here, or
// when the service shows nothing yet of a record of an unanswered push and its reads began
// less than a request's time-out after the push was sent (a gateway that cut this device
// off may still pass the push on, also while a read is on its way); the sync then stops
// rather than risk doubles.
bool adopt(const QSharedPointer<OneBook>& book, QString* message);
// The failure line of a book's cloud details (its cloud id among them) that could not be
// stored: "● 保存云端书籍信息失败，" and the reason.
QString detailsNotStored(const QString& reason);

} // namespace LostPush
