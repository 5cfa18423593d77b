// MainWindow on small screens: the offscreen platform runs with three screens, the first
// (where new windows go) 1366 x 768, then 1024 x 700 and 1920 x 1080.
#include "shell/mainwindow.h"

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
    QCOMPARE(window->minimumSize(), QSize(1366, 768));
    QCOMPARE(window->size(), QSize(1366, 768));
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
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("1366 x 768") << 0 << QRect(0, 0, 1366, 768);
    QTest::newRow("1024 x 700") << 1 << QRect(1366, 0, 1024, 700);
    QTest::newRow("1920 x 1080 keeps 1200 x 800") << 2 << QRect();
}

void TestMainWindowScreens::fitScreen()
{
    QFETCH(int, screen);
    QFETCH(QRect, geometry);
    MainWindow window;
    window.fitScreen(QGuiApplication::screens().at(screen));
    const QSize size = geometry.isNull() ? QSize(1200, 800) : geometry.size();
    QCOMPARE(window.minimumSize(), size);
    QCOMPARE(window.size(), size);
    if (!geometry.isNull()) {
        QCOMPARE(window.geometry(), geometry);
    }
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
