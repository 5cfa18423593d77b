// The PK cards of the chat delegate, painted on a recording device: the invitation card's
// chips, occupancy colour and device icons per room state, the result card's lines with
// places, rewards and names, the join button's place and clicks, and contents that paint
// nothing.
#include "core/constants.h"
#include "core/utils.h"
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "tests/chat/chattest.h"
#include "tests/social/paintrecorder.h"

#include <QAbstractButton>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

using namespace ChatTest;

namespace {

// Must equal the palette text colour set by rowOption(): icons() recolours its reference images
// with it, and the invitation rows expect it as a pen.
const QColor TEXT(20, 20, 20);
constexpr int VIEW_WIDTH = 600;

// What the delegate paints for one content in a row at the top of a 600-wide view.
struct Painted {
    // Goes through the delegate as a view would: sizeHint() first, then paint() in a full-width
    // row of the height it gave. The painter ends with the constructor, after which the recorder
    // holds all the results.
    Painted(qint64 sender, int type, const QString& text, const QDateTime& createdAt = QDateTime::currentDateTime())
        : chat(content(sender, type, text, createdAt))
        , model(VIEWER, {chat}, false, nullptr)
        , delegate(&view)
        , recorder(QSize(VIEW_WIDTH, 800))
    {
        view.resize(VIEW_WIDTH, 800);
        const QModelIndex index = model.index(0);
        const QSize size = delegate.sizeHint(rowOption(&view, QRect()), index);
        rect = QRect(0, 0, VIEW_WIDTH, size.height());
        QPainter painter(&recorder);
        delegate.paint(&painter, rowOption(&view, rect), index);
    }
    // The device icons: their left edges in the card and which icon each is.
    QList<QPair<int, QString>> icons(int cardLeft) const
    {
        // Path and size must both match what the delegate draws, since icons() recognises an icon
        // by comparing whole images.
        const QList<QPair<QString, QSize>> kinds{{Constants::SVG_PK_ROOM_LOCK_PATH, QSize(18, 18)},
                                                 {Constants::SVG_PK_ROOM_COMPUTER_PATH, QSize(20, 20)},
                                                 {Constants::SVG_PK_ROOM_PHONE_PATH, QSize(20, 20)}};
        QList<QPair<int, QString>> found;
        for (const PaintRecorder::Pixmap& pixmap : recorder.pixmaps) {
            // The icon row lies 84 below the card's top, which is 10 below the row's top. Pixmaps
            // at another height are passed over.
            if (pixmap.rect.top() != 10 + 84) {
                continue;
            }
            for (const auto& [path, size] : kinds) {
                // A recorded pixmap carries no name, so each candidate is rendered again and
                // compared pixel for pixel. One that matches none is left out, and the comparison
                // with the expected list then fails.
                if (pixmap.pixmap.toImage() == Utils::changeSvgColor(path, TEXT, size, QStringLiteral("#333333")).toImage()) {
                    // Counted from the card's left edge, so own and other users' cards share the
                    // same expected numbers.
                    found.append({int(pixmap.rect.left()) - cardLeft, QFileInfo(path).baseName()});
                }
            }
        }
        return found;
    }

    // The order of these fields matters. They are built from top to bottom, so chat exists before
    // the model that lists it and view before the delegate that is given it. They are destroyed in
    // reverse, so the delegate goes before its view.
    QSharedPointer<ChatContent> chat;
    ChatDialogListModel model;
    QWidget view;
    ChatDialogListDelegate delegate;
    PaintRecorder recorder;
    QRect rect;
};

// Builds the JSON of an invitation. In the rows below, types 0 and 2 are word rooms and 1 and 3
// time rooms, with 2 and 3 the locked kinds. An equipment limit of 0 shows both device icons, 1
// the phone and 2 the computer.
QString room(int type, int count, bool started, bool locked, int now, int max, int equipment)
{
    return QStringLiteral(R"({"id":100123,"userId":100002,"userName":"墨染","pkMsg":"来拼字","pkType":%1,"pkCount":%2,)"
                          R"("isStart":%3,"isLock":%4,"nowLen":%5,"maxLen":%6,"equipmentLimit":%7})")
        .arg(type)
        .arg(count)
        .arg(started ? "true" : "false", locked ? "true" : "false")
        .arg(now)
        .arg(max)
        .arg(equipment);
}

using Icons = QList<QPair<int, QString>>;

} // namespace

