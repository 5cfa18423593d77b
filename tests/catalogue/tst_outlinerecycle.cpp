/*
 * Tests the list models of the outline and of the recycle bin against real book files. Each test
 * makes its own book, builds a model over it with a view, and attaches a model tester before
 * changing anything. Outline changes are checked in up to three places: the cached chapter list,
 * the stored rows, and the book opened afresh from its file. The recycle tests first delete
 * through a chapter list model of the same book, since both models work on the same volume objects
 * and share their open or closed state.
 */
#include "cataloguetest.h"

#include "catalogue/catalogueobjects.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {


// The default outline entries in order.
QString outlines()
{
    return BookManager::OUTLINES.join(QLatin1Char(' '));
}

// Looks the entries up by the outline's sortId instead of taking its cached list, so a change made
// only in memory shows up as a difference.
QString storedOutline(const QSharedPointer<OneBook>& book)
{
    return storedChapters(*book, book->getOutlineSub()->sortId());
}

// Opens a second book object on the same file, so the order comes from what was saved and not from
// the object the model has just changed.
QString reopenedOutline(const QSharedPointer<OneBook>& book)
{
    const QSharedPointer<OneBook> fresh = BookManager::openOneBook(QFile(book->getFile()->fileName()));
    return names(fresh->getOutlineSub()->getCacheChapters(false));
}

// The outline entries with the one at from put before the one at to (to = count: last).
QString moved(int from, int to)
{
    QStringList entries = BookManager::OUTLINES;
    const QString entry = entries.takeAt(from);
    // Taking the entry out shifts those behind it up by one, so a target further down is lowered
    // by one. For moved(2, 5) the entry goes in at 4 of the shortened list, which is just before
    // the old entry 5; for moved(6, 1) the target stays 1.
    entries.insert(to > from ? to - 1 : to, entry);
    return entries.join(QLatin1Char(' '));
}

} // namespace

class TestOutlineRecycle : public QObject
{
    Q_OBJECT

private slots:
    void outlineRowsAndFlags();
    void outlineDropTable_data();
    void outlineDropTable();
    void outlineEmptyList();
    void outlineNewAndDelete();
    void outlineStoreFailures();
    void recycleGroups();
    void recycleRemoveRows();
};

// Walks through what the model tells a view: rows, figures, roles, flags and drag data, and last
// the change to no outline at all.
void TestOutlineRecycle::outlineRowsAndFlags()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView view;
    OutlineListModel model(book->getOutlineSub(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 10);
    const QSharedPointer<OneChapter> first = CatalogueObjects::chapterOf(model.index(0).data(Qt::UserRole));
    QCOMPARE(first->name(), QStringLiteral("主线"));
    // Four characters, which the words role and the tooltip below must both report as 4.
    QVERIFY(first->setText(QStringLiteral("主角出场"), QVariant(), QDateTime()));
    // The figures worked out anew (as the panel does after a save) change row 0 only.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setFigures(OutlineListModel::figuresOf(book->getOutlineSub()));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(0));
    QCOMPARE(model.index(0).data(CatalogueListModel::WordsRole).toLongLong(), 4);
    QCOMPARE(model.index(0).data(Qt::ToolTipRole).toString(), QStringLiteral("主线\n共4字"));
    QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
    // With rows 0 to 9, sibling 10 is an invalid index, for which data must give an invalid
    // variant.
    QVERIFY(!model.data(model.index(0).sibling(10, 0), Qt::UserRole).isValid());
    const Qt::ItemFlags all = Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    QVERIFY((model.flags(model.index(3)) & all) == all);
    // A drop between two rows comes with an invalid parent, so the invalid index has to accept
    // drops too or entries could not be reordered.
    QVERIFY(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    QCOMPARE(model.mimeTypes(), QStringList{"outlinePosition"});
    // The caller owns the mime data, hence the unique_ptr. Its content is the dragged row as
    // decimal text.
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(4)}));
    QCOMPARE(data->data("outlinePosition"), QByteArray("4"));
    QVERIFY(!model.mimeData({}));
    QCOMPARE(model.getOneSubsection(), book->getOutlineSub());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // A null outline is a valid state: the model resets once and has no rows.
    model.setOneSubsection(QSharedPointer<OneSubsection>());
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// The row is the gap the entry is dropped into, counted before the move: 0 is above the first of
// the ten entries and 10 below the last. The expected order is worked out by moved(), or is the
// default one where nothing may change.
void TestOutlineRecycle::outlineDropTable_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("canDrop");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("order");

    QTest::newRow("first after the last") << 0 << 10 << true << true << moved(0, 10);
    QTest::newRow("last before the first") << 9 << 0 << true << true << moved(9, 0);
    QTest::newRow("down the list") << 2 << 5 << true << true << moved(2, 5);
    QTest::newRow("up the list") << 6 << 1 << true << true << moved(6, 1);
    // Gaps 3 and 4 are the two sides of entry 3, so the move would change nothing. The view may
    // offer the drop, but the drop itself returns false and leaves the order alone.
    QTest::newRow("before itself") << 3 << 3 << true << false << outlines();
    QTest::newRow("just below itself") << 3 << 4 << true << false << outlines();
    // Row -1 stands for a drop on an entry instead of between two; the test then passes entry 5 as
    // the parent.
    QTest::newRow("onto an entry") << 3 << -1 << false << false << outlines();
    QTest::newRow("past the end") << 3 << 11 << false << false << outlines();
}

