/*
 * Checks the record-backed tab model both alone and joined to a CustomTabBar. A test builds a
 * TabBarModel from TabMsg values, changes it, and reads it back through the model's roles with
 * texts() and, where a bar is attached, through the bar's widgets with barTitles(). The tests that
 * insert, move or remove rows also attach QAbstractItemModelTester, which fails the test as soon
 * as the model's signals and row counts disagree. Records holding a book or chapter are covered
 * last: there the title comes from that object, not from the record.
 */
#include "pagestest.h"

#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "shell/tabbarmodel.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace PagesTest;

namespace {

// Builds a record with a title and two null icons, so an icon read back later must come from the
// model itself.
TabMsg plain(const QString& text)
{
    return TabMsg(text, QIcon(), QIcon(), Qt::AlignVCenter);
}

// Reads the titles through data(), not from the stored records, so it gives what a view would
// show.
QStringList texts(const TabBarModel& model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row) {
        list << model.data(model.index(row), AbstractTabBarModel::TextRole).toString();
    }
    return list;
}

// Reads the titles from the bar's own tab widgets, which shows whether the bar followed the
// model's signals.
QStringList barTitles(const CustomTabBar& bar)
{
    QStringList list;
    for (CustomTab* tab : bar.getTabs()) {
        list << tab->text();
    }
    return list;
}

} // namespace

// The tab records and their model, under Qt's model checks and a tab bar.
class TestTabBarModel : public QObject
{
    Q_OBJECT

private slots:
    void recordDefaults();
    void dataOutsideTheRecords();
    void setDataRoles_data();
    void setDataRoles();
    void moves_data();
    void moves();
    void insertAndRemove();
    void bookAndChapterShowTheirNames();
};

void TestTabBarModel::recordDefaults()
{
    TabBarModel model;
    // The tester listens from here on, so it has to exist before the first insertion to check it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // insertRows takes no titles, so the two rows hold default-built records, and the values read
    // below are those defaults.
    QVERIFY(model.insertRows(0, 2));
    QCOMPARE(model.rowCount(), 2);
    const QModelIndex first = model.index(0);
    QCOMPARE(model.data(first, AbstractTabBarModel::TextRole).toString(), QString());
    QVERIFY(model.data(first, AbstractTabBarModel::IconRole).value<QIcon>().isNull());
    QCOMPARE(model.data(first, AbstractTabBarModel::TextAlignmentRole).toInt(), int(Qt::AlignVCenter));
    QCOMPARE(model.data(first, AbstractTabBarModel::MaxWidthRole).toInt(), 200);
    QCOMPARE(model.data(first, AbstractTabBarModel::MinWidthRole).toInt(), 60);
    QVERIFY(model.data(first, AbstractTabBarModel::CloseableRole).toBool());
    QVERIFY(model.data(first, AbstractTabBarModel::MovableRole).toBool());
    QVERIFY(!model.data(first, AbstractTabBarModel::OnlyReadRole).toBool());
    QVERIFY(!model.data(first, AbstractTabBarModel::TextColorRole).value<QColor>().isValid());

    TabBarModel three(nullptr, {plain("a"), plain("b"), plain("c")});
    // addTab returns the row of the new tab: 3 after three records, 0 in an empty model.
    QCOMPARE(three.addTab(plain("d")), 3);
    QCOMPARE(TabBarModel().addTab(plain("a")), 0);
}

// A row past the end, a negative row, an invalid index and an unknown role must each give an
// invalid QVariant. The model holds one record, so row 0 is the sole valid row.
void TestTabBarModel::dataOutsideTheRecords()
{
    TabBarModel model(nullptr, {plain("a")});
    QVERIFY(!model.data(model.index(1), AbstractTabBarModel::TextRole).isValid());
    QVERIFY(!model.data(model.index(-1), AbstractTabBarModel::TextRole).isValid());
    QVERIFY(!model.data(QModelIndex(), AbstractTabBarModel::TextRole).isValid());
    QVERIFY(!model.data(model.index(0), 12).isValid());
}

// Roles stand here as plain numbers so that values outside the enum, 12 and -1, can go through the
// same column as the real ones.
void TestTabBarModel::setDataRoles_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("read-only mark") << 10 << QVariant(true) << true;
    QTest::newRow("title") << 0 << QVariant("新题") << true;
    QTest::newRow("select colour") << 3 << QVariant(QColor(Qt::red)) << true;
    QTest::newRow("maximum width") << 6 << QVariant(120) << true;
    QTest::newRow("role 12") << 12 << QVariant(1) << false;
    QTest::newRow("role -1") << -1 << QVariant(1) << false;
}

