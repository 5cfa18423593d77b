/*
 * Checks how a list model lays a book's groups and chapters out as flat rows, and how changes made
 * through it reach the book's file. Each test builds its own Fixture, acts on the model, then
 * compares row numbers, signals and the book's order, written as one line of text, with what it
 * expects. A row number depends on which groups are open above it, so the tests that drag expand
 * their groups first and take the drag afterwards. The slots ending in _data fill the tables that
 * the slots of the same name run through, one fresh Fixture per table row.
 */
#include "cataloguetest.h"

#include "catalogue/catalogueobjects.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/dragtoken.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Position = GroupedListModel::Position;

namespace {

// Group names stand outside the brackets and their chapters inside, so this reads as three groups
// with 2, 3 and 0 chapters. The row numbers in all tests follow from these counts.
const QString INITIAL = QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第2章 第3章] 第2卷[]");

// The fixture book in a chapter list model, with the model checked by a tester all along.
struct Fixture {
    // Members are built in the order of their declaration, not of this list: the view and the book
    // must exist before the model, and the model before its tester.
    Fixture()
        : book(makeFixtureBook())
        , model(std::make_unique<ChapterListModel>(book, &view))
        , tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
    }
    // Expands the volumes of the groups listed; the rest stay collapsed.
    void expand(const QList<int>& groups)
    {
        // Works in any order, since it takes group numbers, which stay put, and not row numbers,
        // which shift as groups open.
        for (int group : groups) {
            model->setGroupExpend(group, true);
        }
    }
    // The caller owns the result. The row must exist under the current expansion, as it is the row
    // number that goes into the drag: drag(4) means another chapter once a group above opens.
    std::unique_ptr<QMimeData> drag(int row) const
    {
        return std::unique_ptr<QMimeData>(model->mimeData({model->index(row)}));
    }

    // Declared first, so it is destroyed last: the model holds on to its address from
    // construction, and toasts about failed moves are looked up under it.
    QListView view;
    QSharedPointer<OneBook> book;
    std::unique_ptr<ChapterListModel> model;
    // Watches the model without owning it and, being last, is gone before the model is.
    QAbstractItemModelTester tester;
};

} // namespace

class TestChapterListModel : public QObject
{
    Q_OBJECT

private slots:
    void expandAndCollapseAnnounceChapterRows();
    void positionsRoundTrip_data();
    void positionsRoundTrip();
    void rolesAndTooltips();
    void figureRolesAndTheirAnnouncements();
    void flagsAndDragFormat();
    void dropTable_data();
    void dropTable();
    void dropsOnlyFromOwnDrags();
    void dropThroughTheView();
    void storeFailuresChangeNothing_data();
    void storeFailuresChangeNothing();
    void newChapterAndVolume();
    void deleteByPosition();
};

void TestChapterListModel::expandAndCollapseAnnounceChapterRows()
{
    // All groups start collapsed, so the three rows are the three group rows, while childItemCount
    // still tells the chapters that are hidden.
    Fixture f;
    QVERIFY(f.book);
    QCOMPARE(f.model->rowCount(), 3);
    QCOMPARE(f.model->groupCount(), 3);
    QCOMPARE(f.model->childItemCount(1), 3);
    QCOMPARE(f.model->childItemCount(3), 0);

    // Both signals carry the parent, the first row and the last row, so at(1) and at(2) below are
    // the two ends of the range, both inclusive.
    QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
    // The two chapters go right below group row 0, as rows 1 to 2, and 3 + 2 makes 5 rows.
    f.model->setGroupExpend(0, true);
    QCOMPARE(f.model->rowCount(), 5);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    f.model->setGroupExpend(0, true); // already expanded: nothing
    QCOMPARE(inserted.size(), 1);

    // With group 0 open, group 1 has moved from row 1 to row 3, so its three chapters are
    // announced as rows 4 to 6.
    f.model->setGroupExpend(1, true);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 4);
    QCOMPARE(inserted.last().at(2).toInt(), 6);

    // Closing takes the same rows 1 to 2 out again: 8 - 2 leaves 6, and group 1 stays open.
    f.model->setGroupExpend(0, false);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 1);
    QCOMPARE(removed.first().at(2).toInt(), 2);
    QCOMPARE(f.model->rowCount(), 6);

    // A volume without chapters only takes the flag.
    f.model->setGroupExpend(2, true);
    QVERIFY(f.model->isGroupExpand(2));
    QCOMPARE(inserted.size(), 2);
    // Here too the flag changes without a removal signal, as there is no row range to announce.
    f.model->setGroupExpend(2, false);
    QVERIFY(!f.model->isGroupExpand(2));
    QCOMPARE(removed.size(), 1);

    // Groups outside the list.
    f.model->setGroupExpend(3, true);
    f.model->setGroupExpend(-1, true);
    // Asking about a group that does not exist gives false or 0, and the attempts to open one
    // leave the row signals untouched.
    QVERIFY(!f.model->isGroupExpand(3));
    QCOMPARE(f.model->childItemCount(-1), 0);
    QCOMPARE(inserted.size(), 2);
}

