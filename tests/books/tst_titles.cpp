/*
 * Checks how the numbers in volume and chapter titles are written, read and continued.
 * int2chineseNum() writes a number in Chinese numerals and getTitleNum() reads the first number of
 * a title, in digits or numerals. The new-title methods build on such readings: they take the
 * highest number among the sibling titles, add one and put it into the book's pattern. The
 * conversions are static and need no book content, while the title tests fill the fresh book from
 * init() with volumes and chapters first.
 */
#include "booktest.h"

#include <climits>

class TestTitles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void int2chineseNum_data();
    void int2chineseNum();
    void getTitleNum_data();
    void getTitleNum();
    void numeralsReadBackWhatIsWritten();
    void chineseDanWei_data();
    void chineseDanWei();
    void newVolumeTitle_data();
    void newVolumeTitle();
    void newChapterTitle_data();
    void newChapterTitle();
    void newChapterTitleByIndex_data();
    void newChapterTitleByIndex();

private:
    // Volumes (a leading "!" marks the related material) in list order, each linking to
    // the next; returns their ids.
    QList<qint64> addVolumes(const QStringList& titles);

    FreshBookFile bookFile;
    QSharedPointer<OneBook> book;
};

void TestTitles::initTestCase()
{
    useTestKey();
}

void TestTitles::init()
{
    book = bookFile.open();
    QVERIFY(book);
}

void TestTitles::cleanup()
{
    book.reset();
    bookFile.close();
}

QList<qint64> TestTitles::addVolumes(const QStringList& titles)
{
    QList<qint64> ids;
    qint64 next = -1;
    // Goes from the last title to the first, because a volume can link only to an id that already
    // exists; -1 ends the chain. prepend() turns the ids back into list order, so ids.at(0)
    // belongs to titles.at(0).
    for (auto title = titles.crbegin(); title != titles.crend(); ++title) {
        const bool related = title->startsWith('!');
        next = addSub(*book, related ? title->mid(1) : *title, related ? 1 : 0, next);
        ids.prepend(next);
    }
    return ids;
}

void TestTitles::int2chineseNum_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    // Ten keeps its leading 一 (10 is 一十), and a gap of any length gets a single 零: 10001 is 一万零一.
    // No 零 stands where the thousands digit follows directly, as in 1001000, 一百万一千. INT_MIN is
    // here because its magnitude, 2147483648, does not fit an int, so simply negating it would
    // overflow.
    const QList<QPair<int, const char*>> table = {
        {0, "零"},
        {1, "一"},
        {10, "一十"},
        {11, "一十一"},
        {20, "二十"},
        {101, "一百零一"},
        {105, "一百零五"},
        {110, "一百一十"},
        {1000, "一千"},
        {1001, "一千零一"},
        {1010, "一千零一十"},
        {10000, "一万"},
        {10001, "一万零一"},
        {10100, "一万零一百"},
        {12345, "一万二千三百四十五"},
        {20000, "二万"},
        {100000, "一十万"},
        {100010, "一十万零一十"},
        {1000000, "一百万"},
        {1001000, "一百万一千"},
        {100000000, "一亿"},
        {100000001, "一亿零一"},
        {100010000, "一亿零一万"},
        {1000000000, "一十亿"},
        {INT_MAX, "二十一亿四千七百四十八万三千六百四十七"},
        {-1, "负一"},
        {-10, "负一十"},
        {-105, "负一百零五"},
        {INT_MIN, "负二十一亿四千七百四十八万三千六百四十八"},
    };
    for (const auto& row : table) {
        QTest::addRow("%d", row.first) << row.first << QString::fromUtf8(row.second);
    }
}

void TestTitles::int2chineseNum()
{
    QFETCH(int, n);
    QTEST(OneBook::int2chineseNum(n), "text");
}

