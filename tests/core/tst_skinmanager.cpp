/*
 * Qt Test cases for switching skins and for the style sheet text that a widget gets from built-in
 * sheets, the active skin's overrides and one fixed rule. The sheets are Qt resources under
 * :/gvtest, and an override is there only while the dark skin is registered, so the cases look for
 * a resource path to tell whether the skin is loaded. init() runs before each case and returns to
 * the built-in skin with the event counter at zero, which lets a case expect exact counts. One
 * listener, subscribed in initTestCase(), serves all the cases. The last two topics are the
 * light-or-dark decision for a colour and the title bar calls.
 */
#include "core/eventbus.h"
#include "core/gvsettings.h"
#include "core/ui/macutils.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Composed text carries this once per requested path, also for a path with no sheet behind it. It
// brings its own leading line feed in addition to the one that ends a sheet.
const QString RULE = "\nQMenu,QToolTip,QDialog{border:none;}";
const QString ONE = ":/gvtest/res/skin/one.qss";
const QString TWO = ":/gvtest/res/skin/two.qss";
const QString GONE = ":/gvtest/res/skin/gone.qss"; // no built-in sheet, only an override
const QString PLAIN = ":/gvtest/plain.qss";        // outside res/skin/: never overridden
// Where ONE's override sits while the dark skin is registered: skin/ in the path becomes
// skin-dark/. QFile::exists() on it shows whether the skin's resources are loaded.
const QString SKIN_CHANGED_OVERRIDE = ":/gvtest/res/skin-dark/one.qss";

} // namespace

// Counts the skin-changed events it receives.
class SkinListener : public QObject
{
    Q_OBJECT
public:
    int count = 0;
public slots:
    void onEventBus(int event, void*)
    {
        count += event == EVENT_SKIN_CHANGED ? 1 : 0;
    }
};

class TestSkinManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void compose_data();
    void compose();
    void switchSkins();
    void styledWidgetFollowsSwitches();
    void skinChangedAfterTheSheets();
    void missingSkinFile();
    void indexOutsideTheList_data();
    void indexOutsideTheList();
    void lightOrDarkBackground_data();
    void lightOrDarkBackground();
    void titleBarWithoutWindow();

private:
    // The default -100 is no index that a case stores or passes, so a setting never written cannot
    // pass for a stored 0 or 1.
    int storedSkin() { return GvSettings::getAppSetting("Settings", "skin", -100).toInt(); }

    SkinListener listener;
};

void TestSkinManager::initTestCase()
{
    EventBus::getDefault()->subscribe(&listener, {EVENT_SKIN_CHANGED});
    // A failure here ends the run at once, instead of letting each case that switches to the dark
    // skin fail for the same reason.
    QVERIFY(QFile::exists(SkinManager::skinFilePath("dark")));
}

void TestSkinManager::init()
{
    SkinManager::ChangeSkin(QString());
    // Zeroed after the switch, because the switch raises the event too.
    listener.count = 0;
}

void TestSkinManager::compose_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("expected");
    QTest::newRow("built-in, two sheets") << "" << QStringList{ONE, TWO}
                                          << "One{a:1;}\n" + RULE + "Two{b:2;}\n" + RULE;
    QTest::newRow("built-in, no override read") << "" << QStringList{GONE} << RULE;
    // The override stands directly behind its own sheet and before the rule, so with equal
    // selectors its values win over the sheet's. TWO has no override and stays as it is.
    QTest::newRow("dark: override follows its sheet") << "dark" << QStringList{ONE, TWO}
                                                      << "One{a:1;}\nOne{a:dark;}\n" + RULE + "Two{b:2;}\n" + RULE;
    QTest::newRow("dark: missing sheet, override kept") << "dark" << QStringList{GONE} << "Gone{d:dark;}\n" + RULE;
    QTest::newRow("dark: outside res/skin/") << "dark" << QStringList{PLAIN} << "Plain{c:3;}\n" + RULE;
    QTest::newRow("missing sheet keeps its rule") << "dark" << QStringList{":/gvtest/res/skin/none.qss"} << RULE;
    // No path means no rule either: the text is empty, not RULE.
    QTest::newRow("no sheets") << "dark" << QStringList{} << "";
}