void TestChapterListModel::positionsRoundTrip_data()
{
    QTest::addColumn<QList<int>>("expanded");
    QTest::addColumn<QList<Position>>("rows"); // the position of every row, in order

    // A pair is the group and the chapter within it, both from 0; -1 as the chapter stands for the
    // group row itself.
    QTest::newRow("all collapsed") << QList<int>{} << QList<Position>{{0, -1}, {1, -1}, {2, -1}};
    QTest::newRow("related material open")
        << QList<int>{0} << QList<Position>{{0, -1}, {0, 0}, {0, 1}, {1, -1}, {2, -1}};
    QTest::newRow("first volume open")
        << QList<int>{1} << QList<Position>{{0, -1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {2, -1}};
    // Group 2 is opened as well but has no chapters, so the list ends with its group row: 3 + 2 +
    // 3 = 8 rows.
    QTest::newRow("all open") << QList<int>{0, 1, 2}
                              << QList<Position>{{0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}, {1, 2}, {2, -1}};
}

void TestChapterListModel::positionsRoundTrip()
{
    QFETCH(QList<int>, expanded);
    QFETCH(QList<Position>, rows);
    Fixture f;
    f.expand(expanded);
    QCOMPARE(f.model->rowCount(), rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // The two conversions must undo each other for each visible row. With group 1 open, row 3
        // gives {1, 1}, and {1, 1} gives row 3 again.
        QCOMPARE(f.model->groupAndChildPosition(row), rows.at(row));
        QCOMPARE(f.model->realPosition(rows.at(row).first, rows.at(row).second), row);
    }
    // One row before the first and one after the last both give the pair of -1, whatever is
    // expanded.
    QCOMPARE(f.model->groupAndChildPosition(-1), Position(-1, -1));
    QCOMPARE(f.model->groupAndChildPosition(rows.size()), Position(-1, -1));
    // Four ways to miss: group 3 is past the last one, chapter 3 is past the 0 to 2 of group 1, -2
    // is below the -1 of a group row, and group 2 has no chapter 0.
    QCOMPARE(f.model->realPosition(3, -1), -1);
    QCOMPARE(f.model->realPosition(1, 3), -1);
    QCOMPARE(f.model->realPosition(1, -2), -1);
    QCOMPARE(f.model->realPosition(2, 0), -1);
    // A chapter of a collapsed volume stands for its volume's group row.
    if (!expanded.contains(1)) {
        // Such a chapter exists but has no row of its own. With just group 0 open, {1, 2} gives 3,
        // the row of group 1, and not the -1 of a missing chapter.
        QCOMPARE(f.model->realPosition(1, 2), f.model->realPosition(1, -1));
    }
}

void TestChapterListModel::rolesAndTooltips()
{
    Fixture f;
    f.expand({1});
    // Index 0 is 作品相关, so the first volume is at 1.
    const QSharedPointer<OneSubsection> first = f.book->getCacheSubs(false).at(1);
    const QList<QSharedPointer<OneChapter>> chapters = first->getCacheChapters(false);
    // Counts as 5 words: four Chinese characters, the run abc as one, the space as nothing. With
    // the 2 of the third chapter the volume's tooltip must say 7.
    QVERIFY(chapters.at(0)->setText(QStringLiteral("一二三abc 四"), QVariant(), QDateTime()));
    QVERIFY(chapters.at(2)->setText(QStringLiteral("五六"), QVariant(), QDateTime()));

    // Just group 1 is open, so its group row is 1, its chapters are rows 2 to 4, and the second
    // volume is row 5.
    QCOMPARE(CatalogueObjects::volumeOf(f.model->index(1).data(Qt::UserRole)), first);
    QCOMPARE(CatalogueObjects::chapterOf(f.model->index(4).data(Qt::UserRole)), chapters.at(2));
    // The same role carries a volume or a chapter, depending on the row; asking for the wrong kind
    // gives a null pointer.
    QVERIFY(CatalogueObjects::chapterOf(f.model->index(1).data(Qt::UserRole)).isNull());
    // The texts were set after the model was built and no setFigures call followed, yet the
    // tooltip has the new counts. WordsRole behaves differently, as the next test shows.
    QCOMPARE(f.model->index(1).data(Qt::ToolTipRole).toString(), QStringLiteral("第1卷\n拥有3个章节，共7字"));
    QCOMPARE(f.model->index(2).data(Qt::ToolTipRole).toString(), QStringLiteral("序章\n共5字"));
    QCOMPARE(f.model->index(5).data(Qt::ToolTipRole).toString(), QStringLiteral("第2卷\n拥有0个章节，共0字"));
    QVERIFY(!f.model->index(2).data(Qt::DisplayRole).isValid());
    // The last row is 5, so 6 is just outside and has no data.
    QVERIFY(!f.model->data(f.model->index(0).sibling(6, 0), Qt::UserRole).isValid());
    QVERIFY(!f.model->data(QModelIndex(), Qt::UserRole).isValid());
}

// What the rows paint from, and each change of it announced for exactly the rows it
// changes: expanding (the group row's flag), a new chapter (its volume's count), new
// figures after a save (the chapter's and its volume's rows).
void TestChapterListModel::figureRolesAndTheirAnnouncements()
{
    Fixture f;
    const QSharedPointer<OneSubsection> first = f.book->getCacheSubs(false).at(1);
    const QList<QSharedPointer<OneChapter>> chapters = first->getCacheChapters(false);
    QVERIFY(chapters.at(1)->setText(QStringLiteral("一二三"), QVariant(), QDateTime()));
    // Must come before figuresOf, which computes the figures from the book as it is at that
    // moment.
    QVERIFY(f.book->setYunId(77));
    // The figure roles answer from what is handed over here, not from the book, so a later save
    // stays unseen until the next call.
    f.model->setFigures(ChapterListModel::figuresOf(f.book));
    // Created after the first setFigures, so the changes which that call announces are not
    // counted.
    QSignalSpy changed(f.model.get(), &QAbstractItemModel::dataChanged);
    // Gives the first row, the last row and the changed roles of the newest signal. At least one
    // signal must have arrived, as last() needs a non-empty list.
    const auto lastChange = [&] {
        const QList<QVariant> args = changed.last();
        return std::make_tuple(args.at(0).toModelIndex().row(), args.at(1).toModelIndex().row(),
                               args.at(2).value<QList<int>>());
    };

    // A plain index that is not adjusted when rows move. It stays right because all rows inserted
    // below go in after row 1; opening group 0 would make it point at a chapter.
    const QModelIndex volume = f.model->index(1);
    QCOMPARE(volume.data(CatalogueListModel::NameRole).toString(), QStringLiteral("第1卷"));
    QCOMPARE(volume.data(CatalogueListModel::WordsRole).toLongLong(), 3);
    QCOMPARE(volume.data(CatalogueListModel::ChildrenRole).toInt(), 3);
    QVERIFY(volume.data(CatalogueListModel::GroupRole).toBool());
    QVERIFY(!volume.data(CatalogueListModel::ExpandedRole).toBool());
    // Chapters never exchanged with the cloud: newer locally.
    QVERIFY(volume.data(CatalogueListModel::CloudRole).value<CloudState>().testFlag(CloudFlag::LocalNewer));

    f.expand({1});
    QCOMPARE(changed.size(), 1);
    // A range of one row and a single role, so a view repaints the arrow's row and nothing else.
    QCOMPARE(lastChange(), std::make_tuple(1, 1, QList<int>{CatalogueListModel::ExpandedRole}));
    QVERIFY(volume.data(CatalogueListModel::ExpandedRole).toBool());
    // Rows 2 to 4 are the chapters of the open volume, so row 3 is the second one, whose text was
    // set above.
    const QModelIndex second = f.model->index(3);
    QCOMPARE(second.data(CatalogueListModel::NameRole).toString(), QStringLiteral("第2章"));
    QCOMPARE(second.data(CatalogueListModel::WordsRole).toLongLong(), 3);
    QVERIFY(!second.data(CatalogueListModel::GroupRole).toBool());
    QVERIFY(second.data(CatalogueListModel::CloudRole).value<CloudState>().testFlag(CloudFlag::LocalNewer));

    // A save elsewhere shows once new figures arrive: the chapter's row and its volume's.
    QVERIFY(chapters.at(1)->setText(QStringLiteral("一二三四五"), QVariant(), QDateTime()));
    // The book already has five characters, while the row still shows the 3 of the figures handed
    // over before.
    QCOMPARE(second.data(CatalogueListModel::WordsRole).toLongLong(), 3);
    changed.clear();
    f.model->setFigures(ChapterListModel::figuresOf(f.book));
    QCOMPARE(changed.size(), 2);
    // The volume's row is announced before the chapter's, and the two chapters without a change
    // get no signal.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    // The roles are taken from the signal itself, so what this compares is the row range, 3 to 3.
    QCOMPARE(lastChange(), std::make_tuple(3, 3, changed.last().at(2).value<QList<int>>()));
    QCOMPARE(second.data(CatalogueListModel::WordsRole).toLongLong(), 5);
    QCOMPARE(volume.data(CatalogueListModel::WordsRole).toLongLong(), 5);

    // A new chapter: its row inserted, its volume's count announced.
    changed.clear();
    QVERIFY(f.model->newChapter(1, QStringLiteral("第4章")).isValid());
    // The inserted row is announced by its insertion, which leaves one dataChanged, for the
    // volume's count going from 3 to 4.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
    QCOMPARE(volume.data(CatalogueListModel::ChildrenRole).toInt(), 4);
    // The volume at row 1 had chapters at rows 2 to 4, so the new one is row 5.
    QCOMPARE(f.model->index(5).data(CatalogueListModel::NameRole).toString(), QStringLiteral("第4章"));
}

void TestChapterListModel::flagsAndDragFormat()
{
    Fixture f;
    f.expand({0, 1});
    // Two bits tested together: the first check wants neither of them set, the others want both.
    const Qt::ItemFlags movable = Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    QVERIFY(!(f.model->flags(f.model->index(0)) & movable)); // the related material's group row
    QVERIFY((f.model->flags(f.model->index(1)) & movable) == movable);
    QVERIFY((f.model->flags(f.model->index(3)) & movable) == movable);
    // Chapters can be moved and renamed in either kind of group, and only the group row at 0 is
    // fixed.
    QVERIFY((f.model->flags(f.model->index(4)) & movable) == movable);
    for (int row = 0; row < f.model->rowCount(); ++row) {
        QVERIFY(f.model->flags(f.model->index(row)) & Qt::ItemIsDropEnabled);
    }
    // Qt reports a drop between two rows with an invalid parent, so the root must accept drops or
    // reordering would be impossible.
    QVERIFY(f.model->flags(QModelIndex()) & Qt::ItemIsDropEnabled);

    QCOMPARE(f.model->mimeTypes(), (QStringList{"SubsectionOrChapter", "Position"}));
    QCOMPARE(f.model->supportedDragActions(), Qt::DropActions(Qt::MoveAction));
    QCOMPARE(f.model->supportedDropActions(), Qt::DropActions(Qt::MoveAction));
    // Without rows there is a null pointer, not an empty object, so a caller must check before
    // use.
    QVERIFY(!f.model->mimeData({}));
    // The payload is the kind and the flat row number as text. Row 3 is the first volume when both
    // groups above it are open.
    const auto volume = f.drag(3);
    QCOMPARE(volume->data("SubsectionOrChapter"), QByteArray("subsection"));
    QCOMPARE(volume->data("Position"), QByteArray("3"));
    const auto chapter = f.drag(5);
    QCOMPARE(chapter->data("SubsectionOrChapter"), QByteArray("chapter"));
    QCOMPARE(chapter->data("Position"), QByteArray("5"));
}

// Rows with the related material and the first volume open, the second closed:
// 0 作品相关, 1 相关一, 2 相关二, 3 第1卷, 4 序章, 5 第2章, 6 第3章, 7 第2卷.
void TestChapterListModel::dropTable_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");    // Qt's row of the drop: before that row, -1 on an item
    QTest::addColumn<int>("parent"); // the row dropped on, -1 for none
    // What the model says while the drag hovers, and what it returns on release. They can differ:
    // a drop may be allowed and then turn out to move nothing.
    QTest::addColumn<bool>("canDrop");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("order");

    const QString same = INITIAL;
    // 序章 is taken from row 4 and put before row 6, 第3章, which leaves it behind 第2章.
    QTest::newRow("chapter before a later chapter")
        << 4 << 6 << -1 << true << true << "作品相关[相关一 相关二] 第1卷[第2章 序章 第3章] 第2卷[]";
    QTest::newRow("last chapter before the first")
        << 6 << 4 << -1 << true << true << "作品相关[相关一 相关二] 第1卷[第3章 序章 第2章] 第2卷[]";
    // Before row 5 is where row 4 already is. The drop is allowed but returns false, while a drop
    // before the row itself returns true; both keep the order.
    QTest::newRow("chapter just below itself") << 4 << 5 << -1 << true << false << same;
    QTest::newRow("chapter before itself") << 5 << 5 << -1 << true << true << same;
    // A drop on a group row makes the chapter the first of that group, even when it already
    // belongs there.
    QTest::newRow("chapter on its own volume")
        << 6 << -1 << 3 << true << true << "作品相关[相关一 相关二] 第1卷[第3章 序章 第2章] 第2卷[]";
    // A closed volume has no chapter rows to drop between, so its group row is the way in.
    QTest::newRow("chapter on a closed volume")
        << 5 << -1 << 7 << true << true << "作品相关[相关一 相关二] 第1卷[序章 第3章] 第2卷[第2章]";
    QTest::newRow("chapter on the related material")
        << 6 << -1 << 0 << true << true << "作品相关[第3章 相关一 相关二] 第1卷[序章 第2章] 第2卷[]";
    QTest::newRow("related chapter between chapters of a volume")
        << 1 << 5 << -1 << true << true << "作品相关[相关二] 第1卷[序章 相关一 第2章 第3章] 第2卷[]";
    // Row 4 is the place just under group row 3, so the chapter enters that volume at the front.
    QTest::newRow("last related chapter before the first chapter")
        << 2 << 4 << -1 << true << true << "作品相关[相关一] 第1卷[相关二 序章 第2章 第3章] 第2卷[]";
    QTest::newRow("chapter onto a chapter") << 4 << -1 << 6 << false << false << same;
    // The gap above row 7 is also the end of the first volume, but a chapter is not taken there.
    // Row 8, past the last row, is refused likewise.
    QTest::newRow("chapter before a group row") << 4 << 7 << -1 << false << false << same;
    QTest::newRow("chapter past the last row") << 4 << 8 << -1 << false << false << same;
    QTest::newRow("chapter nowhere") << 4 << -1 << -1 << false << false << same;
    // The volume moves with all its chapters, here from row 7 to before group row 3.
    QTest::newRow("volume before the previous volume")
        << 7 << 3 << -1 << true << true << "作品相关[相关一 相关二] 第2卷[] 第1卷[序章 第2章 第3章]";
    QTest::newRow("volume before itself") << 3 << 3 << -1 << true << true << same;
    // The counterpart of a chapter just below itself: allowed, but the volume is there already, so
    // false.
    QTest::newRow("volume before the next volume") << 3 << 7 << -1 << true << false << same;
    // Nothing may come before 作品相关, which keeps its place at the top.
    QTest::newRow("volume before the first volume") << 7 << 0 << -1 << false << false << same;
    QTest::newRow("volume before a chapter") << 7 << 4 << -1 << false << false << same;
    QTest::newRow("volume past the last row") << 3 << 8 << -1 << false << false << same;
    QTest::newRow("volume onto a volume") << 3 << -1 << 7 << false << false << same;
}

