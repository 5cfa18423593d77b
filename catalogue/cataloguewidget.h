#pragma once

#include "catalogue/rowfigures.h"
#include "widgets/initwidget.h"

#include <QModelIndex>
#include <QPointer>
#include <QSharedPointer>

class CatalogueActions;
class ChapterListDelegate;
class ChapterListModel;
class ElidedLabel;
class EmptyDialog;
class LoadingDialog;
class OneBook;
class OneChapter;
class OpacityButton;
class OutlineListDelegate;
class OutlineListModel;
class GroupedListModel;
class QAbstractItemModel;
class QAction;
class QButtonGroup;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class RecycleListModel;
class SvgPushButton;
class SvgToolButton;
class ThreadWait;
class ToastDialog;

// The catalogue panel of one open book, in the left column of its writing page: a header
// (cover, name, word count, cloud id, the tool buttons) over three pages: the chapter
// list (volumes and their chapters), the outline list and the recycle list.
//
// Loading: every show refreshes the header and reads the book's volumes, chapters and
// outlines into the book model's caches on the thread pool behind a loading note; the
// first completion builds the lists' models and delegates (kept for the panel's life),
// expands and scrolls to the chapter edited last and asks the writing page to open it
// (onOpenChapter), on the chapter or the outline page as it was. The recycle list is read
// anew on every click of "回收站" (one model and one selection model for the panel's life).
// EVENT_OPEN_CHAPTER of the book re-lays the lists out.
//
// Figures: what the rows show (names, word counts, cloud states) are worked out on the pool
// with the load, and with the header's word count again, one job at a time, on every
// EVENT_BOOK_CLOUD_MSG of the book (all of them) and on EVENT_CHAPTER_TEXT_CHANGED of one
// of its chapters (that chapter and its volume); the models announce what changed.
//
// Cloud: upload and pull (quick, or full after a confirmation) run the sync engine on the
// book, refused while a job works on it and, for a pull, without cloud copy; open editors
// of the book store their typing before a pull. A pull waits in a nested loop for the
// engine and then hands its conflicts to the sync conflict dialog. The progress of every
// job on the book (EVENT_BOOK_CLOUD_MSG) shows in one progress note shared by the panels of
// all books, and a finished job without error in one "%1完成" toast at a time. Event
// pointers of other books are never followed.
//
// Item actions (CatalogueActions decides and does them): "新建章节" adds a chapter to the
// selected row's volume or the last one on the chapter page and an outline on the other
// pages, "新建分卷" a volume; the new row's title is then edited at once. The context menus
// of the chapter and outline lists open, expand, delete (after a confirmation at the
// click), retitle, copy, show the history of and export their rows; the recycle list's
// restores or purges its row. Failures show as toasts on the list's page.
//
// Flows that wait in nested loops (the pull, its confirmation, the book details dialog,
// the context menus, the delete confirmation, the history dialog) hold the panel by a guarded pointer and end quietly when it is gone. GUI thread only.
class CatalogueWidget : public InitWidget
{
    Q_OBJECT
public:
    CatalogueWidget(QWidget* parent, const QSharedPointer<OneBook>& book);
    ~CatalogueWidget() override;

    QSharedPointer<OneBook> getOneBook() const;

    // What the lists and the header show, worked out on the pool.
    struct Figures {
        RowFigureTable chapters; // the chapter list
        RowFigureTable outline;  // the outline list
        RowFigureTable recycle;  // the recycle list
        qint64 words = -1;       // the book's word count; -1 when not worked out
    };

    // Reloads the header and the caches; the models shown take the book too.
    void initCatalogue();
    // The load's job: reads the book's volumes, their chapters and the outline into the
    // book model's caches and works out the figures of the chapter and outline lists (the
    // header counts the words itself when shown). Any thread.
    static Figures loadCaches(const QSharedPointer<OneBook>& book);
    // The load's completion on the GUI thread: on the first call builds the lists'
    // models and delegates, expands and scrolls to the chapter edited last, emits
    // onOpenChapter with it and shows its page; later calls only hand a replaced book to
    // the models.
    void buildLists();
    // Reads the recycle bin again and shows it, or "暂无删除章节" when it is empty.
    void resetRecycleList();
    // Re-sorts the book's cached lists and lays the chapter and outline lists out again.
    void refresh();

