// MainWindow on small screens: the offscreen platform runs with three screens, the first
// (where new windows go) 1366 x 768, then 1024 x 700 and 1920 x 1080.
#include "shell/gvwindow.h"
#include "shell/mainwindow.h"
#include "shell/visiblearea.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QList<QRect> SCREENS = {QRect(0, 0, 1366, 768), QRect(1366, 0, 1024, 700), QRect(2390, 0, 1920, 1080)};

// The offscreen platform's configuration naming these screens; false when it cannot be written.
bool configureScreens(const QString& path)
{
    QJsonArray screens;
    // The platform orders its screens by name, and the first is the primary one.
    char order = 'a';
    for (const QRect& rect : SCREENS) {
        screens.append(QJsonObject{{"name", QStringLiteral("%1-%2x%3").arg(QChar(order++)).arg(rect.width()).arg(rect.height())},
                                   {"x", rect.x()},
                                   {"y", rect.y()},
                                   {"width", rect.width()},
                                   {"height", rect.height()},
                                   {"logicalDpi", 96},
                                   {"dpr", 1}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) > 0;
}

} // namespace

class TestMainWindowScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsTheFirstScreen();
    void fitScreen_data();
    void fitScreen();
    void separateWindowOpensWhole();
};

void TestMainWindowScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), SCREENS.size());
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), SCREENS.first());
}

// 1200 x 800 is too high for 1366 x 768: the window with its frame takes the screen, and
// may not be made smaller.
void TestMainWindowScreens::fitsTheFirstScreen()
{
    auto* window = new MainWindow();
    // Before the first show the frame is guessed: the window leaves room for it.
    const QSize guessed = SCREENS.first().size().shrunkBy(VisibleArea::frameOf(window));
    QVERIFY(guessed.height() < 768);
    QCOMPARE(window->minimumSize(), guessed);
    QCOMPARE(window->size(), guessed);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->frameGeometry(), SCREENS.first());
    QCOMPARE(window->minimumSize(), window->size());
    window->resize(1000, 600);
    QCOMPARE(window->frameGeometry(), SCREENS.first());
    delete window;
}

void TestMainWindowScreens::fitScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("filled");
    QTest::newRow("1366 x 768") << 0 << true;
    QTest::newRow("1024 x 700") << 1 << true;
    QTest::newRow("1920 x 1080 keeps 1200 x 800") << 2 << false;
}

// The window with its frame lies on the screen, its frame's top edge not above the screen's:
// placed before the first show (the frame guessed) and once shown (the frame known).
void TestMainWindowScreens::fitScreen()
{
    QFETCH(int, screen);
    QFETCH(bool, filled);
    const QRect area = SCREENS.at(screen);
    MainWindow window;
    window.fitScreen(QGuiApplication::screens().at(screen));
    const QMargins frame = VisibleArea::frameOf(&window);
    QVERIFY(frame.top() > 0);
    if (filled) {
        // Moving a window places its frame: the frame's top-left corner at the screen's.
        QCOMPARE(window.pos(), area.topLeft());
        QCOMPARE(window.size().grownBy(frame), area.size());
        QCOMPARE(window.minimumSize(), window.size());
    } else {
        QCOMPARE(window.minimumSize(), QSize(1200, 800));
        QCOMPARE(window.size(), QSize(1200, 800));
        window.move(area.topLeft());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.frameGeometry().top(), area.top());
    QVERIFY(area.contains(window.frameGeometry()));
    if (filled) {
        QCOMPARE(window.frameGeometry(), area);
    }
}

// A separate window taller than its screen opens whole on it, title bar included.
void TestMainWindowScreens::separateWindowOpensWhole()
{
    const QRect area = SCREENS.at(1);
    GvWindow window(nullptr, Qt::Window);
    window.resize(800, 900);
    window.move(area.left() + 400, 495);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(area.contains(window.frameGeometry()));
    QCOMPARE(window.height(), area.height() - (window.frameGeometry().height() - window.height()));
}

int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    if (!folder.isValid() || !configureScreens(config)) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestMainWindowScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowscreens.moc"
