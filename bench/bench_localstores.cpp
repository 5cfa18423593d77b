// Workloads of the local stores: the writing statistics over a year of saves, collecting
// and serialising today's unsent writing records for their upload, and paging through a
// long conversation.
#include "bench.h"

#include "editor/writerecordupload.h"

#include "store/chat/chatmanager.h"
#include "store/dbutil.h"
#include "store/records/writerecordmanager.h"
#include "store/transutil.h"

#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Owner of the rows in all three workloads: the writing records and both conversations.
constexpr qint64 RECORDS_USER = 1001;

// Rows put straight into a table in one transaction: the statement prepared once, each
// row's values from row(i).
void fill(const QString& file, const QString& sql, int rows, const std::function<QVariantList(int)>& row)
{
    // The rows share one transaction, so SQLite does not have to commit after every insert, which
    // for 100,000 rows would dwarf the rest of the setup.
    TransUtil::transaction(file, [&] {
        QSqlQuery query(DBUtil::getDatabase(file));
        query.prepare(sql);
        for (int i = 0; i < rows; ++i) {
            const QVariantList values = row(i);
            // Values bind by position, so the list from row(i) must follow the order of the
            // question marks in sql. Each pass overwrites the previous row's bindings, which is
            // why one prepare is enough.
            for (int v = 0; v < values.size(); ++v) {
                query.bindValue(v, values[v]);
            }
            // The first failed insert throws its error text out of the lambda, so no later row is
            // tried.
            if (!query.exec()) {
                throw query.lastError().text();
            }
        }
    });
}

int recordsWorkload(const BenchRun& run)
{
    // Full size is 365 * 300 = 109,500 earlier rows plus 300 for today.
    const int days = run.scale(365, 3);
    const int perDay = run.scale(300, 5);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.db"));
    WriteRecordManager records(file);
    // Earlier days, saves two minutes apart from 08:00, already reported.
    const QDate today = QDate::currentDate();
    fill(file,
         QStringLiteral("insert into WriteRecord(userId,count,fee,useTime,createAt,isBlackHome,upload,md5) "
                        "values(?,?,?,?,?,?,?,?)"),
         days * perDay, [&](int i) {
             // The quotient picks the day and the remainder the save within it. With 300 a day,
             // row 0 is yesterday at 08:00, row 299 yesterday at 17:58 (299 * 120 s later) and row
             // 300 the day before yesterday at 08:00. No row falls on today, so today's totals can
             // be checked exactly.
             const QDateTime at(today.addDays(-1 - i / perDay), QTime(8, 0).addSecs(i % perDay * 120));
             return QVariantList{RECORDS_USER, 40, 0.0, 5000, at, false, true, QStringLiteral("")};
         });
    // Today's saves through the store, tagged and not yet reported.
    for (int i = 0; i < perDay; ++i) {
        // The 5000 comes before the 0.0 here, the reverse of the fee, useTime order in the SQL
        // above.
        if (!records.insert(RECORDS_USER, 40, 5000, 0.0, false)) {
            return 1;
        }
    }

    // Both outlive the timed lambdas, so the results of the last run are left for the check at the
    // end.
    QPair<qint64, qint64> totals;
    int collected = 0;
    const double month = timed([&] { records.getWordRecord(RECORDS_USER, true); }, 5);
    const double todayTotals = timed([&] { totals = records.getTodayWordCountAndTime(RECORDS_USER); }, 5);
    const double collect = timed([&] { collected = records.todayNotUploadRecord(RECORDS_USER).size(); }, 5);
    // The database is let go before dir deletes its folder on return; Windows refuses to delete a
    // file that is still open.
    DBUtil::removeDatabase(file);
    run.report(QStringLiteral("rows"), days * perDay + perDay, QStringLiteral("rows"));
    run.report(QStringLiteral("month-statistics"), month * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("today-totals"), todayTotals * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("collect-today"), collect * 1000, QStringLiteral("ms"));
    // At full size today must come to 40 * 300 = 12,000 words and 300 collected rows; an earlier
    // day leaking in, or a missing save, fails the workload.
    return totals.first == qint64(40) * perDay && collected == perDay ? 0 : 1;
}

