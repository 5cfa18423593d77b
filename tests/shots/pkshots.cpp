// Renders the PK room windows in both skins to PNG files for a person to look at: the room
// creation dialog over a window (a private room).
#include "tests/shots/shots.h"

#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "pk/createpkroomdialog.h"
#include "tests/shell/shelltest.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <memory>

class PkShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ShellTest::useFixedFont(); }
    void createRoomDialog();
    void cleanupTestCase() { SkinManager::ChangeSkin(QString()); }

private:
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
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passwrodLineEdit"), "abc123");
        QTest::qWait(50);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("pk-createroom-%1.png").arg(skinName(skin)))));
    }
}

GV_SHOTS(PkShots)
#include "pkshots.moc"
