/*
 * Drives an EditPage placed in one shown host window, with a new fixture book and a new page for
 * every test. Chapters are opened by direct calls or by bus events, then looked up again through
 * the page's edit widgets, whose tab model changes at once while the tab bar, loading and saving
 * may follow later. Tests therefore check the model directly but wait with the QTRY macros for tab
 * counts, text and the Saved status. Typing goes through imeCommit, and what was stored is
 * compared with what the editor showed. The cleanup must remove the page and let background work
 * finish before the book is released.
 */
#include "editortest.h"

#include "core/bus.h"
#include "core/ui/skinmanager.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "editor/findandreplacewidget.h"
#include "editor/writingpage.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "shell/tabbarmodel.h"
#include "widgets/customtabbar.h"
#include "widgets/rotatebutton.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <memory>

// The writing page and its editor pages: where chapters open, tab closing and moving, the
// tool bar bound to the focused editor, copying and export, and that closing the page
// stores what was typed.
class TestEditPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void layout();
    void routing();
    void openChapterEvent();
    void closeRefusedWhileUnsaved();
    void tabMenuEnabling();
    void moveTabs();
    void editorsMadeWhenShown();
    void catalogueEvents();
    void findBar();
    void toolBarBinding();
    void readOnlyRefusesUndo();
    void unreadableStaysReadOnly();
    void copy_data();
    void copy();
    void docxExport();
    void leftColumn();
    void skinRetintsIcons();
    void closeFlushes();
    void closeRefusedWhenStoreFails();
    void writingPageMaker();
    void bookTabCloseStoresText();

private:
    // The page is a child of host and is shown at once; cleanup deletes it. It takes the current
    // book, so book must be set first.
    EditPage* newPage();
    // The chapter of volume sub (0 related, 1 第1卷) at row, or of the outline.
    QSharedPointer<OneChapter> chapterAt(int sub, int row) const;
    QSharedPointer<OneChapter> outline(int row) const;
    // The editor of the tab showing chapter, shown and loaded.
    ChapterEdit* editorOf(const QSharedPointer<OneChapter>& target) const;
    // Lists the toasts found on a widget, whereas the toasts member records texts as they are
    // raised.
    QStringList toastsOn(QWidget* widget) const { return toastTexts(*widget, ToastDialog::Type(-1)); }
    void breakTextTable(bool broken);

    QSharedPointer<OneBook> book;
    QWidget host;
    // A guarded pointer, so that deleting it in cleanup is harmless when a test has already
    // destroyed the page or init stopped before making one.
    QPointer<EditPage> page;
    // Started anew for each test before the page is made, so its texts can be compared as a
    // complete list from the page's first moment.
    std::unique_ptr<ToastWatcher> toasts;
};

void TestEditPage::initTestCase()
{
    loginTestUser(false);
    host.resize(1100, 700);
    host.show();
    // Widgets inside the page report isVisible() only while their ancestors are shown, so the
    // tests need the host on screen before they start.
    QVERIFY(QTest::qWaitForWindowExposed(&host));
}

void TestEditPage::init()
{
    book = makeFixtureBook();
    QVERIFY(book);
    toasts = std::make_unique<ToastWatcher>();
    page = newPage();
}

void TestEditPage::cleanup()
{
    // The page goes first because it works on the book. Waiting for the thread pool then lets
    // running jobs end, and the deferred deletes they or the page left are carried out before the
    // book is dropped.
    delete page;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(host.findChildren<ToastDialog*>());
    toasts.reset();
    book.reset();
    // The chooser is static and outlives the test. The one docxExport installs refers to that
    // test's local variables, so it must not remain for the next test.
    EditPage::setSaveFileChooser({});
}

EditPage* TestEditPage::newPage()
{
    auto* made = new EditPage(book, &host);
    made->setGeometry(0, 0, 1100, 700);
    made->show();
    return made;
}

QSharedPointer<OneChapter> TestEditPage::chapterAt(int sub, int row) const
{
    // A row out of range gives a null pointer, but the volume at sub must exist because it is
    // dereferenced here.
    return book->getCacheSubs(false).value(sub)->getCacheChapters(false).value(row);
}

QSharedPointer<OneChapter> TestEditPage::outline(int row) const
{
    return book->getOutlineSub()->getCacheChapters(false).value(row);
}

// Searches the edit pages in order, where hasChapter gives the tab's row or -1. Returns null when
// no tab shows the chapter.
ChapterEdit* TestEditPage::editorOf(const QSharedPointer<OneChapter>& target) const
{
    for (EditWidget* editPage : page->getEditWidgets()) {
        const int row = editPage->hasChapter(target);
        if (row >= 0) {
            ChapterEdit* editor = editPage->editorAt(row);
            // Showing the editor starts its loading even when another tab is current. The text may
            // come later, so callers that need it wait until toPlainText() is filled.
            editor->show();
            return editor;
        }
    }
    return nullptr;
}