void TestChapterListModel::dropTable()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(int, parent);
    QFETCH(QString, order);
    Fixture f;
    QVERIFY(f.book);
    f.expand({0, 1});
    // Taken after expanding, since the table's row numbers hold for groups 0 and 1 open.
    const auto data = f.drag(source);
    // An invalid index is how Qt says that the drop is on no item.
    const QModelIndex target = parent >= 0 ? f.model->index(parent) : QModelIndex();
    QTEST(f.model->canDropMimeData(data.get(), Qt::MoveAction, row, 0, target), "canDrop");
    // Copying is refused for each table row, also where moving is allowed.
    QVERIFY(!f.model->canDropMimeData(data.get(), Qt::CopyAction, row, 0, target));

    // A drop that returns true shows as one full reset, even if the order stays; one that returns
    // false must not reset at all.
    QSignalSpy resets(f.model.get(), &QAbstractItemModel::modelReset);
    QTEST(f.model->dropMimeData(data.get(), Qt::MoveAction, row, 0, target), "dropped");
    QFETCH(bool, dropped);
    QCOMPARE(resets.size(), dropped ? 1 : 0);
    // The list and the file must tell the same order, also after a refused drop, where the
    // expected text is the initial one.
    QCOMPARE(listedOrder(f.book), order);
    QCOMPARE(storedOrder(*f.book), order);
    QCOMPARE(reopenedOrder(f.book), order);
}

