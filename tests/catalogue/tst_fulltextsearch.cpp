/*
 * Tests the text search behind the catalogue and the list model that holds its results. The search
 * half runs a table of texts and terms through one helper and compares the snippet and the hit
 * offsets, which count from the start of the snippet and not of the text. The model half fills a
 * model by reset and by append, with a model tester attached before the first change so that it
 * checks each signal as it comes.
 */
#include "catalogue/fulltextsearch.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Drops the search's return value, so a text without a hit shows as an item with an empty snippet
// and no offsets.
FullTextFindItem found(const QString& text, const QString& term)
{
    const std::atomic_bool stop(false);
    FullTextFindItem item;
    FullTextSearch::findInText(text, term, item, stop);
    return item;
}

FullTextFindItem record(const QString& title)
{
    FullTextFindItem item;
    item.title = title;
    item.offsets = {0};
    return item;
}

} // namespace

class TestFullTextSearch : public QObject
{
    Q_OBJECT
private slots:
    void hitsAndSnippet_data();
    void hitsAndSnippet();
    void stopEndsTheSearchInAText();
    void entityModelRoles();
    void entityModelAnnouncesAppendedRows();
};

void TestFullTextSearch::hitsAndSnippet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("snippet");
    QTest::addColumn<QList<int>>("offsets");

    const QString fifty(50, QChar(u'字'));
    const QString long120(120, QChar(u'长'));
    // The search goes on behind a hit: after the one at 0 it resumes at 2, so the overlapping
    // match at 1 is not reported.
    QTest::newRow("no overlap") << "aaaa" << "aa" << "aaaa" << QList<int>{0, 2};
    QTest::newRow("case-sensitive") << "ab" << "Ab" << QString() << QList<int>{};
    // The hit is at 50 in the text and the snippet starts at 20, which gives offset 30.
    QTest::newRow("at most 30 before") << fifty + "他" << "他" << QString(30, QChar(u'字')) + "他" << QList<int>{30};
    QTest::newRow("right after a full stop")
        << "前文。" + QString(10, QChar(u'字')) + "他走了" << "他" << QString(10, QChar(u'字')) + "他走了"
        << QList<int>{10};
    // The 100 characters count from the start of the hit: the term itself and 99 more, then the
    // dots.
    QTest::newRow("cut 100 after") << "他" + long120 << "他" << "他" + QString(99, QChar(u'长')) + "..."
                                   << QList<int>{0};
    QTest::newRow("ends at a full stop") << "他走了。后文" << "他" << "他走了。..." << QList<int>{0};
    QTest::newRow("ends at a line feed") << "他走了\n后文" << "他" << "他走了..." << QList<int>{0};
    QTest::newRow("reaches the end") << "他走了" << "他" << "他走了" << QList<int>{0};
    // The snippet starts behind the full stop at 2, so at 3, while the hit starts on it: 2 - 3 =
    // -1.
    QTest::newRow("term begins with a stop character") << "前文。他来" << "。他" << "他来" << QList<int>{-1};
    // The snippet ends after two characters, yet later hits are still listed, with offsets past
    // its end.
    QTest::newRow("hits beyond the snippet") << "他。他。他" << "他" << "他。..." << QList<int>{0, 2, 4};
}

void TestFullTextSearch::hitsAndSnippet()
{
    QFETCH(QString, text);
    QFETCH(QString, term);
    const FullTextFindItem item = found(text, term);
    QTEST(item.snippet, "snippet");
    QTEST(item.offsets, "offsets");
}

void TestFullTextSearch::stopEndsTheSearchInAText()
{
    const std::atomic_bool stop(true);
    FullTextFindItem item;
    // The flag is set before the call, and still the first hit is recorded before the search gives
    // up and returns false.
    QVERIFY(!FullTextSearch::findInText("他他他", "他", item, stop));
    QCOMPARE(item.offsets.size(), 1);
}

void TestFullTextSearch::entityModelRoles()
{
    FullTextSearchModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0, 0), Qt::UserRole).isValid());

    model.setList({record("一"), record("二")});
    QCOMPARE(model.data(model.index(1, 0), Qt::UserRole).value<FullTextFindItem>().title, QString("二"));
    QVERIFY(!model.data(model.index(1, 0), Qt::DisplayRole).isValid());
    QVERIFY(!model.data(model.index(1, 0), Qt::UserRole + 2).isValid());
    // This role gives the model's selectIndex whatever row is asked, -1 until one is set.
    QCOMPARE(model.data(model.index(0, 0), Qt::UserRole + 1), QVariant(-1));
    model.selectIndex = 1;
    QCOMPARE(model.data(model.index(0, 0), Qt::UserRole + 1), QVariant(1));
    QCOMPARE(model.data(model.index(1, 0), Qt::UserRole + 1), QVariant(1));
}

void TestFullTextSearch::entityModelAnnouncesAppendedRows()
{
    FullTextSearchModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const QString& title : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
        model.append(record(title));
    }
    QCOMPARE(inserted.size(), 3);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; the third append adds row
    // 2 alone.
    QCOMPARE(inserted.at(2).at(1).toInt(), 2);
    QCOMPARE(inserted.at(2).at(2).toInt(), 2);
    QCOMPARE(reset.size(), 0);
    QCOMPARE(model.rowCount(), 3);

    model.setList({});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.size(), 1);
}

QTEST_GUILESS_MAIN(TestFullTextSearch)
#include "tst_fulltextsearch.moc"
