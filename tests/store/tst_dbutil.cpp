/*
 * Checks that DBUtil gives each thread its own connection to each file, and that the connection
 * goes away when the thread ends or the file is removed. The tests build the expected connection
 * names with nameOf and compare them with Qt's process-wide list. Semaphores hold worker threads
 * at known points while the main thread looks at that list, and counts of log lines tell an opened
 * or dropped connection from a reused one. The last test covers a file that cannot be opened.
 */
#include "store/abstractdao.h"
#include "store/dbutil.h"
#include "store/transutil.h"
#include "storetest.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

class TestDBUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneConnectionPerThreadAndFile();
    void finishedThreadDropsOnlyItsConnections();
    void retiredPoolThreadDropsItsConnections();
    void removingFileDropsEveryThread();
    void removingUnknownFileDoesNothing();
    void pathSpellingsAreDistinct();
    void failedOpenIsLoggedWithReason();

private:
    static QString nameOf(const QString& file, Qt::HANDLE thread);
    static QStringList names() { return QSqlDatabase::connectionNames(); }

    QTemporaryDir dir;
    QString a;
    QString b;
};

QString TestDBUtil::nameOf(const QString& file, Qt::HANDLE thread)
{
    // This has to match the names DBUtil gives: the path, a dash and the thread id in decimal, so
    // thread 1234 on a.db gives a name ending in a.db-1234. The casts turn the pointer-like handle
    // into a number.
    return file + QLatin1Char('-') + QString::number(qint64(reinterpret_cast<qintptr>(thread)));
}

void TestDBUtil::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    a = dir.filePath(QStringLiteral("a.db"));
    b = dir.filePath(QStringLiteral("b.db"));
}

void TestDBUtil::cleanup()
{
    DBUtil::removeDatabase();
    // A connection left over would be counted by the next test, which uses the same two paths.
    QVERIFY2(names().isEmpty(), qPrintable(names().join(',')));
}

void TestDBUtil::oneConnectionPerThreadAndFile()
{
    LogCapture log;
    QVERIFY(DBUtil::getDatabase(a).isOpen());
    QVERIFY(DBUtil::getDatabase(a).isOpen());
    QCOMPARE(names(), QStringList{nameOf(a, QThread::currentThreadId())});
    // Opening logs one line and reusing logs none, so a count of 1 after two requests proves the
    // reuse.
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("DBUtil::getDatabase:")), 1);
    QCOMPARE(log.debugs().first(), QStringLiteral("DBUtil::getDatabase: %1 file: \"%2\"")
                                       .arg(qint64(reinterpret_cast<qintptr>(QThread::currentThreadId())))
                                       .arg(a));

    QString workerName;
    bool workerOpen = false;
    QScopedPointer<QThread> worker(QThread::create([&] {
        workerOpen = DBUtil::getDatabase(a).isOpen();
        workerName = nameOf(a, QThread::currentThreadId());
    }));
    worker->start();
    // Once the worker has been joined, the variables it wrote can be read here without a lock.
    QVERIFY(worker->wait(10000));
    QVERIFY(workerOpen);
    QVERIFY(workerName != nameOf(a, QThread::currentThreadId()));
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("DBUtil::getDatabase:")), 2);
}

void TestDBUtil::finishedThreadDropsOnlyItsConnections()
{
    DBUtil::getDatabase(a);
    QSemaphore used;
    QSemaphore finish;
    QStringList workerNames;
    QScopedPointer<QThread> worker(QThread::create([&] {
        DBUtil::getDatabase(a);
        DBUtil::getDatabase(b);
        workerNames << nameOf(a, QThread::currentThreadId()) << nameOf(b, QThread::currentThreadId());
        used.release();
        finish.acquire();
    }));
    worker->start();
    used.acquire();
    // One connection to a on this thread, and one each to a and b on the worker, which is still
    // waiting at finish.
    QCOMPARE(names().size(), 3);

    LogCapture log;
    finish.release();
    QVERIFY(worker->wait(10000));
    QCOMPARE(names(), QStringList{nameOf(a, QThread::currentThreadId())});
    QCOMPARE(log.debugs().filter(QStringLiteral("DBUtil::removeDatabase: ")).size(), 2);
    QVERIFY(DBUtil::getDatabase(a).isOpen());

    // b was used by the finished thread alone, so its entry went with it.
    DBUtil::removeDatabase(b);
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("removeDatabase(filename)")), 0);
}

