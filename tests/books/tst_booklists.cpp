/*
 * Tests how a book keeps its volumes and chapters in order when a row stores only the id of the
 * row after it. A test adds rows to a fresh book file, lets the loaded objects load, move, insert,
 * delete or recover, and then compares both the cached lists and the stored links with the
 * expected order. Rows go by short names, and a map filled while they are added turns a name into
 * its id. Other tests make a row update fail inside an operation, or save from a second thread
 * while the lists change.
 */
#include "booktest.h"

#include <QThread>

namespace {

const QDateTime FIXTURE_TIME(QDate(2024, 1, 1), QTime(8, 0));

// Rows "A>B B>- C>?" in this order: A links to B, B holds -1, C links to a missing id. A
// trailing "!" on a name makes a volume of kind 1.
struct RowPlan {
    // The name has its "!" already stripped, while next is still the raw token after ">": a name,
    // "-" or "?". Only linkOf() turns it into an id.
    QString name;
    QString next;
    bool related = false;
};

// "R!>A B>-" gives {R, A, related} and {B, -}. An empty text gives no plans at all, which the
// "chapters: none" case relies on.
QList<RowPlan> parse(const QString& text)
{
    QList<RowPlan> plans;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        RowPlan plan;
        plan.name = word.section(QLatin1Char('>'), 0, 0);
        plan.next = word.section(QLatin1Char('>'), 1, 1);
        // The mark has to be read before the next line strips it from the name.
        plan.related = plan.name.endsWith(QLatin1Char('!'));
        plan.name.remove(QLatin1Char('!'));
        plans << plan;
    }
    return plans;
}

// "-" becomes -1, the end of a chain, and "?" becomes 9999, an id that none of the few rows of a
// test reaches. Any other name is looked up, so the rows must all be in ids first; a name not in
// there would silently give 0.
qint64 linkOf(const RowPlan& plan, const QHash<QString, qint64>& ids)
{
    return plan.next == QLatin1String("-") ? -1 : plan.next == QLatin1String("?") ? 9999 : ids.value(plan.next);
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so no case sees rows left
// by another. A slot ending in _data supplies the table for the slot of the same name without that
// ending.
class TestBookLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void load_data();
    void load();
    void moves_data();
    void moves();
    void insertChapterToNext_data();
    void insertChapterToNext();
    void cloudChapterWaitsForItsText();
    void insertChapterClampsThePosition();
    void insertSubsectionToNext_data();
    void insertSubsectionToNext();
    void deleteAndRecoverVolume();
    void recoverFollowsTheLastLiveChapter();
    void failedOperationsChangeNothing_data();
    void failedOperationsChangeNothing();
    void checkSelect_data();
    void checkSelect();
    void volumesWithDeletedChapters();
    void outlineOnlyBookIsLoadedOnce();
    void workerSavesWhileTheListsChange();

private:
    // Outline O (entries o1, o2); volumes R (related) -> W -> X -> Y; W holds A B C D and
    // X holds E F.
    void buildBook();
    // Looks the volume up by its id in the loaded book. A name that was never added is looked up
    // as id 0.
    QSharedPointer<OneSubsection> sub(const QString& name);
    // Every loaded link equals the stored one.
    void verifyMemoryMatchesFile();

    FreshBookFile bookFile;
    // Path of the open book file, for rawSql(), which reads and changes the file without going
    // through the book object.
    QString file;
    QSharedPointer<OneBook> book;
    // Row ids by row name, for volumes and chapters alike, so a name may be used only once within
    // a test.
    QHash<QString, qint64> ids;
};

void TestBookLists::initTestCase()
{
    useTestKey();
}

void TestBookLists::init()
{
    book = bookFile.open();
    file = bookFile.path();
    QVERIFY(book);
    // Ids belong to the file of one test; a stale entry would point at an unrelated row of the
    // next file.
    ids.clear();
}

void TestBookLists::cleanup()
{
    // The test's own reference to the book goes before the file is closed.
    book.reset();
    bookFile.close();
}

// Rows are added from the end of each chain to its front, because a link needs the id of a row
// that already exists: Y first, then X linking to Y, then W, then R. Row ids therefore run against
// the list order, and a list sorted by id would come out wrong.
void TestBookLists::buildBook()
{
    ids["O"] = addSub(*book, "O", 2);
    ids["o2"] = addChapter(*book, ids["O"], "o2");
    ids["o1"] = addChapter(*book, ids["O"], "o1", ids["o2"]);
    ids["Y"] = addSub(*book, "Y");
    ids["X"] = addSub(*book, "X", 0, ids["Y"]);
    ids["W"] = addSub(*book, "W", 0, ids["X"]);
    ids["R"] = addSub(*book, "R", 1, ids["W"]);
    qint64 next = -1;
    // D is stored with -1, C with D's id, B with C's and A with B's, which makes the chain A, B,
    // C, D.
    for (const char* name : {"D", "C", "B", "A"}) {
        next = ids[name] = addChapter(*book, ids["W"], name, next);
    }
    ids["F"] = addChapter(*book, ids["X"], "F");
    ids["E"] = addChapter(*book, ids["X"], "E", ids["F"]);
}

