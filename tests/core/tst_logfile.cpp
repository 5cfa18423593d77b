/*
 * Checks the message handler that writes warnings and worse to one log file per day. Two tests
 * call the helpers for the line format and the file name directly; the rest log through qWarning
 * and its relatives and read the file back with todaysLines. Before each test function and data
 * row, init deletes the whole home directory, so this program must run with a throwaway HOME. That
 * clean start is what lets the tests count lines exactly and take a missing folder as proof that
 * nothing was written.
 */
#include "core/logfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <unistd.h>

class TestLogFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void formatLine_data();
    void formatLine();
    void fileName_data();
    void fileName();
    void writesWarningsAndWorse();
    void dropsDebugAndInfo();
    void concurrentLinesStayWhole();
    void unwritableFolderIsSilent();

private:
    QStringList todaysLines() const;
};

void TestLogFile::init()
{
    qInstallMessageHandler(customMessageHandler);
    // Removes everything under HOME, then makes it again empty, so that no line from an earlier
    // test is counted.
    QDir(QDir::homePath()).removeRecursively();
    QDir().mkpath(QDir::homePath());
}

void TestLogFile::cleanupTestCase()
{
    // A null handler brings back Qt's default one.
    qInstallMessageHandler(nullptr);
}

QStringList TestLogFile::todaysLines() const
{
    QFile file(LogFile::filePath(QDate::currentDate()));
    // A file that can't be opened gives an empty list, just like an empty file. The test with the
    // unwritable folder relies on this.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestLogFile::formatLine_data()
{
    // The message type travels as an int and is cast back in formatLine().
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("thread");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");
    QTest::newRow("warning") << int(QtWarningMsg) << qint64(140234) << "A::b: x"
                             << "WARN [2026-12-14 23:59:59.999]-[thread-140234] A::b: x\n";
    // The first dash is the separator and the second is the sign of the id, hence "thread--7".
    QTest::newRow("critical") << int(QtCriticalMsg) << qint64(-7) << "C::d: y"
                              << "ERROR [2026-12-14 23:59:59.999]-[thread--7] C::d: y\n";
    QTest::newRow("fatal") << int(QtFatalMsg) << qint64(1) << "E::f: z"
                           << "FATAL [2026-12-14 23:59:59.999]-[thread-1] E::f: z\n";
    // The message has to go in last or in one step; a chain of arg calls after it would fill the
    // markers it carries.
    QTest::newRow("placeholders stay") << int(QtWarningMsg) << qint64(2) << "A::b: %1 %2 %4"
                                       << "WARN [2026-12-14 23:59:59.999]-[thread-2] A::b: %1 %2 %4\n";
    QTest::newRow("chinese") << int(QtWarningMsg) << qint64(3) << QString::fromUtf8("A::b: 保存失败")
                             << QString::fromUtf8("WARN [2026-12-14 23:59:59.999]-[thread-3] A::b: 保存失败\n");
}

void TestLogFile::formatLine()
{
    QFETCH(int, type);
    QFETCH(qint64, thread);
    QFETCH(QString, message);
    QFETCH(QString, line);
    const QDateTime lastMoment(QDate(2026, 12, 14), QTime(23, 59, 59, 999));
    QCOMPARE(LogFile::formatLine(QtMsgType(type), lastMoment, thread, message), line);
}

void TestLogFile::fileName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("name");
    QTest::newRow("ordinary") << QDate(2026, 12, 14) << "error-20261214.log";
    QTest::newRow("just before midnight keeps its day") << QDate(2026, 12, 31) << "error-20261231.log";
    QTest::newRow("new year") << QDate(2027, 1, 1) << "error-20270101.log";
}

void TestLogFile::fileName()
{
    QFETCH(QDate, date);
    QFETCH(QString, name);
    QCOMPARE(LogFile::filePath(date), LogFile::folderPath() + "/" + name);
    QVERIFY(LogFile::folderPath().endsWith("/cache/logs"));
}

void TestLogFile::writesWarningsAndWorse()
{
    // Passing the text through "%s" keeps printf formatting away from its "%1".
    qWarning("%s", "A::b: x %1");
    // The stream puts a space between its items, so the line ends in "C::d: 42".
    qCritical() << "C::d:" << 42;
    const QStringList lines = todaysLines();
    QCOMPARE(lines.size(), 2);
    static const QRegularExpression warn(
        R"(^WARN \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]-\[thread--?\d+\] A::b: x %1$)");
    QVERIFY2(warn.match(lines[0]).hasMatch(), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("ERROR [") && lines[1].endsWith("] C::d: 42"), qPrintable(lines[1]));
}

void TestLogFile::dropsDebugAndInfo()
{
    qDebug("A::b: debug");
    qInfo("A::b: info");
    // Even the folder must be absent, which shows that dropped messages don't touch the disk.
    QVERIFY(!QDir(LogFile::folderPath()).exists());
}

void TestLogFile::concurrentLinesStayWhole()
{
    constexpr int threads = 8;
    constexpr int perThread = 1000;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([t] {
            for (int i = 0; i < perThread; ++i) {
                qWarning("Worker::run: thread %d line %d of a longer message text", t, i);
            }
        });
        workers.last()->start();
    }
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(60000));
        delete worker;
    }
    const QStringList lines = todaysLines();
    // 8 threads with 1000 lines each make 8000. A lost or merged line breaks this count, and a
    // torn one fails the anchored pattern below.
    QCOMPARE(lines.size(), threads * perThread);
    static const QRegularExpression whole(
        R"(^WARN \[[^\]]+\]-\[thread--?\d+\] Worker::run: thread \d line \d+ of a longer message text$)");
    for (const QString& line : lines) {
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }
}

void TestLogFile::unwritableFolderIsSilent()
{
    if (geteuid() == 0) {
        // root writes through permissions: make the folder's place a plain file instead.
        QDir().mkpath(QFileInfo(LogFile::folderPath()).path());
        QFile blocker(LogFile::folderPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else {
        QDir().mkpath(LogFile::folderPath());
        // Without the write permission no file can be created inside, though the folder can still
        // be entered.
        QFile::setPermissions(LogFile::folderPath(), QFile::ReadOwner | QFile::ExeOwner);
    }
    qWarning("A::b: lost");
    qCritical("A::b: lost too");
    QVERIFY(todaysLines().isEmpty());
    // Gives the write permission back so that the folder can be cleaned up later.
    QFile::setPermissions(LogFile::folderPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
