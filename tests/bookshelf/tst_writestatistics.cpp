// The writing statistics: minutes and chart points, the day and month windows over a
// records.db fixture, the cards of the home page's writing page.
#include "bookshelftest.h"

#include "bookshelf/latewritewidget.h"
#include "bookshelf/writehistorywidget.h"
#include "bookshelf/writestatistics.h"
#include "store/records/writerecordmanager.h"
#include "tests/shell/shelltest.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace ShelfTest;

namespace {

// The user whose records fill the fixture; WRITER + 1 owns one record that must stay out, and
// WRITER + 2 owns none.
const qint64 WRITER = 7;
// A Tuesday, last day of a 31-day month; its week runs into the next month.
const QDateTime NOW(QDate(2026, 3, 31), QTime(10, 0));

// Adds one record of the writer made at that time.
void addAt(WriteRecordManager& records, const QDateTime& at, qint64 words, qint64 ms)
{
    // The record takes its time from the manager's clock, so the clock is set just before the
    // insert. The lambda copies the time because the manager keeps the clock after this call.
    records.setClock([at] { return at; });
    QVERIFY(records.insert(WRITER, words, ms, 0, false));
}

QList<qint64> valuesOf(const QList<ChartPoint>& points)
{
    QList<qint64> values;
    for (const ChartPoint& point : points) {
        values << point.value;
    }
    return values;
}

} // namespace

