// The chat list model: its roles and flags, the owner's edits, the parsed rooms and the
// looks of senders, checked against the item-model contract.
#include "chat/chatdialoglistmodel.h"
#include "service/pkrecords.h"
#include "shell/headpictures.h"
#include "shell/userlooks.h"
#include "store/cache/cachemanager.h"
#include "tests/chat/chattest.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTest>

using namespace ChatTest;

class TestChatDialogListModel : public QObject
{
    Q_OBJECT
private slots:
    void roles_data();
    void roles();
    void invalidIndex();
    void edits();
    void setDialogs();
    void rooms_data();
    void rooms();
    void headArrivalChangesRows();
};

// Ownership depends on the sender alone, so each sender is tried with names on and off. Sender 0
// stands for a line without a sender and must not count as the viewer's own.
void TestChatDialogListModel::roles_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<bool>("showNames");
    QTest::addColumn<bool>("own");
    QTest::newRow("own, names hidden") << VIEWER << false << true;
    QTest::newRow("own, names shown") << VIEWER << true << true;
    QTest::newRow("peer, names hidden") << PEER << false << false;
    QTest::newRow("peer, names shown") << PEER << true << false;
    QTest::newRow("line without sender") << qint64(0) << true << false;
}

void TestChatDialogListModel::roles()
{
    QFETCH(qint64, sender);
    QFETCH(bool, showNames);
    QFETCH(bool, own);
    const QSharedPointer<ChatContent> chat = content(sender, 0, QStringLiteral("你好"));
    ChatDialogListModel model(VIEWER, {chat}, showNames, nullptr);
    // The tester checks the model at once and again after each change it announces, and reports a
    // breach as a failure of the running test. It is declared after the model so that it goes
    // first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QModelIndex index = model.index(0);
    QCOMPARE(index.data(Qt::UserRole).value<QSharedPointer<ChatContent>>(), chat);
    // Comparing whole variants checks the type along with the value, so a number 0 or 1 in place
    // of the bool would fail.
    QCOMPARE(index.data(Qt::UserRole + 1), QVariant(own));
    QCOMPARE(index.data(Qt::UserRole + 2), QVariant(showNames));
    // The row offers no display text. What it shows has to be asked for through the model's own
    // roles.
    QVERIFY(!index.data(Qt::DisplayRole).isValid());
    QCOMPARE(index.data(ChatDialogListModel::TypeRole).toLongLong(), 0);
    QCOMPARE(index.data(ChatDialogListModel::TextRole).toString(), QStringLiteral("你好"));
    // None of these senders has been put into the user cache by this program, so the name falls
    // back to the number, "0" for the line without a sender.
    QCOMPARE(index.data(UserLookRole::Name).toString(), QString::number(sender));
    QVERIFY(index.data(ChatDialogListModel::LayoutRole).value<QTextDocument*>());
    // A plain text has no room, and the role answers with an invalid variant rather than an empty
    // room.
    QVERIFY(!index.data(ChatDialogListModel::RoomRole).isValid());
    // A view starts editing only on a row that is both editable and enabled.
    QVERIFY(model.flags(index).testFlag(Qt::ItemIsEditable));
    QVERIFY(model.flags(index).testFlag(Qt::ItemIsEnabled));
}

void TestChatDialogListModel::invalidIndex()
{
    ChatDialogListModel model(VIEWER, {content(VIEWER, 0, QStringLiteral("a"))}, true, nullptr);
    ChatDialogListModel other(VIEWER, {content(VIEWER, 0, QStringLiteral("b"))}, true, nullptr);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    // The cast gives all three values the type int, which the braced list needs. The index taken
    // from the other model has a valid row 0 here too, so only a check of the model it belongs to
    // can turn it away.
    for (const int role : {int(Qt::UserRole), Qt::UserRole + 1, Qt::UserRole + 2}) {
        QVERIFY(!model.data(QModelIndex(), role).isValid());
        QVERIFY(!model.data(other.index(0), role).isValid());
    }
    // A list has no children. A row that reported some would make it look like a tree to views and
    // to the model tester.
    QCOMPARE(model.rowCount(model.index(0)), 0);
}

// Prepending a page, appending new contents and dropping the oldest.
void TestChatDialogListModel::edits()
{
    QListView view;
    auto* model = new ChatDialogListModel(VIEWER, {content(PEER, 0, QStringLiteral("第一句"))}, false, &view);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setModel(model);
    const auto textAt = [&](int row) { return model->index(row).data(ChatDialogListModel::TextRole).toString(); };

    // The new contents go in front as a block and keep their own order: the divider becomes row 0,
    // the older text row 1, and the first sentence moves from 0 to 2.
    model->prependDialogs({content(0, -1, QString()), content(VIEWER, 0, QStringLiteral("更早"))});
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(textAt(1), QStringLiteral("更早"));
    QCOMPARE(textAt(2), QStringLiteral("第一句"));

    model->appendDialogs({content(PEER, 0, QStringLiteral("最新"))});
    QCOMPARE(textAt(3), QStringLiteral("最新"));

    // Drops the divider and the older text, so the four rows shrink to the first sentence and the
    // newest one. The list returned by getDialogs() has to shrink with them.
    QVERIFY(model->removeRows(0, 2));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(textAt(0), QStringLiteral("第一句"));
    QCOMPARE(model->getDialogs().size(), 2);

    // An empty list must announce nothing, since an insertion at 0 would run from 0 to -1, a range
    // that beginInsertRows() does not accept.
    model->prependDialogs({});
    model->appendDialogs({});
    QVERIFY(!model->removeRows(0, 0));
    // Rows 1 and 2 are asked for, but only 0 and 1 exist. The request is refused as a whole, and
    // row 1 stays.
    QVERIFY(!model->removeRows(1, 2));
    QCOMPARE(model->rowCount(), 2);
}