void TestChapterListModel::dropsOnlyFromOwnDrags()
{
    Fixture f;
    f.expand({0, 1});
    // The same formats from another drag source.
    QMimeData foreign;
    // Byte for byte what the model's own drag of row 4 has, and 4 to before 6 is a move the table
    // allows, so the origin alone decides.
    foreign.setData("SubsectionOrChapter", "chapter");
    foreign.setData("Position", "4");
    QVERIFY(!f.model->canDropMimeData(&foreign, Qt::MoveAction, 6, 0, QModelIndex()));
    QVERIFY(!f.model->dropMimeData(&foreign, Qt::MoveAction, 6, 0, QModelIndex()));
    // Another catalogue's drag.
    QListView otherView;
    // Shares the book with the first model, so not even the same book makes a drag the model's
    // own. With just group 1 open, its row 4 is 第3章.
    ChapterListModel other(f.book, &otherView);
    other.setGroupExpend(1, true);
    const std::unique_ptr<QMimeData> otherDrag(other.mimeData({other.index(4)}));
    QVERIFY(!f.model->dropMimeData(otherDrag.get(), Qt::MoveAction, 6, 0, QModelIndex()));
    QCOMPARE(storedOrder(*f.book), INITIAL);
}

// A drop event on the lower half of a chapter row lands before the next chapter.
void TestChapterListModel::dropThroughTheView()
{
    Fixture f;
    f.view.setModel(f.model.get());
    f.view.setDragDropMode(QAbstractItemView::DragDrop);
    f.view.setDefaultDropAction(Qt::MoveAction);
    f.view.setDropIndicatorShown(true);
    f.view.resize(240, 400);
    f.view.show();
    // The rectangles and drop positions used below need a view that is really laid out on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.expand({0, 1});

    const auto data = f.drag(4); // 序章
    const QRect second = f.view.visualRect(f.model->index(5)); // 第2章
    // Close to the bottom edge the view reads the point as below row 5, which reaches the model as
    // a drop before row 6 without a parent. In the middle it would be a drop on the chapter.
    const QPoint point(second.center().x(), second.bottom() - 1);
    QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Item views take drag events through their viewport, and a real drag sends enter, move and
    // drop in this order.
    QCoreApplication::sendEvent(f.view.viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.viewport(), &drop);
    QCOMPARE(storedOrder(*f.book), QStringLiteral("作品相关[相关一 相关二] 第1卷[第2章 序章 第3章] 第2卷[]"));
    // Still 3 + 2 + 3 rows, so the reset after the drop kept both groups open; a lost expansion
    // would leave 3.
    QCOMPARE(f.model->rowCount(), 8);
}

