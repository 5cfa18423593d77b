// The writing page's statistics over a clock moved by hand: writing and idle time, the
// counted words, the upload trigger and the labels.
#include "editor/writestatistics.h"

#include <QTest>

class TestWriteStatistics : public QObject
{
    Q_OBJECT
private slots:
    void typingIdleResume();
    void hiddenCountsNowhere();
    void counts();
    void speed_data();
    void speed();
    void durations_data();
    void durations();

private:
    // Moves the clock by ms in one-second ticks.
    void run(WriteStatistics& stats, qint64 ms, bool hidden = false);

    qint64 now = 1'700'000'000'000;
};

void TestWriteStatistics::run(WriteStatistics& stats, qint64 ms, bool hidden)
{
    for (qint64 done = 0; done < ms; done += 1000) {
        now += qMin<qint64>(1000, ms - done);
        stats.tick(hidden);
    }
}

void TestWriteStatistics::typingIdleResume()
{
    WriteStatistics stats([this] { return now; });
    // The first five seconds after the start are writing time, even without input.
    run(stats, 3000);
    stats.addCount(10);
    run(stats, 5000);
    QCOMPARE(stats.usedMsecs(), 8000);
    QCOMPARE(stats.idleMsecs(), 0);
    // From 5001 ms after the last report on, ticks go to the idle time.
    run(stats, 6000);
    QCOMPARE(stats.usedMsecs(), 8000);
    QCOMPARE(stats.idleMsecs(), 6000);
    QCOMPARE(stats.useTimeText(), QStringLiteral("● 用时 00:00:08"));
    QCOMPARE(stats.freeTimeText(), QStringLiteral("● 闲置 00:00:06"));
    // A report, even of 0 words, switches back.
    stats.addCount(0);
    run(stats, 2000);
    QCOMPARE(stats.usedMsecs(), 10000);
    QCOMPARE(stats.idleMsecs(), 6000);
}

void TestWriteStatistics::hiddenCountsNowhere()
{
    WriteStatistics stats([this] { return now; });
    run(stats, 2000);
    run(stats, 60000, true);
    QCOMPARE(stats.usedMsecs(), 2000);
    QCOMPARE(stats.idleMsecs(), 0);
    // The hidden time is not carried into the next visible tick either.
    run(stats, 1000);
    QCOMPARE(stats.usedMsecs() + stats.idleMsecs(), 3000);
}

void TestWriteStatistics::counts()
{
    WriteStatistics stats([this] { return now; });
    QVERIFY(!stats.addCount(10));
    QVERIFY(!stats.addCount(-20));
    QCOMPARE(stats.wordCountText(), QStringLiteral("0"));
    QCOMPARE(stats.pendingCount(), 30);
    // 30 pending and 25 more: one trigger, and nothing carried over.
    QVERIFY(stats.addCount(25));
    QCOMPARE(stats.pendingCount(), 0);
    QCOMPARE(stats.typedCount(), 25);
    QVERIFY(!stats.addCount(7));
    QCOMPARE(stats.takePending(), 7);
    QCOMPARE(stats.pendingCount(), 0);
}

void TestWriteStatistics::speed_data()
{
    QTest::addColumn<qint64>("words");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("perHour");
    QTest::newRow("nothing yet") << qint64(5) << qint64(0) << "0";
    QTest::newRow("300 in 6 minutes") << qint64(300) << qint64(360000) << "3000";
    QTest::newRow("rounded up") << qint64(1) << qint64(7000) << "515";
    QTest::newRow("just above 1000") << qint64(500) << qint64(1800000) << "1001";
}

void TestWriteStatistics::speed()
{
    QFETCH(qint64, words);
    QFETCH(QString, perHour);
    QFETCH(qint64, ms);
    WriteStatistics stats([this] { return now; });
    stats.addCount(words);
    // Reports every 4 s keep the whole time writing time.
    for (qint64 done = 0; done < ms; done += 4000) {
        run(stats, qMin<qint64>(4000, ms - done));
        stats.addCount(0);
    }
    QCOMPARE(stats.usedMsecs(), ms);
    QCOMPARE(stats.wordSpeedText(), perHour);
}

void TestWriteStatistics::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("hours") << qint64((13 * 3600 + 5 * 60 + 9) * 1000) << "● 闲置 13:05:09";
    QTest::newRow("a day is no time of day") << qint64(24 * 3600 * 1000) << "● 闲置 ";
}

void TestWriteStatistics::durations()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    WriteStatistics stats([this] { return now; });
    now += 6000;
    stats.tick(false);
    now += ms - 6000;
    stats.tick(false);
    QCOMPARE(stats.idleMsecs(), ms);
    QCOMPARE(stats.freeTimeText(), text);
}

QTEST_GUILESS_MAIN(TestWriteStatistics)
#include "tst_writestatistics.moc"