QSharedPointer<OneSubsection> TestBookLists::sub(const QString& name)
{
    return book->findSubById(ids.value(name));
}

// A failed check returns from this helper only. The failure is recorded for the running test, but
// the caller goes on with its next statement.
void TestBookLists::verifyMemoryMatchesFile()
{
    // This is a copy of the cached list, so adding the outline to it below leaves the book's own
    // list alone.
    QList<QSharedPointer<OneSubsection>> subs = book->getCacheSubs(false);
    for (const QSharedPointer<OneSubsection>& volume : subs) {
        QCOMPARE(volume->subNext().toLongLong(), cell(*book, "GvSub", "subNext", volume->sortId()).toLongLong());
    }
    // The outline is not part of the volume list. It joins after the volume links were compared,
    // so only its chapters are checked, not its own link.
    if (book->getOutlineSub()) {
        subs << book->getOutlineSub();
    }
    for (const QSharedPointer<OneSubsection>& volume : qAsConst(subs)) {
        for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(false)) {
            const QString where = volume->name() + "/" + chapter->name();
            QVERIFY2(chapter->nextId().toLongLong() == cell(*book, "GvChapter", "nextId", chapter->sortId()).toLongLong(),
                     qPrintable(where));
            QVERIFY2(chapter->subId().toLongLong() == volume->sortId(), qPrintable(where));
        }
    }
}

// "rows" is the order in which rows are stored, "loaded" the order expected after loading, and
// "writes" the number of row changes the loading may make, 0 for a sound chain.
void TestBookLists::load_data()
{
    QTest::addColumn<bool>("volumes"); // volumes of a book, else chapters of a volume
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<int>("writes");

    QTest::newRow("chapters: sound chain, rows out of order") << false << "C>- A>B B>C" << "A B C" << 0;
    // A, B is one piece and C another. Putting C in front changes only C's link, from -1 to A,
    // hence one write.
    QTest::newRow("chapters: break") << false << "A>B B>- C>-" << "C A B" << 1;
    QTest::newRow("chapters: link to a missing id") << false << "A>? B>-" << "A B" << 1;
    QTest::newRow("chapters: cycle") << false << "A>B B>A" << "A B" << 1;
    // A and B both claim C. The result B, A, C keeps A's link and redirects B's to A, again one
    // write.
    QTest::newRow("chapters: two link to one") << false << "A>C B>C C>-" << "B A C" << 1;
    QTest::newRow("chapters: none") << false << "" << "" << 0;
    QTest::newRow("volumes: chain 1, 3, 2") << true << "P>R Q>- R>Q" << "P R Q" << 0;
    QTest::newRow("volumes: related first, rows out of order") << true << "A>B R!>A B>-" << "R A B" << 0;
    // R stays in front and B is put between R and A: R's link changes from A to B and B's from -1
    // to A, which makes two writes.
    QTest::newRow("volumes: two ends after related") << true << "R!>A A>- B>-" << "R B A" << 2;
    QTest::newRow("volumes: link to a missing id") << true << "R!>A A>? B>-" << "R A B" << 1;
    // With A and B linking to each other no row ends the chain; B's link becomes -1.
    QTest::newRow("volumes: no end") << true << "R!>A A>B B>A" << "R A B" << 1;
}

// Loading orders the rows by their links and rewrites only the links that differ; the
// outline and a deleted volume are never part of the volume list.
void TestBookLists::load()
{
    QFETCH(bool, volumes);
    QFETCH(QString, rows);
    QFETCH(QString, loaded);
    QFETCH(int, writes);
    const QString table = volumes ? "GvSub" : "GvChapter";
    // For the volume cases this first row is an outline, which must not turn up in the loaded
    // list. For the chapter cases it is the volume that holds the rows.
    const qint64 volumeId = addSub(*book, volumes ? "O" : "V", volumes ? 2 : 0);
    const QList<RowPlan> plans = parse(rows);
    // Rows first, links in a second pass: "A>B" may name a row that is stored only later, whose id
    // is not known yet.
    for (const RowPlan& plan : plans) {
        ids[plan.name] = volumes ? addSub(*book, plan.name, plan.related ? 1 : 0)
                                 : addChapter(*book, volumeId, plan.name);
    }
    // A deleted volume with an end link of its own, which must neither appear in the list nor
    // count as a second end.
    addSub(*book, "Z", 0, -1, true);
    for (const RowPlan& plan : plans) {
        setLink(*book, table, ids[plan.name], linkOf(plan, ids));
    }
    const QSharedPointer<OneSubsection> volume = book->getOneSubsection(*book->getMaster().subDao.findById(volumeId));
    // Counted after the last fixture write and before the first list access, so the difference
    // below is what loading itself wrote.
    const qint64 before = changes(*book);

    QCOMPARE(volumes ? names(book->getSubs()) : names(volume->getChapters()), loaded);

    QCOMPARE(changes(*book) - before, writes);
    QCOMPARE(volumes ? storedSubs(*book) : storedChapters(*book, volumeId), loaded);
    // A link repaired while loading does not count as an edit: updatedAt still holds the time the
    // rows were made with.
    for (const RowPlan& plan : plans) {
        QCOMPARE(cell(*book, table, "updatedAt", ids[plan.name]), QStringLiteral("2024-01-01T08:00:00.000"));
    }
    if (volumes) {
        // The related volume is the one marked "!"; without a mark it is the first of the loaded
        // list, P in "P R Q".
        QString related = loaded.section(' ', 0, 0);
        for (const RowPlan& plan : plans) {
            related = plan.related ? plan.name : related;
        }
        QCOMPARE(book->getRelateSub()->name(), related);
    }
}

