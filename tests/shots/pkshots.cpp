// Renders the PK room windows in both skins to PNG files for a person to look at: the room
// creation dialog over a window (a private room) and the floating summary window of a
// contest in progress, and the room chat window of a waiting room (the owner's view) and of
// a running contest (a member's view).
#include "tests/shots/shots.h"

#include "core/bus.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "pk/createpkroomdialog.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "tests/shell/shelltest.h"

#include <QAbstractButton>
#include <QDir>
#include <QListView>
#include <QPainter>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include <memory>

// Paints the room windows from a made-up room, with no service double behind them. For the summary
// and chat windows the order is fixed: setToken() says who is looking, setPkRoom() puts the room
// in the shared session, appendChat() adds to its chat, and the window is built on that session.
// The session outlives a window, so those tests end with resetPkRoom() to leave nothing for the
// next one. The dialog test needs only a host widget.
class PkShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ShellTest::useFixedFont(); }
    void createRoomDialog();
    void summaryWindow();
    void chatWindow_data();
    void chatWindow();
    // Runs after the last test even when a check has ended one early, so the default skin comes
    // back in either case.
    void cleanupTestCase() { SkinManager::ChangeSkin(QString()); }

private:
    // A running word contest of four members, the viewer (id 21) owning it.
    static PkRoom contestRoom();
    static QString skinName(const QString& skin) { return skin.isEmpty() ? QStringLiteral("light") : skin; }
};

void PkShots::createRoomDialog()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(640, 480)));
        auto* dialog = new CreatePkRoomDialog(host.get());
        dialog->show();
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("privateRoomButton"), Qt::LeftButton);
        // The keys go through the field's own input handling, which setText() would bypass. The
        // private choice is clicked first.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passwrodLineEdit"), "abc123");
        QTest::qWait(50);
        // The host is grabbed, not the dialog, so the picture shows the dialog in place over its
        // window.
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("pk-createroom-%1.png").arg(skinName(skin)))));
    }
}

PkRoom PkShots::contestRoom()
{
    QJsonArray members;
    // The highest count, 2210, stays under the room's pkCount of 3000, and one member has written
    // nothing.
    const QList<std::pair<QString, int>> counts{{"我", 1350}, {"写手甲", 2210}, {"一个名字特别长的写手", 860}, {"乙", 0}};
    qint64 id = 21;
    for (const auto& [name, count] : counts) {
        // Ids follow the list order from 21 to 24. The tests rely on it: 21 is the owner, 22 the
        // second member.
        members.append(QJsonObject{{"id", id++}, {"name", name}, {"count", count}, {"ready", true}});
    }
    // nowLen has to match the number of members listed above. The start lies 754 seconds back, so
    // the contest has run for 12 minutes and 34 seconds.
    return PkRoom(QJsonObject{{"id", 100234}, {"userId", 21},        {"userName", "我"},    {"pkType", 0},
                              {"pkCount", 3000}, {"pkMsg", "快来拼字呀，我手速贼溜！"}, {"isLock", true},
                              {"isStart", true}, {"maxLen", 5},       {"nowLen", 4},         {"canChat", true},
                              {"equipmentLimit", 2},
                              {"startTime", QDateTime::currentDateTime().addSecs(-754).toMSecsSinceEpoch()},
                              {"userList", members}});
}

void PkShots::summaryWindow()
{
    const QDir folder(Shots::folder());
    CloudUtil::setToken(QStringLiteral("local-token"), QJsonObject{{"id", 21}, {"name", "我"}});
    PkUtil::setPkRoom(contestRoom());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        PkRoomMessageWidget window(PkUtil::session());
        window.show();
        // The lines are added while the window is open, so it has to take them in as they come.
        // The session is not reset between the skins.
        for (int i = 0; i < 3; ++i) {
            PkUtil::appendChat(0, 22, QStringLiteral("第%1句").arg(i));
        }
        QTest::qWait(50);
        QVERIFY(window.grab().save(folder.filePath(QStringLiteral("pk-summary-%1.png").arg(skinName(skin)))));
    }
    PkUtil::resetPkRoom();
}

void PkShots::chatWindow_data()
{
    QTest::addColumn<qint64>("viewer");
    QTest::addColumn<bool>("started");
    // The row's tag becomes part of the file names. Viewer 21 owns the room, viewer 22 is a plain
    // member.
    QTest::newRow("waiting") << qint64(21) << false;
    QTest::newRow("running") << qint64(22) << true;
}

void PkShots::chatWindow()
{
    QFETCH(qint64, viewer);
    QFETCH(bool, started);
    const QDir folder(Shots::folder());
    CloudUtil::setToken(QStringLiteral("local-token"), QJsonObject{{"id", viewer}, {"name", "我"}});
    PkRoom room = contestRoom();
    room.setIsStart(started);
    if (!started) {
        // The list is a copy, so the change counts only once it is set back. Index 2 is member 23,
        // the one left unready.
        QList<PkUser> members = room.userList();
        members[2].setIsReady(false);
        room.setUserList(members);
    }
    PkUtil::setPkRoom(room);
    PkUtil::appendChat(-3, 0, QStringLiteral("用户【写手甲】加入房间"));
    // The speakers are 22 and 21, so in either row the viewer sees one line of their own and one
    // of somebody else's.
    PkUtil::appendChat(0, 22, QStringLiteral("大家好，今晚写到几点？"));
    PkUtil::appendChat(0, 21, QStringLiteral("写完这一章就睡，估计还要三千字。"));
    PkUtil::appendChat(-3, 0, QStringLiteral("用户【写手甲】已准备"));
    if (started) {
        PkUtil::appendChat(-3, 0, QStringLiteral("拼字已开始"));
    }
    // Only %1 is filled here. For the first row this gives "pk-chatwindow-waiting-%2", and the
    // later arg() puts the skin in %2.
    const QString name = QStringLiteral("pk-chatwindow-%1-%2").arg(QLatin1String(QTest::currentDataTag()));
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        QTest::qWait(50);
        QVERIFY(window.grab().save(folder.filePath(name.arg(skinName(skin)) + QStringLiteral(".png"))));
        // The member rows as the list paints them with the pointer over the third one.
        auto* members = window.findChild<QListView*>("userListView");
        // The rows are painted by hand so that one can be given the hover state without a real
        // pointer. The delegate need not fill its background, hence the base colour first.
        QPixmap rows(members->viewport()->size());
        rows.fill(members->viewport()->palette().color(QPalette::Base));
        QPainter painter(&rows);
        for (int row = 0; row < members->model()->rowCount(); ++row) {
            const QModelIndex index = members->model()->index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(members->viewport());
            option.widget = members;
            // visualRect() is in viewport coordinates, which are also those of the pixmap, so each
            // row lands where the list shows it.
            option.rect = members->visualRect(index);
            if (row == 2) {
                option.state |= QStyle::State_MouseOver;
            }
            members->itemDelegate()->paint(&painter, option, index);
        }
        // The painter must let go of the pixmap before it is saved.
        painter.end();
        QVERIFY(rows.save(folder.filePath(name.arg(skinName(skin)) + QStringLiteral("-members.png"))));
    }
    PkUtil::resetPkRoom();
}

GV_SHOTS(PkShots)
#include "pkshots.moc"
