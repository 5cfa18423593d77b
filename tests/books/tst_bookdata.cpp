/*
 * Tests the cloud status of chapters, volumes and whole books, the cached word total and the
 * clearing of old deleted rows, each on a new book file. Most tests write rows by SQL behind the
 * book's back and only then ask its objects, so rows must be complete before the volume or chapter
 * that reads them is loaded. A status is a set of flags that joins upwards: a chapter's flags go
 * into its volume's, and those into the book's. Volume and book keep their last result, and
 * passing true to getCloudStatus or getAllWordCount has it computed again.
 */
#include "booktest.h"

namespace {

// The zero point of all offsets in the tables. Only the distance between two times matters to the
// results, so the date itself is arbitrary.
const QDateTime BASE(QDate(2024, 3, 1), QTime(9, 30));

// BASE moved by ms milliseconds; "none" (INT_MIN) gives an invalid date-time.
QDateTime at(int ms)
{
    return ms == INT_MIN ? QDateTime() : BASE.addMSecs(ms);
}
// Lies far outside the offsets the tables use (-5 to 20), so it can't be mistaken for a real time.
const int NONE = INT_MIN;

QVariant stored(const QDateTime& time)
{
    // The milliseconds must survive: at(1) becomes 2024-03-01T09:30:00.001, and without the
    // fraction the rows that differ by 1 ms would look equal. An invalid time becomes a null
    // value, so the column holds NULL rather than an empty string.
    return time.isValid() ? QVariant(time.toString(Qt::ISODateWithMs)) : QVariant();
}

// Sets the four times and both MD5s of a chapter row.
void setMarks(OneBook& book, qint64 id, int updated, int yunUpdated, int text, int yunText,
              const QString& md5 = "A", const QString& yunMd5 = "A")
{
    // Goes straight to the file, so a chapter object that is already loaded is not told. Call it
    // before the chapter is first read.
    book.getMaster().execSql("update GvChapter set updatedAt=?, yunUpdatedAt=?, textUpdatedAt=?, "
                             "yunTextUpdatedAt=?, md5=?, yunMd5=?, yunId=1 where id=?",
                             {stored(at(updated)), stored(at(yunUpdated)), stored(at(text)), stored(at(yunText)), md5,
                              yunMd5, id});
}

// addSub leaves yunUpdatedAt unset, which would put the volume's own record into the result.
// Passing 0, 0 makes both times equal, so that only the chapters decide.
void setVolumeTimes(OneBook& book, qint64 id, int updated, int yunUpdated)
{
    book.getMaster().execSql("update GvSub set updatedAt=?, yunUpdatedAt=? where id=?",
                             {stored(at(updated)), stored(at(yunUpdated)), id});
}

void setCount(OneBook& book, qint64 id, int count)
{
    // addChapter stores a count of 0; this sets the number without the book noticing, which the
    // caching test relies on.
    book.getMaster().execSql("update GvChapter set count=? where id=?", {count, id});
}

qint64 rowCount(OneBook& book, const QString& sql)
{
    QSqlQuery query = book.getMaster().execSql(sql);
    // -1 stands for a query without a row, so it can't pass for a count of 0.
    return query.next() ? query.value(0).toLongLong() : -1;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per table
// row. init() and cleanup() surround every such run, so no row sees the data of another.
class TestBookData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chapterStatus_data();
    void chapterStatus();
    void bookOutsideTheCloudIsZeroEverywhere();
    void volumeStatus_data();
    void volumeStatus();
    void volumeStatusFollowsChapterWrites();
    void fileComputedBookStatus_data();
    void fileComputedBookStatus();
    void loadedBookStatus();
    void cachedBookStatus();
    void wordCount_data();
    void wordCount();
    void wordCountIsCachedUntilForced();
    void purge();

private:
    // Declared before book, so it is destroyed after it: the temporary folder outlives the book
    // that has a file open in it.
    FreshBookFile bookFile;
    QSharedPointer<OneBook> book;
};

void TestBookData::initTestCase()
{
    // The environment belongs to the whole process, so setting it once, before init() opens the
    // first book, serves every test.
    useTestKey();
}

void TestBookData::init()
{
    book = bookFile.open();
    QVERIFY(book);
}

void TestBookData::cleanup()
{
    // The book has to be let go first, as its connections can only be dropped once nothing uses
    // them. Objects held by a test function are already gone by now, being its local variables.
    book.reset();
    bookFile.close();
}

void TestBookData::chapterStatus_data()
{
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("yunUpdated");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("yunText");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("yunMd5");
    QTest::addColumn<int>("status");

    // The expected numbers are sums of flags. The record gives 1 when its times are equal, 2 when
    // the local one is newer and 4 when the cloud's is; a differing text adds 2 or 4 in the same
    // sense. So a newer text under an equal record is 1 + 2 = 3, while a newer record with an
    // equal text is just 2.
    QTest::newRow("in sync") << 0 << 0 << 0 << 0 << "A" << "A" << 1;
    // Missing times on both sides count as equal, and with equal MD5s the missing text time adds
    // nothing.
    QTest::newRow("in sync without times") << NONE << NONE << NONE << NONE << "" << "" << 1;
    QTest::newRow("new local chapter") << 0 << NONE << 0 << NONE << "A" << "" << 2;
    // With equal text times the MD5 decides, and a difference counts as a local change: 1 + 2 = 3.
    QTest::newRow("only md5 differs") << 0 << 0 << 0 << 0 << "A" << "B" << 3;
    QTest::newRow("record 1 ms newer") << 1 << 0 << 0 << 0 << "A" << "A" << 2;
    QTest::newRow("text newer") << 0 << 0 << 5 << 0 << "B" << "A" << 3;
    QTest::newRow("cloud text newer") << 0 << 0 << 0 << 5 << "A" << "B" << 5;
    // Record and text can point in opposite directions, and both flags stay: 2 + 4 = 6. The next
    // row reaches 6 the other way round.
    QTest::newRow("local record, cloud text") << 5 << 0 << 0 << 5 << "A" << "B" << 6;
    QTest::newRow("cloud record, local text") << 0 << 5 << 5 << 0 << "A" << "B" << 6;
    QTest::newRow("cloud newer") << 0 << 5 << 0 << 5 << "A" << "B" << 4;
    // A missing local text time together with differing MD5s adds 16. Here the text times are
    // equal, both missing, so the MD5 rule adds 2 as well: 1 + 2 + 16 = 19.
    QTest::newRow("text never set") << 0 << 0 << NONE << NONE << "" << "B" << 19;
    QTest::newRow("text never set, record newer") << 5 << 0 << NONE << NONE << "" << "B" << 18;
    // The cloud has a text time and the chapter has none, so the text counts as newer in the
    // cloud: 1 + 4 + 16 = 21.
    QTest::newRow("pulled, text not arrived") << 0 << 0 << NONE << 0 << "" << "B" << 21;
    QTest::newRow("pulled, cloud record newer") << 0 << 5 << NONE << 0 << "" << "B" << 20;
    QTest::newRow("pulled, local record newer") << 5 << 0 << NONE << 0 << "" << "B" << 22;
}

void TestBookData::chapterStatus()
{
    QFETCH(int, updated);
    QFETCH(int, yunUpdated);
    QFETCH(int, text);
    QFETCH(int, yunText);
    QFETCH(QString, md5);
    QFETCH(QString, yunMd5);
    GvChapter row;
    row.setUpdatedAt(at(updated));
    row.setYunUpdatedAt(at(yunUpdated));
    row.setTextUpdatedAt(at(text));
    row.setYunTextUpdatedAt(at(yunText));
    row.setMd5(md5);
    row.setYunMd5(yunMd5);
    // The rule is applied to a bare row that was never stored, so this test covers the comparison
    // alone. QTEST needs the exact type of the column, hence toInt().
    QTEST(OneChapter::getCloudStatus(row).toInt(), "status");
}

void TestBookData::bookOutsideTheCloudIsZeroEverywhere()
{
    const qint64 volume = addSub(*book, "第一卷");
    // The record is 5 ms newer than the cloud's, which would show as a local change if the book
    // had a yunId. The zeros below therefore come from the missing yunId and not from equal times.
    setMarks(*book, addChapter(*book, volume, "第1章"), 5, 0, 0, 0);
    const QSharedPointer<OneSubsection> sub = book->findSubById(volume);
    QCOMPARE(sub->getCacheChapters(false).first()->getCloudStatus(), 0);
    QCOMPARE(sub->getCloudStatus(true), 0);
    QCOMPARE(sub->getCloudStatus(false), 0);

    // Neither volumes nor chapters are looked at, and the yunId is asked again each time.
    book->getSubs().clear();
    // With the loaded volumes cleared, a computation would have to query the tables, and the log
    // would show it.
    LogCapture log;
    QCOMPARE(book->getCloudStatus(false), 0);
    QCOMPARE(book->getCloudStatus(true), 0);
    QCOMPARE(log.debugs().filter("from GvSub").size() + log.debugs().filter("from GvChapter").size(), 0);
    QVERIFY(book->setYunId(5));
    // The unforced request no longer gives 0, so the earlier 0 was not kept as a cached result.
    QCOMPARE(book->getCloudStatus(false), 3);
}

void TestBookData::volumeStatus_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("ownUpdated"); // the volume's updatedAt; its yunUpdatedAt is 0
    QTest::addColumn<QList<int>>("chapterUpdated");
    QTest::addColumn<QList<int>>("chapterText"); // local text time; the cloud's is 0
    QTest::addColumn<int>("status");

