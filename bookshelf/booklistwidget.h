#pragma once

#include "books/bookgroup.h"
#include "shell/toastdialog.h"
#include "widgets/emptywidget.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

class BookDeletion;
class BookGroupButton;
class CreateBookFromTxtThread;
class CloudBook;
class ThreadWait;
class BookListDelegate;
class BookListModel;
class LoadingDialog;
class OneBook;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QHBoxLayout;
class QListView;
class QMenu;
class QVBoxLayout;
class SvgPushButton;
struct BookItemData;

// The bookshelf of the home page: a row of group buttons ("默认" for the default group)
// beside "云端同步" and "新建书籍", and the books of the selected group as tiles.
//
// Loading: every show reloads all books of the signed-in user on the thread pool behind a
// loading note (BookShelfGroups::load, which also computes the word counts and cloud states
// of the group about to show); the completion replaces the group list, which owns the open
// books of the shelf, and rebuilds: group buttons, the shown group (the stored selection,
// else the default group), its order (sort types of BookShelfGroups, stored under
// "BookListView"/"sortType"), the empty state, and EVENT_RECENT_BOOK_CHANGED with the book
// written last. A reload or rebuild asked for while one runs is dropped; the running load
// ends with a rebuild of its own. A group click stores "BookListView"/"selectBookGroup" and
// reloads; moving books, renaming and dissolving groups select and store the group that
// received the books, so the next start shows it too. The page's first load also removes
// the snapshots that backup exports of a killed run left in the user's folder
// (BookTransfer::removeLeftSnapshots).
//
// Books: a click opens the book in its writing page (EVENT_OPEN_BOOK). The context menu
// opens, edits, moves, uploads, pulls, recycles and exports the book under the pointer
// (TXT, DOCX, EPUB, a backup copy of its file), and refreshes, creates books, imports (TXT,
// backup file), sorts and opens the book recycle bin whatever is selected. "云端同步"
// reconciles every book with the user's cloud list. Before a pull or a move to the recycle
// bin the book's open editors store their typing (the move closes its writing page through
// EVENT_BOOK_DELETED first). Exports show their progress on the book's tile (its status
// record and EVENT_BOOK_CLOUD_MSG), and each import and export ends with a toast; the work
// runs off the GUI thread (BookTransfer). Work that needs
// a background job on a book is refused while the book's status record says busy, and the
// window may not close while any book is busy or a 云端同步 run works (a notice says so).
// An end asked from outside the program (a signal) is held back the same way, with a toast
// on the window that the program ends when the book (or the whole run) is done, and comes as
// soon as that work ends, failed or not (CloseCheck::holdEnd, CloseCheck::endMayCome): every
// job that marks a book busy ends through EVENT_BOOK_CLOUD_MSG, a TXT import (held from the
// choice of its file, before its book shows) at its finish, and the run at its own end. The
// toast shows once for the work it names, however often the end is asked meanwhile, at the
// bottom of the window with the refusal of a 云端同步 pressed meanwhile (showEndNotice).
//
// Events: EVENT_BOOK_CLOUD_MSG of a shelf book (pointers of books not on the shelf are never
// followed), once its job ended, recomputes its figures or, after a failure, gives it the
// error state and a sticky toast (showBookNotice), and then has the model announce its tile
// anew;
// EVENT_BOOK_LIST_CHANGED naming the shown group reloads; a skin switch rebuilds the menus.
//
// Flows that wait in nested loops (dialogs, menus, pulls) hold the page by a guarded pointer
// and end quietly when it is gone. GUI thread only.
class BookListWidget : public EmptyWidget
{
    Q_OBJECT
public:
    explicit BookListWidget(QWidget* parent = nullptr);
    ~BookListWidget() override;

    // Reloads all books on the pool.
    void updateBook();
    // Rebuilds buttons, the shown list, its order and the empty state from memory.
    void updateBookGroup();
    // Has the model read the figures of that book again when its tile shows.
    void updateBookMsg(OneBook* book);
    // True unless a job works on the book; then the busy toast.
    bool bookCanDoSomething(const QSharedPointer<OneBook>& book);
    bool requireClose() override;
    void setQSS();

    const QList<BookGroup>& getGroups() const;
    // The book of the first selected tile, or null.
    QSharedPointer<OneBook> selectedBook() const;

    // Menus (rebuilt on every skin change) and the actions behind them.
    void initMenu();
    void showContextMenu(const QPoint& pos);
    void onOpenBook();
    void onModifyBook();
    void newBook();
    void openRecycleBin();