void TestEditPage::breakTextTable(bool broken)
{
    // With the table under another name, statements that use GvText fail, which gives a test a
    // real storage error. A test that breaks it must rename it back before it expects a save to
    // work.
    rawSql(book->getFile()->fileName(), broken ? QStringLiteral("alter table GvText rename to GvTextAway")
                                               : QStringLiteral("alter table GvTextAway rename to GvText"));
}

void TestEditPage::layout()
{
    QCOMPARE(page->objectName(), QString("EditPage"));
    for (const char* name : {"mainSplitter", "editLeft", "buttonWidget", "editLeftStack", "catalogueWidget",
                             "moreFunctionsWidget", "toolWidget", "editSplitter"}) {
        QVERIFY2(page->findChild<QWidget*>(QString::fromLatin1(name)), name);
    }
    // The two lists are matched by index: the button found by names[i] must carry texts[i].
    const QStringList texts = {"撤销", "重做", "复制", "排版", "样式", "导出", "拉取云端", "已保存"};
    const QStringList names = {"undo", "redo", "copyAll", "typeset", "fontStyle", "outPutDocx", "cloudDownload", "save"};
    for (int i = 0; i < names.size(); ++i) {
        auto* button = page->findChild<SvgToolButton*>(names[i]);
        QVERIFY2(button, qPrintable(names[i]));
        QCOMPARE(button->text(), texts[i]);
    }
    QCOMPARE(page->findChild<QWidget*>("toolWidget")->height(), 52);
    // With no chapter open there is no editor for the tools to work on, so the bar starts disabled
    // and the save button hidden.
    QVERIFY(!page->findChild<QWidget*>("toolWidget")->isEnabled());
    QVERIFY(page->findChild<QWidget*>("save")->isHidden());
    // The text style frame is made when "样式" is first checked.
    QVERIFY(!page->findChild<QWidget*>("fontFrame"));
    QCOMPARE(page->findChild<RotateButton*>("catalogue")->text(), QString("章节目录"));
    QVERIFY(page->findChild<RotateButton*>("catalogue")->isChecked());
    QCOMPARE(page->findChild<RotateButton*>("functions")->text(), QString("更多功能"));
}

void TestEditPage::routing()
{
    // Joins the tab titles of one edit page in model order. The index must be that of an existing
    // page.
    auto tabsOf = [this](int index) {
        QStringList names;
        for (const TabMsg& msg : page->getEditWidgets().value(index)->tabModel()->tabs()) {
            names << msg.text;
        }
        return names.join(' ');
    };
    // No page: a new one, and the tool bar becomes usable.
    page->onOpenChapter(chapterAt(1, 1));
    QCOMPARE(page->getEditWidgets().size(), 1);
    QVERIFY(page->findChild<QWidget*>("toolWidget")->isEnabled());
    page->findChild<SvgToolButton*>("fontStyle")->click();
    QVERIFY(page->findChild<QWidget*>("fontFrame")->isVisible());
    QVERIFY(page->findChild<QWidget*>("fontFrame")->isEnabled());
    QVERIFY(!page->findChild<QWidget*>("save")->isHidden());
    // One page of chapters: an outline goes to a new page, the next outline to it.
    page->onOpenChapter(outline(0));
    QCOMPARE(page->getEditWidgets().size(), 2);
    page->onOpenChapter(outline(1));
    QCOMPARE(page->getEditWidgets().size(), 2);
    // Related material with two pages and none of its kind: the first page.
    page->onOpenChapter(chapterAt(0, 0));
    // A normal chapter goes to the page of its kind.
    page->onOpenChapter(chapterAt(1, 2));
    // The first page received 第2章, then the related chapter that had no page of its kind, then
    // 第3章. The two outlines share the second page.
    QCOMPARE(tabsOf(0), QString("第2章 相关一 第3章"));
    QCOMPARE(tabsOf(1), outline(0)->name() + ' ' + outline(1)->name());
    // An open chapter is selected where it is, whatever its kind; no tab is added.
    EditWidget* second = page->getEditWidgets().value(1);
    // The tab bar is filled after the model, so its current index means something only once both
    // tabs are there.
    QTRY_COMPARE(second->tabBar()->count(), 2);
    QCOMPARE(second->tabBar()->currentIndex(), 1);
    page->onOpenChapter(outline(0));
    QCOMPARE(second->tabModel()->rowCount(), 2);
    QCOMPARE(second->tabBar()->currentIndex(), 0);
    // The selected editor must belong to the chapter asked for, which shows that the tab and the
    // editor beneath it changed together.
    QCOMPARE(second->selectChapterEdit()->getChapter(), outline(0));
}

void TestEditPage::openChapterEvent()
{
    // A second fixture book gives a chapter with the same place and title but another owner. The
    // event reaches the page too, and it must tell the two apart by book.
    const QSharedPointer<OneBook> other = makeFixtureBook();
    QVERIFY(other);
    QSharedPointer<OneChapter> foreign = other->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    Bus::post<EVENT_OPEN_CHAPTER>(foreign);
    QVERIFY(page->getEditWidgets().isEmpty());
    QSharedPointer<OneChapter> own = chapterAt(1, 0);
    Bus::post<EVENT_OPEN_CHAPTER>(own);
    // Posting is expected to take effect before it returns, so the page is checked without
    // waiting.
    QCOMPARE(page->getEditWidgets().size(), 1);
    QCOMPARE(page->getEditWidgets().first()->hasChapter(own), 0);
}