// Makes a fresh book for each table row, so no case depends on the order an earlier one left.
void TestOutlineRecycle::outlineDropTable()
{
    QFETCH(int, from);
    QFETCH(int, row);
    QFETCH(bool, dropped);
    QFETCH(QString, order);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView view;
    OutlineListModel model(book->getOutlineSub(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(from)}));
    const QModelIndex parent = row < 0 ? model.index(5) : QModelIndex();
    QTEST(model.canDropMimeData(data.get(), Qt::MoveAction, row, 0, parent), "canDrop");
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.dropMimeData(data.get(), Qt::MoveAction, row, 0, parent), dropped);
    // A move is announced as one reset and not as moved rows; a drop that moves nothing must not
    // reset the model.
    QCOMPARE(resets.size(), dropped ? 1 : 0);
    QCOMPARE(names(book->getOutlineSub()->getCacheChapters(false)), order);
    QCOMPARE(storedOutline(book), order);
    QCOMPARE(reopenedOutline(book), order);

    // The same formats from elsewhere are refused.
    QMimeData foreign;
    // It holds the same format and the same row number as the model's own data, so the refusal
    // cannot rest on the content alone.
    foreign.setData("outlinePosition", QByteArray::number(from));
    QVERIFY(!model.canDropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
    QVERIFY(!model.dropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
}

// Covers the outline without entries, where index(0) is invalid and there is nothing to drag or
// delete, and then its first entry.
void TestOutlineRecycle::outlineEmptyList()
{
    useTestKey();
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(QStringLiteral("空书"), TEST_USER, QImage(), QString(), true, 0, QString(), QString());
    QListView view;
    OutlineListModel model(book->getOutlineSub(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(0)}));
    // Gap 0 exists even in an empty list, so the drop is offered, but with no entry behind the
    // data it must return false.
    QVERIFY(model.canDropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    QVERIFY(!model.deleteByPosition(0));
    QCOMPARE(model.newOutline(QStringLiteral("新建大纲")).row(), 0);
    QCOMPARE(storedOutline(book), QStringLiteral("新建大纲"));
}

// Adds an entry at the end, deletes the first, and checks that signals, stored rows and the
// reopened book agree.
void TestOutlineRecycle::outlineNewAndDelete()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView view;
    OutlineListModel model(book->getOutlineSub(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    const QModelIndex added = model.newOutline(QStringLiteral("新建大纲"));
    // The fixture's entries take rows 0 to 9, so the new one gets row 10.
    QCOMPARE(added.row(), 10);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 10);
    QCOMPARE(CatalogueObjects::chapterOf(added.data(Qt::UserRole))->name(), QStringLiteral("新建大纲"));

    // Taken before the deletion, because afterwards row 0 is a different entry and the deleted one
    // can no longer be reached through the model.
    const qint64 id = CatalogueObjects::chapterOf(model.index(0).data(Qt::UserRole))->sortId();
    QVERIFY(!model.deleteByPosition(-1));
    // There are eleven entries now, so 10 is the last valid position and 11 the first one past the
    // end.
    QVERIFY(!model.deleteByPosition(11));
    QVERIFY(model.deleteByPosition(0));
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.first().at(1).toInt(), 0);
    QCOMPARE(model.rowCount(), 10);
    // Deleting keeps the row in the table and only marks it, which is what lets the recycle bin
    // find it later.
    QCOMPARE(cell(*book, "GvChapter", "isDelete", id), QStringLiteral("1"));
    // The first entry left and a new one came last. That is the order of moved(0, 10) with the
    // moved name swapped for the new one.
    const QString order = moved(0, 10).replace(QStringLiteral("主线"), QStringLiteral("新建大纲"));
    QCOMPARE(storedOutline(book), order);
    QCOMPARE(reopenedOutline(book), order);
}