// "to" is a gap in the list as it stands before the move, not the final index. In A B C D, moving
// 0 to 3 puts A in the gap before D and gives B C A D.
void TestBookLists::moves_data()
{
    QTest::addColumn<QString>("op"); // chapter: W's chapters; toSub: W's chapter into X; volume
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("order");       // W's chapters, or the volume list
    QTest::addColumn<QString>("targetOrder"); // X's chapters after toSub
    QTest::addColumn<QString>("moved");       // stamped with the time of the move; empty: nothing written

    QTest::newRow("chapter 0 to 3") << "chapter" << 0 << 3 << true << "B C A D" << "" << "A";
    QTest::newRow("chapter 3 to 0") << "chapter" << 3 << 0 << true << "D A B C" << "" << "D";
    QTest::newRow("chapter 1 to 4") << "chapter" << 1 << 4 << true << "A C D B" << "" << "B";
    QTest::newRow("chapter 2 to 1") << "chapter" << 2 << 1 << true << "A C B D" << "" << "C";
    // A target past the end is clamped to the end, so 9 acts like 4 here.
    QTest::newRow("chapter 0 to 9") << "chapter" << 0 << 9 << true << "B C D A" << "" << "A";
    QTest::newRow("chapter 1 to 1") << "chapter" << 1 << 1 << true << "A B C D" << "" << "";
    // The gaps on both sides of a row are its own place: 1 to 1 and 1 to 2 leave B where it is.
    // Such a move succeeds but must not write.
    QTest::newRow("chapter 1 to 2") << "chapter" << 1 << 2 << true << "A B C D" << "" << "";
    QTest::newRow("chapter 3 to 9") << "chapter" << 3 << 9 << true << "A B C D" << "" << "";
    QTest::newRow("first to front of X") << "toSub" << 0 << 0 << true << "B C D" << "A E F" << "A";
    QTest::newRow("last to end of X") << "toSub" << 3 << 9 << true << "A B C" << "E F D" << "D";
    QTest::newRow("middle between E and F") << "toSub" << 1 << 1 << true << "A C D" << "E B F" << "B";
    // Unlike the target, a source index outside the list is refused: -1 and 4 for four chapters.
    QTest::newRow("from -1") << "toSub" << -1 << 0 << false << "A B C D" << "E F" << "";
    QTest::newRow("from count") << "toSub" << 4 << 0 << false << "A B C D" << "E F" << "";
    QTest::newRow("volume 2 to 1") << "volume" << 2 << 1 << true << "R X W Y" << "" << "X";
    QTest::newRow("volume 2 to 0") << "volume" << 2 << 0 << true << "X R W Y" << "" << "X";
    // The related volume is no exception; it can be moved away from the front like the others.
    QTest::newRow("volume 0 to 4") << "volume" << 0 << 4 << true << "W X Y R" << "" << "R";
    QTest::newRow("volume 3 to 1") << "volume" << 3 << 1 << true << "R Y W X" << "" << "Y";
    QTest::newRow("volume 1 to 1") << "volume" << 1 << 1 << true << "R W X Y" << "" << "";
    QTest::newRow("volume 1 to 2") << "volume" << 1 << 2 << true << "R W X Y" << "" << "";
}