int recordUploadWorkload(const BenchRun& run)
{
    const int rows = run.scale(5000, 20);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.db"));
    WriteRecordManager records(file);
    // Today's saves a second apart from midnight, tagged as the store tags them and not
    // yet reported.
    const QDate today = QDate::currentDate();
    fill(file,
         QStringLiteral("insert into WriteRecord(id,userId,count,fee,useTime,createAt,isBlackHome,upload,md5) "
                        "values(?,?,?,?,?,?,?,?,?)"),
         rows, [&](int i) {
             // Row 4999 lands on 01:23:19; the remainder keeps larger row counts within the same
             // day.
             const QDateTime at(today, QTime(0, 0).addSecs(i % 86400));
             // The tag is computed from a record holding the same values as the row bound below,
             // id included, so a change to one list has to be made in the other.
             const WriteRecord row(i + 1, RECORDS_USER, 40, 0.0, 5000, at, false, false, QString());
             return QVariantList{i + 1, RECORDS_USER, 40, 0.0, 5000, at, false, false, records.recordMd5(row)};
         });
    int collected = 0;
    qsizetype bytes = 0;
    // Covers the whole path from the query to the compact JSON bytes; the size is kept for the
    // report.
    const double seconds = timed(
        [&] {
            const QList<QSharedPointer<WriteRecord>> unsent = records.todayNotUploadRecord(RECORDS_USER);
            collected = int(unsent.size());
            bytes = QJsonDocument(WriteRecordUpload::toJson(unsent)).toJson(QJsonDocument::Compact).size();
        },
        5);
    // Collection is timed again on its own, so the difference from the combined figure shows what
    // serialising costs.
    const double collect = timed([&] { records.todayNotUploadRecord(RECORDS_USER); }, 5);
    DBUtil::removeDatabase(file);
    run.report(QStringLiteral("collect"), collect * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("records"), collected, QStringLiteral("rows"));
    run.report(QStringLiteral("json"), double(bytes) / 1024, QStringLiteral("KiB"));
    run.report(QStringLiteral("collect-and-serialise"), seconds * 1000, QStringLiteral("ms"));
    // The target is only printed beside the figures: a slow run still returns 0, and just a wrong
    // row count fails.
    run.report(QStringLiteral("target"), 50, QStringLiteral("ms"));
    return collected == rows ? 0 : 1;
}

int chatPageWorkload(const BenchRun& run)
{
    const int messages = run.scale(50000, 100);
    // Must stay at least 30 below messages, or the deep page comes back short and the check at the
    // end fails.
    const int deepOffset = run.scale(30000, 60);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chat.db"));
    ChatManager chats(file);
    // Both conversations have to exist before the fill, because its rows refer to their ids.
    const QSharedPointer<OneChat> chat = chats.createChat(RECORDS_USER, 5, QStringLiteral("甲"), 0, QString());
    const QSharedPointer<OneChat> other = chats.createChat(RECORDS_USER, 6, QStringLiteral("乙"), 0, QString());
    if (!chat || !other) {
        return 1;
    }
    // Two conversations taking turns, a message every ten seconds.
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    fill(file,
         QStringLiteral("insert into ChatContent(dialogId,userId,type,content,updatedAt,createdAt) "
                        "values(?,?,?,?,?,?)"),
         messages * 2, [&](int i) {
             // Odd rows go to chat and even ones to other: row 1 is chat's at 5 s, row 3 its next
             // at 15 s. All 100,000 rows span under six days, so from a start 30 days back none
             // lies in the future.
             const QDateTime at = start.addSecs(i * 5);
             const QVariant dialog = i % 2 ? chat->id() : other->id();
             return QVariantList{dialog, RECORDS_USER, 0, QStringLiteral("第%1条消息").arg(i), at, at};
         });

    int newest = 0;
    int deep = 0;
    const double first = timed([&] { newest = chat->getChatContents(0, 30).size(); }, 5);
    const double later = timed([&] { deep = chat->getChatContents(deepOffset, 30).size(); }, 5);
    DBUtil::removeDatabase(file);
    run.report(QStringLiteral("page-at-0"), first * 1000, QStringLiteral("ms"));
    // The name carries the offset actually used, so a scaled-down run reports under a different
    // name.
    run.report(QStringLiteral("page-at-%1").arg(deepOffset), later * 1000, QStringLiteral("ms"));
    return newest == 30 && deep == 30 ? 0 : 1;
}

} // namespace

GV_BENCH("records", "writing statistics over a year of 300 saves a day: month, today, collection of today's rows",
         recordsWorkload);
GV_BENCH("chat-page", "pages of 30 at offsets 0 and 30,000 of a 50,000-message conversation", chatPageWorkload);
GV_BENCH("record-upload", "5,000 unsent writing records of today collected and serialised for the upload (target 50 ms)",
         recordUploadWorkload);
