/*
 * Feeds linked items to NextSort::sortByNext and to the reference NextSort::walkByNext and
 * requires the same order from both. Table rows written in a short text form pin exact results for
 * sound chains and for cycles, double links, missing targets and several ends. Random lists then
 * compare the two functions with each other. A next id of -1 marks the end.
 */
#include "store/book/nextsort.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// The fields are const, so sorting can only reorder the shared pointers and never relink an item.
class Item : public NextSort
{
public:
    Item(qint64 id, qint64 next, int kind)
        : id(id)
        , next(next)
        , kind(kind)
    {
    }
    qint64 sortId() const override { return id; }
    qint64 sortNextId() const override { return next; }
    int sortKind() const override { return kind; }

    const qint64 id;
    const qint64 next;
    const int kind;
};

using Items = QList<QSharedPointer<Item>>;

// "3>4" is item 3 linking to 4; a leading "K" makes it kind 1.
Items parse(const QString& text)
{
    Items items;
    // Skipping empty parts makes an empty text an empty list. Every other word needs its ">",
    // since both halves are read unchecked: "K3>4" becomes id 3, next 4, kind 1.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool kindOne = word.startsWith(QLatin1Char('K'));
        const QStringList parts = word.mid(kindOne ? 1 : 0).split(QLatin1Char('>'));
        items << QSharedPointer<Item>::create(parts.at(0).toLongLong(), parts.at(1).toLongLong(), kindOne ? 1 : 0);
    }
    return items;
}

QString ids(const Items& items)
{
    QStringList out;
    for (const QSharedPointer<Item>& item : items) {
        out << QString::number(item->id);
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestNextSort : public QObject
{
    Q_OBJECT
private slots:
    void sortByNext_data();
    void sortByNext();
    void fastPathMatchesTheWalk();
};

void TestNextSort::sortByNext_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<bool>("anyOrder"); // the result holds for every order of the input
    QTest::addColumn<QString>("expected");

    QTest::newRow("chain") << "1>3 3>2 2>-1" << true << "1 3 2";
    QTest::newRow("related first") << "K3>4 4>5 5>-1" << true << "3 4 5";
    // 3 and 4 both link to 5 and only one can stand right before it. Here 3 does, with 6 ahead of
    // it, and 4 moves to the front.
    QTest::newRow("two link to one") << "3>5 4>5 5>-1 6>3" << false << "4 6 3 5";
    QTest::newRow("cycle, no end") << "K3>4 4>5 5>4" << false << "3 4 5";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("single") << "7>-1" << true << "7";
    // Of two ends, 2 keeps the last place with 1 before it, and 3 goes ahead of them.
    QTest::newRow("break") << "1>2 2>-1 3>-1" << false << "3 1 2";
    QTest::newRow("two ends after related") << "K3>4 4>-1 5>-1" << false << "3 5 4";
    QTest::newRow("link to a missing id") << "K3>4 4>9 5>-1" << false << "3 4 5";
    QTest::newRow("related alone") << "K3>-1" << true << "3";
    QTest::newRow("link into related") << "1>2 K2>3 3>-1" << false << "2 1 3";
    QTest::newRow("no end at all") << "4>5 5>4" << false << "4 5";
}

void TestNextSort::sortByNext()
{
    QFETCH(QString, items);
    QFETCH(bool, anyOrder);
    QFETCH(QString, expected);

    Items list = parse(items);
    // next_permutation reaches every order only when it starts from the ascending one. The sort
    // also fixes the input order of the rows that run just once.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->id < b->id; });
    do {
        // Both functions sort in place, so each gets a copy and the list stays intact for the next
        // permutation.
        Items sorted = list;
        NextSort::sortByNext(sorted);
        QCOMPARE(ids(sorted), expected);
        Items walked = list;
        NextSort::walkByNext(walked);
        QCOMPARE(ids(walked), expected);
    } while (anyOrder && std::next_permutation(list.begin(), list.end(),
                                               [](const auto& a, const auto& b) { return a->id < b->id; }));
}

// Random sound and broken lists, every tenth a longer one: the fast paths give what the
// reference walk gives.
void TestNextSort::fastPathMatchesTheWalk()
{
    // The fixed seed repeats the same lists on every run, so a reported round can be reproduced.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20000; ++round) {
        const int n = round % 10 == 0 ? random.bounded(12, 80) : random.bounded(0, 12);
        QList<qint64> idList;
        for (int i = 0; i < n; ++i) {
            // About one id in ten repeats an earlier one, so duplicates occur in sound lists too.
            idList << (random.bounded(10) == 0 && !idList.isEmpty() ? idList.at(random.bounded(int(idList.size())))
                                                                   : qint64(100 + i));
        }
        Items items;
        const bool sound = random.bounded(2) == 0;
        for (int i = 0; i < n; ++i) {
            qint64 next = -1;
            if (sound) {
                next = i + 1 < n ? idList.at(i + 1) : -1;
            } else {
                // A pick below n links to a listed id, possibly the item's own; n gives -1, and n
                // + 1 gives 999, which no item has, as ids stay below 180.
                const int pick = random.bounded(n + 2);
                next = pick < n ? idList.at(pick) : pick == n ? -1 : 999;
            }
            const int kind = random.bounded(sound ? 8 : 4) == 0 ? 1 : 0;
            items << QSharedPointer<Item>::create(idList.at(i), next, kind);
        }
        for (int i = int(items.size()) - 1; i > 0; --i) {
            items.swapItemsAt(i, random.bounded(i + 1));
        }
        Items fast = items;
        NextSort::sortByNext(fast);
        Items walked = items;
        NextSort::walkByNext(walked);
        // Compares pointers, not ids, so two items with the same id in swapped places count as a
        // difference.
        QVERIFY2(fast == walked, qPrintable(QStringLiteral("round %1: %2 vs %3").arg(round).arg(ids(fast), ids(walked))));
    }
}

QTEST_APPLESS_MAIN(TestNextSort)
#include "tst_nextsort.moc"