void TestEditPage::closeRefusedWhileUnsaved()
{
    page->onOpenChapter(chapterAt(1, 0));
    // Opens the text style frame, so that the end of the test can check that it is disabled with
    // the tool bar.
    page->findChild<SvgToolButton*>("fontStyle")->click();
    QPointer<EditWidget> editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 1);
    ChapterEdit* editor = editorOf(chapterAt(1, 0));
    imeCommit(editor, QStringLiteral("新字"));
    QCOMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Unsaved);
    // Asked for while the status is still Unsaved, before the automatic save has run: the tab
    // stays and the toast says why.
    editPage->tabBar()->requestCloseTab(editPage->tabBar()->tabAt(0));
    QCOMPARE(editPage->tabModel()->rowCount(), 1);
    QCOMPARE(toasts->texts, QStringList{"章节内容未保存，请保存后再关闭"});
    QTRY_COMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // Saved: the only tab closes, and with it the page; the tool bar goes idle.
    editPage->tabBar()->requestCloseTab(editPage->tabBar()->tabAt(0));
    QVERIFY(page->getEditWidgets().isEmpty());
    // The page leaves the list at once, but the widget itself is destroyed later, so the guarded
    // pointer is given time to become null.
    QTRY_VERIFY(!editPage);
    QVERIFY(!page->findChild<QWidget*>("toolWidget")->isEnabled());
    QVERIFY(!page->findChild<QWidget*>("fontFrame")->isEnabled());
    QVERIFY(page->findChild<QWidget*>("save")->isHidden());
}

void TestEditPage::tabMenuEnabling()
{
    // Writes the move menu as one line: "move" or "-" for the submenu itself, then each entry with
    // + when enabled and - when not. Separators are left out.
    auto entries = [](QMenu* menu) {
        QMenu* move = menu->findChild<QMenu*>("moveMenu");
        QStringList out{move->isEnabled() ? "move" : "-"};
        for (QAction* action : move->actions()) {
            if (!action->isSeparator()) {
                out << action->text() + (action->isEnabled() ? "+" : "-");
            }
        }
        return out.join(' ');
    };
    page->onOpenChapter(chapterAt(1, 0));
    EditWidget* first = page->getEditWidgets().first();
    QTRY_COMPARE(first->tabBar()->count(), 1);
    // A single tab on a single page has nowhere to go, so the submenu is disabled too.
    QCOMPARE(entries(first->prepareTabMenu(0)), QString("- 新页面- 页面1-"));
    page->onOpenChapter(outline(0));
    // The only tab of page 1 may join page 2, but a new page is refused since the move would just
    // leave an empty page behind.
    QCOMPARE(entries(first->prepareTabMenu(0)), QString("move 新页面- 页面1- 页面2+"));
    page->onOpenChapter(chapterAt(1, 1));
    // With two tabs on page 1 a new page makes sense. The entry for the tab's own page stays
    // disabled.
    QCOMPARE(entries(first->prepareTabMenu(0)), QString("move 新页面+ 页面1- 页面2+"));
    page->openChapterNewEditWidget(chapterAt(1, 2));
    page->openChapterNewEditWidget(chapterAt(0, 0));
    // Page 1 still has two tabs, yet the new page entry is disabled once four pages are open. The
    // other three remain as targets.
    QCOMPARE(entries(first->prepareTabMenu(0)), QString("move 新页面- 页面1- 页面2+ 页面3+ 页面4+"));
    // The read-only mark follows the record.
    first->toggleReadOnly(0);
    QVERIFY(first->prepareTabMenu(0)->actions().at(1)->isChecked());
    QVERIFY(editorOf(chapterAt(1, 0))->isReadOnly());
}

