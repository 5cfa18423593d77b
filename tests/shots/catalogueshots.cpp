// Renders the catalogue panel and the book details dialog in both skins to PNG files for a
// person to look at.
#include "tests/shots/shots.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/catalogue/paneltest.h"

#include "catalogue/cataloguewidget.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/createbookdialog.h"
#include "core/ui/skinmanager.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"

#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>

using namespace PanelTest;

// Prepares one book and photographs it in two settings. initTestCase fills the shared book, and
// QTest runs the slots in declared order, so snapshots finds it ready. For both skins, snapshots
// changes the skin first and then calls panel and dialogs, which build new windows under it and
// save what they grab. A failed check inside either helper leaves only that helper, so the run
// goes on with the next pictures and the failure still counts.
class CatalogueShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void snapshots();

private:
    void panel(const QDir& folder, const QString& skin);
    void dialogs(const QDir& folder, const QString& skin);

    QSharedPointer<OneBook> book;
    // A member, because installTranslator does not take ownership: the translator has to live as
    // long as texts are looked up through it.
    QTranslator translator;
};

void CatalogueShots::initTestCase()
{
    useFixedFont();
    QVERIFY(translator.load(QStringLiteral(":res/translation/qt_zh_CN.qm")));
    QApplication::installTranslator(&translator);
    signIn(TEST_USER, true);
    book = makeFixtureBook();
    QVERIFY(book);
    QVERIFY(book->setYunId(10086));
    QVERIFY(book->setIntroduction(QStringLiteral("少年离家，踏上寻找失落古城的旅途。")));
    // Subsection index 1 and its chapter index 1 are used throughout: this chapter gets the text
    // and the saved selection here, and panel opens the menu on group 1, chapter 1.
    const QList<QSharedPointer<OneChapter>> chapters = book->getCacheSubs(false).at(1)->getCacheChapters(false);
    QVERIFY(chapters.at(1)->setText(QStringLiteral("字").repeated(3456), QVariant(), QDateTime()));
    QVERIFY(book->setSelectType(0));
    // The selection is stored by sortId, not by the index used to fetch the subsection and
    // chapter.
    QVERIFY(book->setSelectSub(book->getCacheSubs(false).at(1)->sortId()));
    QVERIFY(book->setSelectChap(chapters.at(1)->sortId()));
}

void CatalogueShots::snapshots()
{
    const QDir folder(Shots::folder());
    // The empty name selects the default skin, which the file names call light: the passes write
    // catalogue-panel-light.png, then catalogue-panel-dark.png.
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        panel(folder, skin.isEmpty() ? QStringLiteral("light") : skin);
        dialogs(folder, skin.isEmpty() ? QStringLiteral("light") : skin);
    }
    SkinManager::ChangeSkin(QString());
}

// The panel as the writing page holds it: in its left column, under the page's sheet.
void CatalogueShots::panel(const QDir& folder, const QString& skin)
{
    QWidget window;
    // Style sheets can select widgets by object name, so the names are given before the sheets are
    // applied below.
    window.setObjectName(QStringLiteral("EditPage"));
    auto* column = new QFrame(&window);
    column->setObjectName(QStringLiteral("editLeftStack"));
    (new QVBoxLayout(&window))->addWidget(column);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new CatalogueWidget(column, book);
    panel->setObjectName(QStringLiteral("catalogueWidget"));
    layout->addWidget(panel);
    Utils::SetWidgetStyleSheet(&window, {QStringLiteral(":/res/skin/main.qss"),
                                         QStringLiteral(":/res/skin/mainwindow/page/edit/editpage.qss")});
    window.resize(260, 520);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The list has no model at first and a loading dialog may cover it, so a grab made before both
    // conditions hold could show an unfinished panel.
    QTRY_VERIFY(panel->findChild<QListView*>(QStringLiteral("chapterListView"))->model()
                && window.findChildren<LoadingDialog*>().isEmpty());
    QTest::qWait(50);
    QVERIFY(window.grab().save(folder.filePath(QStringLiteral("catalogue-panel-%1.png").arg(skin))));
    // A chapter's context menu, then its delete confirmation over the window (a writing
    // page is wider than its left column).
    window.resize(640, 520);
    QListView* list = panel->findChild<QListView*>(QStringLiteral("chapterListView"));
    auto* chapters = static_cast<ChapterListModel*>(list->model());
    // realPosition turns group 1, chapter 1 into a row of the flat list. The row is made current
    // here because the menu call below takes its position from the current index.
    list->setCurrentIndex(chapters->index(chapters->realPosition(1, 1)));
    // Both whenShown handlers are set up before the menu opens. The first grabs the menu and
    // clicks an entry, and that click brings up the dialog the second one waits for.
    whenShown(this, [] { return popup(); }, [&](QWidget* shown) {
        auto* menu = static_cast<QMenu*>(shown);
        QVERIFY(menu->grab().save(folder.filePath(QStringLiteral("catalogue-menu-%1.png").arg(skin))));
        // Picked by position, and actions() counts separators too, so a change to the order of the
        // menu's entries has to be followed here.
        QAction* remove = menu->actions().at(1);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    });
    whenShown(this, [&window] { return window.findChild<BaseDialog*>(); }, [&](QWidget* dialog) {
        QTest::qWait(50);
        QVERIFY(window.grab().save(folder.filePath(QStringLiteral("catalogue-delete-%1.png").arg(skin))));
        // Rejecting the confirmation keeps the chapter, which the recycle picture below depends
        // on.
        static_cast<BaseDialog*>(dialog)->reject();
    });
    panel->onChapterItemMenu(list->visualRect(list->currentIndex()).center());
    // The recycle page of a book without deleted chapters.
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("recycles")), Qt::LeftButton);
    QTRY_VERIFY(panel->findChild<QListView*>(QStringLiteral("recycleListView"))->model()
                && window.findChildren<LoadingDialog*>().isEmpty());
    QTest::qWait(50);
    QVERIFY(window.grab().save(folder.filePath(QStringLiteral("catalogue-recycle-%1.png").arg(skin))));
}

void CatalogueShots::dialogs(const QDir& folder, const QString& skin)
{
    // The first pass hands the dialog a null book to create one, the second the fixture book to
    // modify it, giving createbook-create-light.png and createbook-modify-light.png in the light
    // skin.
    for (const bool modify : {false, true}) {
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new CreateBookDialog(&window, modify ? book : QSharedPointer<OneBook>(), QString());
        dialog->show();
        QTest::qWait(50);
        QVERIFY(window.grab().save(
            folder.filePath(QStringLiteral("createbook-%1-%2.png").arg(modify ? "modify" : "create", skin))));
        // Deleting the dialog also takes it out of the window's children, so it is not deleted
        // twice. If a check returns early, the window deletes it instead.
        delete dialog;
    }
}

GV_SHOTS(CatalogueShots)
#include "catalogueshots.moc"