void TestChatDialogListModel::setDialogs()
{
    const QSharedPointer<ChatContent> kept = content(PEER, 0, QStringLiteral("留下"));
    ChatDialogListModel model(VIEWER, {content(PEER, 0, QStringLiteral("旧")), kept}, false, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto layoutOf = [&](int row) { return model.index(row).data(ChatDialogListModel::LayoutRole).value<QTextDocument*>(); };
    QTextDocument* keptLayout = layoutOf(1);
    const QList<QSharedPointer<ChatContent>> fresh{kept, content(0, -1, QString()), content(PEER, 0, QStringLiteral("新"))};
    // The kept content moves from row 1 to row 0 while its neighbours are replaced. The layout
    // therefore has to follow the content and not the row number, and comparing the pointers shows
    // that the very same document is handed out.
    model.setDialogs(fresh);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.getDialogs(), fresh);
    // A content shown before keeps its laid-out text (a trimmed room chat is not laid out again).
    QCOMPARE(layoutOf(0), keptLayout);
    model.setDialogs({});
    QCOMPARE(model.rowCount(), 0);
}

void TestChatDialogListModel::rooms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("roomId");
    QTest::addColumn<QList<qint64>>("members"); // by typed count, highest first

    // Members 1 and 3 both have a count of 10 and keep their order from the text, so the sort has
    // to be stable: 30, 20, 10, 10 gives 2, 4, 1, 3.
    QTest::newRow("room with members")
        << R"({"id":42,"pkMsg":"来拼字","userList":[{"id":1,"count":10},{"id":2,"count":30},)"
           R"({"id":3,"count":10},{"id":4,"count":20}]})"
        << qint64(42) << QList<qint64>{2, 4, 1, 3};
    QTest::newRow("room without members") << R"({"id":7})" << qint64(7) << QList<qint64>{};
    // Valid JSON that is an array gives the same as no text at all: a room with id 0 and no
    // members.
    QTest::newRow("not a JSON object") << "[1,2]" << qint64(0) << QList<qint64>{};
    QTest::newRow("no text") << QString() << qint64(0) << QList<qint64>{};
}

// Invitations and results hand out their room, parsed once per row.
void TestChatDialogListModel::rooms()
{
    QFETCH(QString, text);
    QFETCH(qint64, roomId);
    QFETCH(QList<qint64>, members);
    const QSharedPointer<ChatContent> result = content(PEER, 100, text);
    // Row 0 is an invitation and row 1 a result over the same text, so the loop expects the same
    // room from both.
    ChatDialogListModel model(VIEWER, {content(PEER, 3, text), result}, false, nullptr);
    for (int row = 0; row < 2; ++row) {
        PkRoom room = model.index(row).data(ChatDialogListModel::RoomRole).value<PkRoom>();
        QCOMPARE(room.id(), roomId);
        QList<qint64> ids;
        for (const PkUser& user : room.userList()) {
            ids << user.id();
        }
        QCOMPARE(ids, members);
    }
    // There is one picture for each member, also for those whose head has not arrived, so heads
    // and members can be matched by position.
    QCOMPARE(model.index(1).data(ChatDialogListModel::RoomMemberHeadsRole).value<QList<QPixmap>>().size(),
             members.size());
    // The parsed room is kept: a later change of the text does not reach the row.
    result->setContent(QStringLiteral(R"({"id":99})"));
    // Reading the new text would give 99. This holds for the texts without a room as well: their
    // id stays 0, so a failed parse is kept like a good one.
    QCOMPARE(model.index(1).data(ChatDialogListModel::RoomRole).value<PkRoom>().id(), roomId);
}

// A sender's head image arriving (a download ending) changes that sender's rows, with
// dataChanged, and only theirs; the name learnt with the profile comes along.
void TestChatDialogListModel::headArrivalChangesRows()
{
    // An id that no other test here uses. Users and heads are held in objects shared by the whole
    // process, and the first two checks need a sender that is still unknown.
    const qint64 sender = 300001;
    ChatDialogListModel model(VIEWER, {content(sender, 0, QStringLiteral("甲")), content(PEER, 0, QStringLiteral("乙")),
                                       content(sender, 0, QStringLiteral("丙"))},
                              true, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(model.index(0).data(UserLookRole::Head).value<QPixmap>().isNull());
    QCOMPARE(model.index(0).data(UserLookRole::Name).toString(), QString::number(sender));

    UserDataCache user(sender, QStringLiteral("来信人"), QString(), QString(), QString(), false, QDateTime());
    CacheManager::getInstance()->saveUserCache(user);
    // Starts counting after the user was saved, so only the signals caused by the arriving head
    // are seen.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QPixmap head(8, 8);
    head.fill(Qt::red);
    HeadPictures::getInstance()->setUserImg(sender, head);

    // One signal for each of the sender's rows, 0 and 2. A single signal for the range from 0 to 2
    // would include the other sender's row 1.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    QCOMPARE(changed.at(1).at(0).value<QModelIndex>().row(), 2);
    // Equal cache keys mean that the row hands out the very pixmap that arrived, without comparing
    // pixels.
    QCOMPARE(model.index(2).data(UserLookRole::Head).value<QPixmap>().cacheKey(), head.cacheKey());
    // The number was already read as this row's name above, so the model must not hold on to it
    // once the profile is known.
    QCOMPARE(model.index(0).data(UserLookRole::Name).toString(), QStringLiteral("来信人"));
    QVERIFY(model.index(1).data(UserLookRole::Head).value<QPixmap>().isNull());
}

QTEST_MAIN(TestChatDialogListModel)
#include "tst_chatdialoglistmodel.moc"