void TestSkinManager::compose()
{
    QFETCH(QString, skin);
    QFETCH(QStringList, paths);
    QFETCH(QString, expected);
    // Switched before the widgets exist, so the text compared comes from the styling call itself
    // and not from a later switch.
    QVERIFY(SkinManager::ChangeSkin(skin));
    QWidget widget;
    Utils::SetWidgetStyleSheet(&widget, paths);
    QCOMPARE(widget.styleSheet(), expected);
    // The overload for one path must give the same text as a list of one.
    if (paths.size() == 1) {
        QWidget single;
        Utils::SetWidgetStyleSheet(&single, paths.first());
        QCOMPARE(single.styleSheet(), expected);
    }
}

void TestSkinManager::switchSkins()
{
    QVERIFY(SkinManager::ChangeSkin(1));
    QCOMPARE(listener.count, 1);
    QCOMPARE(storedSkin(), 1);
    QCOMPARE(SkinManager::getSkinIndex(), 1);
    QCOMPARE(SkinManager::getSkinName(), QString("dark"));
    QVERIFY(QFile::exists(SKIN_CHANGED_OVERRIDE));

    // Back to the built-in skin: the file is dropped.
    QVERIFY(SkinManager::ChangeSkin(0));
    QCOMPARE(listener.count, 2);
    QCOMPARE(storedSkin(), 0);
    QCOMPARE(SkinManager::getSkinName(), QString());
    QVERIFY(!QFile::exists(SKIN_CHANGED_OVERRIDE));

    // Switching to the active skin again registers it afresh.
    QVERIFY(SkinManager::ChangeSkin(1));
    QVERIFY(SkinManager::ChangeSkin(1));
    // Two from the switches above plus one for each of these: a switch to the skin already active
    // raises the event again.
    QCOMPARE(listener.count, 4);
    QVERIFY(QFile::exists(SKIN_CHANGED_OVERRIDE));
}

// A widget styled once, with no skin code of its own, follows every switch with the sheets
// it was last styled with; a destroyed one is passed over.
void TestSkinManager::styledWidgetFollowsSwitches()
{
    QWidget window;
    Utils::SetWidgetStyleSheet(&window, {ONE, TWO});
    auto* child = new QWidget(&window);
    Utils::SetWidgetStyleSheet(child, ONE);
    // Replaces ONE for this widget. ONE has a dark override and PLAIN has none, so dark text in
    // the child after the switch would mean that the old path was kept.
    Utils::SetWidgetStyleSheet(child, PLAIN);
    auto* gone = new QWidget;
    Utils::SetWidgetStyleSheet(gone, ONE);
    delete gone;

    QVERIFY(SkinManager::ChangeSkin("dark"));
    QCOMPARE(window.styleSheet(), "One{a:1;}\nOne{a:dark;}\n" + RULE + "Two{b:2;}\n" + RULE);
    QCOMPARE(child->styleSheet(), "Plain{c:3;}\n" + RULE);

    QVERIFY(SkinManager::ChangeSkin(QString()));
    QCOMPARE(window.styleSheet(), "One{a:1;}\n" + RULE + "Two{b:2;}\n" + RULE);
    QCOMPARE(child->styleSheet(), "Plain{c:3;}\n" + RULE);
}

// Receivers of the signal and of the event see the new sheets already set.
void TestSkinManager::skinChangedAfterTheSheets()
{
    QWidget widget;
    Utils::SetWidgetStyleSheet(&widget, ONE);
    QStringList seen;
    // The widget is the context object, so the connection ends with it and the lambda cannot run
    // on locals that are gone.
    connect(SkinManager::instance(), &SkinManager::skinChanged, &widget, [&] {
        seen << widget.styleSheet() + QString::number(listener.count);
    });
    QVERIFY(SkinManager::ChangeSkin(1));
    // The trailing "0" is the event count at the time of the signal: the signal comes before the
    // event. One entry also means one emission.
    QCOMPARE(seen, QStringList{"One{a:1;}\nOne{a:dark;}\n" + RULE + "0"});
    QCOMPARE(listener.count, 1);
}