// While the book file is locked for writing, a move, a new entry and a deletion must each fail and
// leave the model as it was.
void TestOutlineRecycle::outlineStoreFailures()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView view;
    OutlineListModel model(book->getOutlineSub(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const std::unique_ptr<QMimeData> data(model.mimeData({model.index(0)}));
    {
        // Lives only in this block, so the order is read back below after the holder is gone.
        const WriteLockHolder lock(book->getFile()->fileName());
        QVERIFY(lock.locked);
        QVERIFY(!model.dropMimeData(data.get(), Qt::MoveAction, 5, 0, QModelIndex()));
        // The failed move is reported to the user as an error toast on the view handed to the
        // model.
        QCOMPARE(toastTexts(view, ToastDialog::Error), QStringList{QStringLiteral("移动失败")});
        QVERIFY(!model.newOutline(QStringLiteral("新建大纲")).isValid());
        QVERIFY(!model.deleteByPosition(2));
        QCOMPARE(model.rowCount(), 10);
    }
    // The cached list must not run ahead of the file: after failed writes both still hold the
    // default order.
    QCOMPARE(names(book->getOutlineSub()->getCacheChapters(false)), outlines());
    QCOMPARE(storedOutline(book), outlines());
}

// The recycle bin of the fixture after deletions: the outline's "主线", the related
// material's "相关一", "第3章" then "序章" of the first volume (stored as deleted the
// other way round), and a volume "第3卷" deleted whole with "甲" and "乙".
void TestOutlineRecycle::recycleGroups()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView chapterView;
    ChapterListModel chapters(book, &chapterView);
    QVERIFY(chapters.newSubsection(QStringLiteral("第3卷")).isValid());
    QVERIFY(chapters.newChapter(3, QStringLiteral("甲")).isValid());
    QVERIFY(chapters.newChapter(3, QStringLiteral("乙")).isValid());
    chapters.setGroupExpend(0, true);
    QVERIFY(chapters.deleteByPosition(0, 0));
    // Position 2 goes before position 0, so the first deletion does not shift the second one's
    // target.
    QVERIFY(chapters.deleteByPosition(1, 2));
    QVERIFY(chapters.deleteByPosition(1, 0));
    // Position -1 means the volume itself, not one of its chapters.
    QVERIFY(chapters.deleteByPosition(3, -1));
    QVERIFY(book->getOutlineSub()->getCacheChapters(false).first()->deleteThisChapter());
    const QString file = book->getFile()->fileName();
    // Sets the times against the order of the deletions above. The list expected below has 序章
    // first, which follows these times.
    rawSql(file, {QStringLiteral("update GvChapter set updatedAt='2024-02-02T10:00:00.000' where name='第3章'"),
                  QStringLiteral("update GvChapter set updatedAt='2024-01-01T10:00:00.000' where name='序章'")});

    // The groups show in the order given.
    QList<QSharedPointer<OneSubsection>> subs;
    const QList<QSharedPointer<OneSubsection>> found = book->getHasDeletedChaptersSubs();
    for (const QString& name : QStringList{"默认大纲", "作品相关", "第1卷", "第3卷"}) {
        for (const QSharedPointer<OneSubsection>& sub : found) {
            if (sub->name() == name) {
                subs << sub;
            }
        }
    }
    // Catches a group with a name not listed above, which the loops would have dropped silently.
    QCOMPARE(subs.size(), found.size());
    QListView view;
    RecycleListModel model(subs, &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(names(model.getDeleteSubs()), QStringLiteral("默认大纲 作品相关 第1卷 第3卷"));
    // The related material is open in the chapter list, and so here: the flag is the
    // volume's own. The deleted volume is an object of its own and starts closed.
    QVERIFY(model.isGroupExpand(1));
    QVERIFY(!model.isGroupExpand(3));
    // Four volume rows and the one chapter of the open group: 默认大纲, 作品相关, 相关一, 第1卷, 第3卷.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(3).data(Qt::ToolTipRole).toString(), QStringLiteral("第1卷\n拥有2个章节，共0字"));
    QCOMPARE(model.index(4).data(Qt::ToolTipRole).toString(), QStringLiteral("第3卷\n拥有2个章节，共0字"));
    for (int row = 0; row < model.rowCount(); ++row) {
        // Nothing in the recycle bin can be renamed, dragged or dropped on, whether volume or
        // chapter.
        QCOMPARE(model.flags(model.index(row)) & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled),
                 Qt::ItemFlags());
    }

    // The argument is the position of the group, not its row: group 2 is 第1卷, shown at row 3. The
    // chapter list has the same volume as group 1 and must see it open.
    model.setGroupExpend(2, true);
    QVERIFY(chapters.isGroupExpand(1));
    model.setGroupExpend(3, true);
    // The five rows from before plus two chapters in each of the two volumes just opened.
    QCOMPARE(model.rowCount(), 9);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant item = model.index(row).data(Qt::UserRole);
        const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(item);
        // chapterOf gives null for a volume's row, which is how the two kinds are told apart;
        // volumes get a plus sign in the list.
        shown << (chapter ? chapter->name() : QStringLiteral("+") + CatalogueObjects::volumeOf(item)->name());
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), QStringLiteral("+默认大纲 +作品相关 相关一 +第1卷 序章 第3章 +第3卷 甲 乙"));
    QCOMPARE(model.index(4).data(Qt::ToolTipRole).toString(), QStringLiteral("序章\n共0字"));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setDeleteSubs({});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 0);
}

