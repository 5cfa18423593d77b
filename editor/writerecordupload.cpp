/*
 * Turns today's unconfirmed records into JSON and passes them to the cloud service together with a
 * reply handler that holds the same list. Because the handler keeps the list that was sent,
 * success flags exactly those rows and not records that appeared while the request was running.
 */
#include "editor/writerecordupload.h"

#include "service/cloudutil.h"
#include "shell/toastdialog.h"
#include "store/records/writerecordmanager.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>

void WriteRecordUpload::uploadWordCount(QWidget* page)
{
    const QList<QSharedPointer<WriteRecord>> records =
        WriteRecordManager::getInstance()->todayNotUploadRecord(CloudUtil::getUserId());
    if (records.isEmpty()) {
        return;
    }
    const QPointer<QWidget> where(page);
    // The shared pointers keep the records alive until the reply, while the page is held weakly
    // because it may be closed before then.
    CloudUtil::uploadDayCount(toJson(records), [records, where](const QJsonValue&, bool ok, const QString& message) {
        if (ok) {
            WriteRecordManager::getInstance()->uploadFinish(records);
            return;
        }
        ToastDialog::error(where ? where.data() : QApplication::activeWindow(), QStringLiteral("上传码字字数失败，") + message);
    });
}

QJsonArray WriteRecordUpload::toJson(const QList<QSharedPointer<WriteRecord>>& records)
{
    QJsonArray array;
    for (const QSharedPointer<WriteRecord>& record : records) {
        // The creation time goes out as a plain number of milliseconds, not as date text; the
        // other fields keep the JSON type of their stored value.
        array.append(QJsonObject{{"id", record->id().toJsonValue()},
                                 {"count", record->count().toJsonValue()},
                                 {"createAt", record->createAt().toMSecsSinceEpoch()},
                                 {"useTime", record->useTime().toJsonValue()},
                                 {"isBlackHome", record->isBlackHome().toJsonValue()},
                                 {"upload", record->upload().toJsonValue()}});
    }
    return array;
}