void TestEditPage::moveTabs()
{
    page->onOpenChapter(chapterAt(1, 0));
    page->onOpenChapter(chapterAt(1, 1));
    QPointer<EditWidget> a = page->getEditWidgets().first();
    QTRY_COMPARE(a->tabBar()->count(), 2);
    // Guarded so that the test notices if a move destroys the editor and makes another instead of
    // carrying this one along.
    QPointer<ChapterEdit> moved = editorOf(chapterAt(1, 0));
    QTRY_VERIFY(!moved->toPlainText().isEmpty());
    imeCommit(moved, QStringLiteral("甲乙"));
    // Waits for the save so that the moves start from a settled state, with the typed text both
    // shown and stored.
    QTRY_COMPARE(moved->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    a->toggleReadOnly(0);
    const QString text = moved->toPlainText();

    // A to a new page B, and back: B closes, A holds it once.
    a->moveTab(0, EditWidget::NEW_PAGE);
    QCOMPARE(page->getEditWidgets().size(), 2);
    QPointer<EditWidget> b = page->getEditWidgets().at(1);
    QCOMPARE(a->hasChapter(chapterAt(1, 0)), -1);
    QCOMPARE(b->hasChapter(chapterAt(1, 0)), 0);
    QTRY_COMPARE(b->tabBar()->count(), 1);
    // The second argument is the index of the target page. This takes the last tab out of b, which
    // is why b closes.
    b->moveTab(0, 0);
    QTRY_VERIFY(!b);
    QCOMPARE(page->getEditWidgets(), QList<EditWidget*>{a});
    // Row 0 is now the chapter that stayed, so the returning tab is appended at row 1.
    QCOMPARE(a->hasChapter(chapterAt(1, 0)), 1);
    QVERIFY(moved);
    QCOMPARE(moved->toPlainText(), text);
    // The read-only state was set before the first move and must hold both in the editor and in
    // the tab's record after two moves.
    QVERIFY(moved->isReadOnly());
    QVERIFY(a->tabModel()->tabs().at(1).onlyRead);

    a->toggleReadOnly(1);
    QVERIFY(!moved->isReadOnly());
    QSignalSpy counted(a.data(), &EditWidget::onTextCountAdd);
    imeCommit(moved, QStringLiteral("丙"));
    QTRY_COMPARE(moved->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // One typed commit must give one count signal. More would mean that connections to page a had
    // piled up when the editor left and came back.
    QCOMPARE(counted.size(), 1);
}

void TestEditPage::editorsMadeWhenShown()
{
    // Tabs opened on a hidden page: the editor of the tab shown comes with the page, the
    // others when their tabs show or move.
    QVERIFY(chapterAt(1, 1)->setText(QStringLiteral("　　乙的文字"), QVariant(), QDateTime()));
    // The two chapters get distinct texts so that the editors made later can be told apart by what
    // they show.
    QVERIFY(chapterAt(1, 2)->setText(QStringLiteral("　　丙的文字"), QVariant(), QDateTime()));
    const std::unique_ptr<EditPage> hidden(new EditPage(book, &host));
    hidden->setGeometry(0, 0, 1100, 700);
    EditWidget* editPage = hidden->openChapterNewEditWidget(chapterAt(1, 0));
    editPage->editChapter(chapterAt(1, 1));
    editPage->editChapter(chapterAt(1, 2));
    // Marks the first tab read-only while it has no editor yet, so the mark can live only in the
    // tab's record.
    editPage->toggleReadOnly(0);
    QVERIFY(hidden->findChildren<ChapterEdit*>().isEmpty());

    hidden->show();
    // Showing the page makes one editor, for the current tab. That is the last one opened, at row
    // 2.
    QCOMPARE(hidden->findChildren<ChapterEdit*>().size(), 1);
    QCOMPARE(editPage->selectChapterEdit()->toPlainText(), QStringLiteral("　　丙的文字"));
    QTRY_COMPARE(editPage->tabBar()->count(), 3);
    QCOMPARE(editPage->tabBar()->currentIndex(), 2);

    // Moved before it showed: the editor goes along with the stored text.
    editPage->moveTab(1, EditWidget::NEW_PAGE);
    EditWidget* other = hidden->getEditWidgets().value(1);
    QVERIFY(other);
    QCOMPARE(other->hasChapter(chapterAt(1, 1)), 0);
    QCOMPARE(other->selectChapterEdit()->toPlainText(), QStringLiteral("　　乙的文字"));
    QCOMPARE(editPage->tabModel()->rowCount(), 2);

    // The read-only mark given before the editor came holds once it shows.
    editPage->tabBar()->setCurrentIndex(0);
    ChapterEdit* first = editPage->selectChapterEdit();
    QCOMPARE(first->getChapter(), chapterAt(1, 0));
    QVERIFY(first->isVisible());
    QVERIFY(first->isReadOnly());
    // The three editors are the one shown with the page, the one made for the move and the one for
    // row 0. None was made twice.
    QCOMPARE(hidden->findChildren<ChapterEdit*>().size(), 3);
}

void TestEditPage::catalogueEvents()
{
    for (int row = 0; row < 3; ++row) {
        page->onOpenChapter(chapterAt(1, row));
    }
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 3);
    // A deleted volume closes its first tab only.
    const QSharedPointer<OneSubsection> volume = book->getCacheSubs(false).value(1);
    // Only the event is posted; the book keeps its volume, so chapterAt still finds the chapters
    // used below.
    Bus::post<EVENT_CATALOGUE_ITEM_DELETED>(volume.data());
    QCOMPARE(editPage->tabModel()->rowCount(), 2);
    QCOMPARE(editPage->hasChapter(chapterAt(1, 0)), -1);
    // A deleted chapter with unsaved text stays open.
    ChapterEdit* editor = editorOf(chapterAt(1, 1));
    QTRY_VERIFY(!editor->toPlainText().isEmpty());
    imeCommit(editor, QStringLiteral("未存"));
    // The chapter is still Unsaved at this moment, so closing its tab would lose the typed text.
    Bus::post<EVENT_CATALOGUE_ITEM_DELETED>(chapterAt(1, 1).data());
    QCOMPARE(editPage->tabModel()->rowCount(), 2);
    QTRY_COMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // A text changed elsewhere reloads the chapter's tab.
    ChapterEdit* third = editorOf(chapterAt(1, 2));
    QTRY_VERIFY(!third->toPlainText().isEmpty());
    // Its own stored save is announced, and the editor keeps its text and its undo steps.
    TextChangedCounter saved;
    imeCommit(third, QStringLiteral("自己的"));
    QTRY_COMPARE(third->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // Exactly one announcement for one save, carrying this chapter.
    QTRY_COMPARE(saved.payloads, QList<OneChapter*>{chapterAt(1, 2).data()});
    QVERIFY(third->toPlainText().contains(QStringLiteral("自己的")));
    // Reloading would replace the document's text and clear its undo history, so an undo step
    // still being there shows that the editor ignored the news of its own save.
    QVERIFY(third->document()->isUndoAvailable());
    // Stores a text behind the editor's back, then announces it. The reload is expected within the
    // post, so the next check does not wait.
    QVERIFY(chapterAt(1, 2)->setText(QStringLiteral("外来的文字"), QVariant(), QDateTime()));
    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapterAt(1, 2).data());
    QCOMPARE(third->toPlainText(), QString("外来的文字"));
}

void TestEditPage::findBar()
{
    QVERIFY(chapterAt(1, 1)->setText(QStringLiteral("abc def abc"), QVariant(), QDateTime()));
    page->onOpenChapter(chapterAt(1, 0));
    page->onOpenChapter(chapterAt(1, 1));
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 2);
    ChapterEdit* editor = editorOf(chapterAt(1, 1));
    QTRY_COMPARE(editor->toPlainText(), QString("abc def abc"));
    QTextCursor cursor(editor->document());
    // In "abc def abc" positions 4 to 7 select "def", with the end exclusive.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    // One press, one toggle; the selection goes into the field.
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!editPage->findBar()->isHidden());
    QCOMPARE(editPage->findBar()->findChild<QLineEdit*>("searchEdit")->text(), QString("def"));
    // Had one press been handled twice, the bar would have opened and closed again, and the first
    // check above would have failed.
    QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(editPage->findBar()->isHidden());

    // A tab moved away is no longer driven by its old page's bar.
    editPage->moveTab(editPage->hasChapter(chapterAt(1, 1)), EditWidget::NEW_PAGE);
    EditWidget* other = page->getEditWidgets().last();
    QVERIFY(other != editPage);
    QSignalSpy count(editor, &ChapterEdit::onFindText);
    editPage->findBar()->show();
    editPage->findBar()->setSearchText(QStringLiteral("abc"));
    QVERIFY(count.isEmpty());
    other->findBar()->show();
    other->findBar()->setSearchText(QStringLiteral("abc"));
    // The bar of the new page must now reach the editor. The wait allows for a search that starts
    // after the text is set.
    QTRY_VERIFY(!count.isEmpty());
}