    QTest::newRow("in sync") << 0 << 0 << QList<int>{0, 0} << QList<int>{0, 0} << 1;
    // A volume's own part holds 1 even when its times differ, unlike a chapter's: 1 + 2 = 3. The
    // empty volume at the end gives 3 as well, so the 1 doesn't come from the chapters.
    QTest::newRow("own record newer") << 0 << 5 << QList<int>{0} << QList<int>{0} << 3;
    QTest::newRow("own record older") << 0 << -5 << QList<int>{0} << QList<int>{0} << 5;
    QTest::newRow("related material ignores its times") << 1 << 5 << QList<int>{0} << QList<int>{0} << 1;
    QTest::newRow("outline ignores its times") << 2 << -5 << QList<int>{0} << QList<int>{0} << 1;
    // The first chapter gives 2 (record newer), the second 1 + 4 (text older); joined with the
    // volume's 1 that makes 7.
    QTest::newRow("chapters joined") << 0 << 0 << QList<int>{5, 0} << QList<int>{0, -5} << 7;
    // On its own such a chapter has status 21, yet it leaves the volume at 1. In the next row the
    // record is newer too, so the chapter is not skipped: 1 + 2 + 4 + 16 = 23.
    QTest::newRow("waiting for text skipped") << 0 << 0 << QList<int>{0} << QList<int>{NONE} << 1;
    QTest::newRow("no local text time") << 0 << 0 << QList<int>{5} << QList<int>{NONE} << 23;
    QTest::newRow("no updatedAt skipped") << 0 << 0 << QList<int>{NONE} << QList<int>{5} << 1;
    QTest::newRow("empty volume") << 0 << 5 << QList<int>{} << QList<int>{} << 3;
}