void TestBookLists::moves()
{
    QFETCH(QString, op);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, ok);
    QFETCH(QString, order);
    QFETCH(QString, targetOrder);
    QFETCH(QString, moved);
    buildBook();
    const QSharedPointer<OneSubsection> w = sub("W");
    const QSharedPointer<OneSubsection> x = sub("X");
    // Taken before the operation, as the lower bound for the stamp the moved row must get.
    const QDateTime before = QDateTime::currentDateTime();
    const qint64 changed = changes(*book);

    if (op == "chapter") {
        QCOMPARE(w->moveChapter(from, to), ok);
    } else if (op == "toSub") {
        QCOMPARE(w->moveChapterToSub(from, x, to), ok);
    } else {
        QCOMPARE(book->moveSubsection(from, to), ok);
    }

    // Checks both ways: a real move has to write, and a refused move or one to its own place must
    // leave the change count as it was.
    QCOMPARE(changes(*book) > changed, !moved.isEmpty());
    if (op == "volume") {
        QCOMPARE(names(book->getCacheSubs(false)), order);
        QCOMPARE(storedSubs(*book), order);
    } else {
        QCOMPARE(names(w->getCacheChapters(false)), order);
        QCOMPARE(storedChapters(*book, ids["W"]), order);
        // An empty targetOrder stands for X left untouched, as when chapters move within W.
        QCOMPARE(names(x->getCacheChapters(false)), targetOrder.isEmpty() ? QStringLiteral("E F") : targetOrder);
        QCOMPARE(storedChapters(*book, ids["X"]), targetOrder.isEmpty() ? QStringLiteral("E F") : targetOrder);
    }
    if (!moved.isEmpty()) {
        const QString table = op == "volume" ? "GvSub" : "GvChapter";
        QVERIFY(QDateTime::fromString(cell(*book, table, "updatedAt", ids[moved]), Qt::ISODateWithMs) >= before);
    }
    // After a change of volume the chapter object points to its new volume, and its stored md5 is
    // emptied.
    if (op == "toSub" && ok) {
        QCOMPARE(x->findChapterById(ids[moved])->getOneSubsection(), x);
        QCOMPARE(cell(*book, "GvChapter", "md5", ids[moved]), QString());
    }
    verifyMemoryMatchesFile();
}

// "index" is the chapter after which the new one goes, so -1 means the front and the last valid
// value is count - 1. An empty volume accepts 0 as well as -1.
void TestBookLists::insertChapterToNext_data()
{
    QTest::addColumn<QString>("chapters");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("order"); // empty: refused

    QTest::newRow("empty volume") << "" << -1 << "N";
    QTest::newRow("empty volume, sync's 0") << "" << 0 << "N";
    QTest::newRow("after the last") << "A B C" << 2 << "A B C N";
    QTest::newRow("in front") << "A B C" << -1 << "N A B C";
    QTest::newRow("after the first") << "A B C" << 0 << "A N B C";
    QTest::newRow("outside the list") << "A B C" << 3 << "";
}

void TestBookLists::insertChapterToNext()
{
    QFETCH(QString, chapters);
    QFETCH(int, index);
    QFETCH(QString, order);
    const qint64 volumeId = addSub(*book, "V");
    qint64 next = -1;
    QStringList list = chapters.split(' ', Qt::SkipEmptyParts);
    // Turned round so that the chapters are stored last first and each link can name a row that
    // already exists.
    std::reverse(list.begin(), list.end());
    for (const QString& name : list) {
        next = addChapter(*book, volumeId, name, next);
    }
    const QSharedPointer<OneSubsection> volume = book->findSubById(volumeId);
    // Compared when the insert is refused: index 3 after A B C must not leave a chapter row
    // behind.
    const QString rowsBefore = rawSql(file, "select count(*) from GvChapter").join("");

    // No cloud id, md5 or times are passed, which makes this a chapter created locally, in
    // contrast to cloudChapterWaitsForItsText().
    const QSharedPointer<OneChapter> created = volume->insertChapterToNext(index, "N", 0, QString(), {}, {});

    QCOMPARE(bool(created), !order.isEmpty());
    QCOMPARE(names(volume->getCacheChapters(false)), order.isEmpty() ? chapters : order);
    QCOMPARE(storedChapters(*book, volumeId), order.isEmpty() ? chapters : order);
    if (!created) {
        QCOMPARE(rawSql(file, "select count(*) from GvChapter").join(""), rowsBefore);
        return;
    }
    // A text row comes with the chapter, and the two name each other: textId in the chapter,
    // chapId in the text row.
    const qint64 textId = created->textId().toLongLong();
    QCOMPARE(cell(*book, "GvText", "chapId", textId), QString::number(created->sortId()));
    QCOMPARE(cell(*book, "GvText", "md5", textId), QString());
    QVERIFY(created->getText().isNull());
    QCOMPARE(created->getOneSubsection(), volume);
    QCOMPARE(created->getOneBook(), book);
    // A local chapter has a text time from the start; a cloud chapter gets none until its text
    // arrives.
    QVERIFY(created->textUpdatedAt().isValid());
    QCOMPARE(cell(*book, "GvChapter", "updatedAt", created->sortId()),
             created->updatedAt().toString(Qt::ISODateWithMs));
}

// With a cloud id the record's time becomes updatedAt and the cloud values fill the yun columns,
// but md5 stays empty and textUpdatedAt NULL. The text time passed in is stored only as
// yunTextUpdatedAt, so the chapter does not look as if it already had that text.
void TestBookLists::cloudChapterWaitsForItsText()
{
    const QSharedPointer<OneSubsection> volume = book->findSubById(addSub(*book, "V"));
    const QDateTime record(QDate(2024, 2, 3), QTime(4, 5, 6, 7));
    const QDateTime text(QDate(2024, 2, 3), QTime(4, 5, 7));

    const QSharedPointer<OneChapter> created =
        volume->insertChapterToNext(-1, "云章节", 88, "ABCDEF", record, text);

    QVERIFY(created);
    QCOMPARE(rawSql(file, QStringLiteral("select yunId, yunMd5, yunUpdatedAt, yunTextUpdatedAt, updatedAt, "
                                         "textUpdatedAt, md5 from GvChapter where id=%1")
                              .arg(created->sortId())),
             QStringList{"88|ABCDEF|2024-02-03T04:05:06.007|2024-02-03T04:05:07.000|2024-02-03T04:05:06.007|NULL|"});
    QVERIFY(!created->textUpdatedAt().isValid());
}

