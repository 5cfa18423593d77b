/*
 * Checks QueryBuilder against a real SQLite file holding thirty chapters that are rebuilt before
 * each test function and each data row. A data row carries a Steps function, which chains calls on
 * a fresh builder, together with the SQL text, ids or error text it must lead to. The test then
 * runs the builder through the shared dao and compares both the returned rows and the statement in
 * the debug log, so a change to the log format breaks these tests as surely as a change to the
 * SQL.
 */
#include "store/book/gvchapter.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"
#include "store/transutil.h"
#include "storetest.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using Builder = QueryBuilder<GvChapter>;
using Steps = std::function<void(Builder&)>;

// Chapter id gets createdAt = start + id minutes, so chapter 1 has 08:01 and chapter 30 has 08:30.
// Sorting by createdAt is therefore the same as sorting by id.
const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));

} // namespace

// Lets a std::function travel through a QTest data column. The macro has to stand at global scope,
// hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Steps)

// Chapters 1..30: subId 4, 5 or 6 (id % 3 + 4), count = id * 10, every tenth deleted,
// createdAt one minute apart in id order.
class TestQueryBuilder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void list_data();
    void list();
    void oneAndCount_data();
    void oneAndCount();
    void sumIntoDeclaredProperty();
    void countThenList();
    void failuresAreLoggedAndEmpty_data();
    void failuresAreLoggedAndEmpty();
    void doDelete();

private:
    QTemporaryDir dir;
    QString file;
    // Owned here and lent to each builder as a plain pointer, so it must outlive them.
    QScopedPointer<GvChapterDao> dao;
};

void TestQueryBuilder::initTestCase()
{
    file = dir.filePath(QStringLiteral("book.gvb"));
    dao.reset(new GvChapterDao(file));
    dao->checkTable();
}

void TestQueryBuilder::init()
{
    // QTest forgets this setting when a test function ends, so it is made again in init. From here
    // on a warning that mentions QSql fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    // Tests such as doDelete change the table, so it is emptied and filled again each time, with
    // the delete and the inserts in one transaction.
    TransUtil::transaction(file, [this] {
        dao->execSql(QStringLiteral("delete from GvChapter"));
        for (int id = 1; id <= 30; ++id) {
            // Id 10, for example, gets subId 10 % 3 + 4 = 5, count 100, createdAt 08:10 and the
            // deleted mark. The expected ids and sums in the tests follow from these formulas and
            // must change with them.
            GvChapter chapter(id, id % 3 + 4, QStringLiteral("第%1章").arg(id), id * 10, QVariant(), 0, -1, QVariant(),
                              QString(), QString(), QDateTime(), QDateTime(), QDateTime(), start.addSecs(60 * id),
                              QDateTime(), id % 10 == 0 ? 1 : 0);
            dao->insert(chapter);
        }
    });
}

void TestQueryBuilder::cleanupTestCase()
{
    // The dao goes before the connection it works on is removed.
    dao.reset();
    DBUtil::removeDatabase(file);
}

