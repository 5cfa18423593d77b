// Renders a writing page with two chapter tabs in both skins to PNG files for a person to
// look at.
#include "tests/shots/shots.h"
#include "tests/editor/editortest.h"

#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "editor/chapteredit.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"
#include "widgets/svgtoolbutton.h"

#include <QDir>
#include <QTest>
#include <QThreadPool>

// Opens two chapters of a fixture book on one page and saves the page once it has settled. Each
// row logs in, changes the skin and makes its own book, then waits in turn for the tabs, the text
// and the end of the tab movement. The page is gone before the row ends, and background work is
// waited for after that.
class EditPageShots : public QObject
{
    Q_OBJECT
private slots:
    void writingPage_data();
    void writingPage();
};

void EditPageShots::writingPage_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("default") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void EditPageShots::writingPage()
{
    QFETCH(QString, skin);
    const QString folder = Shots::folder();
    loginTestUser(false);
    QVERIFY(SkinManager::ChangeSkin(skin));
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QList<QSharedPointer<OneChapter>> chapters = book->getCacheSubs(false).value(1)->getCacheChapters(false);
    QVERIFY(chapters.value(1)->setText(QStringLiteral("　　夜色渐深，街灯一盏盏亮起。\n　　他沿着河岸慢慢走回旅店。"), QVariant(),
                                       QDateTime()));
    {
        QWidget window;
        window.setObjectName(QStringLiteral("snapshot"));
        SkinManager::SetWidgetStyleSheet(&window, {QStringLiteral(":/res/skin/main.qss")});
        auto* page = new EditPage(book, &window);
        window.resize(1013, 591);
        // The page is in no layout, so it does not follow the window and has to be given the size
        // by hand.
        page->resize(window.size());
        window.show();
        page->onOpenChapter(chapters.value(0));
        page->onOpenChapter(chapters.value(1));
        EditWidget* editPage = page->getEditWidgets().first();
        QTRY_COMPARE(editPage->tabBar()->count(), 2);
        ChapterEdit* editor = editPage->selectChapterEdit();
        // The word is part of the text stored in the second chapter above, so finding it shows
        // that the selected editor has loaded its text.
        QTRY_VERIFY(editor->toPlainText().contains(QStringLiteral("旅店")));
        // Announces the editor over the bus, so the picture does not depend on real keyboard
        // focus.
        Bus::post<EVENT_EDITOR_FOCUSED>(editor);
        // The tabs glide to their places side by side.
        CustomTabBar* bar = editPage->tabBar();
        // right() is the last pixel inside a rectangle: a first tab at x 0 and 100 wide has
        // right() 99, so the second must have reached 100.
        QTRY_VERIFY(bar->tabAt(1)->x() > bar->tabAt(0)->geometry().right());
        // The style panel open and some words counted.
        page->findChild<SvgToolButton*>(QStringLiteral("fontStyle"))->click();
        page->onTextCountAdd(1234);
        const QString path =
            QDir(folder).filePath(QStringLiteral("writingpage-%1.png").arg(skin.isEmpty() ? "default" : skin));
        QVERIFY2(window.grab().save(path), qPrintable(path));
    }
    // Runs after the block has destroyed the window, so that no pool task of this row is still
    // working when the next one starts.
    QThreadPool::globalInstance()->waitForDone();
}

GV_SHOTS(EditPageShots)
#include "editpageshots.moc"
