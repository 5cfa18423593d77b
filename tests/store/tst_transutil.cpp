/*
 * Checks TransUtil on two SQLite files that are recreated before each test function and data row.
 * Most cases are scenarios run by nesting(): each nests transactions, lets them fail in some way,
 * and states the error text that must reach the outermost caller and the rows that must be left in
 * both files. Scenarios report their own findings by throwing a QString, the same type the
 * transactions throw, so both end up in one catch. The remaining tests cover a begin that fails,
 * several threads writing at once, and the order in which waiting writers get their turn.
 */
#include "store/dbutil.h"
#include "store/transutil.h"
#include "storetest.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

namespace {

struct Files {
    QString a;
    QString b;
};

using Scenario = std::function<void(const Files&)>;

// Adds one row to t of file on the calling thread's connection; throws like BaseDao.
void put(const QString& file)
{
    // Being on the calling thread's connection, the insert becomes part of the transaction this
    // thread has open on the file, if there is one.
    QSqlQuery query(DBUtil::getDatabase(file));
    if (!query.exec(QStringLiteral("insert into t(n) values(1)"))) {
        throw query.lastError().text();
    }
}

// Counts committed rows only: scenarios call it in the middle of a transaction and expect not to
// see the rows just put.
int rows(const QString& file)
{
    return rawSql(file, QStringLiteral("select count(*) from t")).value(0).toInt();
}

// For use inside scenarios, where a QTest macro would by default return only from the lambda it
// stands in. The thrown text reaches nesting() and fails the comparison there.
void fail(const QString& reason)
{
    throw reason;
}

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestTransUtil : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nesting_data();
    void nesting();
    void beginFailureLeavesRecordIdle();
    void concurrentReadThenWrite();
    void giveWayLetsTheWaitingWriterFirst();

private:
    QTemporaryDir dir;
    Files files;
};

void TestTransUtil::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    files = {dir.filePath(QStringLiteral("a.db")), dir.filePath(QStringLiteral("b.db"))};
    for (const QString& file : {files.a, files.b}) {
        // The paths are the same for each test, so rows left by the previous one have to go with
        // the file.
        QFile::remove(file);
        // The deferred foreign key is there to make a commit fail: a child without a parent is
        // accepted by the insert and refused only at the commit.
        rawSql(file, {QStringLiteral("create table t(n integer)"),
                      QStringLiteral("create table parent(id integer primary key)"),
                      QStringLiteral("create table child(p integer references parent(id) deferrable initially deferred)")});
    }
}

void TestTransUtil::cleanup()
{
    // Also drops settings made on a connection, such as foreign_keys or busy_timeout, which would
    // otherwise carry over into the next test.
    DBUtil::removeDatabase();
}