void TestTitles::getTitleNum_data()
{
    QTest::addColumn<QString>("run");
    QTest::addColumn<int>("number");
    // A unit multiplies the digit before it, or counts once without one: 百 is 100 and 十十 is 20. A
    // digit after a unit is added as it is, so 一千二 is 1002 and not 1200. Numerals without units
    // are read place by place, as 二〇二四. Titles without a number give 0, and so does a run of
    // digits beyond INT_MAX.
    const QList<QPair<const char*, int>> table = {
        {"", 0},
        {"一", 1},
        {"十", 10},
        {"十五", 15},
        {"一十二", 12},
        {"二十", 20},
        {"一百零一", 101},
        {"一千零一", 1001},
        {"一千二", 1002},
        {"一万二千三百四十五", 12345},
        {"十二万", 120000},
        {"一十万", 100000},
        {"一百万", 1000000},
        {"一亿零一", 100000001},
        {"壹佰贰拾叁", 123},
        {"贰拾", 20},
        {"百", 100},
        {"千", 1000},
        {"万", 10000},
        {"九九", 99},
        {"二〇二四", 2024},
        {"十十", 20},
        {"零", 0},
        // 10^12 wraps to 32 bits.
        {"一万亿", -727379968},
        {"12", 12},
        {"05", 5},
        {"2147483647", INT_MAX},
        {"2147483648", 0},
        // A run is read in the mode of its first character; the other kind is passed over.
        {"1二3", 13},
        {"一2三", 13},
        {"第12章", 12},
        {"第一百章", 100},
        {"第十二章 第三节", 12},
        {"卷", 0},
    };
    for (const auto& row : table) {
        // The empty title would otherwise leave its row without a name in the test log.
        QTest::newRow(row.first[0] ? row.first : "empty") << QString::fromUtf8(row.first) << row.second;
    }
}

void TestTitles::getTitleNum()
{
    QFETCH(QString, run);
    QTEST(OneBook::getTitleNum(run), "number");
}

void TestTitles::numeralsReadBackWhatIsWritten()
{
    QList<int> numbers;
    for (int n = 0; n <= 120000; ++n) {
        numbers << n;
    }
    // n is 64 bits wide because the last step passes INT_MAX: 2016893220 * 7 + 13 ends the loop
    // instead of overflowing.
    for (qint64 n = 120001; n <= INT_MAX; n = n * 7 + 13) {
        // The two variants force a trailing zero and a gap below 万: 5880153 also gives 5880150 and
        // 5880001.
        numbers << int(n) << int(n / 10 * 10) << int(n / 10000 * 10000 + 1);
    }
    numbers << 100000000 << 100010000 << 1000000000 << 2000000001 << INT_MAX;
    for (const int n : qAsConst(numbers)) {
        const QString text = OneBook::int2chineseNum(n);
        QVERIFY2(OneBook::getTitleNum(text) == n, qPrintable(QString("%1 %2").arg(n).arg(text)));
    }
}

void TestTitles::chineseDanWei_data()
{
    QTest::addColumn<QString>("c");
    QTest::addColumn<int>("unit");
    QTest::newRow("十") << "十" << 10;
    QTest::newRow("百") << "百" << 100;
    QTest::newRow("佰") << "佰" << 100;
    QTest::newRow("千") << "千" << 1000;
    QTest::newRow("仟") << "仟" << 1000;
    QTest::newRow("万") << "万" << 10000;
    QTest::newRow("亿") << "亿" << 100000000;
    // Unlike 佰 and 仟, this form has no unit value here, although getTitleNum() reads 贰拾 as 20.
    QTest::newRow("拾") << "拾" << -1;
    QTest::newRow("一") << "一" << -1;
    QTest::newRow("a") << "a" << -1;
}

void TestTitles::chineseDanWei()
{
    // The method takes one QChar, and each row holds a single UTF-16 unit, so at(0) is the whole
    // character.
    QFETCH(QString, c);
    QTEST(OneBook::chineseDanWei(c.at(0)), "unit");
}