void TestQueryBuilder::list_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("sql"); // the statement written to the debug line
    QTest::addColumn<QList<qint64>>("ids");

    QList<qint64> all;
    for (qint64 id = 1; id <= 30; ++id) {
        all << id;
    }
    QTest::newRow("everything") << Steps([](Builder&) {}) << "select * from GvChapter" << all;
    // Ids 1, 4, 7 and so on up to 28 have subId 5. Id 10 is among them but deleted, which leaves
    // nine.
    QTest::newRow("two conditions bound in order")
        << Steps([](Builder& b) { b.eq(QStringLiteral("isDelete"), 0).eq(QStringLiteral("subId"), 5); })
        << "select * from GvChapter where isDelete=? and subId=?" << QList<qint64>{1, 4, 7, 13, 16, 19, 22, 25, 28};
    // The deleted chapters are 10, 20 and 30, with subId 5, 6 and 4. Excluding subId 5 leaves 20
    // and 30, provided that true matches the stored 1.
    QTest::newRow("bool bound as 1") << Steps([](Builder& b) {
        b.ne(QStringLiteral("subId"), 5).eq(QStringLiteral("isDelete"), true);
    }) << "select * from GvChapter where subId!=? and isDelete=?" << QList<qint64>{20, 30};
    // Two conditions on the same column must both be kept. The lower bound is inclusive and the
    // upper one is not: counts 50, 60 and 70 pass, 80 does not.
    QTest::newRow("range") << Steps([](Builder& b) {
        b.ge(QStringLiteral("count"), 50).lt(QStringLiteral("count"), 80);
    }) << "select * from GvChapter where count>=? and count<?" << QList<qint64>{5, 6, 7};
    QTest::newRow("later than a time") << Steps([](Builder& b) {
        b.gt(QStringLiteral("createdAt"), start.addSecs(60 * 28));
    }) << "select * from GvChapter where createdAt>?" << QList<qint64>{29, 30};
    // The second ordering call adds to the first instead of replacing it. Ids 1 to 6 fall into
    // subId 6 (2, 5), 5 (1, 4) and 4 (3, 6), each pair in ascending id order.
    QTest::newRow("orderings accumulate") << Steps([](Builder& b) {
        b.lt(QStringLiteral("id"), 7).orderByDesc(QStringLiteral("subId")).orderByAsc(QStringList{QStringLiteral("id")});
    }) << "select * from GvChapter where id<? order by subId DESC,id ASC" << QList<qint64>{2, 5, 1, 4, 3, 6};
    // Newest first, the offset skips chapters 30 down to 11, so the page starts at 10.
    QTest::newRow("page") << Steps([](Builder& b) {
        b.orderByDesc(QStringLiteral("createdAt")).limit(4).offset(20);
    }) << "select * from GvChapter order by createdAt DESC limit 4 offset 20" << QList<qint64>{10, 9, 8, 7};
    // The name is selected along with the id because list() checks the name of each chapter it
    // gets.
    QTest::newRow("selected columns") << Steps([](Builder& b) {
        b.select(QStringList{QStringLiteral("id"), QStringLiteral("name")}).eq(QStringLiteral("id"), 3);
    }) << "select id,name from GvChapter where id=?" << QList<qint64>{3};
}

void TestQueryBuilder::list()
{
    QFETCH(Steps, steps);
    QFETCH(QString, sql);
    QFETCH(QList<qint64>, ids);

    Builder builder(dao.data());
    steps(builder);
    // Capturing starts after the steps, so the single debug line expected below must come from
    // list() itself.
    LogCapture log;
    QList<qint64> found;
    for (const QSharedPointer<GvChapter>& chapter : builder.list()) {
        found << chapter->sortId();
        QCOMPARE(chapter->name(), QStringLiteral("第%1章").arg(chapter->sortId()));
    }
    QCOMPARE(found, ids);
    QCOMPARE(log.debugs().size(), 1);
    // The quote after the statement makes this a comparison of the whole SQL text, while the bound
    // values behind it are left open.
    QVERIFY2(log.debugs().first().startsWith(QStringLiteral("QueryBuilder::doQuery: \"%1\" << ").arg(sql)),
             qPrintable(log.debugs().first()));
}

void TestQueryBuilder::oneAndCount_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<qint64>("oneId"); // 0: none
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("countSql");

    QTest::newRow("latest") << Steps([](Builder& b) { b.orderByDesc(QStringLiteral("createdAt")); }) << qint64(30)
                            << qint64(30) << "select count(1) from GvChapter order by createdAt DESC";
    QTest::newRow("conditions") << Steps([](Builder& b) {
        b.eq(QStringLiteral("subId"), 6).orderByAsc(QStringLiteral("id"));
    }) << qint64(2) << qint64(10) << "select count(1) from GvChapter where subId=? order by id ASC";
    QTest::newRow("nothing matches") << Steps([](Builder& b) { b.gt(QStringLiteral("id"), 30); }) << qint64(0)
                                     << qint64(0) << "select count(1) from GvChapter where id>?";
}

void TestQueryBuilder::oneAndCount()
{
    QFETCH(Steps, steps);
    QFETCH(qint64, oneId);
    QFETCH(qint64, count);
    QFETCH(QString, countSql);

    LogCapture log;
    // one() and count() each get a builder of their own, so neither can be affected by what the
    // other leaves behind.
    Builder first(dao.data());
    steps(first);
    const QSharedPointer<GvChapter> chapter = first.one(true);
    QCOMPARE(chapter ? chapter->sortId() : 0, oneId);
    // The closing quote directly after the limit shows that it is the last clause of the
    // statement.
    QVERIFY2(log.debugs().last().contains(QStringLiteral(" limit 1\" << ")), qPrintable(log.debugs().last()));

    Builder counting(dao.data());
    steps(counting);
    QCOMPARE(counting.count(), count);
    // count() swaps the select list for count(1) but keeps the conditions and even the ordering.
    QVERIFY(log.debugs().last().startsWith(QStringLiteral("QueryBuilder::doQuery: \"%1\"").arg(countSql)));
}