void TestBookLists::insertChapterClampsThePosition()
{
    buildBook();
    const QSharedPointer<OneSubsection> w = sub("W");
    const QSharedPointer<OneSubsection> x = sub("X");
    QVERIFY(w->moveChapter(3, 0)); // D A B C
    const QSharedPointer<OneChapter> e = x->findChapterById(ids["E"]);
    // Without a text the md5 would be empty, and the comparison below could not tell a kept md5
    // from a cleared one.
    QVERIFY(e->setText("有内容", QVariant(), QDateTime()));
    const QString md5 = e->md5();

    // Position 7 in a list of four is clamped to the end. insertChapter() keeps the md5, whereas
    // moveChapterToSub() empties it, as moves() checks.
    QVERIFY(w->insertChapter(7, e));

    QCOMPARE(names(w->getCacheChapters(false)), QStringLiteral("D A B C E"));
    QCOMPARE(storedChapters(*book, ids["W"]), QStringLiteral("D A B C E"));
    // Placed, not rewritten: its text and md5 stay.
    QVERIFY(!md5.isEmpty());
    QCOMPARE(e->md5(), md5);
    QCOMPARE(cell(*book, "GvChapter", "md5", ids["E"]), md5);
    QCOMPARE(e->getOneSubsection(), w);
    QCOMPARE(cell(*book, "GvChapter", "subId", ids["E"]), QString::number(ids["W"]));
}

// The index rule is that of the chapters: the new volume goes after the given one, -1 is the
// front, and 4 is refused for R W X Y. An empty book takes 0.
void TestBookLists::insertSubsectionToNext_data()
{
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("order");  // the cached list
    QTest::addColumn<QString>("stored"); // the stored chain

    QTest::newRow("append") << false << 3 << "R W X Y N" << "R W X Y N";
    QTest::newRow("in front") << false << -1 << "N R W X Y" << "N R W X Y";
    QTest::newRow("after related") << false << 0 << "R N W X Y" << "R N W X Y";
    QTest::newRow("outside the list") << false << 4 << "R W X Y" << "R W X Y";
    QTest::newRow("empty book, sync's 0") << true << 0 << "N" << "N";
}

void TestBookLists::insertSubsectionToNext()
{
    QFETCH(bool, empty);
    QFETCH(int, index);
    QFETCH(QString, order);
    QFETCH(QString, stored);
    if (!empty) {
        buildBook();
    }
    const QDateTime before = QDateTime::currentDateTime();

    const QSharedPointer<OneSubsection> created = book->insertSubsectionToNext(index, "N", 0, QDateTime());

    // Whether the insert should succeed is read from the expected order: it did if N is in there.
    QCOMPARE(bool(created), order.contains('N'));
    QCOMPARE(names(book->getCacheSubs(false)), order);
    QCOMPARE(storedSubs(*book), stored);
    if (created) {
        // The time passed in was invalid, so the volume has to be stamped with the current time
        // instead.
        QVERIFY(created->updatedAt() >= before);
        QCOMPARE(created->subType().toInt(), 0);
        QCOMPARE(created->getOneBook(), book);
        QCOMPARE(book->findSubById(created->sortId()), created);
        verifyMemoryMatchesFile();
    }
}