void TestSkinManager::missingSkinFile()
{
    // Gives the setting a known value, which the failed switch below must leave alone.
    GvSettings::setAppSetting("Settings", "skin", 0);
    const QString file = SkinManager::skinFilePath("dark");
    const QString away = file + ".away";
    QVERIFY(QFile::rename(file, away));
    // Puts the file back when a check returns early, as the cases after this one need it. Once the
    // rename further down has succeeded, this one finds no source and changes nothing.
    const auto restore = qScopeGuard([&] { QFile::rename(away, file); });

    QWidget styled;
    Utils::SetWidgetStyleSheet(&styled, ONE);
    QSignalSpy changed(SkinManager::instance(), &SkinManager::skinChanged);
    QVERIFY(!SkinManager::ChangeSkin(1));
    QCOMPARE(listener.count, 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(styled.styleSheet(), "One{a:1;}\n" + RULE);
    QCOMPARE(storedSkin(), 0);
    // The name stays active with nothing registered: sheets compose as built in.
    QCOMPARE(SkinManager::getSkinName(), QString("dark"));
    QWidget widget;
    Utils::SetWidgetStyleSheet(&widget, ONE);
    QCOMPARE(widget.styleSheet(), "One{a:1;}\n" + RULE);

    // Once the file is back the same switch succeeds.
    QVERIFY(QFile::rename(away, file));
    QVERIFY(SkinManager::ChangeSkin(1));
    QCOMPARE(storedSkin(), 1);
}

void TestSkinManager::indexOutsideTheList_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << -1;
    QTest::newRow("just past the list") << 2;
    QTest::newRow("hand-edited 9") << 9;
}

void TestSkinManager::indexOutsideTheList()
{
    QFETCH(int, index);
    // Starts from the dark skin so that a fall back to index 0 would show: in the setting, in the
    // name and in the override.
    QVERIFY(SkinManager::ChangeSkin(1));
    listener.count = 0;
    QVERIFY(!SkinManager::ChangeSkin(index));
    QCOMPARE(listener.count, 0);
    QCOMPARE(storedSkin(), 1);
    QCOMPARE(SkinManager::getSkinName(), QString("dark"));
    QVERIFY(QFile::exists(SKIN_CHANGED_OVERRIDE));
}

void TestSkinManager::lightOrDarkBackground_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("light");
    QTest::newRow("white") << QColor(255, 255, 255) << true;
    QTest::newRow("black") << QColor(0, 0, 0) << false;
    // Weights of 11, 16 and 5 for red, green and blue fit both names: 11*96 + 16*190 = 4096 here,
    // and 11*96 + 16*189 + 5*3 = 4095 in the next row. The pair pins the limit between dark and
    // light.
    QTest::newRow("sum 4096") << QColor(96, 190, 0) << true;
    QTest::newRow("sum 4095") << QColor(96, 189, 3) << false;
    QTest::newRow("built-in title bar") << QColor(242, 243, 245) << true;
    QTest::newRow("dark title bar") << QColor(32, 33, 36) << false;
}

void TestSkinManager::lightOrDarkBackground()
{
    QFETCH(QColor, color);
    QFETCH(bool, light);
    QCOMPARE(Utils::isLightColor(color.red(), color.green(), color.blue()), light);
}

// Off macOS the native title bar stays: styling a window leaves its flags and
// attributes as they were, and a missing window is passed over.
void TestSkinManager::titleBarWithoutWindow()
{
    Utils::SetBorderOrTitleBar(nullptr);
    MacUtils::hideTitleBar(nullptr, nullptr);
    MacUtils::setTitleBarColor(nullptr, 1, 2, 3, 4);
    QWidget window;
    QWidget titleBar(&window);
    const Qt::WindowFlags flags = window.windowFlags();
    Utils::SetBorderOrTitleBar(&window);
    MacUtils::hideTitleBar(&window, &titleBar);
    QCOMPARE(window.windowFlags(), flags);
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    // The window is never shown, so isVisible() would be false in any case; isHidden() tells
    // whether the bar itself was hidden.
    QVERIFY(!titleBar.isHidden());
}

QTEST_MAIN(TestSkinManager)
#include "tst_skinmanager.moc"
