// The chat list model: its roles and flags, and the owner's edits reaching the view only
// when announced, checked against the item-model contract.
#include "social/chatdialoglistmodel.h"
#include "tests/social/chattest.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QTest>

using namespace ChatTest;

class TestChatDialogListModel : public QObject
{
    Q_OBJECT
private slots:
    void roles_data();
    void roles();
    void invalidIndex();
    void announcedEdits();
    void setDialogs();
};

void TestChatDialogListModel::roles_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<bool>("showNames");
    QTest::addColumn<bool>("own");
    QTest::newRow("own, names hidden") << VIEWER << false << true;
    QTest::newRow("own, names shown") << VIEWER << true << true;
    QTest::newRow("peer, names hidden") << PEER << false << false;
    QTest::newRow("peer, names shown") << PEER << true << false;
    // Sender 0 stands for no user, so the row must not count as the viewer's own even with names
    // shown.
    QTest::newRow("line without sender") << qint64(0) << true << false;
}

void TestChatDialogListModel::roles()
{
    QFETCH(qint64, sender);
    QFETCH(bool, showNames);
    QFETCH(bool, own);
    const QSharedPointer<ChatContent> chat = content(sender, 0, QStringLiteral("你好"));
    ChatDialogListModel model(VIEWER, {chat}, showNames, nullptr);
    // In QtTest mode the tester turns a breach of the item-model contract into a failure of the
    // running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex index = model.index(0);
    QCOMPARE(index.data(Qt::UserRole).value<QSharedPointer<ChatContent>>(), chat);
    // Comparing with a QVariant also checks that the role is answered: an invalid variant would
    // pass as false through toBool().
    QCOMPARE(index.data(Qt::UserRole + 1), QVariant(own));
    QCOMPARE(index.data(Qt::UserRole + 2), QVariant(showNames));
    QVERIFY(!index.data(Qt::DisplayRole).isValid());
    // This is the first role past the model's own three.
    QVERIFY(!index.data(Qt::UserRole + 3).isValid());
    QVERIFY(model.flags(index).testFlag(Qt::ItemIsEditable));
    QVERIFY(model.flags(index).testFlag(Qt::ItemIsEnabled));
}

void TestChatDialogListModel::invalidIndex()
{
    ChatDialogListModel model(VIEWER, {content(VIEWER, 0, QStringLiteral("a"))}, true, nullptr);
    // An index of this second model is valid and has a row that exists in the first, so only a
    // check of the index's model can reject it.
    ChatDialogListModel other(VIEWER, {content(VIEWER, 0, QStringLiteral("b"))}, true, nullptr);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    for (const int role : {int(Qt::UserRole), Qt::UserRole + 1, Qt::UserRole + 2}) {
        QVERIFY(!model.data(QModelIndex(), role).isValid());
        QVERIFY(!model.data(other.index(0), role).isValid());
    }
    // A list has no rows below a row.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

// Prepending a page, appending new contents and dropping the oldest, each announced after
// the owner changed the list; before the announcement the view still has the old rows.
void TestChatDialogListModel::announcedEdits()
{
    QListView view;
    // The view owns the model and is declared before the tester, so the tester goes first, while
    // the model still lives.
    auto* model = new ChatDialogListModel(VIEWER, {content(PEER, 0, QStringLiteral("第一句"))}, false, &view);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setModel(model);
    const auto textAt = [&](int row) {
        return model->index(row).data(Qt::UserRole).value<QSharedPointer<ChatContent>>()->content();
    };

    // This is the model's own list by reference: edits through it send no signals until
    // insertRows() or removeRows() announces them.
    QList<QSharedPointer<ChatContent>>& list = model->getDialogs();
    list.prepend(content(VIEWER, 0, QStringLiteral("更早")));
    list.prepend(content(0, -1, QString()));
    // The list already holds three entries, so the row count cannot simply be the list's size.
    QCOMPARE(model->rowCount(), 1);
    // The announced range is where the new entries now stand: the divider at row 0 and the earlier
    // message at row 1, pushing the first message to row 2.
    QVERIFY(model->insertRows(0, 2));
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(textAt(1), QStringLiteral("更早"));
    QCOMPARE(textAt(2), QStringLiteral("第一句"));

    list.append(content(PEER, 0, QStringLiteral("最新")));
    // The appended entry starts at 3, the row count before it was announced.
    QVERIFY(model->insertRows(3, 1));
    QCOMPARE(textAt(3), QStringLiteral("最新"));

    list.remove(0, 2);
    // Here the view counts more rows than the list has, 4 against 2, so no row may be read before
    // removeRows().
    QCOMPARE(model->rowCount(), 4);
    QVERIFY(model->removeRows(0, 2));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(textAt(0), QStringLiteral("第一句"));
    // The reference taken at the start still names the model's list after all the edits.
    QCOMPARE(&model->getDialogs(), &list);

    // An empty range is refused and leaves the count alone.
    QVERIFY(!model->insertRows(0, 0));
    QVERIFY(!model->removeRows(0, 0));
    QCOMPARE(model->rowCount(), 2);
}

void TestChatDialogListModel::setDialogs()
{
    ChatDialogListModel model(VIEWER, {content(PEER, 0, QStringLiteral("旧"))}, false, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<QSharedPointer<ChatContent>> fresh{content(0, -1, QString()), content(PEER, 0, QStringLiteral("新"))};
    // Unlike edits through getDialogs(), replacing the list needs no separate announcement: the
    // new count holds at once.
    model.setDialogs(fresh);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.getDialogs(), fresh);
    model.setDialogs({});
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestChatDialogListModel)
#include "tst_chatdialoglistmodel.moc"
