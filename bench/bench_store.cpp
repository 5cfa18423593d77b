// Workloads of the database layer: chapter inserts through BaseDao against raw prepared
// statements, loading a book's chapters into records, and the connection lookup.
#include "bench.h"

#include "store/book/gvchapter.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Measures what the record layer costs over plain SQL, and how fast rows and connections come
// back. Both insert paths build their rows from the same generator and write to separate files, so
// the ratio of their times compares equal work on equally empty tables. The load workload fills
// one book file, reads it repeatedly keeping the fastest pass, and then looks up the connection of
// that file from one thread and from eight at once. Each workload checks row counts or open
// connections before it answers 0.
const QDateTime benchTime(QDate(2024, 3, 5), QTime(21, 7, 9, 123));

// The row depends on i alone, so both insert paths write identical data. For i = 41 the second
// argument is 2, the name is 第41章 风起 and the fourth argument is 3041.
GvChapter benchChapter(int i)
{
    return GvChapter(QVariant(), i % 40 + 1, QStringLiteral("第%1章 风起").arg(i), 3000 + i % 500, i % 3000, i, i + 1,
                     QVariant(), QStringLiteral("0CC175B9C0F1B6A831C399E269772661"), QString(), QDateTime(), QDateTime(),
                     benchTime, benchTime, benchTime, 0);
}

// Inserts the same rows with one statement prepared once; seconds taken.
double rawInsert(const QString& file, int rows)
{
    // The table is made through the DAO before the clock starts, so the raw path fills the same
    // schema and its creation is not counted.
    GvChapterDao(file).checkTable();
    QElapsedTimer timer;
    timer.start();
    TransUtil::transaction(file, [&] {
        QSqlQuery query(DBUtil::getDatabase(file));
        query.prepare(QStringLiteral(
            "insert into GvChapter(subId,name,count,selection,textId,nextId,md5,yunMd5,yunUpdatedAt,yunTextUpdatedAt,"
            "updatedAt,textUpdatedAt,createdAt,isDelete) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int i = 0; i < rows; ++i) {
            const GvChapter chapter = benchChapter(i);
            // Values are bound by position, so this list must keep the order of the 14 columns in
            // the statement. Building the record here too puts that cost on both sides of the
            // comparison.
            const QVariantList values = {chapter.subId(),       chapter.name(),          chapter.count(),
                                         chapter.selection(),   chapter.textId(),        chapter.nextId(),
                                         chapter.md5(),         chapter.yunMd5(),        chapter.yunUpdatedAt(),
                                         chapter.yunTextUpdatedAt(), chapter.updatedAt(), chapter.textUpdatedAt(),
                                         chapter.createdAt(),   chapter.isDelete()};
            for (int v = 0; v < values.size(); ++v) {
                query.bindValue(v, values[v]);
            }
            if (!query.exec()) {
                throw query.lastError().text();
            }
        }
    });
    return timer.nsecsElapsed() / 1e9;
}

int insertWorkload(const BenchRun& run)
{
    const int rows = run.scale(100000, 200);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dao.gvb"));
    GvChapterDao dao(file);
    dao.checkTable();
    QElapsedTimer timer;
    timer.start();
    TransUtil::transaction(file, [&] {
        for (int i = 0; i < rows; ++i) {
            GvChapter chapter = benchChapter(i);
            dao.insert(chapter);
        }
    });
    const double daoSeconds = timer.nsecsElapsed() / 1e9;
    const double rawSeconds = rawInsert(dir.filePath(QStringLiteral("raw.gvb")), rows);
    // Counted before the connections are removed, since the query runs through the DAO on the same
    // file.
    const qint64 stored = QueryBuilder<GvChapter>(&dao).count();
    DBUtil::removeDatabase();
    run.report(QStringLiteral("dao-insert-rate"), rows / daoSeconds, QStringLiteral("rows/s"));
    run.report(QStringLiteral("raw-insert-rate"), rows / rawSeconds, QStringLiteral("rows/s"));
    // Above 1 the DAO is the slower one: 1.5 s against 1.0 s gives 1.5.
    run.report(QStringLiteral("dao-to-raw-time-ratio"), daoSeconds / rawSeconds, QStringLiteral("x"));
    return stored == rows ? 0 : 1;
}

// Average nanoseconds of one lookup in the calling thread, or -1 when a lookup gave a connection
// that was not open. The first call stays outside the clock, so opening a connection for this
// thread does not weigh on the average; Qt allows a connection to be used only in the thread that
// created it.
double getDatabaseNanos(const QString& file, int calls)
{
    DBUtil::getDatabase(file);
    QElapsedTimer timer;
    timer.start();
    int open = 0;
    for (int i = 0; i < calls; ++i) {
        open += DBUtil::getDatabase(file).isOpen() ? 1 : 0;
    }
    const double nanos = double(timer.nsecsElapsed()) / calls;
    return open == calls ? nanos : -1;
}

int loadWorkload(const BenchRun& run)
{
    // Not scaled for a quick run, because the reported name states 3,000 chapters.
    const int chapters = 3000;
    const int loads = run.scale(20, 1);
    const int calls = run.scale(1000000, 1000);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.gvb"));
    GvChapterDao dao(file);
    dao.checkTable();
    TransUtil::transaction(file, [&] {
        for (int i = 0; i < chapters; ++i) {
            GvChapter chapter = benchChapter(i);
            dao.insert(chapter);
        }
    });

    double best = 0;
    int loaded = 0;
    for (int i = 0; i < loads; ++i) {
        QElapsedTimer timer;
        timer.start();
        // The filter is there for its cost and should drop nothing, as the generator marks no
        // chapter deleted; the check at the end expects all 3,000 back.
        loaded = QueryBuilder<GvChapter>(&dao).eq(QStringLiteral("isDelete"), 0).list().size();
        const double millis = timer.nsecsElapsed() / 1e6;
        best = i == 0 ? millis : qMin(best, millis);
    }
    run.report(QStringLiteral("load-3000-chapters"), best, QStringLiteral("ms"));

    const double single = getDatabaseNanos(file, calls);
    run.report(QStringLiteral("get-database-1-thread"), single / 1000, QStringLiteral("us"));
    const int threads = 8;
    // Sized before the threads start, so each one writes only its own element and the list never
    // grows under them. t is captured by value because the loop changes it, while the rest is
    // captured by reference and outlives the threads, which are waited for below.
    QList<double> perThread(threads);
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&, t] { perThread[t] = getDatabaseNanos(file, calls); });
        workers.last()->start();
    }
    double worst = 0;
    for (int t = 0; t < threads; ++t) {
        // The wait must come before the delete and before reading the thread's result, which is
        // complete only once the thread has ended.
        workers[t]->wait();
        delete workers[t];
        worst = qMax(worst, perThread[t]);
    }
    run.report(QStringLiteral("get-database-8-threads-worst"), worst / 1000, QStringLiteral("us"));
    DBUtil::removeDatabase();
    return loaded == chapters && single > 0 && worst > 0 ? 0 : 1;
}

} // namespace

GV_BENCH("db-insert", "100,000 chapter inserts in one transaction: BaseDao against a raw prepared statement",
         insertWorkload);
GV_BENCH("db-load", "3,000 chapters loaded into records; connection lookup per call", loadWorkload);