void TestChapterListModel::storeFailuresChangeNothing_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("parent");
    QTest::addColumn<QString>("toast");

    // All three moves succeed in the drop table, so a failure here comes from the lock. Each kind
    // of move has its own message.
    QTest::newRow("volume") << 7 << 3 << -1 << "移动分卷失败";
    QTest::newRow("chapter in its volume") << 4 << 6 << -1 << "移动章节失败";
    QTest::newRow("chapter to another volume") << 1 << 5 << -1 << "移动章节到其他分卷失败";
}

void TestChapterListModel::storeFailuresChangeNothing()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(int, parent);
    QFETCH(QString, toast);
    Fixture f;
    f.expand({0, 1});
    const auto data = f.drag(source);
    const QModelIndex target = parent >= 0 ? f.model->index(parent) : QModelIndex();
    {
        const WriteLockHolder lock(f.book->getFile()->fileName());
        // Without the lock the moves would succeed and the checks below would mean nothing.
        QVERIFY(lock.locked);
        QVERIFY(!f.model->dropMimeData(data.get(), Qt::MoveAction, row, 0, target));
        QCOMPARE(toastTexts(f.view, ToastDialog::Error), QStringList{toast});
        // Checked while the lock is still held: a failed store must leave the list as it was, not
        // just the file.
        QCOMPARE(listedOrder(f.book), INITIAL);
        QCOMPARE(f.model->rowCount(), 8);

        // Group 2 is closed, and a new chapter would open it. The store must come first, as the
        // check of its flag below shows.
        QVERIFY(!f.model->newChapter(2, QStringLiteral("第1章")).isValid());
        QVERIFY(!f.model->newSubsection(QStringLiteral("第3卷")).isValid());
        QVERIFY(!f.model->deleteByPosition(1, 0));
        QVERIFY(!f.model->deleteByPosition(2, -1));
        QCOMPARE(f.model->rowCount(), 8);
        QVERIFY(!f.model->isGroupExpand(2));
    }
    // With the lock released, nothing was written late either.
    QCOMPARE(listedOrder(f.book), INITIAL);
    QCOMPARE(storedOrder(*f.book), INITIAL);
}