void TestBookLists::deleteAndRecoverVolume()
{
    buildBook();
    const QSharedPointer<OneSubsection> x = sub("X");
    // A copy, because deleting the volume empties its cached list while the chapter objects still
    // have to be examined.
    const QList<QSharedPointer<OneChapter>> chapters = x->getCacheChapters(false);
    // A cloud id is set first so that the 0 read after the deletion shows that it was reset.
    x->setYunId(12);
    const QDateTime before = QDateTime::currentDateTime();

    QVERIFY(x->deleteThisSubsection());

    QCOMPARE(rawSql(file, QStringLiteral("select isDelete, yunId, yunUpdatedAt from GvSub where id=%1").arg(ids["X"])),
             QStringList{"1|0|NULL"});
    // The volume before X takes over X's link, which closes the gap: W now points to Y.
    QCOMPARE(sub("W")->subNext().toLongLong(), ids["Y"]);
    QVERIFY(x->getCacheChapters(false).isEmpty());
    // Deleting does not take X out of the book's list here; the test does that itself, and only
    // then do the list and the stored links describe the same volumes.
    book->getCacheSubs(false).removeOne(x);
    QCOMPARE(storedSubs(*book), QStringLiteral("R W Y"));
    verifyMemoryMatchesFile();
    for (const QSharedPointer<OneChapter>& chapter : chapters) {
        QCOMPARE(chapter->isDelete().toLongLong(), 1);
        QVERIFY(chapter->updatedAt() >= before);
        QCOMPARE(rawSql(file, QStringLiteral("select isDelete, yunId, yunMd5, yunUpdatedAt, updatedAt from GvChapter "
                                             "where id=%1")
                                  .arg(chapter->sortId())),
                 QStringList{"1|NULL|NULL|NULL|" + chapter->updatedAt().toString(Qt::ISODateWithMs)});
    }
    // A loaded chapter of the deleted volume writing its row stays in the recycle bin.
    QVERIFY(chapters.first()->setText("还在回收站", QVariant(), QDateTime()));
    QCOMPARE(cell(*book, "GvChapter", "isDelete", ids["E"]), QStringLiteral("1"));
    QCOMPARE(names(book->getHasDeletedChaptersSubs()), QStringLiteral("X"));

    // Brings back the volume and its chapters in their old order, but with the link -1: X has no
    // place among the volumes yet.
    QVERIFY(x->recoverThisDeletedSub());

    QCOMPARE(rawSql(file, QStringLiteral("select isDelete, subNext from GvSub where id=%1").arg(ids["X"])),
             QStringList{"0|-1"});
    QCOMPARE(names(x->getCacheChapters(false)), QStringLiteral("E F"));
    QCOMPARE(storedChapters(*book, ids["X"]), QStringLiteral("E F"));
    // E had been given a text and so an md5 while deleted; recovery empties the md5 of both
    // chapters.
    QCOMPARE(rawSql(file, QStringLiteral("select md5 from GvChapter where subId=%1").arg(ids["X"])),
             QStringList({"", ""}));
    // Nothing is left to recover, so a second call returns false.
    QVERIFY(!x->recoverThisDeletedSub());
    // The caller puts the volume back into the list and rewrites the chain.
    book->getCacheSubs(false).append(x);
    // Links are rewritten from the order of the list: Y, the end until now, points to X, and X
    // keeps -1.
    book->resetSubOrder();
    QCOMPARE(storedSubs(*book), QStringLiteral("R W Y X"));
}

// Recovered chapters go behind the last live one and not back to their old places: with B and C
// deleted from A B C D, the live list is A D and the result A D B C. This also shows that
// recoverThisDeletedSub() works on a volume that is not deleted itself.
void TestBookLists::recoverFollowsTheLastLiveChapter()
{
    buildBook();
    const QSharedPointer<OneSubsection> w = sub("W");
    const QSharedPointer<OneChapter> b = w->findChapterById(ids["B"]);
    const QSharedPointer<OneChapter> c = w->findChapterById(ids["C"]);
    QVERIFY(b->deleteThisChapter());
    w->getCacheChapters(false).removeOne(b);
    QVERIFY(c->deleteThisChapter());
    w->getCacheChapters(false).removeOne(c);
    QCOMPARE(names(w->getDeletedChapters(true)), QStringLiteral("B C"));

    QVERIFY(w->recoverThisDeletedSub());

    QCOMPARE(names(w->getCacheChapters(false)), QStringLiteral("A D B C"));
    QCOMPARE(storedChapters(*book, ids["W"]), QStringLiteral("A D B C"));
    QCOMPARE(b->md5(), QString());
    verifyMemoryMatchesFile();
    // The deleted list still holds them until reloaded; they are not brought back twice.
    QVERIFY(!w->recoverThisDeletedSub());
    QCOMPARE(names(w->getDeletedChapters(true)), QString());
}

// Each case names a row the operation has to update. Moving A from 0 to 3 gives B C A D, so C's
// link must change; inserting after D or Y changes the link of that last row.
void TestBookLists::failedOperationsChangeNothing_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("row"); // the row whose update fails

    QTest::newRow("move chapter") << "moveChapter" << "GvChapter" << "C";
    QTest::newRow("move chapter to volume") << "moveChapterToSub" << "GvChapter" << "E";
    QTest::newRow("insert chapter") << "insertChapterToNext" << "GvChapter" << "D";
    // The new text row's id is not known beforehand, so an empty row name makes each update of the
    // table fail.
    QTest::newRow("insert chapter, text row") << "insertChapterToNext" << "GvText" << "";
    QTest::newRow("move volume") << "moveSubsection" << "GvSub" << "X";
    QTest::newRow("insert volume") << "insertSubsectionToNext" << "GvSub" << "Y";
    QTest::newRow("delete volume") << "deleteThisSubsection" << "GvChapter" << "F";
    QTest::newRow("recover volume") << "recoverThisDeletedSub" << "GvChapter" << "D";
    QTest::newRow("set text") << "setText" << "GvChapter" << "A";
}