void TestTransUtil::nesting_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("failure"); // part of the text thrown to the outermost caller
    QTest::addColumn<int>("rowsA");
    QTest::addColumn<int>("rowsB");

    QTest::newRow("commit") << Scenario([](const Files& f) { TransUtil::transaction(f.a, [&] { put(f.a); }); })
                            << QString() << 1 << 0;
    QTest::newRow("inner levels commit with the outermost") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            TransUtil::transaction(f.a, [&] {
                put(f.a);
                TransUtil::transaction(f.a, [&] { put(f.a); });
            });
            // Both inner levels have ended by now. The depth must be back at 1, and none of the
            // three rows may be visible from outside yet.
            if (rows(f.a) != 0 || TransUtil::getTran(f.a).depth != 1) {
                fail(QStringLiteral("an inner level committed"));
            }
        });
    }) << QString() << 3 << 0;
    QTest::newRow("two outermost transactions") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] { put(f.a); });
        TransUtil::transaction(f.a, [&] { put(f.a); });
    }) << QString() << 2 << 0;
    QTest::newRow("throw at the outermost level") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            fail(QStringLiteral("boom"));
        });
    }) << QStringLiteral("boom") << 0 << 0;
    // The outer work replaces the exception with its own, and that is the one the caller must get,
    // not the inner reason recorded before it.
    QTest::newRow("inner throw reaches every level") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            try {
                TransUtil::transaction(f.a, [&] {
                    put(f.a);
                    fail(QStringLiteral("inner"));
                });
            } catch (const QString& reason) {
                throw QStringLiteral("outer saw ") + reason;
            }
        });
    }) << QStringLiteral("outer saw inner") << 0 << 0;
    // The outer work ends normally, but the inner failure has marked the whole transaction for
    // rollback. The outermost call therefore throws the inner reason, and the rows put before and
    // after the catch are both lost.
    QTest::newRow("caught inner throw still fails the outermost") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            try {
                TransUtil::transaction(f.a, [&] { fail(QStringLiteral("inner")); });
            } catch (const QString&) {
            }
            put(f.a);
        });
    }) << QStringLiteral("inner") << 0 << 0;
    // A later failure must not overwrite the reason already recorded.
    QTest::newRow("the first caught failure is reported") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            for (const QString& reason : {QStringLiteral("first"), QStringLiteral("second")}) {
                try {
                    TransUtil::transaction(f.a, [&] { fail(reason); });
                } catch (const QString&) {
                }
            }
        });
    }) << QStringLiteral("first") << 0 << 0;
    QTest::newRow("caught failure of an sql statement") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            try {
                // SQLite creates an empty database for the unknown path, so the insert fails for
                // want of table t. What dooms the outer transaction is that the exception leaves
                // an inner level on file a.
                TransUtil::transaction(f.a, [&] { put(f.a + QStringLiteral("-nowhere")); });
            } catch (const QString&) {
            }
        });
    }) << QStringLiteral("no such table") << 0 << 0;
    // The transaction on b is an outermost one although it runs inside the one on a. It commits at
    // its own end, and the later rollback of a does not touch it.
    QTest::newRow("files are independent") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            TransUtil::transaction(f.b, [&] { put(f.b); });
            if (rows(f.b) != 1) {
                fail(QStringLiteral("b not committed at its own end"));
            }
            fail(QStringLiteral("late"));
        });
    }) << QStringLiteral("late") << 0 << 1;
    // An exception that is not a QString must keep its type through both levels and still roll
    // back. The scenario turns it into a QString because nesting() catches nothing else.
    QTest::newRow("other exception restores the depth") << Scenario([](const Files& f) {
        try {
            TransUtil::transaction(f.a, [&] {
                put(f.a);
                TransUtil::transaction(f.a, [] { throw std::runtime_error("odd"); });
            });
        } catch (const std::runtime_error& error) {
            fail(QStringLiteral("passed through: ") + QString::fromLatin1(error.what()));
        }
    }) << QStringLiteral("passed through: odd") << 0 << 0;
    // Once the inner exception has been swallowed, the outermost level throws a QString of its own
    // that carries the text of what().
    QTest::newRow("caught other exception fails the outermost") << Scenario([](const Files& f) {
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            try {
                TransUtil::transaction(f.a, [] { throw std::runtime_error("odd"); });
            } catch (const std::exception&) {
            }
        });
    }) << QStringLiteral("odd") << 0 << 0;
    QTest::newRow("failed commit rolls back") << Scenario([](const Files& f) {
        QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            // No parent 7 exists. The insert succeeds, the commit fails, and the row put into t
            // must disappear with it.
            QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("insert into child(p) values(7)"));
        });
    }) << QStringLiteral("FOREIGN KEY constraint failed") << 0 << 0;
    QTest::newRow("work after the commit runs once the outermost level committed") << Scenario([](const Files& f) {
        // -1 stands for not run yet, which a count of rows can never be.
        int seen = -1;
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            // Registered two levels deep, the work still waits for the outermost commit. Seeing
            // one row proves that the commit was finished when it ran.
            TransUtil::transaction(f.a, [&] { TransUtil::afterCommit(f.a, [&] { seen = rows(f.a); }); });
            if (seen != -1) {
                fail(QStringLiteral("ran before the commit"));
            }
        });
        if (seen != 1) {
            fail(QStringLiteral("saw %1 rows").arg(seen));
        }
    }) << QString() << 1 << 0;
    QTest::newRow("inside a transaction of this thread on this file only") << Scenario([](const Files& f) {
        if (TransUtil::inTransaction(f.a)) {
            fail(QStringLiteral("inside before the begin"));
        }
        // Used twice: during the work it holds the other thread's answer, and after the end the
        // answer given by the work after the commit, which overwrites it. Both must be false.
        bool elsewhere = false;
        TransUtil::transaction(f.a, [&] {
            put(f.a);
            TransUtil::transaction(f.a, [&] { TransUtil::afterCommit(f.a, [&] { elsewhere = TransUtil::inTransaction(f.a); }); });
            QThread* other = QThread::create([&] { elsewhere = elsewhere || TransUtil::inTransaction(f.a); });
            other->start();
            // The thread must have ended before elsewhere is read, as a plain bool gives no
            // synchronisation of its own.
            other->wait();
            delete other;
            if (!TransUtil::inTransaction(f.a) || TransUtil::inTransaction(f.b) || elsewhere) {
                fail(QStringLiteral("inside told wrong within the work"));
            }
        });
        if (TransUtil::inTransaction(f.a) || elsewhere) {
            fail(QStringLiteral("inside after the end, or in the work after the commit"));
        }
    }) << QString() << 1 << 0;
    QTest::newRow("work after the commit never runs when the commit fails") << Scenario([](const Files& f) {
        QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        bool ran = false;
        try {
            TransUtil::transaction(f.a, [&] {
                put(f.a);
                TransUtil::afterCommit(f.a, [&] { ran = true; });
                QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("insert into child(p) values(7)"));
            });
        } catch (const QString&) {
            // If the work ran, the text thrown here takes the place of the constraint error, and
            // the row fails on the missing text.
            if (ran) {
                fail(QStringLiteral("ran after a failed commit"));
            }
            // Passes the commit error on, since nesting() expects to find it.
            throw;
        }
    }) << QStringLiteral("FOREIGN KEY constraint failed") << 0 << 0;
    QTest::newRow("result form returns after the commit") << Scenario([](const Files& f) {
        const QString result = TransUtil::transaction(f.a, [&] {
            put(f.a);
            return QStringLiteral("value");
        });
        // The value must come back only when the row is already committed, which rows() can tell.
        if (result != QStringLiteral("value") || rows(f.a) != 1) {
            fail(QStringLiteral("result form"));
        }
    }) << QString() << 1 << 0;
    QTest::newRow("result form drops the result of a failed commit") << Scenario([](const Files& f) {
        QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        const int result = TransUtil::transaction(f.a, [&] {
            QSqlQuery(DBUtil::getDatabase(f.a)).exec(QStringLiteral("insert into child(p) values(7)"));
            return 42;
        });
        // Reached only if the call returned 42 in spite of the failed commit. The text then lacks
        // the expected constraint error.
        fail(QStringLiteral("returned %1").arg(result));
    }) << QStringLiteral("FOREIGN KEY constraint failed") << 0 << 0;
}