void TestEditPage::toolBarBinding()
{
    page->onOpenChapter(chapterAt(1, 0));
    page->onOpenChapter(chapterAt(1, 1));
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 2);
    auto* save = page->findChild<SvgToolButton*>("save");
    auto* undo = page->findChild<SvgToolButton*>("undo");
    ChapterEdit* first = editorOf(chapterAt(1, 0));
    QTRY_VERIFY(!first->toPlainText().isEmpty());
    // Posted by hand instead of relying on real keyboard focus, which depends on the window
    // system.
    Bus::post<EVENT_EDITOR_FOCUSED>(first);
    QCOMPARE(page->boundEditor(), first);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(save->text(), QString("已保存"));
    QVERIFY(!save->isEnabled());

    // Saving is a short state between Unsaved and Saved that polling the button could miss. The
    // spy keeps every status sent, so it can be looked for afterwards.
    QSignalSpy saving(first->saver(), &ChapterSaver::onSaveAvailable);
    imeCommit(first, QStringLiteral("字"));
    // The button follows the editor's status: while unsaved it is enabled with a red point, and
    // once saved it is disabled again.
    QCOMPARE(save->text(), QString("未保存"));
    QVERIFY(save->isEnabled());
    QVERIFY(save->isShowRedPoint());
    QVERIFY(undo->isEnabled());
    QTRY_VERIFY(saving.contains(QVariantList{QVariant::fromValue(ChapterSaver::Status::Saving)}));
    QTRY_COMPARE(save->text(), QString("已保存"));
    QVERIFY(!save->isShowRedPoint());
    QVERIFY(!save->isEnabled());

    // A click on "undo" works on the bound editor.
    const QString typed = first->toPlainText();
    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(first->toPlainText() != typed);

    // The bound editor's tab closes: nothing dangles, the buttons do nothing.
    QTRY_COMPARE(first->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    editPage->tabBar()->requestCloseTab(editPage->tabBar()->tabAt(editPage->hasChapter(chapterAt(1, 0))));
    // The binding must be empty once the editor goes. The clicks that follow would otherwise reach
    // a destroyed object.
    QTRY_VERIFY(!page->boundEditor());
    QTest::mouseClick(undo, Qt::LeftButton);
    QTest::mouseClick(page->findChild<SvgToolButton*>("copyAll"), Qt::LeftButton);
    // The other editor binds, also from another book's writing page.
    ChapterEdit* second = editorOf(chapterAt(1, 1));
    Bus::post<EVENT_EDITOR_FOCUSED>(second);
    QCOMPARE(page->boundEditor(), second);
}