void TestDBUtil::retiredPoolThreadDropsItsConnections()
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // A pool keeps an idle thread for a while, so the connection goes only when the thread
    // expires, here after 50 ms. That moment is not exact, so the check below polls for it.
    pool.setExpiryTimeout(50);
    QSemaphore done;
    QString name;
    pool.start([&] {
        DBUtil::getDatabase(a);
        name = nameOf(a, QThread::currentThreadId());
        done.release();
    });
    done.acquire();
    QTRY_VERIFY_WITH_TIMEOUT(!names().contains(name), 5000);
}

void TestDBUtil::removingFileDropsEveryThread()
{
    DBUtil::getDatabase(a);
    DBUtil::getDatabase(b);
    QSemaphore used;
    QSemaphore removed;
    bool reopened = false;
    QString workerName;
    QScopedPointer<QThread> worker(QThread::create([&] {
        DBUtil::getDatabase(a);
        workerName = nameOf(a, QThread::currentThreadId());
        used.release();
        // The worker waits here while the main thread removes its connection, so it is not using
        // the connection at that moment.
        removed.acquire();
        reopened = DBUtil::getDatabase(a).isOpen() && names().contains(workerName);
        used.release();
        removed.acquire();
    }));
    worker->start();
    used.acquire();

    LogCapture log;
    DBUtil::removeDatabase(a);
    QCOMPARE(names(), QStringList{nameOf(b, QThread::currentThreadId())});
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("DBUtil::removeDatabase(filename): ")), 2);

    // The next request opens a new connection under the name the thread had before.
    removed.release();
    used.acquire();
    QVERIFY(reopened);
    QVERIFY(DBUtil::getDatabase(a).isOpen());
    QVERIFY(names().contains(nameOf(a, QThread::currentThreadId())));
    // Only now may the worker end. Its reopened connection has to be tracked like the first one,
    // so that it also goes with the thread.
    removed.release();
    QVERIFY(worker->wait(10000));
    QVERIFY(!names().contains(workerName));
}

void TestDBUtil::removingUnknownFileDoesNothing()
{
    DBUtil::getDatabase(a);
    LogCapture log;
    // b has no connection in this test and a has one, so of these three calls only the first for a
    // removes anything and logs a line.
    DBUtil::removeDatabase(b);
    DBUtil::removeDatabase(a);
    DBUtil::removeDatabase(a);
    QVERIFY(names().isEmpty());
    QCOMPARE(log.debugs().size(), 1);
}

void TestDBUtil::pathSpellingsAreDistinct()
{
    // Both paths lead to the same file, but connections are told apart by the text of the path.
    // Callers have to use one spelling, or removing a file misses connections opened under
    // another.
    const QString other = dir.path() + QStringLiteral("/./a.db");
    DBUtil::getDatabase(a);
    DBUtil::getDatabase(other);
    QCOMPARE(names().size(), 2);
    DBUtil::removeDatabase(other);
    QCOMPARE(names(), QStringList{nameOf(a, QThread::currentThreadId())});
}

void TestDBUtil::failedOpenIsLoggedWithReason()
{
    // SQLite creates a missing file but not a missing directory, so this open has to fail.
    const QString missing = dir.filePath(QStringLiteral("missing/book.gvb"));
    LogCapture log;
    QVERIFY(!DBUtil::getDatabase(missing).isOpen());
    QVERIFY(!DBUtil::getDatabase(missing).isOpen());
    QCOMPARE(log.count(QtDebugMsg, QStringLiteral("DBUtil::getDatabase:")), 1);
    const QStringList criticals = log.criticals();
    QCOMPARE(criticals.size(), 1);
    QVERIFY(criticals.first().startsWith(QStringLiteral("DBUtil::getDatabase: \"unable to open database file")));
    QVERIFY(criticals.first().contains(missing));

    // Statements and transactions on it fail with the driver's reason, and nothing is retried.
    AbstractDao dao(missing, QObject::staticMetaObject, nullptr, QStringLiteral("t"));
    QString statement;
    try {
        dao.execSql(QStringLiteral("select 1"));
    } catch (const QString& reason) {
        statement = reason;
    }
    QVERIFY(statement.contains(QStringLiteral("unable to open database file")));
    QString begin;
    try {
        TransUtil::transaction(missing, [] {});
    } catch (const QString& reason) {
        begin = reason;
    }
    QCOMPARE(begin, statement);
    // A begin that fails must not leave the depth raised, or the next transaction on this file
    // would be taken for an inner one.
    QCOMPARE(TransUtil::getTran(missing).depth, 0);
    QCOMPARE(log.criticals().size(), 1);

    DBUtil::removeDatabase(missing);
    QVERIFY(names().isEmpty());
}

QTEST_GUILESS_MAIN(TestDBUtil)
#include "tst_dbutil.moc"