void TestChapterListModel::newChapterAndVolume()
{
    Fixture f;
    QSignalSpy inserted(f.model.get(), &QAbstractItemModel::rowsInserted);
    // A closed volume opens with the new chapter as its last row.
    const QModelIndex added = f.model->newChapter(1, QStringLiteral("第4章"));
    QVERIFY(added.isValid());
    // Group row 1, then three chapters at rows 2 to 4, then the new one.
    QCOMPARE(added.row(), 5);
    QVERIFY(f.model->isGroupExpand(1));
    QCOMPARE(inserted.size(), 1);
    // Opening the volume and adding the chapter is one insertion of four rows, 2 to 5, not one of
    // three followed by one.
    QCOMPARE(inserted.last().at(1).toInt(), 2);
    QCOMPARE(inserted.last().at(2).toInt(), 5);
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(added.data(Qt::UserRole));
    QCOMPARE(chapter->name(), QStringLiteral("第4章"));
    QCOMPARE(chapter->yunId().toLongLong(), 0);

    // An open volume gets exactly one row.
    const QModelIndex next = f.model->newChapter(1, QStringLiteral("第5章"));
    // The volume is open now, so the chapter simply follows row 5.
    QCOMPARE(next.row(), 6);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(inserted.last().at(1).toInt(), 6);
    QCOMPARE(inserted.last().at(2).toInt(), 6);

    // The empty volume.
    QCOMPARE(f.model->newChapter(2, QStringLiteral("第1章")).row(), 8);
    // Group 3 does not exist until the next step adds it, so the result is an invalid index.
    QVERIFY(!f.model->newChapter(3, QStringLiteral("x")).isValid());

    // Goes after the last row: the first volume ends at row 6, the second has rows 7 and 8, so the
    // new one is row 9, closed and empty.
    const QModelIndex volume = f.model->newSubsection(QStringLiteral("第3卷"));
    QCOMPARE(volume.row(), 9);
    QCOMPARE(f.model->rowCount(), 10);
    QVERIFY(!f.model->isGroupExpand(3));
    QCOMPARE(CatalogueObjects::volumeOf(volume.data(Qt::UserRole))->name(), QStringLiteral("第3卷"));

    const QString order =
        QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第2章 第3章 第4章 第5章] 第2卷[第1章] 第3卷[]");
    QCOMPARE(storedOrder(*f.book), order);
    QCOMPARE(reopenedOrder(f.book), order);
}