// The window tests only read what initTestCase adds, so a new record there changes their expected
// sums. The two card tests leave that fixture alone: one writes to the shared manager, the other
// drives a card through the bus.
class TestWriteStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        records.reset(new WriteRecordManager(dir.filePath("records.db")));
        const QDate today = NOW.date();
        // Around today's midnights.
        addAt(*records, QDateTime(today.addDays(-1), QTime(23, 59, 59)), 50, 1000);
        // Both ends of the day belong to today: 200 + 100 = 300 words and 300000 + 60000 = 360000
        // ms.
        addAt(*records, QDateTime(today, QTime(0, 0)), 200, 300000);
        addAt(*records, QDateTime(today, QTime(23, 59, 59)), 100, 60000);
        // The first moment of tomorrow counts for 1 April, inside this week but outside the month.
        addAt(*records, QDateTime(today.addDays(1), QTime(0, 0)), 7, 5000);
        // Around the month's first midnight and the week's Monday.
        addAt(*records, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), 11, 1000);
        addAt(*records, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 13, 1000);
        // A Sunday, so it falls just before the week that starts on 30 March but inside the month.
        addAt(*records, QDateTime(QDate(2026, 3, 29), QTime(23, 59, 59)), 17, 1000);
        // Another user's words never count.
        records->setClock([] { return NOW; });
        QVERIFY(records->insert(WRITER + 1, 999, 999, 0, false));
        records->setClock([] { return NOW; });
    }

    // A started minute counts as a whole one: 1 ms gives 1 and 60001 ms gives 2, while exactly
    // 60000 ms stays 1 and zero stays 0.
    void minutes_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("none") << qint64(0) << qint64(0);
        QTest::newRow("1 ms") << qint64(1) << qint64(1);
        QTest::newRow("one minute") << qint64(60000) << qint64(1);
        QTest::newRow("just over") << qint64(60001) << qint64(2);
        QTest::newRow("six minutes") << qint64(360000) << qint64(6);
    }
    void minutes()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, minutes);
        QCOMPARE(WriteStatistics::minutesOf(ms), minutes);
    }

    void todayKeepsItsMidnights()
    {
        QCOMPARE(records->getTodayWordCountAndTime(WRITER), qMakePair(qint64(300), qint64(360000)));
        QCOMPARE(WriteStatistics::minutesOf(records->getTodayWordCountAndTime(WRITER).second), qint64(6));
        QCOMPARE(records->getTodayWordCountAndTime(WRITER + 2), qMakePair(qint64(0), qint64(0)));
    }

    void weekFromMonday()
    {
        // No date is passed: the window follows the clock left at NOW, so the result does not
        // depend on the day of the run. False asks for the week, true for the month.
        const QList<ChartPoint> points = WriteStatistics::trendPoints(records.get(), WRITER, false);
        QStringList labels;
        for (const ChartPoint& point : points) {
            labels << point.label;
            QVERIFY(point.text.isEmpty());
        }
        QCOMPARE(labels, QStringList({"03-30", "03-31", "04-01", "04-02", "04-03", "04-04", "04-05"}));
        // The week is cut neither at the month's end nor at NOW: 1 April shows its 7 words, and
        // days without records give 0 rather than no point.
        QCOMPARE(valuesOf(points), QList<qint64>({50, 300, 7, 0, 0, 0, 0}));
    }

    void monthFromTheFirst()
    {
        const QList<ChartPoint> points = WriteStatistics::trendPoints(records.get(), WRITER, true);
        QCOMPARE(points.size(), 31);
        QCOMPARE(points.first().label, QString("03-01"));
        QCOMPARE(points.last().label, QString("03-31"));
        QList<qint64> expected(31, 0);
        // The index is the day of the month less one, so 29 March is at 28. February's 11 words
        // and April's 7 appear nowhere.
        expected[0] = 13;
        expected[28] = 17;
        expected[29] = 50;
        expected[30] = 300;
        QCOMPARE(valuesOf(points), expected);
    }

    void historyCardReadsOnEveryShow()
    {
        PanelTest::signIn(WRITER, false);
        WriteRecordManager* shared = WriteRecordManager::getInstance();
        const QDateTime now = QDateTime::currentDateTime();
        // Frozen, so that the insert and both readings fall on one day even when the run crosses
        // midnight.
        shared->setClock([now] { return now; });
        WriteHistoryWidget card;
        card.show();
        QCOMPARE(card.getWordCount(), qint64(0));
        QCOMPARE(card.getUseTime(), qint64(0));
        QVERIFY(shared->insert(WRITER, 300, 360000, 0, false));
        // The new numbers are expected from the next show, not from the insert itself.
        card.hide();
        card.show();
        QCOMPARE(card.getWordCount(), qint64(300));
        QCOMPARE(card.getUseTime(), qint64(360000));
    }

    void latestBookCard()
    {
        FreshBookFile files;
        const QSharedPointer<OneBook> book = makeBook(files, "长夜", 1234);
        book->setUpdatedAt(QDateTime());
        EventRecorder events({EVENT_OPEN_BOOK});
        LateWriteWidget card;
        card.show();
        auto* main = card.findChild<QWidget*>("mainWidget");
        QVERIFY(main->isHidden());

        Bus::post<EVENT_RECENT_BOOK_CHANGED>(book);
        QVERIFY(!main->isHidden());
        QCOMPARE(card.findChild<QLabel*>("bookName")->text(), QString("长夜"));
        QCOMPARE(card.findChild<QLabel*>("wordCount")->text(), QString("1234 字"));
        QCOMPARE(card.findChild<QLabel*>("lateChapter")->text(), QString("第一章"));
        QCOMPARE(card.findChild<QLabel*>("lateTime")->text(), QString("暂无"));
        QTest::mouseClick(card.findChild<QPushButton*>("continueWrite"), Qt::LeftButton);
        QCOMPARE(events.count.value(EVENT_OPEN_BOOK), 1);
        QCOMPARE(events.lastBook.value(EVENT_OPEN_BOOK), book);

        const QDateTime changed(QDate(2026, 5, 6), QTime(7, 8, 9));
        book->setUpdatedAt(changed);
        // The same book is sent again, and the card must read its time anew rather than skip a
        // book it already shows.
        Bus::post<EVENT_RECENT_BOOK_CHANGED>(book);
        QCOMPARE(card.findChild<QLabel*>("lateTime")->text(), QString("2026-05-06 07:08:09"));

        // A backup's name and chapter title show as typed, never as markup.
        QVERIFY(book->setBookMsg("bookName", "<b>长夜</b>&amp;"));
        QVERIFY(book->setProgress("<i>第一章</i>"));
        Bus::post<EVENT_RECENT_BOOK_CHANGED>(book);
        // Compared as drawn: with markup the tags would vanish and "&amp;" would shrink to "&".
        QCOMPARE(ShellTest::shownText(*card.findChild<QLabel*>("bookName")), QString("<b>长夜</b>&amp;"));
        QCOMPARE(ShellTest::shownText(*card.findChild<QLabel*>("lateChapter")), QString("<i>第一章</i>"));

        Bus::post<EVENT_RECENT_BOOK_CHANGED>(QSharedPointer<OneBook>());
        QVERIFY(main->isHidden());
        QVERIFY(!card.getBook());
    }

private:
    // Declared before records, so it is destroyed after them and the manager is gone before its
    // directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<WriteRecordManager> records;
};

QTEST_MAIN(TestWriteStatistics)
#include "tst_writestatistics.moc"