void TestBookData::volumeStatus()
{
    QFETCH(int, type);
    QFETCH(int, ownUpdated);
    QFETCH(QList<int>, chapterUpdated);
    QFETCH(QList<int>, chapterText);
    QVERIFY(book->setYunId(5));
    const qint64 volume = addSub(*book, "卷", type);
    setVolumeTimes(*book, volume, ownUpdated, 0);
    qint64 next = -1;
    // Built from the last chapter back, because each row needs the id of its successor; the last
    // one gets -1. The index is signed, so an empty list starts at -1 and adds no chapter.
    for (qsizetype i = chapterUpdated.size() - 1; i >= 0; --i) {
        next = addChapter(*book, volume, QString::number(i), next);
        // A cloud text time that the local one misses marks the chapter as waiting for it.
        setMarks(*book, next, chapterUpdated.at(i), 0, chapterText.at(i), 0, "A",
                 chapterText.at(i) == NONE ? "B" : "A");
    }
    // The outline is fetched by its own method, as it is not among the cached volumes. value(0)
    // yields a null pointer for an empty list, which the check below reports, where first() would
    // not be allowed.
    const QSharedPointer<OneSubsection> sub =
        type == 2 ? book->getOutlineSub() : book->getCacheSubs(false).value(0);
    QVERIFY(sub);
    QTEST(sub->getCloudStatus(false).toInt(), "status");
}

