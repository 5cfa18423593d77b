/*
 * Checks BookListModel against real books opened from fresh files, covering row changes, tile
 * roles and the answers for odd rows or roles. The model works on a list the test owns and passes
 * by pointer, so a removal through the model shows in that list and a swap of lists shows in the
 * model. Tile roles read a cached copy of each book, so edits to a book appear there only after
 * refreshBook. Each test builds its own files, list and model, in that order, so the model is
 * destroyed before the list it points to.
 */
#include "bookshelf/booklistmodel.h"
#include "tests/books/booktest.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestBookListModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once ahead of the test slots, so the key is set before the first book file
    // is opened.
    void initTestCase() { useTestKey(); }

    // Rows are the caller's list; removeRows erases from it and the tester sees every change.
    void rowsFollowTheCallersList()
    {
        FreshBookFile files;
        QList<QSharedPointer<OneBook>> books{files.open(), files.open(), files.open()};
        QList<QSharedPointer<OneBook>> other{files.open()};
        BookListModel model(&books);
        // QtTest mode turns a broken model contract into a failure of the running test, so the
        // tester must be attached before the rows change.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), Qt::UserRole).value<QSharedPointer<OneBook>>(), books.at(1));
        // A weak reference, so the test does not itself keep the book alive once its row is gone.
        const QWeakPointer<OneBook> removed = books.at(1);
        QVERIFY(model.removeRows(1, 1));
        QCOMPARE(books.size(), 2);
        QVERIFY(!books.contains(removed.toStrongRef()));
        // Two rows are left, so five rows from row 1 run past the end; the whole call is refused
        // and even the existing row 1 stays.
        QVERIFY(!model.removeRows(1, 5));
        QCOMPARE(books.size(), 2);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setItems(&other);
        QCOMPARE(reset.size(), 1);
        // Compares addresses: the model must hold the caller's list itself, not a copy.
        QCOMPARE(model.getItems(), &other);
        QCOMPARE(model.rowCount(), 1);
    }

    // The tile roles hold the book's cached figures until refreshBook reads them again and
    // announces that row alone. A cover whose bytes do not decode shows the default cover.
    void tileRolesAndRefresh()
    {
        FreshBookFile files;
        QList<QSharedPointer<OneBook>> books{files.open(), files.open()};
        QVERIFY(books.at(0)->setBookName(QStringLiteral("甲")));
        QVERIFY(books.at(0)->setProgress(QStringLiteral("第一章")));
        QVERIFY(books.at(1)->setBookMsg(QStringLiteral("bookImage"), QByteArray("not a picture")));
        BookListModel model(&books);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QModelIndex first = model.index(0);
        QCOMPARE(first.data(BookListModel::NameRole).toString(), QStringLiteral("甲"));
        QCOMPARE(first.data(BookListModel::ProgressRole).toString(), QStringLiteral("第一章"));
        QCOMPARE(first.data(BookListModel::WordsRole).toLongLong(), 0);
        QCOMPARE(first.data(BookListModel::CloudIdRole).toLongLong(), 0);
        QVERIFY(!first.data(BookListModel::CloudRole).value<CloudState>());
        QVERIFY(!first.data(BookListModel::BusyRole).toBool());
        const QImage defaultCover(QStringLiteral(":/res/image/default_book_image.png"));
        QCOMPARE(model.index(1).data(BookListModel::CoverRole).value<QImage>(), defaultCover);

        // Attached before the edits, so the single signal counted below also proves that the edits
        // alone announce nothing.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(books.at(0)->setYunId(12));
        books.at(0)->setCloudStatus(CloudFlag::InStep);
        books.at(0)->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("上传云端");
            data.progress = 0.5f;
            data.message = QStringLiteral("正在上传");
        });
        // The book already has id 12, but the cache still answers 0.
        QCOMPARE(first.data(BookListModel::CloudIdRole).toLongLong(), 0);
        QVERIFY(model.refreshBook(books.at(0).data()));
        QCOMPARE(changed.size(), 1);
        // Arguments 0 and 1 are the top-left and bottom-right indexes; both being row 0 limits the
        // change to that row.
        QCOMPARE(changed.first().at(0).toModelIndex(), first);
        QCOMPARE(changed.first().at(1).toModelIndex(), first);
        QCOMPARE(first.data(BookListModel::CloudIdRole).toLongLong(), 12);
        QCOMPARE(first.data(BookListModel::CloudRole).value<CloudState>().toInt(), int(CloudFlag::InStep));
        QVERIFY(first.data(BookListModel::BusyRole).toBool());
        QCOMPARE(first.data(BookListModel::OperationRole).toString(), QStringLiteral("上传云端"));
        QCOMPARE(first.data(BookListModel::JobProgressRole).toDouble(), 0.5);
        QCOMPARE(first.data(BookListModel::MessageRole).toString(), QStringLiteral("正在上传"));
        FreshBookFile elsewhere;
        // The temporary shared pointer lives until the call ends, so the raw pointer stays valid;
        // a book outside the list gives false and no signal.
        QVERIFY(!model.refreshBook(elsewhere.open().data()));
        QCOMPARE(changed.size(), 1);
    }

    void dataOnlyForBookRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("book");
        QTest::newRow("book role") << 0 << int(Qt::UserRole) << true;
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << false;
        QTest::newRow("tooltip role") << 0 << int(Qt::ToolTipRole) << false;
        // The list holds one book, so row 1 is the first row past its end.
        QTest::newRow("row past the list") << 1 << int(Qt::UserRole) << false;
        QTest::newRow("row -1") << -1 << int(Qt::UserRole) << false;
    }
    void dataOnlyForBookRows()
    {
        QFETCH(int, row);
        QFETCH(int, role);
        QFETCH(bool, book);
        FreshBookFile files;
        QList<QSharedPointer<OneBook>> books{files.open()};
        BookListModel model(&books);
        // Only validity is compared: an invalid QVariant is the expected answer for unsupported
        // roles and for rows outside the list.
        QCOMPARE(model.data(model.index(row), role).isValid(), book);
    }
};

QTEST_MAIN(TestBookListModel)
#include "tst_booklistmodel.moc"