void TestChapterListModel::deleteByPosition()
{
    Fixture f;
    f.expand({0, 1});
    QSignalSpy removed(f.model.get(), &QAbstractItemModel::rowsRemoved);
    QVERIFY(!f.model->deleteByPosition(0, -1)); // the related material stays
    // Group 3, chapter 3 and chapter -2 are outside their ranges; none of the calls may announce a
    // removal.
    QVERIFY(!f.model->deleteByPosition(3, -1));
    QVERIFY(!f.model->deleteByPosition(1, 3));
    QVERIFY(!f.model->deleteByPosition(1, -2));
    QCOMPARE(removed.size(), 0);

    // A chapter row.
    QVERIFY(f.model->deleteByPosition(0, 1));
    QCOMPARE(removed.size(), 1);
    // Chapter 1 of group 0 was row 2, below the group row and 相关一, and 8 rows become 7.
    QCOMPARE(removed.last().at(1).toInt(), 2);
    QCOMPARE(f.model->rowCount(), 7);

    // An open volume leaves with its three chapter rows.
    const qint64 volumeId = f.book->getCacheSubs(false).at(1)->sortId();
    // The volume's id is read before this, since the list no longer has the volume afterwards.
    QVERIFY(f.model->deleteByPosition(1, -1));
    QCOMPARE(removed.size(), 2);
    // The earlier deletion moved the group row up to 2, so it and its chapters are rows 2 to 5,
    // taken out in one removal: 7 - 4 = 3.
    QCOMPARE(removed.last().at(1).toInt(), 2);
    QCOMPARE(removed.last().at(2).toInt(), 5);
    QCOMPARE(f.model->rowCount(), 3);
    QCOMPARE(listedOrder(f.book), QStringLiteral("作品相关[相关一] 第2卷[]"));
    QCOMPARE(storedOrder(*f.book), QStringLiteral("作品相关[相关一] 第2卷[]"));
    // Deleting sets a flag and keeps the record in the file.
    QCOMPARE(cell(*f.book, "GvSub", "isDelete", volumeId), QStringLiteral("1"));
    // The volume's three chapters carry the flag as well, next to the one deleted alone. The names
    // sort by code point: 序 is U+5E8F, 相 U+76F8, 第 U+7B2C.
    QCOMPARE(rawSql(f.book->getFile()->fileName(),
                    QStringLiteral("select name from GvChapter where isDelete=1 order by name")),
             (QStringList{"序章", "相关二", "第2章", "第3章"}));
}

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestChapterListModel)
#include "tst_chapterlistmodel.moc"