    // Cloud and recycle actions on the selected book (booklistwidget_cloud.cpp). An upload
    // that ended without error lines clears the book's mark of an unfinished TXT import,
    // so 云端同步 takes the book from then on; a book 云端同步 leaves out for such a mark
    // (or for a pull left unfinished) says why in its status record after the run. A book
    // still half pulled after its upload keeps its tile's error state, and a plain notice
    // (not an error) says that it went up and what is still to pull
    // (BookShelfSyncPlan::leftToPull).
    void onUploadBookMenu();
    void onDownloadBookMenu();
    // Moves the selected book to the recycle bin after asking, as a job of the book
    // (BookDeletion): busy from the answers on, its writing page closes first (storing its
    // typing; a page still open keeps the book where it is), the file moves once no work on
    // it runs, and its cloud copy, when the user also asks for that, is deleted only once
    // the local file moved. One toast for the move, one for the cloud answer; an end or a
    // sign-out waits for both. No 云端同步 takes that cloud book in again while its book is
    // in the recycle bin: one whose deletion was cut (the program killed, the service
    // refusing) sends it again.
    void onDeleteBook();
    // Pushes the book to its cloud copy and waits in a nested loop for the end.
    void uploadBook(const QSharedPointer<OneBook>& book);
    // Stores the typing of the book's open editors, pulls the book (every chapter's text
    // when fullText), waits for the end and lets the author resolve conflicts; postponed
    // ones leave the book in error ("存在冲突未解决").
    void downloadBook(const QSharedPointer<OneBook>& book, bool fullText = false);
    // The whole-list cloud sync behind "云端同步": the cloud list is fetched, every cloud
    // book pulled (made here first when no shelf book has its id), then every other book
    // pushed but those whose pull just failed, one book after the other
    // (BookShelfSyncPlan); a book whose cloud copy is gone asks the author each run. The
    // button stays disabled until the run ends. A book made here carries its cloud id and
    // the mark of a pull not finished from the start, so however the run is cut, the next
    // run fills it. While an end asked from outside waits for work under way
    // (CloseCheck::endHeld) no run starts, pressed then or with its list coming then, and a
    // toast says why; a list that comes once the program is closing does nothing.
    void syncCloud();

    // Groups and order.
    void onGroupButtonClicked(QAbstractButton* button);
    void onShowGroupMenu(QAbstractButton* button);
    void renameGroup(int index);
    void dissolveGroup(int index);
    void onChangeBookGroupTriggered(QAction* action);
    void onSortTypeChanged(QAction* action);

    // Imports and exports (the "导出" and "导入" submenus).
    void outputTxt(bool singleFile);
    void outputDocx();
    void outputEpub();
    void outputGvb();
    void importTxt();
    void importGvb();
    // Appends the book to the group of its group name (when there is one) and rebuilds.
    void insertBookToList(const QSharedPointer<OneBook>& book);

    // Where the imports and exports ask for a path (QFileDialog unless replaced); an
    // empty answer cancels.
    enum class FileAsk { Save, Open, Folder };
    using FileChooser = std::function<QString(QWidget* parent, FileAsk kind, const QString& caption,
                                              const QString& start, const QString& filter)>;
    static void setFileChooser(const FileChooser& chooser);

