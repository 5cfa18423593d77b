/*
 * Checks that the files the program expects in its Qt resources are there and usable: style
 * sheets, icons, images, the dark skin and the translation. The path lists come from Constants,
 * SHEETS and IconSheet, and each path becomes a row of its own, so a failure names the file. Icons
 * are also read as text and drawn, to show that recolouring can reach all of their colours. The
 * dark skin is a separate resource file that has to be registered before its paths exist.
 */
#include "core/constants.h"
#include "core/ui/skinmanager.h"
#include "iconsheet.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QSvgRenderer>
#include <QTest>
#include <QTranslator>

namespace {

// The style sheets the windows and pages compose.
const QStringList SHEETS = {
    "main.qss", "titlebar.qss",
    "loginwindow/login.qss", "settingwindow/setting.qss", "pkroomchatwindow/pkroomchatwindow.qss",
    "mainwindow/page/edit/editpage.qss",
    "mainwindow/page/main/mainpage.qss", "mainwindow/page/main/booklist.qss",
    "mainwindow/page/main/messagelist.qss", "mainwindow/page/main/pkroom.qss",
    "mainwindow/page/main/pkroommessage.qss", "mainwindow/page/main/userrank.qss",
    "dialog/cropviewdialog.qss", "dialog/bookfulltextsearchdialog.qss", "dialog/bookrecycledialog.qss",
    "dialog/chapterhistorydialog.qss", "dialog/createbookdialog.qss", "dialog/createpkroomdialog.qss",
    "dialog/signindialog.qss", "dialog/userdetaldialog.qss",
};

// Counts each pixel that isn't fully transparent, whatever its colour, so faint edge pixels count
// too.
int paintedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void embeddedPaths_data();
    void embeddedPaths();
    void iconsAreTheNamedSet();
    void iconsUseOnlyTheirPlaceholder_data();
    void iconsUseOnlyTheirPlaceholder();
    void images();
    void darkSkinFileMirrorsEverySheet();
    void translationLoads();
};

void TestResources::embeddedPaths_data()
{
    QTest::addColumn<QString>("path");
    const QStringList constants = {
        Constants::IMG_BOOK_DEFAULT_ICON_PATH, Constants::SVG_CHAPTER_PATH, Constants::SVG_OUTLINE_PATH,
        Constants::SVG_DEFAULT_HEAD_PATH, Constants::SVG_CLOUD_READY_PATH, Constants::SVG_CLOUD_MODIFIED_PATH,
        Constants::SVG_CLOUD_UPLOAD_PATH, Constants::SVG_CLOUD_DOWNLOAD_PATH, Constants::SVG_CLOUD_ERROR_PATH,
        Constants::SVG_RIGHT_ARROW_PATH, Constants::SVG_DOWN_ARROW_PATH, Constants::SVG_FOLDER_CLOSE_PATH,
        Constants::SVG_FOLDER_OPEN_PATH, Constants::SVG_SEX_MAN_PATH, Constants::SVG_SEX_WOMAN_PATH,
        Constants::SVG_PK_ROOM_LOCK_PATH, Constants::SVG_PK_ROOM_PHONE_PATH, Constants::SVG_PK_ROOM_COMPUTER_PATH,
    };
    for (const QString& path : constants) {
        QTest::newRow(qPrintable(path)) << path;
    }
    for (const QString& sheet : SHEETS) {
        QTest::newRow(qPrintable(sheet)) << ":/res/skin/" + sheet;
    }
    // Written without the slash after the colon, as the settings window and the
    // empty-state widget name them.
    QTest::newRow("no slash: setting sheet") << ":res/skin/settingwindow/setting.qss";
    QTest::newRow("no slash: empty icon") << ":res/svg/ic_empty.svg";
    QTest::newRow("application icon") << ":/ico.ico";
}

void TestResources::embeddedPaths()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    // Opening alone would also succeed for an empty resource.
    QVERIFY(file.size() > 0);
}

void TestResources::iconsAreTheNamedSet()
{
    QStringList found;
    // The iterator doesn't descend into subfolders, so only direct entries of the folder are
    // compared.
    QDirIterator it(":/res/svg");
    while (it.hasNext()) {
        found << QFileInfo(it.next()).completeBaseName();
    }
    // Both lists are sorted because only the contents matter. An icon too many fails as surely as
    // a missing one.
    found.sort();
    QStringList expected = IconSheet::ICONS;
    expected.sort();
    QCOMPARE(found, expected);
}

void TestResources::iconsUseOnlyTheirPlaceholder_data()
{
    QTest::addColumn<QString>("path");
    for (const QString& path : IconSheet::iconPaths()) {
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestResources::iconsUseOnlyTheirPlaceholder()
{
    QFETCH(QString, path);
    const QString text = IconSheet::readAll(path);
    // At least one placeholder is required; without this check an icon with no "#" at all would
    // pass the next comparison with 0 on both sides.
    QVERIFY(text.contains(IconSheet::placeholderOf(path)));
    // No other colour: every "#" in the text starts the placeholder.
    QCOMPARE(text.count('#'), text.count(IconSheet::placeholderOf(path)));
    QVERIFY(QSvgRenderer(text.toUtf8()).isValid());
    // Readable at the smallest size the windows use: recoloured, it still paints.
    const QImage image = IconSheet::renderIcon(path, Qt::red, 16);
    // At least 13 pixels must show, so an icon that shrinks to almost nothing fails even though it
    // is valid SVG.
    QVERIFY(paintedPixels(image) > 12);
}

void TestResources::images()
{
    const QImage cover(Constants::IMG_BOOK_DEFAULT_ICON_PATH);
    // An image that can't be loaded has size 0 by 0, so this also catches a missing or broken
    // cover.
    QCOMPARE(cover.size(), QSize(90, 120));
    QImageReader icon(":/ico.ico");
    QCOMPARE(icon.format(), QByteArray("ico"));
    // A recognised format says only that the header fits, so the picture is decoded as well.
    QVERIFY(!icon.read().isNull());
}

void TestResources::darkSkinFileMirrorsEverySheet()
{
    const QString file = SkinManager::skinFilePath("dark");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Registering adds the file's tree to the ":/" paths. A sheet without a dark twin would leave
    // its window unstyled in that skin, so the whole SHEETS list is tried.
    QVERIFY(QResource::registerResource(file));
    for (const QString& sheet : SHEETS) {
        QVERIFY2(QFile::exists(":/res/skin-dark/" + sheet), qPrintable(sheet));
    }
    QVERIFY(QResource::unregisterResource(file));
    // Once the file is unregistered the path has to vanish, which proves that the sheets came from
    // it and not from the embedded resources.
    QVERIFY(!QFile::exists(":/res/skin-dark/main.qss"));
}

void TestResources::translationLoads()
{
    QTranslator translator;
    QVERIFY(translator.load(":res/translation/qt_zh_CN.qm"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Qt keeps the texts of its standard dialog buttons under this context, so the lookup shows
    // that those buttons appear in Chinese.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString("确定"));
    // The application would otherwise go on translating for whatever runs afterwards.
    QCoreApplication::removeTranslator(&translator);
}

// Unlike a guiless main, this one creates a QApplication, so the icon and image tests run with the
// GUI set up.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
