#include "firsthourwalk.h"

#include <QTemporaryDir>

#include <cstdio>
#include <QTest>

// A new user's first hour through the real windows of the running program (FirstHourWalk):
// each failure names the step it happened in.
class TestFirstHour : public QObject
{
    Q_OBJECT
private slots:
    void firstHour();
};

void TestFirstHour::firstHour()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    FirstHourWalk walk(work.path());
    const bool walked = walk.run();
    for (const auto& [name, ms] : walk.stepTimes()) {
        std::printf("%s: %.0f ms\n", qPrintable(name), ms);
    }
    QVERIFY2(walked, qPrintable(walk.failure()));
}

QTEST_MAIN(TestFirstHour)
#include "tst_firsthour.moc"
