#pragma once

#include "editor/chaptersaver.h"
#include "editor/writestatistics.h"
#include "widgets/initwidget.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

class AutoMinWidthLayout;
class QBoxLayout;
class ChapterEdit;
class EditWidget;
class OneBook;
class OneChapter;
class QButtonGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class SvgToolButton;
struct TabMsg;

// The writing page of one open book, one main-window tab per book: left, a collapsible
// column with the book's catalogue panel or the more-functions panel; right, the tool bar
// bound to the chapter editor that last had the focus (of any book), the text style frame
// (made when "样式" is first checked) and up to four editor pages side by side.
//
// Chapters open through onOpenChapter (the catalogue's signal) and EVENT_OPEN_CHAPTER of
// this book: in the editor page that has the chapter, else in a page of the chapter's kind
// (chapters, related material, outlines), a new page when the only page is of another
// kind. The tool bar works on the bound editor (undo, redo, copy, export, save with its
// status; undo and redo are disabled and refused while the editor is read-only); the
// binding is a guarded pointer, so a closed tab leaves nothing dangling.
//
// The catalogue panel comes from the module above the editor: it hands its maker over
// once at start-up (setCataloguePanel), and the maker connects the panel's signals to the
// page's slots; without a maker the place stays an empty widget. The whole-book search
// comes the same way (setBookSearch): "全书检索" of the more-functions panel opens it
// without a text, Control+Shift+F in an editor page with the current editor's selection
// (and nothing when the page shows no editor).
//
// Statistics: a one-second timer splits the time into writing and idle time (nothing
// while the page is hidden); the words the editor pages count add to the statistics and
// go to the typed-words report (the program hands them to the PK room count). The day's
// writing records are uploaded once 50 words are pending, when the page is hidden with
// words pending, and when it closes.
//
// Closing: requireClose() saves every editor's unsaved text at once and waits for the
// stores (the main window asks before closing the book's tab, before closing itself and
// before a logout); a failed store keeps the page open, with the editor's failure notice
// and the text on the clipboard. Closing then purges the book's recycle bin of items older
// than a month (counted work on the pool). From its making to its close the page holds its
// book open (OpenBooks), so the book's file is not moved under it. GUI thread only.
class EditPage : public InitWidget
{
    Q_OBJECT
public:
    using PanelMaker = std::function<QWidget*(EditPage* page, const QSharedPointer<OneBook>& book)>;
    using SaveFileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& name, const QString& filter)>;

    EditPage(const QSharedPointer<OneBook>& book, QWidget* parent);
    ~EditPage() override;

    // The catalogue panel's maker; an empty maker takes it back.
    static void setCataloguePanel(const PanelMaker& maker);
    using BookSearch = std::function<void(QWidget* parent, const QSharedPointer<OneBook>& book, const QString& text)>;
    // The whole-book search's opener; an empty one takes it back.
    static void setBookSearch(const BookSearch& search);
    // Runs the whole-book search of this page's book for text (nothing without an opener).
    void openBookSearch(const QString& text);
    // Where an export asks for its file (QFileDialog::getSaveFileName unless replaced).
    static void setSaveFileChooser(const SaveFileChooser& chooser);
    // Where the size of every change of the counted characters goes (the PK room's count);
    // an empty one takes it back.
    using TypedWordsReport = std::function<void(int words)>;
    static void setTypedWordsReport(const TypedWordsReport& report);

    QSharedPointer<OneBook> getBook() const;
    QList<EditWidget*> getEditWidgets() const;
    // The editor the tool bar works on, or null.
    ChapterEdit* boundEditor() const;

    EditWidget* openChapterNewEditWidget();
    EditWidget* openChapterNewEditWidget(const TabMsg& msg);
    EditWidget* openChapterNewEditWidget(const QSharedPointer<OneChapter>& chapter);

    // Replaces the statistics' clock before anything is counted.
    void setStatisticsClock(const WriteStatistics::Clock& clock);
    const WriteStatistics& statistics() const;
    // Sends today's writing records not yet confirmed by the service.
    void uploadWordCount();
    // The statistics labels written anew.
    void initWriteMessage();

    // EditWidget::setTextStyle() or setEditConfig() on every editor page.
    void setTextStyle();
    void setEditConfig();
    // The tabs of every editor page show their chapters' current names (the catalogue
    // panel's rows changed).
    void refreshTabTitles();

    bool requireClose() override;

public slots:
    void onEventBus(int event, void* msg);
    void onOpenChapter(const QSharedPointer<OneChapter>& chapter);
    void outPutDocx(QSharedPointer<OneChapter> chapter);
    void removeEditWidget(QWidget* widget);
    // The left column's button k clicked (0 catalogue, 1 more functions).
    void onLeftButtonClicked(int id);
    // The panel of page k asked to hide: the column collapses.
    void collapseLeftColumn(int id);
    // A count of words an editor page reports (negative or 0 too).
    void onTextCountAdd(qlonglong addCount);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void setupUi();
    // The statistics frames at the right end of the tool bar.
    void addStatisticsFrames(QLayout* toolLayout);
    void setQSS();
    // The text style frame under the tool bar, made the first time "样式" is checked: the
    // page shows its text sooner without it.
    QWidget* textStylePanel();
    // Binds the tool bar to the editor, dropping the earlier binding.
    void initToolButton(ChapterEdit* editor);
    void showSaveStatus(ChapterSaver::Status status);
    // An editor page's tab moving to page index, or to a new page (EditWidget::NEW_PAGE).
    void adoptTab(const TabMsg& msg, int index);
    // Tells every editor page the titles of all and its own index.
    void showPageTitles();
    // Undo and redo as the bound editor offers them; never on a read-only editor.
    void showUndoRedo();
    // 0 the whole text, 1 the title, 2 title and text.
    void copyText(int what);

    QSharedPointer<OneBook> book;
    WriteStatistics stats;
    int timerId = -1;
    QList<EditWidget*> editWidgets;
    QPointer<ChapterEdit> bound;
    QList<QMetaObject::Connection> bindings;

    QSplitter* mainSplitter = nullptr;
    AutoMinWidthLayout* editLeft = nullptr;
    QButtonGroup* editLeftButtonGroup = nullptr;
    QStackedWidget* editLeftStack = nullptr;
    QWidget* catalogueWidget = nullptr;
    QWidget* moreFunctionsWidget = nullptr;
    QWidget* toolWidget = nullptr;
    QWidget* fontFrame = nullptr;
    QBoxLayout* topLayout = nullptr;
    QSplitter* editSplitter = nullptr;
    SvgToolButton* undoButton = nullptr;
    SvgToolButton* redoButton = nullptr;
    SvgToolButton* copyAllButton = nullptr;
    SvgToolButton* typesetButton = nullptr;
    SvgToolButton* fontStyleButton = nullptr;
    SvgToolButton* outPutDocxButton = nullptr;
    SvgToolButton* cloudDownloadButton = nullptr;
    SvgToolButton* saveButton = nullptr;
    QMenu* copyMenu = nullptr;
    QLabel* wordCount = nullptr;
    QLabel* wordSpeed = nullptr;
    QLabel* useTime = nullptr;
    QLabel* freeTime = nullptr;
};