    QMenu* getMenu() const;
    QMenu* getMoveMenu() const;
    QMenu* getSortMenu() const;

public slots:
    void onEventBus(int event, void* msg);

protected:
    void init() override;
    void showEvent(QShowEvent* event) override;

private:
    // The cloud list of syncCloud came: the run starts, unless the list is an error or an
    // end is near (then nothing is done).
    void syncCloudList(const QList<CloudBook>& list, bool ok, const QString& message);
    // The run over the cloud list, once no reload runs.
    void runShelf(const QList<CloudBook>& list);
    // Reads the cloud deletions the recycled books wait for (cloud id -> recycled file) on
    // the pool, waiting in a nested loop; false when the wait was cut short.
    bool readRecycleCloudDeletes(QHash<qint64, QString>& found);
    // Waits in a nested loop for the reload that runs, if one does; false when the wait was
    // cut short (the page may be gone then).
    bool waitShelfLoaded();
    // Sends again the cut deletion of that cloud book when the recycled file at path still
    // holds it now (a file that cannot be read counts as holding it); true when the cloud
    // book is not to be made here.
    bool resendCloudDeletion(qint64 cloudId, const QString& recycledPath);
    // Follows the deletion until it ends (closeWaitsFor, its toasts); returns it.
    BookDeletion* trackDeletion(BookDeletion* deletion);
    // Whether a deletion of that cloud book runs.
    bool deletionRuns(qint64 cloudId) const;
    // A deletion's move came or was refused; the deletion ended (after the cloud answer).
    void bookDeletionMoved(BookDeletion* deletion, bool ok);
    void bookDeletionFinished(BookDeletion* deletion, bool ok, const QString& message);
    // Takes the book out of its group (through the model when it shows).
    void removeBookFromList(const QSharedPointer<OneBook>& book);
    // After a sync job handed over its result: waits in a nested loop until the job has
    // also marked the book idle, so the next step sees its final state.
    void waitJobEnd(const QSharedPointer<OneBook>& book);
    // True unless an end asked from outside waits for work under way; then a toast says
    // why no 云端同步 run starts.
    bool shelfRunMayStart();
    // Puts a question of a cloud action to the author (true: accepted). While it is up, a
    // whole-shelf run holds no end back; while an end is held, it is not asked (false).
    bool askAuthor(const std::function<bool()>& question);
    // Whether a whole-shelf run holds the window open (and an end asked from outside).
    bool shelfRunHolds() const;
    // Work on the shelf ended: an end asked from outside that it held may come, unless a
    // whole-shelf run holds it (that comes at the run's end).
    void letEndCome() const;
    // What the page waits for before the window may close (the whole-shelf run, else the
    // first busy book, else a deletion waiting for its cloud answer, else a TXT import still
    // reading its file), or an empty string.
    QString closeWaitsFor() const;
    QMenu* makeExportMenu(QMenu* parent);
    QMenu* makeImportMenu(QMenu* parent);
    QString askPath(FileAsk kind, const QString& caption, const QString& start, const QString& filter);
    // Selects the group named name (empty: the default group) and stores the choice.
    void showGroup(const QString& name);
    // Rebuilds the move-to-group submenu's group entries.
    void fillMoveMenu();
    // The failure of the book's last job, or what still holds it back: the tile's error
    // state and a sticky toast of that type at the bottom right of the window, heading over
    // the lines, which replaces the book's earlier one.
    void showBookNotice(const QSharedPointer<OneBook>& book, ToastDialog::Type type, const QString& heading,
                        const QString& lines);
    // Closes the book's sticky toast, if one is shown (a later job of the book ended well).
    void closeBookNotice(const OneBook* book);
    // A notice of an end asked from outside (what it waits for, why no 云端同步 run starts),
    // on the window whichever page it shows: in one column at its bottom, clear of the
    // shelf's header buttons and of the pages' tool bars, fading as the ordinary notices do.
    void showEndNotice(const QString& text, ToastDialog::Type type);

    // Builds the widgets below with the object names the sheet
    // ":/res/skin/mainwindow/page/main/booklist.qss" addresses. Group buttons go into
    // groupLayout before its last two items (the spacer and the header buttons).
    void setupUi();

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* groupWidget = nullptr;
    QHBoxLayout* groupLayout = nullptr;
    QHBoxLayout* menuLayout = nullptr;
    SvgPushButton* cloudSync = nullptr;
    SvgPushButton* newBookButton = nullptr;
    QListView* bookListView = nullptr;

    QList<BookGroup> groups;
    BookListDelegate* delegate = nullptr;
    BookListModel* model = nullptr;
    QButtonGroup* buttonGroup;
    QList<QPointer<BookGroupButton>> groupButtons;
    QString selectGroup;
    int sortType = 0;
    QMenu* menu = nullptr;
    QMenu* moveMenu = nullptr;
    QMenu* groupMenu = nullptr;
    QMenu* sortMenu = nullptr;
    // The entries that act on the selected book, shown only with one.
    QList<QAction*> bookActions;
    QPointer<LoadingDialog> loading;
    QPointer<LoadingDialog> cloudLoading;
    // The waits of waitJobEnd by book, counted down by the book's idle status message.
    QMultiHash<const OneBook*, ThreadWait*> jobEnds;
    // The sticky toast of each book whose last job failed or that is still not whole.
    QHash<const OneBook*, QPointer<ToastDialog>> bookNotices;
    // Work that waits for the running reload to end (a cloud list that came during it).
    std::function<void()> afterLoad;
    // The waits of waitShelfLoaded, counted down when the reload ends.
    QList<ThreadWait*> loadEnds;
    bool busy = false;
    // A load has started on this page.
    bool loadedOnce = false;
    // A whole-shelf run is under way from its cloud list's arrival to its last push.
    bool shelfRunning = false;
    // Questions of cloud actions up at the moment.
    int asking = 0;
    // The deletions from the author's answers to their end.
    QList<QPointer<BookDeletion>> deletions;
    // The TXT imports from the choice of their file to their end.
    QList<QPointer<CreateBookFromTxtThread>> imports;
};