// Checks which row ranges can be removed. A volume shown with chapters cannot go without them,
// while a closed one goes as a single row.
void TestOutlineRecycle::recycleRemoveRows()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QListView chapterView;
    ChapterListModel chapters(book, &chapterView);
    // Opened before the recycle model exists, so that 第1卷 shows its deleted chapter there from the
    // start.
    chapters.setGroupExpend(1, true);
    QVERIFY(chapters.deleteByPosition(1, 1));
    QVERIFY(chapters.deleteByPosition(0, 0));

    QListView view;
    RecycleListModel model(book->getHasDeletedChaptersSubs(), &view);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The rows below are addressed by number, so the two groups are swapped if the book returned
    // them the other way round.
    if (model.getDeleteSubs().first()->name() != QStringLiteral("作品相关")) {
        model.setDeleteSubs({model.getDeleteSubs().at(1), model.getDeleteSubs().at(0)});
    }
    QCOMPARE(names(model.getDeleteSubs()), QStringLiteral("作品相关 第1卷"));
    // Rows: 0 作品相关, 1 第1卷 (open, as in the chapter list), 2 第2章.
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(!model.removeRows(1, 1));  // a volume without the chapter row it shows
    QVERIFY(!model.removeRows(2, 2));  // past the end
    QVERIFY(!model.removeRows(-1, 1));
    QVERIFY(!model.removeRows(0, 0));
    QCOMPARE(model.rowCount(), 3);

    // The chapter comes back, then its volume leaves the recycle list.
    const QSharedPointer<OneSubsection> first = CatalogueObjects::volumeOf(model.index(1).data(Qt::UserRole));
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(model.index(2).data(Qt::UserRole));
    // The chapter is restored in the book first and its row removed after that, so that the volume
    // has no deleted chapters left when its own row goes.
    QVERIFY(chapter->recoverDeletedThisChapter(QVariant()));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(model.removeRows(2, 1));
    QVERIFY(first->getDeletedChapters(false).isEmpty());
    QCOMPARE(model.rowCount(), 2);
    // The same call was refused above; now the volume shows no chapter row, so one row covers it
    // completely.
    QVERIFY(model.removeRows(1, 1));
    QCOMPARE(removed.size(), 2);
    QCOMPARE(names(model.getDeleteSubs()), QStringLiteral("作品相关"));
    QCOMPARE(model.rowCount(), 1);

    // A closed volume leaves with its hidden chapters in one row.
    QVERIFY(model.removeRows(0, 1));
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.getDeleteSubs().isEmpty());
}

QTEST_MAIN(TestOutlineRecycle)
#include "tst_outlinerecycle.moc"