void TestBookData::volumeStatusFollowsChapterWrites()
{
    QVERIFY(book->setYunId(5));
    const qint64 volume = addSub(*book, "第一卷");
    setVolumeTimes(*book, volume, 0, 0);
    const qint64 first = addChapter(*book, volume, "第1章");
    setMarks(*book, first, 0, 0, 0, 0);
    const QSharedPointer<OneSubsection> sub = book->getCacheSubs(false).first();
    const QSharedPointer<OneChapter> chapter = sub->getCacheChapters(false).first();
    QCOMPARE(sub->getCloudStatus(false), 1);

    // The volume's own change shows only when forced ...
    sub->setName("第一卷 开端");
    QCOMPARE(sub->getCloudStatus(false), 1);
    // Renaming makes the volume's record newer than the cloud's, which adds 2 to the 1.
    QCOMPARE(sub->getCloudStatus(true), 3);
    // ... a chapter's change on the next request.
    chapter->setYunTextUpdatedAt(at(10));
    // The cloud's text time (10) is now past the local one (0), adding 4 to the cached 3. The text
    // written next at 20 turns that 4 into a 2, already contained in 3.
    QCOMPARE(sub->getCloudStatus(false), 7);
    QVERIFY(chapter->setText("新的正文", QVariant(), at(20)));
    QCOMPARE(sub->getCloudStatus(false), 3);
    chapter->setYunMd5(chapter->md5());
    chapter->setYunTextUpdatedAt(at(20));
    QCOMPARE(sub->getCloudStatus(false), 3); // the volume's own record is still newer
    sub->setYunUpdatedAt(sub->updatedAt());
    // Reaching 1 also shows that setText with a given time left the chapter's record time equal to
    // the cloud's.
    QCOMPARE(sub->getCloudStatus(true), 1);

    // Chapters inserted or deleted change the volume's part too.
    const QSharedPointer<OneChapter> added = sub->insertChapterToNext(0, "第2章", 0, "", QDateTime(), QDateTime());
    QVERIFY(added);
    // The new chapter was never uploaded and counts as a local change; deleting it takes the 2
    // away again.
    QCOMPARE(sub->getCloudStatus(false), 3);
    QVERIFY(added->deleteThisChapter());
    QCOMPARE(sub->getCloudStatus(false), 1);
}

void TestBookData::fileComputedBookStatus_data()
{
    QTest::addColumn<int>("bookUpdated"); // the book's "updatedAt"; NONE: not stored
    QTest::addColumn<int>("bookYunUpdated");
    QTest::addColumn<QList<int>>("marks"); // per chapter: updated, yunUpdated, text, yunText
    QTest::addColumn<QString>("yunMd5");   // of every chapter, whose md5 is "A"
    QTest::addColumn<int>("status");

    QTest::newRow("in sync") << 0 << 0 << QList<int>{0, 0, 0, 0} << "A" << 1;
    QTest::newRow("record 2 ms newer") << 0 << 0 << QList<int>{2, 0, 0, 0} << "A" << 3;
    QTest::newRow("text 1 ms older") << 0 << 0 << QList<int>{0, 0, 0, 1} << "A" << 5;
    // Neither chapter gives 7 alone: the first has 2, the second 1 + 4. The status must gather
    // flags over all chapters instead of taking the strongest one.
    QTest::newRow("record 1 ms newer, text 1 ms older") << 0 << 0 << QList<int>{1, 0, 0, 0, 0, 0, 0, 1} << "A" << 7;
    QTest::newRow("and a text older than the cloud's") << 0 << 0 << QList<int>{2, 0, 0, 0, 0, 0, 0, 3} << "A" << 7;
    QTest::newRow("never uploaded is newer here") << 0 << 0 << QList<int>{5, NONE, 5, NONE} << "A" << 3;
    QTest::newRow("book changed, never uploaded") << 0 << NONE << QList<int>{0, 0, 0, 0} << "A" << 3;
    QTest::newRow("book older than cloud") << 0 << 9 << QList<int>{0, 0, 0, 0} << "A" << 5;
    QTest::newRow("only md5 differs") << 0 << 0 << QList<int>{0, 0, 0, 0} << "B" << 3;
    QTest::newRow("text never set") << 0 << 0 << QList<int>{0, 0, NONE, NONE} << "B" << 19;
    // A chapter that only waits for its text is skipped here as in a volume, so 21 doesn't reach
    // the book.
    QTest::newRow("pulled, text not arrived") << 0 << 0 << QList<int>{0, 0, NONE, 0} << "B" << 1;
}

