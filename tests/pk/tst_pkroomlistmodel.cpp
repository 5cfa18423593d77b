/*
 * Both tests hand the model a list they own, change it through the model and read the result back
 * through item roles. A model tester is attached before the first change, so each insert, replace
 * and removal is checked against the item-model rules as it happens. The signal spies are created
 * only after the rows are in, so they count just the change under test.
 */
#include "pk/pkroomlistmodel.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

PkRoom room(qint64 id, qint64 owner)
{
    return PkRoom(QJsonObject{{"id", id}, {"userId", owner}, {"userName", QStringLiteral("房主")}});
}

} // namespace

// The lobby's room list: pages appended and rooms replaced under the item-model contract,
// and an owner's head image reaching that owner's tiles when it arrives.
class TestPkRoomListModel : public QObject
{
    Q_OBJECT
private slots:
    void pagesAndUpdates();
    void ownerHeadArrival();
};

void TestPkRoomListModel::pagesAndUpdates()
{
    QList<PkRoom> rooms;
    PkRoomListModel model(rooms, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendItems({room(1, 501), room(2, 502)});
    // An empty page must not announce an insertion: with two rows present the range would run from
    // 2 to 1, which the item-model contract forbids.
    model.appendItems({});
    model.appendItems({room(3, 501)});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(rooms.size(), 3);
    QCOMPARE(model.index(2).data(Qt::UserRole).value<PkRoom>().id(), 3);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.updateItem(room(2, 503));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.index(1).data(Qt::UserRole).value<PkRoom>().userId(), 503);
    // Three rows become one here, so the same request then reaches past the end and must be
    // refused.
    QVERIFY(model.removeRows(0, 2));
    QVERIFY(!model.removeRows(0, 2));
    model.setItems({});
    QCOMPARE(model.rowCount(), 0);
}

void TestPkRoomListModel::ownerHeadArrival()
{
    QList<PkRoom> rooms;
    PkRoomListModel model(rooms, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.appendItems({room(1, 601), room(2, 602), room(3, 601)});
    QVERIFY(model.index(0).data(UserLookRole::Head).value<QPixmap>().isNull());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QPixmap head(6, 6);
    head.fill(Qt::red);
    HeadPictures::getInstance()->setUserImg(601, head);
    // Owner 601 has rows 0 and 2, so one image gives two signals, in row order.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(model.index(2).data(UserLookRole::Head).value<QPixmap>().cacheKey(), head.cacheKey());
    QVERIFY(model.index(1).data(UserLookRole::Head).value<QPixmap>().isNull());
}

QTEST_MAIN(TestPkRoomListModel)
#include "tst_pkroomlistmodel.moc"