// The alias is needed because the comma inside QPair<int, QString> would split the macro's
// argument. The declaration lets the list travel through a test data column, and it has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Icons)

class TestChatCards : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void invitation_data();
    void invitation();
    void result_data();
    void result();
    void longNameCut();
    void joinButton_data();
    void joinButton();
    void joinClick();
    void paintsNothing_data();
    void paintsNothing();
};

void TestChatCards::initTestCase()
{
    // Set before any view is built, because the tests pick texts out by font size and compare
    // positions.
    useFixedFont();
}

void TestChatCards::invitation_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QColor>("statePen");
    QTest::addColumn<QString>("occupancy");
    QTest::addColumn<QColor>("occupancyPen");
    QTest::addColumn<Icons>("icons");

    // Used for a waiting room's state, and for its occupancy while places are left.
    const QColor green(0, 200, 0, 200);
    QTest::newRow("open word room, waiting")
        << PEER << room(0, 2000, false, false, 2, 10, 0)
        << QStringList{"房间号：100123", "字数房", "目标2000字", "等待中"} << green << "2/10" << green
        << Icons{{40, "ic_computer"}, {60, "ic_phone"}};
    // The lock comes first and moves the device icons 20 to the right, from 40 and 60 to 60 and
    // 80. A full room is red even while it is running.
    QTest::newRow("locked time room, running, full")
        << PEER << room(3, 60, true, true, 4, 4, 0)
        << QStringList{"房间号：100123", "锁定时间房", "目标60分钟", "拼字中"} << TEXT << "4/4" << QColor(Qt::red)
        << Icons{{40, "ic_lock"}, {60, "ic_computer"}, {80, "ic_phone"}};
    QTest::newRow("own time room, running, computers only")
        << VIEWER << room(1, 30, true, false, 3, 6, 2)
        << QStringList{"房间号：100123", "时间房", "目标30分钟", "拼字中"} << TEXT << "3/6" << TEXT
        << Icons{{40, "ic_computer"}};
    // Being full takes priority over waiting: the state stays green, but 2/2 is red.
    QTest::newRow("locked word room, waiting, full, phones only")
        << PEER << room(2, 500, false, true, 2, 2, 1)
        << QStringList{"房间号：100123", "锁定字数房", "目标500字", "等待中"} << green << "2/2" << QColor(Qt::red)
        << Icons{{40, "ic_lock"}, {60, "ic_phone"}};
    // Text that can't be parsed still paints a card, with zero for each number. 0 of 0 counts as
    // full, hence the red, and a limit of 0 shows both devices.
    QTest::newRow("not JSON") << PEER << "{oops" << QStringList{"房间号：0", "字数房", "目标0字", "等待中"} << green
                              << "0/0" << QColor(Qt::red) << Icons{{40, "ic_computer"}, {60, "ic_phone"}};
}

void TestChatCards::invitation()
{
    QFETCH(qint64, sender);
    QFETCH(QString, json);
    QFETCH(QStringList, chips);
    QFETCH(QColor, statePen);
    QFETCH(QString, occupancy);
    QFETCH(QColor, occupancyPen);
    QFETCH(Icons, icons);
    const Painted painted(sender, 3, json);
    // Another user's card stands in the bubble right of the avatar, an own one left of it.
    const int cardLeft = sender == VIEWER ? VIEW_WIDTH - 1 - 55 - 320 : 55;

    QCOMPARE(painted.recorder.textsOfSize(9), chips);
    const PaintRecorder::Text* first = painted.recorder.find(chips.first());
    // The first chip's text starts 44 into the card, at 99 for another user and at 268 for the
    // viewer.
    QCOMPARE(int(first->position.x()), cardLeft + 44);
    QCOMPARE(painted.recorder.find(chips.last())->pen, statePen);
    QCOMPARE(painted.recorder.textsOfSize(16), QStringList{occupancy});
    QCOMPARE(painted.recorder.find(occupancy)->pen, occupancyPen);
    QCOMPARE(painted.icons(cardLeft), icons);

    // The title, and the join button (in the row font) on another user's card only.
    QStringList larger = painted.recorder.textsOfSize(14);
    // removeAll() returns how many entries it took out and also leaves the title alone in the
    // list, which the next two checks rely on.
    QCOMPARE(larger.removeAll(QStringLiteral("立即加入")), sender == VIEWER ? 0 : 1);
    QCOMPARE(larger.size(), 1);
    QVERIFY(larger.first().endsWith(QStringLiteral("的拼字房")));
}

