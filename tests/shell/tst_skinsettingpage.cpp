/*
 * Clicks the two buttons of the skin page and judges the outcome by the toasts on the page, the
 * stored "skin" setting and the window's style sheet. The night skin comes from a file, which
 * provideSkinFile() copies from the shipped one to the path SkinManager names, or takes away.
 * cleanup() goes back to skin 0 and removes that file after each test, so a test that wants the
 * file must put it there itself.
 */
#include "shelltest.h"

#include "core/constants.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "shell/settingwindow.h"
#include "shell/skinsettingpage.h"
#include "shell/toastdialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

QString shippedSkinFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../res/skins/skin-dark.rcc");
}

// The texts and types of the toasts shown on the page.
QStringList toasts(QWidget* page)
{
    QStringList list;
    // The list follows the page's child order, so switchSkins() reads the newest toast from its
    // end.
    for (ToastDialog* toast : page->findChildren<ToastDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QWidget* box = toast->findChild<QWidget*>(QStringLiteral("centralWidget"));
        list << QStringLiteral("%1 %2").arg(box->property("type").toInt()).arg(
                    toast->findChild<QLabel*>(QStringLiteral("text"))->text());
    }
    return list;
}

// Matches the whole text of a direct child button and gives null when none has it. The tests use
// the result unchecked, so a label changed on the page has to change in them too.
QPushButton* skinButton(SkinSettingPage* page, const QString& label)
{
    for (QPushButton* button : page->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// Runs in a folder of its own (see CMakeLists.txt), whose skin file it puts and takes away.
class TestSkinSettingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void storedSkinChecked_data();
    void storedSkinChecked();
    void switchSkins();
    void missingSkinFile();

private:
    void provideSkinFile(bool present);
};

void TestSkinSettingPage::initTestCase()
{
    ShellTest::useFixedFont();
    QVERIFY(QFile::exists(shippedSkinFile()));
    // QFile::copy() makes no folders, so this one must exist before the first
    // provideSkinFile(true).
    QVERIFY(QDir().mkpath(Constants::getAppPath() + QStringLiteral("/res/skins")));
}

void TestSkinSettingPage::cleanup()
{
    SkinManager::ChangeSkin(0);
    provideSkinFile(false);
}

void TestSkinSettingPage::provideSkinFile(bool present)
{
    const QString file = SkinManager::skinFilePath(QStringLiteral("dark"));
    // QFile::copy() refuses to overwrite, so an old file has to go first.
    QFile::remove(file);
    if (present) {
        QVERIFY(QFile::copy(shippedSkinFile(), file));
    }
}

void TestSkinSettingPage::storedSkinChecked_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("checked");
    QTest::newRow("default") << 0 << "默认";
    QTest::newRow("night") << 1 << "夜间";
}

void TestSkinSettingPage::storedSkinChecked()
{
    QFETCH(int, stored);
    QFETCH(QString, checked);
    // Stored before the page is built, since the button state is read right after construction.
    GvSettings::setAppSetting("Settings", "skin", stored);
    SkinSettingPage page;
    QCOMPARE(page.findChildren<QPushButton*>().size(), 2);
    QVERIFY(skinButton(&page, checked)->isChecked());
    QCOMPARE(skinButton(&page, checked)->size(), QSize(100, 50));
    // Checking the stored skin at the start switches nothing.
    QCOMPARE(toasts(&page), QStringList());
}

void TestSkinSettingPage::switchSkins()
{
    provideSkinFile(true);
    SettingWindow window(nullptr);
    window.show();
    auto* page = window.findChild<SkinSettingPage*>();
    const QString lightSheet = window.styleSheet();

    QTest::mouseClick(skinButton(page, "夜间"), Qt::LeftButton);
    QCOMPARE(toasts(page), QStringList{"0 修改夜间皮肤成功"});
    QCOMPARE(GvSettings::getAppSetting("Settings", "skin").toInt(), 1);
    // Every window restyles, this one with the night overrides of its sheet.
    QVERIFY(window.styleSheet().size() > lightSheet.size());

    QTest::mouseClick(skinButton(page, "默认"), Qt::LeftButton);
    // The first toast may still be on the page, so only the last one is compared.
    QCOMPARE(toasts(page).constLast(), QString("0 修改默认皮肤成功"));
    QCOMPARE(GvSettings::getAppSetting("Settings", "skin").toInt(), 0);
    QCOMPARE(window.styleSheet(), lightSheet);
}

void TestSkinSettingPage::missingSkinFile()
{
    // An earlier row stores 1, so the 0 expected below is set here and not left to the order of
    // the tests.
    GvSettings::setAppSetting("Settings", "skin", 0);
    SkinSettingPage page;
    QTest::mouseClick(skinButton(&page, "夜间"), Qt::LeftButton);
    QCOMPARE(toasts(&page), QStringList{"2 修改夜间皮肤失败"});
    QCOMPARE(GvSettings::getAppSetting("Settings", "skin").toInt(), 0);
    // The clicked button stays checked although the stored setting is still 0.
    QVERIFY(skinButton(&page, "夜间")->isChecked());
}

QTEST_MAIN(TestSkinSettingPage)
#include "tst_skinsettingpage.moc"