// A read-only editor's text is not changed by the tool bar's undo and redo.
void TestEditPage::readOnlyRefusesUndo()
{
    page->onOpenChapter(chapterAt(1, 0));
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 1);
    auto* undo = page->findChild<SvgToolButton*>("undo");
    auto* redo = page->findChild<SvgToolButton*>("redo");
    ChapterEdit* editor = editorOf(chapterAt(1, 0));
    QTRY_VERIFY(!editor->toPlainText().isEmpty());
    Bus::post<EVENT_EDITOR_FOCUSED>(editor);
    imeCommit(editor, QStringLiteral("甲"));
    QTRY_COMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // Each button greyed out and refused while read-only, whichever it is.
    for (SvgToolButton* button : {undo, redo}) {
        QVERIFY(button->isEnabled());
        editPage->toggleReadOnly(0);
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        const QString text = editor->toPlainText();
        button->click();
        QCOMPARE(editor->toPlainText(), text);
        // The refused click must not mark the chapter as changed either, for that would start a
        // save of unchanged text.
        QCOMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
        editPage->toggleReadOnly(0);
        QVERIFY(button->isEnabled());
        // Writable again: the click works, and the other button has something to do.
        button->click();
        QVERIFY(editor->toPlainText() != text);
        // The next round expects the status Saved right after its refused click, so this save must
        // be over before it begins.
        QTRY_COMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    }
}

// The tab's read-only toggle does not make a text that could not be read writable.
void TestEditPage::unreadableStaysReadOnly()
{
    const QSharedPointer<OneChapter> chapter = chapterAt(1, 0);
    QVERIFY(chapter->setText(QStringLiteral("原来的文字"), QVariant(), QDateTime()));
    const QByteArray damaged = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Writes the bytes straight into the table, past setText, so the stored value is one the
    // chapter cannot read. The row is found through the chapter's textId.
    book->getMaster().execSql(QStringLiteral("update GvText set text = ? where id = (select textId from GvChapter where id = ?)"),
                              {damaged, chapter->id()});
    page->onOpenChapter(chapter);
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 1);
    ChapterEdit* editor = editorOf(chapter);
    QTRY_VERIFY(editor->isReadOnly());
    // The tab's mark goes on and off again. The mark itself follows, but the editor keeps its own
    // read-only state from the failed reading.
    editPage->toggleReadOnly(0);
    QVERIFY(editPage->tabModel()->tabs().at(0).onlyRead);
    editPage->toggleReadOnly(0);
    QVERIFY(!editPage->tabModel()->tabs().at(0).onlyRead);
    QVERIFY(editor->isReadOnly());
    QTest::keyClicks(editor, QStringLiteral("abc"));
    QCOMPARE(editor->toPlainText(), QString());
    // Neither typing nor toggling may cause a save, which would replace the stored bytes with the
    // empty text and lose them for good.
    QCOMPARE(chapter->getTextBytes(), damaged);

    // Copying the text it shows in place of the chapter's copies nothing; the title copies.
    QGuiApplication::clipboard()->setText(QStringLiteral("之前的"));
    Bus::post<EVENT_EDITOR_FOCUSED>(editor);
    auto* copyAll = page->findChild<SvgToolButton*>("copyAll");
    // The button copies the text and the second menu entry the title with the text. Both need the
    // unreadable text, while the first entry needs the title alone.
    copyAll->click();
    copyAll->menu()->actions().at(1)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("之前的"));
    copyAll->menu()->actions().at(0)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), chapter->name());
    // Earlier steps may have raised toasts too, so the last three are compared: two failures and
    // then the copied title.
    QCOMPARE(toasts->texts.mid(toasts->texts.size() - 3),
             (QStringList{QStringLiteral("复制章节【%1】的内容失败，无法读取章节内容").arg(chapter->name()),
                          QStringLiteral("复制章节【%1】的内容失败，无法读取章节内容").arg(chapter->name()),
                          QStringLiteral("已复制章节标题")}));
}

void TestEditPage::copy_data()
{
    QTest::addColumn<int>("entry"); // -1 the button, else the menu entry
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("toast");
    QTest::newRow("text") << -1 << "abc" << "已复制章节内容";
    QTest::newRow("title") << 0 << "第2章" << "已复制章节标题";
    // An empty line separates the title from the text.
    QTest::newRow("title and text") << 1 << "第2章\n\nabc" << "已复制章节标题和内容";
}