void TestChatCards::result_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("seconds"); // from the start to the result
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("lines"); // place and name, per member
    QTest::addColumn<QStringList>("chips");  // experience, tickets, count, per member

    // The %1 stays open until result() fills in the start time. The members are stored out of
    // order, and the expected lines have them sorted by count, highest first.
    const QString five = QStringLiteral(
        R"({"pkType":0,"pkCount":2000,"startTime":%1,"userList":[{"id":1,"name":"甲","count":5},{"id":2,"name":"乙","count":900},)"
        R"({"id":3,"name":"丙","count":12},{"id":4,"name":"丁","count":300},{"id":5,"name":"戊","count":40}]})");
    // 150 seconds are shown as 2 whole minutes. The first three places earn 200, 100 and 50
    // experience with 3, 2 and 1 tickets, the other two 20 and none.
    QTest::newRow("five members")
        << five << 150 << "目标2000字   用时2分钟" << QStringList{"1", "乙", "2", "丁", "3", "戊", "4", "丙", "5", "甲"}
        << QStringList{"经验+200", "房票+3", "900字", "经验+100", "房票+2", "300字", "经验+50", "房票+1", "40字",
                       "经验+20",  "房票+0", "12字",  "经验+20",  "房票+0", "5字"};
    const QString four = QStringLiteral(
        R"({"pkType":1,"pkCount":30,"startTime":%1,"userList":[{"id":1,"name":"甲","count":5},{"id":2,"name":"乙","count":9},)"
        R"({"id":3,"name":"丙","count":7},{"id":4,"name":"丁","count":1}]})");
    // 1799 seconds are one short of 30 minutes and show as 29. With four members the rewards are
    // smaller than with five: the winner gets 50 experience and one ticket.
    QTest::newRow("four members, time room")
        << four << 1799 << "目标30分钟   用时29分钟" << QStringList{"1", "乙", "2", "丙", "3", "甲", "4", "丁"}
        << QStringList{"经验+50", "房票+1", "9字", "经验+30", "房票+1", "7字", "经验+20", "房票+0", "5字", "经验+20", "房票+0", "1字"};
    // Twenty: places 3 to 9 still earn a ticket, the lower half nothing but experience.
    QString twenty = QStringLiteral(R"({"pkCount":2000,"startTime":%1,"userList":[)");
    QStringList twentyLines;
    QStringList twentyChips;
    // Each pair holds tickets first, then experience.
    const QList<QPair<int, int>> topRewards{{3, 200}, {2, 100}, {1, 50}};
    for (int place = 0; place < 20; ++place) {
        // This %1 is the separating comma and is filled before the piece is appended, so it
        // doesn't touch the start time's %1 already in the text. %2 serves as both id and name.
        // The counts fall from 2000 to 1981, so the stored order is already the ranking.
        twenty += QStringLiteral(R"(%1{"id":%2,"name":"成员%2","count":%3})").arg(place ? "," : "").arg(place + 1).arg(2000 - place);
        twentyLines << QString::number(place + 1) << QStringLiteral("成员%1").arg(place + 1);
        // place counts from 0: indexes 3 to 9 are the fourth to tenth places, and index 10 begins
        // the lower half.
        const QPair<int, int> reward = place < 3 ? topRewards.at(place) : place < 10 ? qMakePair(1, 30) : qMakePair(0, 20);
        twentyChips << QStringLiteral("经验+%1").arg(reward.second) << QStringLiteral("房票+%1").arg(reward.first)
                    << QStringLiteral("%1字").arg(2000 - place);
    }
    QTest::newRow("twenty members") << twenty + QStringLiteral("]}") << 600 << "目标2000字   用时10分钟" << twentyLines
                                    << twentyChips;
    QTest::newRow("alone") << QStringLiteral(R"({"pkCount":500,"startTime":%1,"userList":[{"id":1,"name":"甲","count":3}]})")
                           << 59 << "目标500字   用时0分钟" << QStringList{"1", "甲"} << QStringList{"经验+30", "房票+1", "3字"};
    // A result stored 300 seconds before its start must show 0 minutes, not a negative time. The
    // empty member list leaves just the heading and summary.
    QTest::newRow("stored before the start") << QStringLiteral(R"({"pkCount":500,"startTime":%1,"userList":[]})") << -300
                                             << "目标500字   用时0分钟" << QStringList{} << QStringList{};
}

