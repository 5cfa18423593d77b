// Renders the PK page in both skins to PNG files for a person to look at: the room list
// (waiting, started, locked, full rooms, each kind of device limit) beside the tickets and
// keys panel and the connection panel in a room; and the page of a user in no room with an
// empty list.
#include "tests/shots/shots.h"

#include "core/ui/skinmanager.h"
#include "pk/pkroomwidget.h"
#include "pksession/pkutil.h"
#include "shell/loadingdialog.h"
#include "tests/pk/pktest.h"

#include <QDir>
#include <QListView>

#include <memory>

using namespace PkTest;

class PkPageShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        ShellTest::useFixedFont();
        QVERIFY(startService(service));
        me = signInAs(service, "作者");
        QJsonObject& profile = service.state().users[me].profile;
        profile.insert("pkTicketCount", 52);
        profile.insert("tokenTicketCount", 6);
        profile.insert("lockCancelCount", 13);
        CloudUtil::setToken(CloudUtil::getToken(), profile);
    }
    void lobby();
    void emptyLobby();
    void cleanupTestCase() { SkinManager::ChangeSkin(QString()); }

private:
    // The page over host once its first load has ended.
    PkRoomWidget* newPage(QWidget* host)
    {
        auto* page = new PkRoomWidget(host);
        page->resize(host->size());
        page->show();
        const bool loaded = QTest::qWaitFor([page] { return !page->findChild<LoadingDialog*>(); }, 5000);
        return loaded ? page : nullptr;
    }
    static QString skinName(const QString& skin) { return skin.isEmpty() ? QStringLiteral("light") : skin; }

    ServiceDouble service;
    qint64 me = 0;
};

void PkPageShots::lobby()
{
    const QList<std::tuple<QString, bool, QString, int, int, int>> rooms{
        // owner, started, password, pkType, equipmentLimit, members
        {"长夜将明", false, "", 0, 0, 3},        {"山海旧事的作者", true, "", 1, 2, 5},
        {"一个名字很长很长很长的写手", false, "abc123", 2, 0, 10}, {"乙", false, "", 3, 1, 1},
        {"写手甲", true, "abc123", 0, 2, 2},     {"丙", false, "", 1, 0, 4}};
    qint64 enterId = 0;
    for (const auto& [name, started, password, pkType, limit, members] : rooms) {
        const qint64 owner = service.state().addUser(name + "@gavro.test", "pw", QJsonObject{{"name", name}});
        const qint64 id = addRoom(service, owner, started, password);
        QJsonObject& room = service.state().pkRooms[id];
        room.insert("pkType", pkType);
        room.insert("pkCount", pkType % 2 ? 30 : 3000);
        room.insert("equipmentLimit", limit);
        room.insert("nowLen", members);
        enterId = enterId ? enterId : id;
    }
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(1180, 560)));
        PkRoomWidget* page = newPage(host.get());
        QVERIFY(page);
        PkRoom entered = enter(enterId, QString()).room;
        QVERIFY(entered.id() > 0);
        PkUtil::session()->enter(entered);
        QTRY_COMPARE(page->findChild<QLabel*>("connectStatusLabel")->text(), "● 已连接");
        QTest::qWait(100);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("pk-lobby-%1.png").arg(skinName(skin)))));
        QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::leavePkRoom(statusInto(out)); }).ok);
        delete page;
    }
    service.state().pkRooms.clear();
}

void PkPageShots::emptyLobby()
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(900, 400)));
        QVERIFY(newPage(host.get()));
        QTest::qWait(100);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("pk-lobby-empty-%1.png").arg(skinName(skin)))));
    }
}

GV_SHOTS(PkPageShots)
#include "pkpageshots.moc"