// A row write failing inside an operation rolls the whole operation back, and the loaded
// objects stay as the file has them.
void TestBookLists::failedOperationsChangeNothing()
{
    QFETCH(QString, op);
    QFETCH(QString, table);
    QFETCH(QString, row);
    buildBook();
    const QSharedPointer<OneSubsection> w = sub("W");
    const QSharedPointer<OneSubsection> x = sub("X");
    // Recovery needs a deleted chapter to work on. This happens before the trigger exists and
    // before the state is recorded.
    if (op == "recoverThisDeletedSub") {
        QVERIFY(w->findChapterById(ids["B"])->deleteThisChapter());
        w->getCacheChapters(false).removeOne(w->findChapterById(ids["B"]));
    }
    const QString when = row.isEmpty() ? QStringLiteral("1") : QStringLiteral("old.id = %1").arg(ids[row]);
    // raise(abort) undoes only the failing statement; in SQLite, earlier writes of an open
    // transaction stay until it is rolled back. Undoing those is up to the operation under test.
    rawSql(file, QStringLiteral("create trigger failing before update on %1 when %2 begin "
                                "select raise(abort, 'injected failure'); end")
                     .arg(table, when));
    // One text holding id, link, delete flag and md5 of all chapters. ifnull() is needed because a
    // NULL md5 would make the whole entry NULL, and group_concat() leaves NULLs out.
    const QString fileBefore = rawSql(file, "select group_concat(id||':'||nextId||':'||isDelete||':'||ifnull(md5,'')) "
                                            "from GvChapter")
                                   .join("")
        + rawSql(file, "select group_concat(id||':'||subNext||':'||isDelete) from GvSub").join("");
    const QString listsBefore = names(book->getCacheSubs(false)) + "|" + names(w->getCacheChapters(false)) + "|"
        + names(x->getCacheChapters(false));

    bool ok = true;
    if (op == "moveChapter") {
        ok = w->moveChapter(0, 3);
    } else if (op == "moveChapterToSub") {
        ok = w->moveChapterToSub(1, x, 1);
    } else if (op == "insertChapterToNext") {
        ok = bool(w->insertChapterToNext(3, "N", 0, QString(), {}, {}));
    } else if (op == "moveSubsection") {
        ok = book->moveSubsection(2, 1);
    } else if (op == "insertSubsectionToNext") {
        ok = bool(book->insertSubsectionToNext(3, "N", 0, {}));
    } else if (op == "deleteThisSubsection") {
        ok = x->deleteThisSubsection();
    } else if (op == "recoverThisDeletedSub") {
        ok = w->recoverThisDeletedSub();
    } else {
        ok = w->findChapterById(ids["A"])->setText("新内容", QVariant(), QDateTime());
    }

    QVERIFY(!ok);
    // Dropped once the operation has returned, before the file is read again for the comparison.
    rawSql(file, "drop trigger failing");
    const QString fileAfter = rawSql(file, "select group_concat(id||':'||nextId||':'||isDelete||':'||ifnull(md5,'')) "
                                           "from GvChapter")
                                  .join("")
        + rawSql(file, "select group_concat(id||':'||subNext||':'||isDelete) from GvSub").join("");
    QCOMPARE(fileAfter, fileBefore);
    QCOMPARE(names(book->getCacheSubs(false)) + "|" + names(w->getCacheChapters(false)) + "|"
                 + names(x->getCacheChapters(false)),
             listsBefore);
    // The loaded objects must not run ahead of the file: X is not marked deleted and A has not
    // taken on the md5 of the refused text.
    QCOMPARE(x->isDelete().toLongLong(), 0);
    QCOMPARE(w->findChapterById(ids["A"])->md5(), QString(""));
    verifyMemoryMatchesFile();
}

// Type 0 looks for a chapter within a volume and type 1 for an outline entry; type 2 finds
// nothing. Volume X is index 2 in R W X Y and F is index 1 in E F, hence "1|2|1".
void TestBookLists::checkSelect_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("chapter");
    QTest::addColumn<QString>("selected"); // the chapter found, empty for none
    QTest::addColumn<QString>("group");    // found|subIndex|chapIndex

    QTest::newRow("chapter of a volume") << 0 << "X" << "F" << "F" << "1|2|1";
    // A belongs to W, not X. The volume still counts as found and the chapter index falls back to
    // 0, though no chapter is returned.
    QTest::newRow("chapter gone") << 0 << "X" << "A" << "" << "1|2|0";
    // The outline is not in the volume list, so its id counts as a volume that is gone.
    QTest::newRow("volume gone") << 0 << "O" << "o1" << "" << "0|-1|-1";
    QTest::newRow("outline entry") << 1 << "" << "o2" << "o2" << "0|-1|-1";
    QTest::newRow("other type") << 2 << "W" << "A" << "" << "0|-1|-1";
}

