// The member list of the PK room windows: the model's roles for owner and member viewers
// before and after the start, its removals, the hover buttons each row offers, and the
// tags the rows paint.
#include "pkroomtest.h"

#include "pk/pkroomuserlistdelegate.h"
#include "pk/pkroomuserlistmodel.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTest>

using namespace PkTest;

namespace {

constexpr qint64 OWNER = 11;
constexpr qint64 MEMBER = 12;
constexpr qint64 OTHER = 13;

// Rows follow this order: row 0 is the owner, row 1 the ready member, row 2 the one still waiting.
// The data tables address members by these row numbers and roles() looks up the expected id with
// MEMBERS.at(row), so a reordering here changes what the tables check.
const QList<Member> MEMBERS{{OWNER, "房主", 120, false}, {MEMBER, "成员", 300, true}, {OTHER, "路人", 50, false}};

// Scans row by row and stops at the first exact match; an empty image gives false. There is no
// tolerance, so an edge pixel blended by antialiasing does not count and the colour has to appear
// somewhere at full strength.
bool hasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

class TestPkRoomUserList : public QObject
{
    Q_OBJECT

private slots:
    // A row is removable when the viewer owns the room, the row is not the viewer's own and the
    // contest has not started. The second and third rows differ in the started flag alone, which
    // turns removable from true to false while viewerIsOwner stays true.
    void roles_data()
    {
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("viewerIsOwner");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<bool>("isViewer");
        QTest::newRow("owner, own row") << OWNER << false << 0 << true << false << true;
        QTest::newRow("owner, other row") << OWNER << false << 1 << true << true << false;
        QTest::newRow("owner, other row, started") << OWNER << true << 1 << true << false << false;
        QTest::newRow("member, owner row") << MEMBER << false << 0 << false << false << false;
        QTest::newRow("member, own row") << MEMBER << false << 1 << false << false << true;
        QTest::newRow("member, third row") << MEMBER << false << 2 << false << false << false;
    }
    void roles()
    {
        QFETCH(qint64, viewer);
        QFETCH(bool, started);
        QFETCH(int, row);
        QFETCH(bool, viewerIsOwner);
        QFETCH(bool, removable);
        QFETCH(bool, isViewer);
        PkRoom shown = room(OWNER, MEMBERS, started);
        PkRoomUserListModel model(viewer, shown);
        // Watches the model's signals and reports an inconsistent index, parent or row count as a
        // test failure. It is declared after the model so that it is destroyed first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 3);
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data(Qt::UserRole).value<PkUser>().id(), MEMBERS.at(row).id);
        QCOMPARE(index.data(Qt::UserRole + 1).toLongLong(), OWNER);
        QCOMPARE(index.data(Qt::UserRole + 2).toBool(), started);
        QCOMPARE(index.data(Qt::UserRole + 3).toBool(), viewerIsOwner);
        QCOMPARE(index.data(Qt::UserRole + 4).toBool(), removable);
        QCOMPARE(index.data(Qt::UserRole + 5).toBool(), isViewer);
        QVERIFY(!index.data(Qt::DisplayRole).isValid());
        // Valid rows run from 0 to 2, so 3 is one past the end and has to give an invalid value.
        QVERIFY(!model.index(3).data(Qt::UserRole).isValid());
    }

    // The model shows the room it was given, and a removal reaches the room's record.
    void sharedRoom()
    {
        PkRoom shown = room(OWNER, MEMBERS, false);
        PkRoomUserListModel model(OWNER, shown);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Row 1 is MEMBER, so 11 and 13 remain. The typed list and the JSON array are checked
        // separately, because a removal that reached just one of them would leave the room
        // disagreeing with itself.
        QVERIFY(model.removeRows(1, 1));
        QCOMPARE(memberIds(shown), (QList<qint64>{OWNER, OTHER}));
        QCOMPARE(shown.getJson().value("userList").toArray().size(), 2);
        PkRoom other = room(OWNER, {{OWNER, "房主"}}, true);
        // Handing over another room also rewrites the one the model was built on: shown drops from
        // two members to the owner alone, and the started role now reads true.
        model.setItems(other);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(memberIds(shown), QList<qint64>{OWNER});
        QVERIFY(model.index(0).data(Qt::UserRole + 2).toBool());
    }

