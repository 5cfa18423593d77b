// The register of books open in editors: which books count as open, and the order, the
// stop at a failure and the holders gone meanwhile when the typing of a book is stored.
#include "booktest.h"

#include "books/openbooks.h"

#include <QObject>
#include <QTest>

class TestOpenBooks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openWhileAHolderLives();
    void flushAsksTheBooksHoldersInOrder_data();
    void flushAsksTheBooksHoldersInOrder();
    void flushSkipsAHolderGoneMeanwhile();

private:
    FreshBookFile files;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneBook> other;
    // These serve only as holder pointers, so bare QObjects do. As members they outlive each test,
    // and cleanup() can name all three.
    QObject first;
    QObject second;
    QObject third;
};

void TestOpenBooks::init()
{
    book = files.open();
    other = files.open();
    QVERIFY(book && other);
}

void TestOpenBooks::cleanup()
{
    // The register outlasts a test, while the callbacks in it capture locals of the test that
    // added them. An entry left behind would reach the next test with dangling references. The
    // loop also names holders that a test never added or has already removed.
    for (const QObject* holder : {&first, &second, &third}) {
        OpenBooks::remove(holder);
    }
    book.reset();
    other.reset();
}

void TestOpenBooks::openWhileAHolderLives()
{
    QVERIFY(!OpenBooks::isOpen(book));
    OpenBooks::add(&first, other, [] { return true; });
    // A holder without a book must count for no book, not even for the null pointer asked about
    // below.
    OpenBooks::add(&second, QSharedPointer<OneBook>(), [] { return true; });
    QVERIFY(!OpenBooks::isOpen(book));
    QVERIFY(!OpenBooks::isOpen(QSharedPointer<OneBook>()));

    OpenBooks::add(&third, book, [] { return true; });
    QVERIFY(OpenBooks::isOpen(book));
    // third is the only holder of book, so its removal ends the open state at once; other stays
    // open through first.
    OpenBooks::remove(&third);
    QVERIFY(!OpenBooks::isOpen(book));
    QVERIFY(OpenBooks::isOpen(other));
}

void TestOpenBooks::flushAsksTheBooksHoldersInOrder_data()
{
    QTest::addColumn<bool>("firstStores");
    QTest::addColumn<bool>("flushed");
    QTest::addColumn<QStringList>("asked");

    QTest::newRow("all store") << true << true << QStringList{"first", "third"};
    // false from first ends the flush: third is not asked, and the result is false.
    QTest::newRow("the first fails") << false << false << QStringList{"first"};
}

void TestOpenBooks::flushAsksTheBooksHoldersInOrder()
{
    QFETCH(bool, firstStores);
    QStringList asked;
    OpenBooks::add(&first, book, [&asked, firstStores] {
        asked << "first";
        return firstStores;
    });
    // Registered between the two holders of book, so a flush that ignored the book would record
    // first, other, third.
    OpenBooks::add(&second, other, [&asked] {
        asked << "other";
        return true;
    });
    OpenBooks::add(&third, book, [&asked] {
        asked << "third";
        return true;
    });
    QTEST(OpenBooks::flush(book), "flushed");
    QTEST(asked, "asked");
}

// A store runs nested event loops, in which another editor of the book may close.
void TestOpenBooks::flushSkipsAHolderGoneMeanwhile()
{
    QStringList asked;
    OpenBooks::add(&first, book, [&asked, this] {
        asked << "first";
        // Takes second out while flush() is still going through the holders. A walk over a list
        // copied at the start, without a new check, would still call it.
        OpenBooks::remove(&second);
        return true;
    });
    OpenBooks::add(&second, book, [&asked] {
        asked << "second";
        return true;
    });
    OpenBooks::add(&third, book, [&asked] {
        asked << "third";
        return true;
    });
    QVERIFY(OpenBooks::flush(book));
    QCOMPARE(asked, QStringList({"first", "third"}));
    QVERIFY(OpenBooks::isOpen(book));
}

QTEST_GUILESS_MAIN(TestOpenBooks)
#include "tst_openbooks.moc"