void TestTabBarModel::setDataRoles()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    TabBarModel model(nullptr, {plain("a")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model.setData(model.index(0), value, role), accepted);
    if (accepted) {
        // An accepted value must come back unchanged through the same role.
        QCOMPARE(model.data(model.index(0), role), value);
    } else {
        QCOMPARE(model.data(model.index(0), AbstractTabBarModel::TextRole).toString(), QString("a"));
    }
    // Row 1 does not exist, so even a role accepted for row 0 is refused here.
    QVERIFY(!model.setData(model.index(1), value, role));
    // An accepted write emits no dataChanged either: a view is not told and sees the new value
    // when it next reads the model.
    QCOMPARE(changed.size(), 0);
}

// The target is the row where the tab ends up, not the row it is put in front of. Moving 0 to 3
// takes a out, shifts b, c and d up and leaves a at row 3. Qt's beginMoveRows counts the other
// way, so a move down by one needs a destination of to + 1 there.
void TestTabBarModel::moves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("neighbours down") << 2 << 3 << QStringList{"a", "b", "d", "c", "e"};
    QTest::newRow("neighbours up") << 3 << 2 << QStringList{"a", "b", "d", "c", "e"};
    QTest::newRow("far down") << 0 << 3 << QStringList{"b", "c", "d", "a", "e"};
    QTest::newRow("far up") << 4 << 1 << QStringList{"a", "e", "b", "c", "d"};
}

void TestTabBarModel::moves()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    TabBarModel model(nullptr, {plain("a"), plain("b"), plain("c"), plain("d"), plain("e")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    CustomTabBar bar;
    bar.setModel(&model);
    // The tab about to move is made current, so the check on currentIndex below proves that the
    // selection travels with the tab and does not stay on the old row.
    bar.setCurrentIndex(from);
    QVERIFY(model.moveTab(from, to));
    QCOMPARE(texts(model), order);
    // The bar's tab widgets follow in order, the moved tab still the current one.
    QCOMPARE(barTitles(bar), order);
    QCOMPARE(bar.currentIndex(), to);
    // A move onto the same row is refused, and so is row 5, since five tabs end at row 4.
    QVERIFY(!model.moveTab(1, 1));
    QVERIFY(!model.moveTab(0, 5));
}

void TestTabBarModel::insertAndRemove()
{
    TabBarModel model(nullptr, {plain("a"), plain("b")});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    CustomTabBar bar;
    bar.setModel(&model);
    model.insertTab(1, plain("x"));
    model.addTab(plain("y"));
    // x was put in at row 1, between a and b, and y was added at the end.
    QCOMPARE(barTitles(bar), QStringList({"a", "x", "b", "y"}));
    // Rows 1 and 2, holding x and b, go, which leaves a and y.
    model.removeTab(1, 2);
    QCOMPARE(barTitles(bar), QStringList({"a", "y"}));
    // Removing no rows succeeds. A range that runs past the end is refused as a whole: with two
    // rows left, taking two from row 1 would need a row 2, so y stays.
    QVERIFY(model.removeRows(0, 0));
    QVERIFY(!model.removeRows(1, 2));
    QCOMPARE(texts(model), QStringList({"a", "y"}));
}

void TestTabBarModel::bookAndChapterShowTheirNames()
{
    const QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("旧书名"), 1, QImage(),
                                                                    QStringLiteral("默认分组"), false, 0, QString(),
                                                                    QString());
    QVERIFY(book);
    // constLast and constFirst need lists that are not empty, so this relies on a new book already
    // holding a subsection with a chapter in it.
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).constLast()->getCacheChapters(false).constFirst();
    TabMsg bookTab = plain("记录的书名");
    // The variant holds a shared pointer, so the record shares ownership of the book and the test
    // can rename the same object later.
    bookTab.data = QVariant::fromValue(book);
    TabMsg chapterTab(QStringLiteral("记录的章名"), QIcon(QStringLiteral(":/res/svg/ic_chapter.svg")), QIcon(),
                      Qt::AlignVCenter);
    chapterTab.data = QVariant::fromValue(chapter);
    TabBarModel model(nullptr, {bookTab, chapterTab});

    QCOMPARE(texts(model), QStringList({"旧书名", chapter->name()}));
    // The book's record was made with a null icon, so this one is supplied by the model.
    QVERIFY(!model.data(model.index(0), AbstractTabBarModel::IconRole).value<QIcon>().isNull());
    QVERIFY(!model.data(model.index(1), AbstractTabBarModel::IconRole).value<QIcon>().isNull());

    // Renamed elsewhere: shown at the next read, the record unchanged.
    QVERIFY(book->setBookName(QStringLiteral("新书名")));
    chapter->setName(QStringLiteral("第一章 新名"));
    QCOMPARE(texts(model), QStringList({"新书名", "第一章 新名"}));
    // The record keeps the title it was built with, because the book's name is looked up at each
    // read and not copied in.
    QCOMPARE(model.tabs().at(0).text, QString("记录的书名"));
    // A written title is kept but not shown.
    QVERIFY(model.setData(model.index(1), QStringLiteral("写入"), AbstractTabBarModel::TextRole));
    QCOMPARE(texts(model).at(1), QString("第一章 新名"));
}

QTEST_MAIN(TestTabBarModel)
#include "tst_tabbarmodel.moc"