void TestBookLists::checkSelect()
{
    QFETCH(int, type);
    QFETCH(QString, volume);
    QFETCH(QString, chapter);
    QFETCH(QString, selected);
    QFETCH(QString, group);
    buildBook();
    QVERIFY(book->setSelectType(type));
    QVERIFY(book->setSelectSub(ids.value(volume)));
    // The same id is stored as chapter and as outline selection; the type decides which of the two
    // is looked at. An empty name is stored as id 0.
    QVERIFY(book->setSelectChap(ids.value(chapter)));
    QVERIFY(book->setSelectOutline(ids.value(chapter)));

    const QSharedPointer<OneChapter> found = book->checkSelectChapter();
    const SelectGroup where = book->checkSelectGroup();

    QCOMPARE(found ? found->name() : QString(), selected);
    QCOMPARE(QStringLiteral("%1|%2|%3").arg(where.found).arg(where.subIndex).arg(where.chapIndex), group);
}

void TestBookLists::volumesWithDeletedChapters()
{
    buildBook();
    const qint64 z = addSub(*book, "Z", 0, -1, true);
    addChapter(*book, z, "z1", -1, true);
    addChapter(*book, z, "z2", -1, true);
    QVERIFY(sub("X")->findChapterById(ids["F"])->deleteThisChapter());
    QVERIFY(sub("X")->findChapterById(ids["E"])->deleteThisChapter());
    QVERIFY(book->getOutlineSub()->findChapterById(ids["o2"])->deleteThisChapter());

    // Called twice to compare object identity. The outline and X are the book's loaded objects,
    // while the deleted volume Z is a new object on each call.
    const QList<QSharedPointer<OneSubsection>> first = book->getHasDeletedChaptersSubs();
    const QList<QSharedPointer<OneSubsection>> second = book->getHasDeletedChaptersSubs();

    // The outline comes first, then the live volume, then the deleted one. R, W and Y have no
    // deleted chapters and are left out.
    QCOMPARE(names(first), QStringLiteral("O X Z"));
    QCOMPARE(first.at(0), book->getOutlineSub());
    QCOMPARE(first.at(1), sub("X"));
    QVERIFY(first.at(2) != second.at(2));
    QCOMPARE(names(first.at(2)->getDeletedChapters(false)), QStringLiteral("z1 z2"));
}

void TestBookLists::outlineOnlyBookIsLoadedOnce()
{
    addSub(*book, "O", 2);
    LogCapture log;

    // An empty result must count as loaded. If an empty list were taken for "not loaded yet", each
    // of these calls would query the file again.
    QVERIFY(book->getCacheSubs(false).isEmpty());
    QVERIFY(book->getCacheSubs(false).isEmpty());
    QVERIFY(!book->getRelateSub());

    // The query text appears in the debug log once for all three calls together, getRelateSub()
    // included.
    QCOMPARE(log.count(QtDebugMsg, "from GvSub where subType!="), 1);
}

// A pool job saves a chapter of X while the GUI thread moves W's chapters and walks every
// list under the model lock: each thread works on its own connection, nothing is lost.
void TestBookLists::workerSavesWhileTheListsChange()
{
    buildBook();
    const QSharedPointer<OneSubsection> w = sub("W");
    const QSharedPointer<OneChapter> e = sub("X")->findChapterById(ids["E"]);
    const int saves = 40;
    QAtomicInt failedSaves;
    // The lambda captures by reference, so e, saves and failedSaves have to stay alive until the
    // thread has ended. Failures are only counted there and checked on the test's thread after
    // wait().
    QScopedPointer<QThread> worker(QThread::create([&] {
        for (int i = 0; i < saves; ++i) {
            if (!e->setText(QStringLiteral("第%1稿").arg(i), QVariant(), QDateTime())) {
                failedSaves.ref();
            }
        }
    }));
    worker->start();
    int walked = 0;
    while (!worker->isFinished()) {
        // Sends the first of four chapters to the end, so A B C D becomes B C D A. The order
        // changes on each pass and each pass therefore writes.
        QVERIFY(w->moveChapter(0, 4));
        {
            // Held for the walk only; the block ends before the sleep, so the lock is free in that
            // time.
            QMutexLocker locker(&book->modelMutex());
            for (const QSharedPointer<OneSubsection>& volume : book->getCacheSubs(true)) {
                for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(true)) {
                    walked += chapter->name().size();
                }
            }
        }
        QThread::msleep(2); // a user's pace: the worker gets the file between two moves
    }
    QVERIFY(worker->wait(30000));

    // The walk must have run at least once, otherwise the test would pass without any overlap of
    // the two threads.
    QVERIFY(walked > 0);
    QCOMPARE(failedSaves.loadRelaxed(), 0);
    // The last save wins: with 40 saves, i ends at 39 and the text is that of number 39.
    QCOMPARE(e->getText(), QStringLiteral("第%1稿").arg(saves - 1));
    QCOMPARE(cell(*book, "GvChapter", "md5", ids["E"]), e->md5());
    QCOMPARE(storedChapters(*book, ids["W"]), names(w->getCacheChapters(false)));
    verifyMemoryMatchesFile();
}

QTEST_MAIN(TestBookLists)
#include "tst_booklists.moc"
