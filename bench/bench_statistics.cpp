// Workload of the writing statistics of the home page: a year of writing records (110,000
// rows: 300 saves on each of the 365 earlier days, 500 today) and the refresh the cards
// make on a show: today's totals, the week's curve and the month's curve, built into chart
// points (best of 5; target under 50 ms).
#include "bench.h"

#include "bookshelf/writestatistics.h"
#include "store/dbutil.h"
#include "store/records/writerecordmanager.h"
#include "store/transutil.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// Fills a temporary database with one user's writing records, then times the reads behind the
// statistics cards, first together and then each curve alone. The rows go in through a plain query
// and come back through the record manager, so both sides must use the same file and user id. The
// results of the combined run are kept and compared with what was written, and the exit code is 0
// only when they agree.
constexpr qint64 STATISTICS_USER = 1001;

int statisticsWorkload(const BenchRun& run)
{
    const int days = run.scale(365, 3);
    const int perDay = run.scale(300, 5);
    const int today = run.scale(500, 5);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("records.db"));
    WriteRecordManager records(file);
    const QDate now = QDate::currentDate();
    TransUtil::transaction(file, [&] {
        QSqlQuery query(DBUtil::getDatabase(file));
        query.prepare(QStringLiteral("insert into WriteRecord(userId,count,fee,useTime,createAt,isBlackHome,upload,md5) "
                                     "values(?,?,0,5000,?,0,1,'')"));
        const int rows = days * perDay + today;
        for (int i = 0; i < rows; ++i) {
            const bool isToday = i >= days * perDay;
            // Rows before days * perDay belong to earlier days, perDay to a day, going backwards.
            // With 300 a day, rows 0 to 299 fall on yesterday and row 109,499 gives -1 - 364, the
            // day 365 days ago; the 500 rows after it are today's.
            const QDate day = isToday ? now : now.addDays(-1 - i / perDay);
            const int slot = isToday ? i - days * perDay : i % perDay;
            query.bindValue(0, STATISTICS_USER);
            query.bindValue(1, 40);
            // One record a minute from midnight: slot 299 is 04:59 and today's last, slot 499, is
            // 08:19.
            query.bindValue(2, QDateTime(day, QTime(0, 0).addSecs(slot * 60)));
            if (!query.exec()) {
                throw query.lastError().text();
            }
        }
    });

    QPair<qint64, qint64> totals;
    QList<ChartPoint> week;
    QList<ChartPoint> month;
    const double refresh = timed(
        [&] {
            totals = records.getTodayWordCountAndTime(STATISTICS_USER);
            week = WriteStatistics::trendPoints(&records, STATISTICS_USER, false);
            month = WriteStatistics::trendPoints(&records, STATISTICS_USER, true);
        },
        5);
    const double weekOnly = timed([&] { WriteStatistics::trendPoints(&records, STATISTICS_USER, false); }, 5);
    const double monthOnly = timed([&] { WriteStatistics::trendPoints(&records, STATISTICS_USER, true); }, 5);
    DBUtil::removeDatabase(file);
    run.report(QStringLiteral("rows"), days * perDay + today, QStringLiteral("rows"));
    run.report(QStringLiteral("statistics-refresh"), refresh * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("week-curve"), weekOnly * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("month-curve"), monthOnly * 1000, QStringLiteral("ms"));
    // Today's count must be 40 words times today's rows, 20,000 for 500, so rows of earlier days
    // leaking into the total would fail the run.
    return totals.first == qint64(40) * today && week.size() == 7 && month.size() == now.daysInMonth() ? 0 : 1;
}

} // namespace

GV_BENCH("statistics", "writing statistics cards over a year of 110,000 records: today, week and month curves",
         statisticsWorkload);