void TestTransUtil::nesting()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, failure);
    QFETCH(int, rowsA);
    QFETCH(int, rowsB);

    QString thrown;
    try {
        scenario(files);
    } catch (const QString& reason) {
        thrown = reason;
    }
    // An expected success needs an exact comparison, because contains() with an empty string is
    // true for whatever was thrown.
    if (failure.isEmpty()) {
        QCOMPARE(thrown, QString());
    } else {
        QVERIFY2(thrown.contains(failure), qPrintable(thrown));
    }
    QCOMPARE(rows(files.a), rowsA);
    QCOMPARE(rows(files.b), rowsB);
    // However the scenario ended, the records of both files must be idle again. A leftover depth
    // would make the next outermost call look like a nested one, which neither begins nor commits.
    for (const QString& file : {files.a, files.b}) {
        QCOMPARE(TransUtil::getTran(file).depth, 0);
        QVERIFY(!TransUtil::getTran(file).rollbackOnly);
    }
    // The connection is usable afterwards: a new transaction begins and commits.
    TransUtil::transaction(files.a, [&] { put(files.a); });
    QCOMPARE(rows(files.a), rowsA + 1);
}

void TestTransUtil::beginFailureLeavesRecordIdle()
{
    // Another connection holds the write lock, so BEGIN IMMEDIATE gives up after the
    // driver's busy wait; shortened here to keep the test quick.
    const QString file = files.a;
    // Set on this thread's own connection, the one that will have to wait for the lock.
    QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA busy_timeout=50"));
    const QString name = QStringLiteral("holder");
    {
        // The braces end the life of this handle before removeDatabase() below. Qt warns about a
        // connection still in use, and that warning would fail the test through the pattern set in
        // init.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
        // The second attempt shows whether the first left its record clean. With a depth stuck at
        // 1 it would count as nested, skip the begin and run the work.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString thrown;
            bool ran = false;
            try {
                TransUtil::transaction(file, [&] { ran = true; });
            } catch (const QString& reason) {
                thrown = reason;
            }
            QVERIFY2(thrown.contains(QStringLiteral("database is locked")), qPrintable(thrown));
            QVERIFY(!ran);
            QCOMPARE(TransUtil::getTran(file).depth, 0);
        }
        // Releases the write lock, so that the transaction below can begin.
        QVERIFY(holder.rollback());
    }
    QSqlDatabase::removeDatabase(name);
    TransUtil::transaction(file, [&] { put(file); });
    QCOMPARE(rows(file), 1);
}