    // detailOffset is where the detail button begins. With the kick button shown it is a margin of
    // 5 plus that button's width of 60, so 65; with the kick button hidden it falls back to 5.
    void hoverButtons_data()
    {
        QTest::addColumn<qint64>("viewer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("kick");
        QTest::addColumn<int>("detailOffset");
        QTest::newRow("owner, own row") << OWNER << false << 0 << false << false << 5;
        QTest::newRow("owner, other row") << OWNER << false << 1 << true << true << 65;
        QTest::newRow("owner, other row, started") << OWNER << true << 1 << true << false << 5;
        QTest::newRow("member, owner row") << MEMBER << false << 0 << true << false << 5;
        QTest::newRow("member, own row") << MEMBER << false << 1 << false << false << 5;
    }
    void hoverButtons()
    {
        QFETCH(qint64, viewer);
        QFETCH(bool, started);
        QFETCH(int, row);
        QFETCH(bool, detail);
        QFETCH(bool, kick);
        QFETCH(int, detailOffset);
        PkRoom shown = room(OWNER, MEMBERS, started);
        PkRoomUserListModel model(viewer, shown);
        QListView view;
        PkRoomUserListDelegate delegate(&view);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 40 * row, 300, 40);
        // The view is not shown and gets no mouse events, so the hover flag is set by hand.
        option.state |= QStyle::State_MouseOver;
        const QModelIndex index = model.index(row);
        const ButtonProperties detailButton = delegate.buttonProperties(PkRoomUserListDelegate::UserDetailButton, option, index);
        const ButtonProperties kickButton = delegate.buttonProperties(PkRoomUserListDelegate::TickButton, option, index);
        QCOMPARE(detailButton.visible, detail);
        QCOMPARE(kickButton.visible, kick);
        // Both rectangles are relative to the row: y stays 5 for row 1 although its option
        // rectangle starts at 40. The kick button keeps its rectangle even when it is not visible.
        QCOMPARE(detailButton.rect, QRect(detailOffset, 5, 80, 28));
        QCOMPARE(kickButton.rect, QRect(5, 5, 60, 28));
        QCOMPARE(detailButton.alignment, Qt::AlignRight);
        QCOMPARE(delegate.buttonAt(0)->text(), QStringLiteral("查看资料"));
        QCOMPARE(delegate.buttonAt(1)->text(), QStringLiteral("踢出"));

        // Not hovered, or without buttons: none.
        option.state &= ~QStyle::State_MouseOver;
        QVERIFY(!delegate.buttonProperties(PkRoomUserListDelegate::UserDetailButton, option, index).visible);
        // Hover comes back before the second delegate is asked, so that its hidden buttons are due
        // to the false argument and not to a missing mouse.
        option.state |= QStyle::State_MouseOver;
        PkRoomUserListDelegate summary(false, &view);
        QVERIFY(!summary.buttonProperties(PkRoomUserListDelegate::UserDetailButton, option, index).visible);
        QVERIFY(!summary.buttonProperties(PkRoomUserListDelegate::TickButton, option, index).visible);
    }

    // Before the start the owner's row carries the yellow owner tag and each other row its
    // readiness (green when ready); counts replace readiness once the contest runs.
    void tags_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("yellow");
        QTest::addColumn<bool>("green");
        QTest::newRow("owner") << false << 0 << true << false;
        QTest::newRow("ready member") << false << 1 << false << true;
        QTest::newRow("waiting member") << false << 2 << false << false;
        QTest::newRow("ready member, started") << true << 1 << false << false;
        QTest::newRow("owner, started") << true << 0 << true << false;
    }
    void tags()
    {
        QFETCH(bool, started);
        QFETCH(int, row);
        QFETCH(bool, yellow);
        QFETCH(bool, green);
        PkRoom shown = room(OWNER, MEMBERS, started);
        PkRoomUserListModel model(MEMBER, shown);
        QListView view;
        PkRoomUserListDelegate delegate(&view);
        QImage image(300, 40, QImage::Format_ARGB32);
        // On a white ground, yellow or green found later must come from the paint call.
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font.setPixelSize(13);
        delegate.paint(&painter, option, model.index(row));
        painter.end();
        QCOMPARE(hasColour(image, Qt::yellow), yellow);
        QCOMPARE(hasColour(image, Qt::green), green);
        QCOMPARE(delegate.sizeHint(option, model.index(row)), QSize(100, 40));
    }
};

QTEST_MAIN(TestPkRoomUserList)
#include "tst_pkroomuserlist.moc"