void TestChatCards::result()
{
    QFETCH(QString, json);
    QFETCH(int, seconds);
    QFETCH(QString, summary);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, chips);
    const QDateTime start = QDateTime::currentDateTime().addDays(-1);
    // The content's creation time stands for the end of the round, so the time used is that minus
    // the startTime put into the JSON in milliseconds.
    const Painted painted(0, 100, json.arg(start.toMSecsSinceEpoch()), start.addSecs(seconds));

    // lines holds two entries per member, hence the halving. Five members make 5 * 30 + 60 = 210,
    // none make 60.
    QCOMPARE(painted.rect.height(), int(lines.size() / 2) * 30 + 60);
    QCOMPARE(painted.recorder.textsOfSize(14), QStringList{QStringLiteral("本轮拼字结束")});
    QCOMPARE(painted.recorder.textsOfSize(10), QStringList{summary});
    QCOMPARE(painted.recorder.textsOfSize(12), lines);
    QCOMPARE(painted.recorder.textsOfSize(8), chips);
    // Centred in the view, whatever the row's left edge: 400 wide from x 100.
    for (qsizetype i = 0; i < lines.size() / 2; ++i) {
        const PaintRecorder::Text* place = painted.recorder.find(QString::number(i + 1));
        // The place number must start between 110 and 126, and its y must fall inside its own 30
        // high line: 50 to 80 for the first, 80 to 110 for the second.
        QVERIFY(place->position.x() > 100 + 10 && place->position.x() < 100 + 26);
        QVERIFY(place->position.y() > 50 + 30 * i && place->position.y() < 80 + 30 * i);
    }
}

// A name too long for the space left of the chips ends in an ellipsis, clear of the chips.
void TestChatCards::longNameCut()
{
    const QString name = QString(60, QChar(0x540D));
    const Painted painted(0, 100, QStringLiteral(R"({"userList":[{"id":1,"name":"%1","count":12345}]})").arg(name));
    const QStringList lines = painted.recorder.textsOfSize(12);
    // One member gives two texts of this size, the place and the name, so lines.at(1) is the
    // shortened name.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(1).endsWith(QChar(0x2026)));
    QVERIFY(lines.at(1).size() < name.size());
    const PaintRecorder::Text* shown = painted.recorder.find(lines.at(1));
    const PaintRecorder::Text* count = painted.recorder.find(QStringLiteral("12345字"));
    // The name's right end is measured in the font it was painted with, since the start position
    // alone wouldn't show an overlap.
    QVERIFY(shown->position.x() + QFontMetrics(shown->font).horizontalAdvance(lines.at(1)) < count->position.x());
}

void TestChatCards::joinButton_data()
{
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("visible");
    // The button needs both an invitation, type 3, and a sender other than the viewer.
    QTest::newRow("another user's invitation") << PEER << 3 << true;
    QTest::newRow("own invitation") << VIEWER << 3 << false;
    QTest::newRow("text") << PEER << 0 << false;
    QTest::newRow("result") << qint64(0) << 100 << false;
}

// Subclass access to the button's place, as the base asks for it.
class ButtonProbe : public ChatDialogListDelegate
{
public:
    using ChatDialogListDelegate::buttonProperties;
    using ChatDialogListDelegate::ChatDialogListDelegate;
};