void TestBookData::fileComputedBookStatus()
{
    QFETCH(int, bookUpdated);
    QFETCH(int, bookYunUpdated);
    QFETCH(QList<int>, marks);
    QFETCH(QString, yunMd5);
    QVERIFY(book->setYunId(5));
    QVERIFY(book->setUpdatedAt(at(bookUpdated)));
    if (bookYunUpdated != NONE) {
        QVERIFY(book->setYunUpdatedAt(at(bookYunUpdated)));
    }
    const qint64 volume = addSub(*book, "第一卷");
    setVolumeTimes(*book, volume, 0, 0);
    // Takes the list in groups of four; the bound i + 3 leaves out an incomplete group at the end.
    for (qsizetype i = 0; i + 3 < marks.size(); i += 4) {
        setMarks(*book, addChapter(*book, volume, QString::number(i)), marks.at(i), marks.at(i + 1),
                 marks.at(i + 2), marks.at(i + 3), "A", yunMd5);
    }
    // No volume has been loaded yet, so this result comes from the rows in the file.
    QTEST(book->getCloudStatus(false).toInt(), "status");
    // One rule: the loaded volumes find the same.
    book->getCacheSubs(false);
    QTEST(book->getCloudStatus(true).toInt(), "status");
}

void TestBookData::loadedBookStatus()
{
    QVERIFY(book->setYunId(5));
    const qint64 outline = addSub(*book, "默认大纲", 2);
    const qint64 volume = addSub(*book, "第一卷");
    setVolumeTimes(*book, volume, 0, 0);
    const qint64 chapter = addChapter(*book, volume, "第1章");
    setMarks(*book, chapter, 0, 0, 0, 0);
    const qint64 entry = addChapter(*book, outline, "主线");
    setMarks(*book, entry, 0, 0, NONE, NONE, "", "B");
    // The outline entry lacks a text time, seen from the file as from the loaded volumes.
    QCOMPARE(book->getCloudStatus(true), 19);
    book->getCacheSubs(false);
    QCOMPARE(book->getCloudStatus(true), 19);

    // A volume that writes its row has the book compute anew on the next request.
    book->getOutlineSub()->getCacheChapters(false).first()->setText("大纲", QVariant(), at(0));
    // Writing the outline's text does not renew the book's cached 19. The volume's write below
    // does: its record is now 5 ms newer than the cloud's, giving 3, and the 16 is gone because
    // the outline entry has a text time by then.
    QCOMPARE(book->getCloudStatus(false), 19);
    book->getCacheSubs(false).first()->setYunUpdatedAt(at(-5));
    QCOMPARE(book->getCloudStatus(false), 3);
}

void TestBookData::cachedBookStatus()
{
    QVERIFY(book->setYunId(5));
    QCOMPARE(book->getCloudStatus(false), 1);
    book->setCloudStatus(CloudFlag::Failed);
    // Failed has the value 8 and replaces the computed status instead of joining it. It stays
    // until a forced request computes the status from the rows again.
    QCOMPARE(book->getCloudStatus(false), 8);
    QCOMPARE(book->getItemData().cloudStatus, 8);
    QCOMPARE(book->getCloudStatus(true), 1);
}

void TestBookData::wordCount_data()
{
    QTest::addColumn<QList<int>>("counts"); // per chapter: volume kind, count, deleted
    QTest::addColumn<qint64>("total");

    QTest::newRow("no chapters") << QList<int>{} << qint64(0);
    // 100 + 200 count; the 300 is deleted and the 50 belongs to the outline.
    QTest::newRow("deleted and outline left out") << QList<int>{0, 100, 0, 0, 200, 0, 0, 300, 1, 2, 50, 0} << qint64(300);
    QTest::newRow("related material counts") << QList<int>{1, 70, 0, 0, 30, 0} << qint64(100);
}

