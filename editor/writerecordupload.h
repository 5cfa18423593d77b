#pragma once

#include "store/records/writerecord.h"

#include <QJsonArray>
#include <QList>
#include <QSharedPointer>

class QWidget;

// Sends the signed-in user's writing records of today that the service has not yet
// confirmed. The rows are flagged uploaded only once the service answers success; a
// failure leaves them for the next upload of the day and says so in an error toast on
// the page, or on the active window when the page is gone. An upload started before an
// earlier one is answered sends the unconfirmed rows again; the service knows them by
// their "id". GUI thread only.
class WriteRecordUpload
{
public:
    // Today's unsent records, if any, sent; page shows the failure toast.
    static void uploadWordCount(QWidget* page);
    // One object per record, in order: "id", "count", "createAt" (ms since the epoch),
    // "useTime", "isBlackHome", "upload".
    static QJsonArray toJson(const QList<QSharedPointer<WriteRecord>>& records);
};