void TestEditPage::copy()
{
    QFETCH(int, entry);
    QFETCH(QString, clipboard);
    QFETCH(QString, toast);
    QVERIFY(chapterAt(1, 1)->setText(QStringLiteral("abc"), QVariant(), QDateTime()));
    page->onOpenChapter(chapterAt(1, 1));
    ChapterEdit* editor = editorOf(chapterAt(1, 1));
    QTRY_COMPARE(editor->toPlainText(), QString("abc"));
    // The copy commands work on the bound editor, so it is bound before any of them is used.
    Bus::post<EVENT_EDITOR_FOCUSED>(editor);
    auto* copyAll = page->findChild<SvgToolButton*>("copyAll");
    if (entry < 0) {
        copyAll->click();
    } else {
        copyAll->menu()->actions().at(entry)->trigger();
    }
    // Checked without waiting, as the copy is done by the time the click or trigger returns.
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(toasts->texts, QStringList{toast});
}

void TestEditPage::docxExport()
{
    QVERIFY(chapterAt(1, 1)->setText(QStringLiteral("第一行\n第二行"), QVariant(), QDateTime()));
    QTemporaryDir folder;
    QString answer;
    QStringList asked;
    // Stands in for the file dialog: it records what it was asked and returns answer, which stays
    // empty until a path is set below. Both variables are captured by reference, so a later answer
    // takes effect without installing the chooser again.
    EditPage::setSaveFileChooser([&](QWidget*, const QString& caption, const QString& name, const QString& filter) {
        asked << caption << name << filter;
        return answer;
    });
    // Cancelled: nothing.
    page->outPutDocx(chapterAt(1, 1));
    // The three entries also show that it was asked once, with the chapter's title as the
    // suggested name.
    QCOMPARE(asked, (QStringList{"导出DOCX", "第2章", "WORD文档(*.docx)"}));
    QVERIFY(toasts->texts.isEmpty());

    answer = folder.filePath("out.docx");
    page->outPutDocx(chapterAt(1, 1));
    QCOMPARE(toasts->texts, QStringList{"已导出章节【第2章】"});
    QProcess unzip;
    // A docx file is a zip archive, and -p writes the named part to standard output. The test
    // needs the unzip program on the path; without it the next check fails.
    unzip.start("unzip", {"-p", answer, "word/document.xml"});
    QVERIFY(unzip.waitForFinished());
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    QVERIFY(xml.contains("第2章"));
    QVERIFY(xml.contains("第一行") && xml.contains("第二行"));

    // The folder does not exist, so the file cannot be created. Only the start of the toast is
    // compared because the reason comes after it.
    answer = folder.filePath("missing/folder/out.docx");
    page->outPutDocx(chapterAt(1, 1));
    QCOMPARE(toasts->texts.size(), 2);
    QVERIFY2(toasts->texts.last().startsWith("导出章节【第2章】失败，"), qPrintable(toasts->texts.last()));

    // A text that cannot be read: no file, and the export says why.
    book->getMaster().execSql(QStringLiteral("update GvText set text = ? where id = (select textId from GvChapter where id = ?)"),
                              {QByteArray::fromHex("00112233445566778899aabbccddeeff"), chapterAt(1, 1)->id()});
    // A new name, since out.docx already exists from the successful export and could not show that
    // no file was written.
    answer = folder.filePath("unreadable.docx");
    page->outPutDocx(chapterAt(1, 1));
    QCOMPARE(toasts->texts.last(), QStringLiteral("导出章节【第2章】失败，无法读取章节内容"));
    QVERIFY(!QFile::exists(answer));
}

void TestEditPage::leftColumn()
{
    auto* stack = page->findChild<QStackedWidget*>("editLeftStack");
    auto* catalogue = page->findChild<RotateButton*>("catalogue");
    auto* functions = page->findChild<RotateButton*>("functions");
    QVERIFY(!stack->isHidden());
    // A click on the button of the open section folds the column away, and a second click brings
    // the same section back.
    catalogue->click();
    QVERIFY(stack->isHidden());
    QVERIFY(!catalogue->isChecked());
    catalogue->click();
    QVERIFY(!stack->isHidden());
    QVERIFY(catalogue->isChecked());
    QCOMPARE(stack->currentIndex(), 0);
    // Folds the column first, so the next click has to open it and change to the other section in
    // one step.
    catalogue->click();
    functions->click();
    QVERIFY(!stack->isHidden());
    QCOMPARE(stack->currentIndex(), 1);
    QVERIFY(functions->isChecked() && !catalogue->isChecked());
    page->collapseLeftColumn(1);
    QVERIFY(stack->isHidden());
    // Folding by a direct call must clear the button just as a click does, or the next click would
    // start from the wrong state.
    QVERIFY(!functions->isChecked());
}

