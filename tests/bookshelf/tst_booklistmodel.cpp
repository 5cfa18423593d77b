#include "bookshelf/booklistmodel.h"
#include "tests/books/booktest.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestBookListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTestKey(); }

    // Rows are the caller's list; removeRows erases from it and the tester sees every change.
    void rowsFollowTheCallersList()
    {
        FreshBookFile files;
        QList<QSharedPointer<OneBook>> books{files.open(), files.open(), files.open()};
        QList<QSharedPointer<OneBook>> other{files.open()};
        BookListModel model(&books);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), Qt::UserRole).value<QSharedPointer<OneBook>>(), books.at(1));
        const QWeakPointer<OneBook> removed = books.at(1);
        QVERIFY(model.removeRows(1, 1));
        QCOMPARE(books.size(), 2);
        QVERIFY(!books.contains(removed.toStrongRef()));
        QVERIFY(!model.removeRows(1, 5));
        QCOMPARE(books.size(), 2);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setItems(&other);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.getItems(), &other);
        QCOMPARE(model.rowCount(), 1);
    }

    void dataOnlyForBookRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("book");
        QTest::newRow("book role") << 0 << int(Qt::UserRole) << true;
        QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << false;
        QTest::newRow("tooltip role") << 0 << int(Qt::ToolTipRole) << false;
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
        QCOMPARE(model.data(model.index(row), role).isValid(), book);
    }
};

QTEST_MAIN(TestBookListModel)
#include "tst_booklistmodel.moc"