    // True unless a job works on the book; then the busy toast.
    bool bookCanDoSomething();
    // Uploads the book; its progress arrives as EVENT_BOOK_CLOUD_MSG. When the service says
    // the book's cloud copy was deleted elsewhere, asks whether it goes up as a new cloud
    // book (yes forgets the old cloud ids and uploads again). An upload that ended without
    // error lines clears the book's mark of an unfinished TXT import.
    void uploadBook();
    // Pulls the book (every chapter text when full, after a confirmation) and waits for
    // the sync engine, then shows the conflicts it found.
    void downloadBook(bool full);
    // The book details dialog over the window, then initCatalogue().
    void showBookDetails();

signals:
    void onHideButton();
    void onOpenChapter(QSharedPointer<OneChapter> chapter);
    void onOutPutDocx(QSharedPointer<OneChapter> chapter);
    // The chapter or outline list shows its rows anew (a rename, a pull, new figures): the
    // names shown elsewhere (the writing page's tabs) may have changed.
    void onRowsChanged();

public slots:
    void setOneBook(QSharedPointer<OneBook> book);
    void onItemClicked(QModelIndex index);
    void onChapterItemDoubleClicked(QModelIndex index);
    void onOutlineItemDoubleClicked(QModelIndex index);
    void onEventBus(int event, void* msg);
    void newChapter();
    void newSubsection();
    void onChapterItemMenu(QPoint pos);
    void onOutlineItemMenu(QPoint pos);
    void onRecycleItemMenu(QPoint pos);
    // The chapter history dialog of the current chapter (chapter page) or outline.
    void showChapterHistory();
    void deleteCloudSub(QString name, qlonglong subId);
    void deleteCloudChap(QString name, int subType, qlonglong subId, qlonglong chapId);

protected:
    void init() override;
    void showEvent(QShowEvent* event) override;

private:
    // The list model's changes of rows shown come out as onRowsChanged.
    void announceRowChanges(QAbstractItemModel* model);
    // The header from the book.
    void showHeader();
    // Closes the panel's loading note, if any, and shows a new one.
    void showLoading();
    void closeLoading();
    // The progress and the end of a job on the book.
    void showSyncState();
    // After a job on the book handed its result over: waits until its progress note has
    // closed; false when the panel went meanwhile or the wait was cut.
    bool waitSyncEnd(const QSharedPointer<OneBook>& job);
    // Asks for the figures of every list, or of the chapter and its volume, to be worked
    // out on the pool; a job already running is followed by one more for what was asked
    // meanwhile.
    void refreshFigures(const QSharedPointer<OneChapter>& chapter = QSharedPointer<OneChapter>());
    void startFigures();
    // Hands the figures to the models and the word count to the header.
    void showFigures(const Figures& figures);
    // The book's loaded chapter object at that address, else null.
    QSharedPointer<OneChapter> loadedChapter(const void* address) const;

    // One context menu of the chapter or the outline list and its entries.
    struct ItemMenu {
        QMenu* menu = nullptr;
        QAction* open = nullptr;
        QAction* remove = nullptr;
        QAction* rename = nullptr;
        QAction* copy = nullptr;
        QAction* content = nullptr;
        QAction* title = nullptr;
        QAction* history = nullptr;
        QAction* exportDocx = nullptr; // chapter list only
        QAction* newChapter = nullptr;
        QAction* newSubsection = nullptr; // chapter list only
    };
    // Builds the context menus of the chapter and the outline list.
    void buildItemMenus();
    // Gives the menu's icons the colours of the skin shown now.
    void tintItemMenu(const ItemMenu& entries);
    // Shows the context menu of the chapter or the outline list at the cursor and runs
    // the chosen entry on the selected row.
    void runItemMenu(bool outline, QPoint pos);
    // Asks at pos of the list whether to delete the row's item, then deletes it.
    void deleteItem(bool outline, int row, QPoint pos);
    // Expands or collapses the group row's volume; the other grouped list follows.
    void toggleGroup(GroupedListModel* model, const QModelIndex& index);
    // Focuses the new row of the list, selects it and starts editing its title.
    static void startEditing(QListView* view, const QModelIndex& index);
    // The failure of an action as an error toast on its list's page.
    void showFailure(int page, const QString& text);

    // Builds the widgets below with the object names the style sheets address: the tool
    // row, the book's header, the three page buttons and the stack of the chapter, outline
    // and recycle lists.
    void setupUi();

    SvgPushButton* bookSetting = nullptr;
    SvgPushButton* uploadBookButton = nullptr;
    SvgToolButton* downloadBookButton = nullptr;
    QLabel* bookYunId = nullptr;
    SvgPushButton* hideButton = nullptr;
    QLabel* bookImg = nullptr;
    ElidedLabel* bookName = nullptr;
    QLabel* bookMsg = nullptr;
    QPushButton* newChapterButton = nullptr;
    QPushButton* newSubsectionButton = nullptr;
    QPushButton* chapters = nullptr;
    QPushButton* outlines = nullptr;
    QPushButton* recycles = nullptr;
    QButtonGroup* chapterAndOutlineGroup = nullptr;
    OpacityButton* sort = nullptr;
    QStackedWidget* catalogueStackedWidget = nullptr;
    QWidget* chapterStatckedPage = nullptr;
    QWidget* outlineListStatckedPage = nullptr;
    QWidget* recycleStatckedPage = nullptr;
    QListView* chapterListView = nullptr;
    QListView* outlineListView = nullptr;
    QListView* recycleListView = nullptr;

    QSharedPointer<OneBook> book;
    ChapterListModel* chapterModel = nullptr;
    ChapterListDelegate* chapterDelegate = nullptr;
    OutlineListModel* outlineModel = nullptr;
    OutlineListDelegate* outlineDelegate = nullptr;
    RecycleListModel* recycleModel = nullptr;
    ChapterListDelegate* recycleDelegate = nullptr;
    QMenu* pullMenu = nullptr;
    ItemMenu chapterItemMenu;
    ItemMenu outlineItemMenu;
    CatalogueActions* actions = nullptr;
    QPointer<EmptyDialog> emptyDialog;
    QPointer<LoadingDialog> loading;
    // Whether the last progress of the book said busy.
    bool syncBusy = false;
    // Set while an upload or a pull waits for the book's job to report its end.
    ThreadWait* syncEnd = nullptr;
    // The figures asked for while a job works them out.
    bool figuresRunning = false;
    bool allFiguresAsked = false;
    QList<QSharedPointer<OneChapter>> chapterFiguresAsked;

    // Shared by the panels of all books: the progress note on screen and the panel that
    // showed it, and the last "%1完成" toast.
    static QPointer<LoadingDialog> syncLoading;
    static const CatalogueWidget* syncLoadingOwner;
    static QPointer<ToastDialog> finishedToast;
};