void TestTitles::newVolumeTitle_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("volumes");
    QTest::addColumn<QString>("title");

    QTest::newRow("no numerals") << "" << QStringList{"!作品相关", "楔子卷"} << "第1卷";
    QTest::newRow("empty book") << "" << QStringList{} << "第1卷";
    // The highest number counts, not the first free one: 3 + 1 is 4, and the missing 2 is not
    // filled.
    QTest::newRow("gaps stay") << "" << QStringList{"!作品相关", "第一卷", "第三卷"} << "第4卷";
    QTest::newRow("not in order") << "" << QStringList{"第5卷", "第2卷"} << "第6卷";
    // Only the first number of a title is read, here the year, so 2024 leads to 2025.
    QTest::newRow("year first") << "" << QStringList{"2024年 第一卷"} << "第2025卷";
    // The digits do not fit an int and read as 0, so numbering starts at 1.
    QTest::newRow("too large") << "" << QStringList{"第99999999999卷"} << "第1卷";
    QTest::newRow("numerals") << "卷%N" << QStringList{"卷九", "卷十"} << "卷一十一";
    // Both placeholders take the same number, %n in digits and %N in numerals.
    QTest::newRow("both placeholders") << "%n/%N" << QStringList{"第1卷"} << "2/二";
    QTest::newRow("no placeholder") << "新卷" << QStringList{"第7卷"} << "新卷";
    QTest::newRow("placeholders are case-sensitive") << "第%n卷%x" << QStringList{} << "第1卷%x";
}

void TestTitles::newVolumeTitle()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, volumes);
    // With an empty pattern the setter is not called, and the row tests the book's default form.
    if (!pattern.isEmpty()) {
        QVERIFY(book->setSubNamePrefix(pattern));
    }
    addVolumes(volumes);
    QTEST(book->getNewSubPrefix(), "title");
}

void TestTitles::newChapterTitle_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("chapters");
    QTest::addColumn<QString>("title");

    QStringList nine;
    for (int i = 1; i <= 9; ++i) {
        nine << QString("第%1章").arg(i);
    }
    QTest::newRow("one to nine") << "" << nine << "第10章";
    QTest::newRow("empty volume") << "" << QStringList{} << "第1章";
    QTest::newRow("numerals up to ten") << "第%N章" << QStringList{"第九章", "第十章 归来"} << "第一十一章";
    // The numerals are read as 1 and 20, but the default pattern still writes digits, hence 21.
    QTest::newRow("financial numerals") << "" << QStringList{"第壹章", "第贰拾章"} << "第21章";
}

void TestTitles::newChapterTitle()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, chapters);
    if (!pattern.isEmpty()) {
        QVERIFY(book->setChapNamePrefix(pattern));
    }
    const qint64 volume = addVolumes({"第一卷"}).first();
    qint64 next = -1;
    // Added last to first, as in addVolumes(), since each chapter needs the id of the one after
    // it.
    for (auto title = chapters.crbegin(); title != chapters.crend(); ++title) {
        next = addChapter(*book, volume, *title, next);
    }
    QTEST(book->getNewChapPrefix(book->findSubById(volume)), "title");
}

void TestTitles::newChapterTitleByIndex_data()
{
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("title");
    // The index counts the volume list from 0, where the related material stands. It gets the
    // fixed title although it holds 第9章, just as an index outside the list does.
    QTest::newRow("related material") << qint64(0) << "新建章节";
    QTest::newRow("negative") << qint64(-1) << "新建章节";
    QTest::newRow("past the end") << qint64(3) << "新建章节";
    QTest::newRow("first volume") << qint64(1) << "第3章";
    QTest::newRow("empty volume") << qint64(2) << "第1章";
}

void TestTitles::newChapterTitleByIndex()
{
    QFETCH(qint64, index);
    const QList<qint64> ids = addVolumes({"!作品相关", "第一卷", "第二卷"});
    addChapter(*book, ids.at(0), "第9章");
    // The inner call runs first and its id becomes the link of 第2章, so the volume lists 第2章 before
    // 第1章. The expected 第3章 thus follows from the highest number; going by the last chapter would
    // give 第2章. The 第9章 of the other volume has no effect.
    addChapter(*book, ids.at(1), "第2章", addChapter(*book, ids.at(1), "第1章"));
    QTEST(book->getNewChapPrefix(index), "title");
    // A null volume is answered with the fixed title too, like an index that names no volume.
    QCOMPARE(book->getNewChapPrefix(QSharedPointer<OneSubsection>()), "新建章节");
}

QTEST_MAIN(TestTitles)
#include "tst_titles.moc"