void TestBookData::wordCount()
{
    QFETCH(QList<int>, counts);
    // The outline is not the first volume, so it is found by its kind.
    const QHash<int, qint64> volumes = {{0, addSub(*book, "第一卷")}, {1, addSub(*book, "作品相关", 1)},
                                        {2, addSub(*book, "默认大纲", 2)}};
    for (qsizetype i = 0; i + 2 < counts.size(); i += 3) {
        const qint64 id = addChapter(*book, volumes.value(counts.at(i)), "章", -1, counts.at(i + 2) != 0);
        setCount(*book, id, counts.at(i + 1));
    }
    QTEST(book->getAllWordCount(false), "total");
}

void TestBookData::wordCountIsCachedUntilForced()
{
    const qint64 volume = addSub(*book, "第一卷");
    setCount(*book, addChapter(*book, volume, "一"), 100);
    QCOMPARE(book->getAllWordCount(false), qint64(100));
    // Written past the book, so nothing tells it that its total of 100 is out of date.
    setCount(*book, addChapter(*book, volume, "二"), 20);
    QCOMPARE(book->getAllWordCount(false), qint64(100));
    QCOMPARE(book->getAllWordCount(true), qint64(120));
    QCOMPARE(book->getAllWordCount(false), qint64(120));
    // The total lives in memory only; no row of the book file holds it.
    QCOMPARE(rowCount(*book, "select count(*) from GvBookMsg where name='wordCount'"), qint64(0));
}

void TestBookData::purge()
{
    // The two ages lie on either side of the time limit: a deleted chapter of 40 days must go, one
    // of 20 days must stay.
    const QString old = QDateTime::currentDateTime().addDays(-40).toString(Qt::ISODateWithMs);
    const QString recent = QDateTime::currentDateTime().addDays(-20).toString(Qt::ISODateWithMs);
    const qint64 live = addSub(*book, "第一卷");
    const qint64 emptied = addSub(*book, "旧卷", 0, -1, true);
    const qint64 keeping = addSub(*book, "留卷", 0, -1, true);
    const qint64 empty = addSub(*book, "空卷", 0, -1, true);
    // Deleted and without chapters like the volume above, but of type 1, and therefore kept.
    const qint64 related = addSub(*book, "作品相关", 1, -1, true);
    const qint64 gone = addChapter(*book, live, "旧章", -1, true, old);
    const qint64 stays = addChapter(*book, live, "近章", -1, true, recent);
    const qint64 alive = addChapter(*book, live, "活章", -1, false, old);
    addChapter(*book, emptied, "旧卷章", -1, true, old);
    addChapter(*book, keeping, "留卷章", -1, true, recent);
    // A second text row for the chapter, besides the one addChapter makes; both have to disappear
    // with it.
    book->getMaster().execSql("insert into GvText(chapId, md5) values(?, 'history')", {gone});

    book->deleteOverTimeRecycle();

    QCOMPARE(rowCount(*book, QString("select count(*) from GvText where chapId=%1").arg(gone)), qint64(0));
    QCOMPARE(cell(*book, "GvChapter", "name", gone), "missing");
    QCOMPARE(cell(*book, "GvChapter", "name", stays), "近章");
    QCOMPARE(cell(*book, "GvChapter", "name", alive), "活章");
    QCOMPARE(rowCount(*book, QString("select count(*) from GvText where chapId=%1").arg(stays)), qint64(1));
    // This volume becomes empty only through the same call, so chapters must be removed before the
    // volumes are looked at. The volume kept as 留卷 still has a recent chapter.
    QCOMPARE(cell(*book, "GvSub", "name", emptied), "missing");
    QCOMPARE(cell(*book, "GvSub", "name", empty), "missing");
    QCOMPARE(cell(*book, "GvSub", "name", keeping), "留卷");
    QCOMPARE(cell(*book, "GvSub", "name", related), "作品相关");
    QCOMPARE(cell(*book, "GvSub", "name", live), "第一卷");
}

QTEST_MAIN(TestBookData)
#include "tst_bookdata.moc"
