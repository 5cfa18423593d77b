#pragma once

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QSharedPointer>
#include <QStringList>

class ChapterEdit;
class CustomTabBar;
class FindAndReplaceWidget;
class OneChapter;
class QAction;
class QMenu;
class QMouseEvent;
class QStackedWidget;
class TabBarModel;
struct TabMsg;

// One editor page of a writing page: a tab bar of open chapters and outlines over a stack
// holding one ChapterEdit per tab, made when the tab first shows (or is moved; editorAt()),
// so that opening many tabs costs one editor until they are looked at. It opens chapters in tabs (an open chapter's tab is
// selected instead), refuses to close a tab whose text is unsaved or saving (a toast says
// so), moves tabs to a new or another editor page through the tab menu, forwards the
// words its editors count (onTextCountAdd) and closes itself (onClosed) when its last tab
// closes or moves away. It knows nothing of its owner: the owner gives it the titles of
// the editor pages (setPageTitles) and adopts the tabs it moves away (moveTabRequested).
// The tab menu's "只读" is the editor's read-only toggle; an unreadable text stays
// read-only.
//
// A tab's editor is connected to the page it is on only: adopting a record drops the
// editor's connections to this page first, and a tab moving away drops them in both
// directions; the find bar drives the editors of its page only. The tab bar is bound to the model right after the page's first paint; records
// adopted before appear then. Event bus: EVENT_CATALOGUE_ITEM_DELETED closes the first tab
// of the deleted chapter or volume, EVENT_CHAPTER_TEXT_CHANGED reloads the first tab of the
// chapter unless its editor holds that text already (it stored it), EVENT_DEAL_SENSITIVE masks the sensitive words in the current tab when it is of
// that book. A skin switch re-tints the tab icons. GUI thread only.
class EditWidget : public QFrame
{
    Q_OBJECT
public:
    // moveTab()'s page for a new editor page.
    static constexpr int NEW_PAGE = -1;

    explicit EditWidget(QWidget* parent);
    ~EditWidget() override;

    // Selects and focuses the chapter's tab, or opens it in a new tab with a new editor.
    void editChapter(const QSharedPointer<OneChapter>& chapter);
    // Adopts a record whose widget is an existing editor and makes it the current tab.
    void editChapter(const TabMsg& msg);
    // The first tab holding this very chapter object, or -1.
    int hasChapter(const QSharedPointer<OneChapter>& chapter) const;
    // 0 without tabs; else the kind (volume subType) of the first tab's chapter, 0 when it
    // has no volume.
    int getFirstChapterType() const;
    // The kind (volume subType) of the chapter, 0 for none or a chapter without a volume.
    static int chapterType(const QSharedPointer<OneChapter>& chapter);
    // Closes the tab's editor (refused while its text is unsaved or saving) or, moving,
    // detaches it from this page; the last tab closes the page. True when the tab may go.
    bool tabCloseRequested(int index, bool moving);
    // ChapterEdit::setTextStyle() or setEditConfig() on every tab's editor.
    void setTextStyle();
    void setEditConfig();
    // Every tab shows its chapter's current name (after a rename or a pull).
    void refreshTabTitles();
    // The current tab's editor, or null.
    ChapterEdit* selectChapterEdit() const;
    // The tab's editor, made now (hidden) when its tab has not shown yet; null for no tab.
    ChapterEdit* editorAt(int index);
    // The editors made so far, in tab order.
    QList<ChapterEdit*> chapterEdits() const;
    // Saves every editor's unsaved text at once and waits for the stores; false when one
    // failed (its notice and clipboard copy are shown) or the wait was cut short.
    bool flushSaves();

    // The titles of the writing page's editor pages, in order, and this page's index among
    // them: the tab menu's move entries.
    void setPageTitles(const QStringList& titles, int own);
    // The tab menu made ready for the tab: the move entries for the writing page's pages
    // and the enabled and checked states. Returns the menu.
    QMenu* prepareTabMenu(int index);
    // Asks (moveTabRequested) for the tab's record and editor to go to the writing page's
    // editor page of that index, or to a new editor page (NEW_PAGE); once adopted there,
    // the tab leaves this page. Nothing for this page's own index.
    void moveTab(int index, int page);
    // Flips the tab's read-only state.
    void toggleReadOnly(int index);

    // Shows the find bar (with the current editor's selection as its search text) or
    // hides it.
    void showAndHideFindAndReplaceWidget();

    TabBarModel* tabModel() const { return model; }
    // The find bar, made hidden on its first use.
    FindAndReplaceWidget* findBar();
    CustomTabBar* tabBar() const { return bar; }
    QPixmap getChapterIcon() const { return chapterIcon; }

signals:
    void onClosed(QWidget* page);
    void onTextCountAdd(qlonglong addCount);
    // The owner adopts msg (its editor) in its editor page of that index, or a new one.
    void moveTabRequested(const TabMsg& msg, int page);
    // Control+Shift+F with an editor shown: the whole-book search for its selection.
    void onBookFullTextSearch(const QString& text);

public slots:
    void onEventBus(int event, void* msg);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Control+F toggles the find bar, Control+Shift+F asks for the whole-book search
    // (keys the editors leave).
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onEditStackedChanged(int index);
    void onTabMenu(int index, QMouseEvent* event);

private:
    void init();
    void initIcon();
    void buildTabMenu();
    // The icon of a chapter's tab: outline or chapter.
    QPixmap iconFor(const QSharedPointer<OneChapter>& chapter) const;
    // The record of row becomes the shown one; its editor is made once the page shows.
    void showTab(int row);
    // Connects the editor to this page and puts it in the stack.
    void attach(ChapterEdit* editor);
    // The find bar drives the editor.
    void connectFindBar(ChapterEdit* editor);
    // Drops every connection between the editor and this page, both directions.
    void detach(ChapterEdit* editor);

    QStringList pageTitles;
    int ownPage = -1;
    TabBarModel* model;
    CustomTabBar* bar;
    FindAndReplaceWidget* findAndReplaceWidget = nullptr;
    QStackedWidget* editStackedWidget;
    int initTimerId = -1;
    bool initialized = false;
    // The chapter of the record opened or adopted last: shown when the page first shows.
    QWeakPointer<OneChapter> shownChapter;
    QMenu* tabMenu = nullptr;
    QMenu* moveMenu = nullptr;
    QAction* closeAction = nullptr;
    QAction* readOnlyAction = nullptr;
    QAction* closeAllAction = nullptr;
    QAction* newPageAction = nullptr;
    QColor iconColor;
    QPixmap chapterIcon;
    QPixmap outlineIcon;
    QPixmap lockIcon;
};