void TestEditPage::skinRetintsIcons()
{
    page->onOpenChapter(chapterAt(1, 0));
    EditWidget* editPage = page->getEditWidgets().first();
    QTRY_COMPARE(editPage->tabBar()->count(), 1);
    // A skin gives the page its text colour through the style sheet.
    editPage->setStyleSheet(QStringLiteral("EditWidget { color: rgb(200, 0, 0); }"));
    // The skin change is what makes the page colour its icons again, so the style sheet has to be
    // set before it.
    QVERIFY(SkinManager::ChangeSkin(QString()));
    const QImage icon = editPage->getChapterIcon().toImage();
    const QImage shown = editPage->tabModel()->tabs().first().icon.pixmap(16, 16).toImage();
    int red = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            // Only fully opaque pixels carry the plain colour; at smoothed edges it is mixed with
            // transparency and would not compare equal.
            if (icon.pixelColor(x, y).alpha() == 255) {
                QCOMPARE(icon.pixelColor(x, y).rgb(), QColor(200, 0, 0).rgb());
                // The tab's record keeps an icon of its own, so it is compared too: colouring the
                // page's icon alone would leave open tabs in the old colour.
                QCOMPARE(shown.pixelColor(x, y).rgb(), QColor(200, 0, 0).rgb());
                ++red;
            }
        }
    }
    // An icon without opaque pixels would pass the loop with nothing compared.
    QVERIFY(red > 0);
}

void TestEditPage::closeFlushes()
{
    page->onOpenChapter(chapterAt(1, 0));
    // The outline opens on a second edit page, so closing has to go through all the pages and not
    // just the first.
    page->onOpenChapter(outline(0));
    ChapterEdit* chapterEditor = editorOf(chapterAt(1, 0));
    ChapterEdit* outlineEditor = editorOf(outline(0));
    QTRY_VERIFY(!chapterEditor->toPlainText().isEmpty());
    imeCommit(chapterEditor, QStringLiteral("关前一"));
    imeCommit(outlineEditor, QStringLiteral("关前二"));
    const QString chapterText = chapterEditor->toPlainText();
    const QString outlineText = outlineEditor->toPlainText();
    // Called right after typing, before the automatic save is waited for. The stored texts are
    // read straight afterwards, so requireClose must have finished both saves when it returns
    // true.
    QVERIFY(page->requireClose());
    QCOMPARE(storedText(book, chapterAt(1, 0)->id().toLongLong()), chapterText);
    QCOMPARE(storedText(book, outline(0)->id().toLongLong()), outlineText);
}

void TestEditPage::closeRefusedWhenStoreFails()
{
    page->onOpenChapter(chapterAt(1, 0));
    ChapterEdit* editor = editorOf(chapterAt(1, 0));
    QTRY_VERIFY(!editor->toPlainText().isEmpty());
    imeCommit(editor, QStringLiteral("存不下"));
    const QString text = editor->toPlainText();
    // Broken only after the chapter has loaded and the text has been typed, so that it is the save
    // that fails and not the reading.
    breakTextTable(true);
    QVERIFY(!page->requireClose());
    // When the text cannot be stored the close is refused, and the clipboard receives the text so
    // that the user still has a copy.
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QVERIFY(!toasts->texts.isEmpty());
    QVERIFY(toasts->texts.first().startsWith("保存章节内容失败"));
    breakTextTable(false);
    // The refusal leaves the editor and its unsaved text in place, so a second attempt stores it
    // once the table is back.
    QVERIFY(page->requireClose());
    QCOMPARE(storedText(book, chapterAt(1, 0)->id().toLongLong()), text);
}

void TestEditPage::writingPageMaker()
{
    registerWritingPage();
    // The shell asks for a writing page through ShellPages and gets a plain QWidget;
    // registerWritingPage supplies the function that makes it. The unique pointer destroys the
    // page before cleanup releases the book.
    std::unique_ptr<QWidget> made(ShellPages::makeWritingPage(book, &host));
    auto* writing = qobject_cast<EditPage*>(made.get());
    QVERIFY(writing);
    QCOMPARE(writing->getBook(), book);
    // The page must also be an InitWidget, found here by a cast from the same plain pointer.
    QVERIFY(qobject_cast<InitWidget*>(made.get()));
}

void TestEditPage::bookTabCloseStoresText()
{
    // Registered here as well, so that this test also works when it is run alone.
    registerWritingPage();
    QPointer<MainWindow> window = new MainWindow;
    window->show();
    QSharedPointer<OneBook> opened = book;
    Bus::post<EVENT_OPEN_BOOK>(opened);
    // The window starts with one tab of its own, so the book's page becomes the second, at index
    // 1.
    QCOMPARE(window->tabModel()->rowCount(), 2);
    QPointer<EditPage> writing = qobject_cast<EditPage*>(window->tabModel()->tabs().at(1).widget);
    QVERIFY(writing);
    writing->onOpenChapter(chapterAt(1, 0));
    // Taken from the window's own page. The helper editorOf searches the fixture's page, where
    // this chapter is not open.
    auto* editor = writing->getEditWidgets().first()->selectChapterEdit();
    editor->show();
    QTRY_VERIFY(!editor->toPlainText().isEmpty());
    imeCommit(editor, QStringLiteral("关书前"));
    const QString text = editor->toPlainText();
    // Typed and closed at once: the text is stored before the page goes.
    QVERIFY(window->requestCloseTab(1));
    QCOMPARE(storedText(book, chapterAt(1, 0)->id().toLongLong()), text);
    // The page is destroyed some time after its tab has gone, so this waits before the window is
    // deleted. The window has no parent and must be deleted by hand.
    QTRY_VERIFY(!writing);
    delete window;
}

QTEST_MAIN(TestEditPage)
#include "tst_editpage.moc"