void TestQueryBuilder::sumIntoDeclaredProperty()
{
    // The alias has to be the name of a declared property, here count, for the sum to be readable
    // through count(). Chapters with subId 4 are those whose id is divisible by 3, which gives
    // 1650.
    const QSharedPointer<GvChapter> sum =
        Builder(dao.data()).select(QStringLiteral("sum(count) count")).eq(QStringLiteral("subId"), 4).one(false);
    QVERIFY(sum);
    QCOMPARE(sum->count().toLongLong(), 10 * (3 + 6 + 9 + 12 + 15 + 18 + 21 + 24 + 27 + 30));

    // No chapter has subId 9, yet an aggregate without group by still yields one row, holding
    // NULL. So an object comes back and its count is null rather than 0.
    const QSharedPointer<GvChapter> none =
        Builder(dao.data()).select(QStringLiteral("sum(count) count")).eq(QStringLiteral("subId"), 9).one(false);
    QVERIFY(none);
    QVERIFY(none->count().isNull());
}

void TestQueryBuilder::countThenList()
{
    // One builder is used three times: count() must leave the select list and the bound values as
    // they were, or the following list() would fail or bind wrongly.
    Builder builder(dao.data());
    builder.eq(QStringLiteral("isDelete"), 1);
    QCOMPARE(builder.count(), 3);
    QCOMPARE(builder.list().size(), 3);
    QCOMPARE(builder.count(), 3);
}

void TestQueryBuilder::failuresAreLoggedAndEmpty_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("reason");

    QTest::newRow("bad column") << Steps([](Builder& b) { b.eq(QStringLiteral("nowhere"), 1); })
                                << "no such column: nowhere";
    // Put into the SQL as it is, this operator would give id=1 or 1=? and, with 1 bound, match
    // each row of the table. It is refused instead.
    QTest::newRow("operator outside the five") << Steps([](Builder& b) {
        b.where(QStringLiteral("id"), QStringLiteral("=1 or 1="), 1);
    }) << "unsupported comparison";
    QTest::newRow("no le operator") << Steps([](Builder& b) { b.where(QStringLiteral("id"), QStringLiteral("<="), 3); })
                                    << "unsupported comparison";
}

void TestQueryBuilder::failuresAreLoggedAndEmpty()
{
    QFETCH(Steps, steps);
    QFETCH(QString, reason);

    LogCapture log;
    Builder builder(dao.data());
    // An unsupported operator must not throw here, since nothing catches it; the error has to wait
    // until the builder is run.
    steps(builder);
    QVERIFY(builder.list().isEmpty());
    QVERIFY(!builder.one(true));
    QCOMPARE(builder.count(), 0);
    // list(), one() and count() turn a failure into an empty result and one critical line each.
    // doQuery() and doDelete() throw the reason and log no critical line, hence three lines from
    // five calls.
    QVERIFY_THROWS_EXCEPTION(QString, builder.doQuery());
    QVERIFY_THROWS_EXCEPTION(QString, builder.doDelete());
    const QStringList criticals = log.criticals();
    QCOMPARE(criticals.size(), 3);
    const QStringList prefixes = {QStringLiteral("QueryBuilder::list: \""), QStringLiteral("QueryBuilder::one: \""),
                                  QStringLiteral("QueryBuilder::count: \"")};
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(criticals[i].startsWith(prefixes[i]) && criticals[i].contains(reason), qPrintable(criticals[i]));
    }
    // The refused doDelete() must not have removed a single row.
    QCOMPARE(Builder(dao.data()).count(), 30);
}

void TestQueryBuilder::doDelete()
{
    LogCapture log;
    // Hits ids 1, 4 and 7: 30 - 3 = 27 chapters remain, and 7 of the 10 with subId 5.
    Builder(dao.data()).eq(QStringLiteral("subId"), 5).lt(QStringLiteral("id"), 10).doDelete();
    QCOMPARE(log.debugs().last(), QStringLiteral("QueryBuilder::doQuery: \"delete from GvChapter where subId=? and "
                                                 "id<?\" << QList(QVariant(int, 5), QVariant(int, 10))"));
    QCOMPARE(Builder(dao.data()).count(), 27);
    QCOMPARE(Builder(dao.data()).eq(QStringLiteral("subId"), 5).count(), 7);

    // doDelete() goes by the conditions alone. Ordering and limit do not narrow it, so without a
    // condition this call empties the table.
    Builder(dao.data()).orderByAsc(QStringLiteral("id")).limit(1).doDelete();
    QCOMPARE(Builder(dao.data()).count(), 0);
}

QTEST_GUILESS_MAIN(TestQueryBuilder)
#include "tst_querybuilder.moc"