void TestChatCards::joinButton()
{
    QFETCH(qint64, sender);
    QFETCH(int, type);
    QFETCH(bool, visible);
    QWidget view;
    view.resize(VIEW_WIDTH, 800);
    ButtonProbe delegate(&view);
    // The same room JSON is used for each type, so visibility has to follow from type and sender,
    // not from the text.
    ChatDialogListModel model(VIEWER, {content(sender, type, room(0, 2000, false, false, 2, 10, 0))}, false, nullptr);
    const QStyleOptionViewItem option = rowOption(&view, QRect(0, 300, VIEW_WIDTH, 140));
    const ButtonProperties properties = delegate.buttonProperties(0, option, model.index(0));
    QCOMPARE(properties.visible, visible);
    QVERIFY(properties.enabled);
    // The row spans y 300 to 440 and the button starts 47 above its bottom, at 393. The place is
    // the same for rows whose button isn't visible.
    QCOMPARE(delegate.computeRealRect(option, properties), QRect(280, 300 + 140 - 47, 80, 28));
    QCOMPARE(delegate.buttonAt(0)->text(), QStringLiteral("立即加入"));
    QCOMPARE(delegate.buttonAt(0)->objectName(), QStringLiteral("enterPkRoomButton"));
    QVERIFY(delegate.buttonAt(0)->isHidden());

    // An index that holds no chat content must give a null rectangle.
    QStandardItemModel empty;
    empty.appendRow(new QStandardItem(QStringLiteral("x")));
    QVERIFY(delegate.buttonProperties(0, option, empty.index(0, 0)).rect.isNull());
}

// A click on another user's invitation card's button reports its row and button 0.
void TestChatCards::joinClick()
{
    QListView view;
    view.setFrameShape(QFrame::NoFrame);
    view.resize(VIEW_WIDTH, 400);
    // Model and delegate are children of the view because setModel() and setItemDelegate() don't
    // take ownership. The text message comes first, so the invitation is row 1 and a wrong row
    // number would show.
    auto* model = new ChatDialogListModel(VIEWER, {content(PEER, 0, QStringLiteral("来吗")),
                                                   content(PEER, 3, room(0, 2000, false, false, 2, 10, 0))},
                                          false, &view);
    auto* delegate = new ChatDialogListDelegate(&view);
    view.setModel(model);
    view.setItemDelegate(delegate);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicked(delegate, &ChatDialogListDelegate::onInnerButtonClicked);

    const QRect row = view.visualRect(model->index(1));
    QCOMPARE(row.height(), 140);
    // The middle of the 80 by 28 button. QRect::bottom() is one less than top plus height, hence
    // the + 1; in a row 140 high the point lies 107 below its top.
    const QPoint button(row.left() + 280 + 40, row.bottom() + 1 - 47 + 14);
    // The simulated click doesn't move the cursor, so it is placed here too, and code that asks
    // QCursor::pos() sees the same point as the event.
    QCursor::setPos(view.viewport()->mapToGlobal(button));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, button);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().at(0).value<QModelIndex>(), model->index(1));
    QCOMPARE(clicked.first().at(1).value<qsizetype>(), qsizetype(0));

    // Level with the button but 80 left of its edge and still on the card: the signal count must
    // stay at 1.
    const QPoint beside(row.left() + 200, row.bottom() + 1 - 47 + 14);
    QCursor::setPos(view.viewport()->mapToGlobal(beside));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, beside);
    QCOMPARE(clicked.size(), 1);
}

void TestChatCards::paintsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("unknown type") << -5;
    QTest::newRow("another unknown type") << 7;
}

void TestChatCards::paintsNothing()
{
    QFETCH(int, type);
    // sizeHint() and paint() both run for the unknown type, so they must cope with it as well as
    // leave the recorder empty.
    const Painted painted(PEER, type, QStringLiteral("看不见"));
    QVERIFY(painted.recorder.texts.isEmpty());
    QVERIFY(painted.recorder.pixmaps.isEmpty());
    QCOMPARE(painted.recorder.shapes, 0);
}

QTEST_MAIN(TestChatCards)
#include "tst_chatcards.moc"