void TestTransUtil::concurrentReadThenWrite()
{
    // Four threads with 300 transactions each must leave exactly 1200 rows and no failure.
    const int threads = 4;
    const int perThread = 300;
    QAtomicInt failures;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&] {
            for (int i = 0; i < perThread; ++i) {
                try {
                    // Reading first and then writing is the critical pattern. If the transaction
                    // took only a read lock at its start, two threads could both hold one and then
                    // block each other on the insert, and SQLite would report a locked database.
                    // Taking the write lock at the begin makes them queue instead.
                    TransUtil::transaction(files.a, [&] {
                        QSqlQuery read(DBUtil::getDatabase(files.a));
                        if (!read.exec(QStringLiteral("select count(*) from t")) || !read.next()) {
                            throw read.lastError().text();
                        }
                        // Ends the select, so that it is no longer active during the insert and
                        // the commit.
                        read.finish();
                        put(files.a);
                    });
                } catch (const QString& reason) {
                    qWarning("concurrentReadThenWrite: %s", qPrintable(reason));
                    // Counted atomically, as the workers share this counter. The exception must
                    // not leave the thread function either.
                    failures.ref();
                }
            }
        });
        workers.last()->start();
    }
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(120000));
        delete worker;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(rows(files.a), threads * perThread);
}

// Work that ends a transaction and begins its next at once gives way between them to a
// thread waiting for the file's writer lock: the waiting thread's transaction comes first.
void TestTransUtil::giveWayLetsTheWaitingWriterFirst()
{
    const QString file = files.a;
    QStringList order; // written under the writer lock
    bool waiting = false;
    QThread* writer = QThread::create([&] { TransUtil::transaction(file, [&] { order << QStringLiteral("writer"); }); });
    TransUtil::transaction(file, [&] {
        // Started while this thread holds the writer lock, so the writer is bound to find it
        // taken.
        writer->start();
        // The transaction stays open until the writer is seen waiting. The result is checked only
        // after the end, since a QVERIFY in here would merely leave the lambda.
        waiting = QTest::qWaitFor([&] { return TransUtil::waitingWriters(file) == 1; });
    });
    QVERIFY(waiting);
    // Without this call the main thread could take the lock again before the woken writer gets to
    // run, and the order would be next, writer.
    TransUtil::giveWay(file);
    TransUtil::transaction(file, [&] { order << QStringLiteral("next"); });
    // The writer has to be finished before the list it wrote to is compared.
    QVERIFY(writer->wait(20000));
    delete writer;
    QCOMPARE(order, (QStringList{QStringLiteral("writer"), QStringLiteral("next")}));
    // A writer that has had its turn must no longer be counted as waiting.
    QCOMPARE(TransUtil::waitingWriters(file), 0);
    // Nobody waits: it returns at once.
    TransUtil::giveWay(file);
}

QTEST_GUILESS_MAIN(TestTransUtil)
#include "tst_transutil.moc"
