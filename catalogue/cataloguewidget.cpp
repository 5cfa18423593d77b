/*
 * Loads a book's volumes, chapters and outline on a worker, builds the list models on the GUI
 * thread and keeps the figures in their rows up to date. Showing the panel and replacing its book
 * both run initCatalogue(), whose completion calls buildLists() and then showFigures(). Bus events
 * later ask for new figures through refreshFigures(), which lets one job run at a time and gathers
 * further requests in allFiguresAsked and chapterFiguresAsked. The load and the figures job keep
 * the book they started with, and their completions compare it with the current one before showing
 * figures.
 */
#include "catalogue/cataloguewidget.h"

#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "catalogue/catalogueactions.h"
#include "catalogue/chapterlistdelegate.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/createbookdialog.h"
#include "catalogue/outlinelistdelegate.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "service/cloudutil.h"
#include "shell/emptydialog.h"
#include "shell/loadingdialog.h"
#include "widgets/elidedlabel.h"
#include "widgets/opacitybutton.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>

namespace {

const QString LOADING_TEXT = QStringLiteral("加载中...");

} // namespace

// Leaves words at -1 and the recycle table empty, so showFigures() touches neither the word count
// nor the recycle list after a plain load; startFigures() fills in both itself.
CatalogueWidget::Figures CatalogueWidget::loadCaches(const QSharedPointer<OneBook>& book)
{
    Figures figures;
    figures.chapters = ChapterListModel::figuresOf(book);
    figures.outline = OutlineListModel::figuresOf(book->getOutlineSub());
    return figures;
}

CatalogueWidget::CatalogueWidget(QWidget* parent, const QSharedPointer<OneBook>& book)
    : InitWidget(parent)
    , book(book)
{
    // The list models are not made here: they stay null until buildLists() or resetRecycleList()
    // has run, which is why the slots test them first.
    setupUi();
    actions = new CatalogueActions(this);
    connect(actions, &CatalogueActions::failed, this, &CatalogueWidget::showFailure);
}

CatalogueWidget::~CatalogueWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
    // A pull waiting for its job's end returns; it finds the panel gone.
    if (syncEnd) {
        syncEnd->down();
    }
    // The shared progress note lies over the window, outside the panel: nobody would
    // close it once the job ends.
    if (syncLoadingOwner == this) {
        if (syncLoading) {
            syncLoading->close();
        }
        syncLoading = nullptr;
        // The owner is a plain static pointer that outlives the panel. Left set, a later panel
        // created at the same address would take the note for its own.
        syncLoadingOwner = nullptr;
    }
    closeLoading();
}

QSharedPointer<OneBook> CatalogueWidget::getOneBook() const
{
    return book;
}

void CatalogueWidget::init()
{
    sort->hide();
    // The ids double as page indexes, because idClicked is wired straight to setCurrentIndex().
    // buildLists() also looks a button up by the book's select type, so 0, 1 and 2 must keep
    // matching the order of the stack's pages.
    chapterAndOutlineGroup->setId(chapters, 0);
    chapterAndOutlineGroup->setId(outlines, 1);
    chapterAndOutlineGroup->setId(recycles, 2);
    if (CloudUtil::isVip()) {
        uploadBookButton->setEnabled(true);
        downloadBookButton->setEnabled(true);
    }

    connect(hideButton, &QPushButton::clicked, this, &CatalogueWidget::onHideButton);
    connect(chapterListView, &QListView::clicked, this, &CatalogueWidget::onItemClicked);
    connect(chapterListView, &QListView::doubleClicked, this, &CatalogueWidget::onChapterItemDoubleClicked);
    connect(chapterAndOutlineGroup, &QButtonGroup::idClicked, catalogueStackedWidget,
            &QStackedWidget::setCurrentIndex);
    connect(outlineListView, &QListView::doubleClicked, this, &CatalogueWidget::onOutlineItemDoubleClicked);
    // A click here has two effects: the group switches the page, and the recycle list is read
    // again. Until the first click there is no recycle model at all.
    connect(recycles, &QPushButton::clicked, this, &CatalogueWidget::resetRecycleList);
    connect(recycleListView, &QListView::clicked, this, &CatalogueWidget::onItemClicked);
    connect(uploadBookButton, &QPushButton::clicked, this, &CatalogueWidget::uploadBook);
    // The lambda drops the checked flag of clicked, which a direct connection would pass on as the
    // full argument of downloadBook().
    connect(downloadBookButton, &QToolButton::clicked, this, [this] { downloadBook(false); });
    connect(bookSetting, &QPushButton::clicked, this, &CatalogueWidget::showBookDetails);
    connect(newChapterButton, &QPushButton::clicked, this, &CatalogueWidget::newChapter);
    connect(newSubsectionButton, &QPushButton::clicked, this, &CatalogueWidget::newSubsection);
    connect(chapterListView, &QListView::customContextMenuRequested, this, &CatalogueWidget::onChapterItemMenu);
    connect(outlineListView, &QListView::customContextMenuRequested, this, &CatalogueWidget::onOutlineItemMenu);
    connect(recycleListView, &QListView::customContextMenuRequested, this, &CatalogueWidget::onRecycleItemMenu);

    pullMenu = new QMenu(this);
    pullMenu->addAction(QStringLiteral("快速拉取(默认)"), this, [this] { downloadBook(false); });
    pullMenu->addAction(QStringLiteral("全量拉取(较慢)"), this, [this] { downloadBook(true); });
    downloadBookButton->setMenu(pullMenu);
    buildItemMenus();

    // Events may arrive before the first load has ended; refresh(), loadedChapter() and
    // showFigures() cope with models that are still null.
    EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG, EVENT_OPEN_CHAPTER, EVENT_CHAPTER_TEXT_CHANGED});
}

void CatalogueWidget::showEvent(QShowEvent* event)
{
    InitWidget::showEvent(event);
    initCatalogue();
}

void CatalogueWidget::setOneBook(QSharedPointer<OneBook> other)
{
    book = other;
    initCatalogue();
}

void CatalogueWidget::initCatalogue()
{
    showHeader();
    if (!book) {
        return;
    }
    showLoading();
    // The job needs its own reference: setOneBook() may replace the member while the worker still
    // reads the old book.
    const QSharedPointer<OneBook> held = book;
    // Written by the job and read by the completion, which runs after it, so the two closures can
    // share the object without a lock.
    const auto figures = QSharedPointer<Figures>::create();
    // The BookWork object is captured only for its lifetime: it lasts as long as the job's
    // closure.
    const auto load = [held, figures, work = BookWork(held)] { *figures = loadCaches(held); };
    LambdaThread::startVoid(load, this, [this, held, figures] {
        // Must come before showFigures(), since the first call creates the models that take the
        // figures. It goes by the current book, whereas the figures belong to held, so they are
        // dropped when the book was replaced during the load.
        buildLists();
        if (held == book) {
            showFigures(*figures);
        }
        closeLoading();
    });
}

void CatalogueWidget::showHeader()
{
    if (!book) {
        bookName->setText(QStringLiteral("未打开书籍"));
        bookMsg->setText(QStringLiteral("%1字").arg(0));
        return;
    }
    bookName->setText(book->getBookName());
    bookMsg->setText(QStringLiteral("%1字").arg(book->getAllWordCount(true)));
    bookImg->setPixmap(book->getBookImage().pixmap(bookImg->sizeHint()));
    const qint64 cloudId = book->getYunId();
    // An id of 0 or less counts as no cloud copy: the label is hidden and keeps its old text
    // unseen.
    bookYunId->setVisible(cloudId > 0);
    if (cloudId > 0) {
        bookYunId->setText(QStringLiteral("ID %1").arg(cloudId));
    }
}

void CatalogueWidget::showLoading()
{
    // The member holds one note only. Without this, a second load would overwrite the pointer and
    // leave the earlier note on screen with nothing to close it.
    closeLoading();
    loading = LoadingDialog::showLoading(this, LOADING_TEXT);
}

void CatalogueWidget::closeLoading()
{
    // The guarded pointer turns null once the note is deleted, so calling this without a note, as
    // the destructor may, does nothing.
    if (loading) {
        loading->close();
    }
}

void CatalogueWidget::buildLists()
{
    // The book may have been replaced by null while the load ran.
    if (!book) {
        return;
    }
    QListView* chapterView = chapterListView;
    if (!chapterDelegate) {
        chapterDelegate = new ChapterListDelegate(chapterView);
        chapterView->setItemDelegate(chapterDelegate);
    }
    if (!chapterModel) {
        chapterModel = new ChapterListModel(book, chapterView);
        chapterView->setModel(chapterModel);
        announceRowChanges(chapterModel);
        const SelectGroup select = book->checkSelectGroup();
        // Expand first: the chapter needs a row of its own before realPosition() can find it. A
        // negative row means there is nothing to scroll to.
        chapterModel->setGroupExpend(int(select.subIndex), true);
        const int row = chapterModel->realPosition(int(select.subIndex), int(select.chapIndex));
        if (row >= 0) {
            chapterView->scrollTo(chapterModel->index(row), QAbstractItemView::EnsureVisible);
        }
    } else if (chapterModel->getOneBook() != book) {
        // Reached on later loads only when the book was replaced; a model that already shows this
        // book is left alone.
        chapterModel->setOneBook(book);
    }

    QListView* outlineView = outlineListView;
    if (!outlineDelegate) {
        outlineDelegate = new OutlineListDelegate(outlineView);
        outlineView->setItemDelegate(outlineDelegate);
    }
    const QSharedPointer<OneSubsection> outline = book->getOutlineSub();
    // An existing outline model marks every call after the first. Returning here also keeps the
    // steps below, which open the last chapter and choose the page, from repeating each time the
    // panel is shown.
    if (outlineModel) {
        if (outlineModel->getOneSubsection() != outline) {
            outlineModel->setOneSubsection(outline);
        }
        return;
    }
    outlineModel = new OutlineListModel(outline, outlineView);
    outlineView->setModel(outlineModel);
    announceRowChanges(outlineModel);
    const int type = book->getSelectType();
    if (const QSharedPointer<OneChapter> chapter = book->checkSelectChapter()) {
        if (type == 1) {
            int row = -1;
            if (outline) {
                ModelLocker locker(book);
                // A chapter missing from the cache gives -1 and so an invalid index, for which the
                // view does not scroll.
                row = int(outline->getCacheChapters(false).indexOf(chapter));
            }
            outlineView->scrollTo(outlineModel->index(row), QAbstractItemView::EnsureVisible);
        }
        emit onOpenChapter(chapter);
    }
    // click() is needed rather than setChecked(): only a click makes the group emit idClicked,
    // which switches the stack. Type 1, for example, presses the outline button and shows page 1;
    // a type without a button leaves the page as it is.
    if (QAbstractButton* button = chapterAndOutlineGroup->button(type)) {
        button->click();
    }
}

// Serves both the chapter and the recycle list; the visible page decides which model is meant. The
// outline page has no groups and yields null.
void CatalogueWidget::onItemClicked(QModelIndex index)
{
    if (!index.isValid()) {
        return;
    }
    const int page = catalogueStackedWidget->currentIndex();
    GroupedListModel* model = page == 0 ? static_cast<GroupedListModel*>(chapterModel)
                              : page == 2 ? static_cast<GroupedListModel*>(recycleModel)
                                          : nullptr;
    // A row number means something only in its own model, so an index from another one must not
    // reach toggleGroup().
    if (!model || index.model() != model) {
        return;
    }
    toggleGroup(model, index);
}

void CatalogueWidget::onChapterItemDoubleClicked(QModelIndex index)
{
    if (!index.isValid() || !chapterModel || index.model() != chapterModel) {
        return;
    }
    // The pair is the volume's index and the chapter's index within it, the second being negative
    // on a volume's own row. A position of (1, 2) thus opens the third chapter of the second
    // volume, while a double click on a volume ends here.
    const GroupedListModel::Position position = chapterModel->groupAndChildPosition(index.row());
    if (position.first < 0 || position.second < 0) {
        return;
    }
    QSharedPointer<OneChapter> chapter;
    {
        // The lock covers only the lookup and is released before the signal, so the receiver does
        // not run under it. The caches may have changed since the rows were laid out: the size
        // check and value() turn an outdated position into a null chapter.
        ModelLocker locker(book);
        const QList<QSharedPointer<OneSubsection>>& volumes = book->getCacheSubs(false);
        if (position.first < volumes.size()) {
            chapter = volumes.at(position.first)->getCacheChapters(false).value(position.second);
        }
    }
    if (chapter) {
        emit onOpenChapter(chapter);
    }
}

void CatalogueWidget::onOutlineItemDoubleClicked(QModelIndex index)
{
    if (!index.isValid() || !outlineModel || index.model() != outlineModel) {
        return;
    }
    const QSharedPointer<OneSubsection> outline = outlineModel->getOneSubsection();
    QSharedPointer<OneChapter> chapter;
    if (outline) {
        ModelLocker locker(book);
        // Outlines are a flat list, so the row is directly the index in the cache; value() gives
        // null when the row is past its end.
        chapter = outline->getCacheChapters(false).value(index.row());
    }
    if (chapter) {
        emit onOpenChapter(chapter);
    }
}

void CatalogueWidget::resetRecycleList()
{
    // Removes the note of an earlier empty result, which would otherwise lie over the rows found
    // this time.
    if (emptyDialog) {
        emptyDialog->close();
        emptyDialog->deleteLater();
    }
    if (!book) {
        return;
    }
    showLoading();
    const QSharedPointer<OneBook> held = book;
    const auto found = QSharedPointer<QList<QSharedPointer<OneSubsection>>>::create();
    const auto figures = QSharedPointer<RowFigureTable>::create();
    LambdaThread::startVoid(
        [held, found, figures, work = BookWork(held)] {
            *found = held->getHasDeletedChaptersSubs();
            // The deleted chapters are read here, on the worker and before figuresOf() runs on the
            // same volumes.
            for (const QSharedPointer<OneSubsection>& volume : qAsConst(*found)) {
                volume->getDeletedChapters(true);
            }
            *figures = RecycleListModel::figuresOf(*found);
        },
        this,
        [this, found, figures] {
            // Later reads reuse the model, so the view keeps its selection model and the open
            // connections to it.
            if (recycleModel) {
                recycleModel->setDeleteSubs(*found);
            } else {
                recycleModel = new RecycleListModel(*found, recycleListView);
                recycleDelegate = new ChapterListDelegate(recycleListView);
                recycleListView->setItemDelegate(recycleDelegate);
                recycleListView->setModel(recycleModel);
            }
            // The volumes go in before their figures, so that the figures meet the rows they
            // belong to.
            recycleModel->setFigures(*figures);
            closeLoading();
            if (found->isEmpty()) {
                emptyDialog = EmptyDialog::showEmpty(recycleStatckedPage, QStringLiteral("暂无删除章节"), false);
            }
        });
}

void CatalogueWidget::announceRowChanges(QAbstractItemModel* model)
{
    // Signals are connected to a signal: the arguments of dataChanged are dropped, as
    // onRowsChanged takes none.
    connect(model, &QAbstractItemModel::dataChanged, this, &CatalogueWidget::onRowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &CatalogueWidget::onRowsChanged);
}

void CatalogueWidget::refresh()
{
    if (!book) {
        return;
    }
    // The caches are renewed before the models read them. Unlike in buildLists(), the models then
    // get the book even when it is the same one, because here the rows must be laid out again.
    book->getCacheSubs(true);
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        outline->getCacheChapters(true);
    }
    if (chapterModel) {
        chapterModel->setOneBook(book);
    }
    if (outlineModel) {
        outlineModel->setOneSubsection(book->getOutlineSub());
    }
}

void CatalogueWidget::onEventBus(int event, void* msg)
{
    if (!book) {
        return;
    }
    if (event == EVENT_OPEN_CHAPTER) {
        // The payload points to a shared pointer, so both the outer pointer and the one inside may
        // be null.
        const QSharedPointer<OneChapter>* chapter = Bus::payload<EVENT_OPEN_CHAPTER>(msg);
        if (chapter && *chapter && (*chapter)->getOneBook() == book) {
            refresh();
        }
    } else if (event == EVENT_BOOK_CLOUD_MSG && Bus::payload<EVENT_BOOK_CLOUD_MSG>(msg) == book.data()) {
        // Only the pointer is compared: the book it names may be gone (queued from a job).
        showSyncState();
        refreshFigures();
    } else if (event == EVENT_CHAPTER_TEXT_CHANGED) {
        // The payload is only an address. It is looked up among the chapters of this book, and a
        // chapter of another book finds no match and is ignored.
        if (const QSharedPointer<OneChapter> chapter = loadedChapter(Bus::payload<EVENT_CHAPTER_TEXT_CHANGED>(msg))) {
            refreshFigures(chapter);
        }
    }
}

// Compares addresses without following the one passed in, so it may belong to an object that no
// longer exists. The result is the book's own shared pointer, which keeps the chapter alive for
// the job to come.
QSharedPointer<OneChapter> CatalogueWidget::loadedChapter(const void* address) const
{
    if (!address || !chapterModel) {
        return {};
    }
    QList<QSharedPointer<OneSubsection>> volumes;
    {
        ModelLocker locker(book);
        // Copies the list under the lock; the outline volume can then be appended for the search
        // without changing the book's cache.
        volumes = book->getCacheSubs(false);
    }
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        volumes << outline;
    }
    for (const QSharedPointer<OneSubsection>& volume : qAsConst(volumes)) {
        const QList<QSharedPointer<OneChapter>>& chapters = volume->getCacheChapters(false);
        ModelLocker locker(book);
        for (const QSharedPointer<OneChapter>& chapter : chapters) {
            if (chapter.data() == address) {
                return chapter;
            }
        }
    }
    return {};
}

void CatalogueWidget::refreshFigures(const QSharedPointer<OneChapter>& chapter)
{
    if (chapter) {
        // Requests made during a job are merged: three changes to chapter A and one to chapter B
        // leave the list [A, B], and one further job handles both.
        if (!chapterFiguresAsked.contains(chapter)) {
            chapterFiguresAsked << chapter;
        }
    } else {
        allFiguresAsked = true;
    }
    if (!figuresRunning) {
        startFigures();
    }
}

// Starts the next job if something was asked for. It is entered from refreshFigures() and again
// from each job's completion, and the chain ends when both request fields are empty.
void CatalogueWidget::startFigures()
{
    if (!book || (!allFiguresAsked && chapterFiguresAsked.isEmpty())) {
        return;
    }
    figuresRunning = true;
    const bool all = allFiguresAsked;
    // A request for everything covers the single chapters too, so their list is not passed on.
    const QList<QSharedPointer<OneChapter>> chapters = all ? QList<QSharedPointer<OneChapter>>() : chapterFiguresAsked;
    // The recycle model is read here, on the GUI thread, and the job gets only the list of
    // volumes, never the model.
    const QList<QSharedPointer<OneSubsection>> recycled =
        all && recycleModel ? recycleModel->getDeleteSubs() : QList<QSharedPointer<OneSubsection>>();
    // Cleared before the job starts, so that what is asked while it runs remains for the next one.
    allFiguresAsked = false;
    chapterFiguresAsked.clear();
    const QSharedPointer<OneBook> held = book;
    const auto figures = QSharedPointer<Figures>::create();
    LambdaThread::startVoid(
        [held, all, chapters, recycled, figures, work = BookWork(held)] {
            if (all) {
                *figures = loadCaches(held);
                figures->recycle = RecycleListModel::figuresOf(recycled);
            }
            const QSharedPointer<OneSubsection> outline = held->getOutlineSub();
            for (const QSharedPointer<OneChapter>& chapter : chapters) {
                const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection();
                // The chapter's volume decides the table. A chapter without a volume is in neither
                // list and is skipped.
                if (volume && volume == outline) {
                    figures->outline.addChapter(chapter, true);
                } else if (volume) {
                    figures->chapters.addChapter(chapter, true);
                    // The volume's own row sums up its chapters, so it has to be worked out again
                    // together with the changed chapter.
                    figures->chapters.insert(volume, RowFigureTable::volumeFigures(
                                                         volume, RowFigureTable::chaptersOf(volume, false), true));
                }
            }
            figures->words = held->getAllWordCount(true);
        },
        this,
        [this, held, figures] {
            // Reset even when the book was replaced and the figures are dropped; otherwise
            // refreshFigures() would never start another job.
            figuresRunning = false;
            if (held == book) {
                showFigures(*figures);
            }
            startFigures();
        });
}

// After a job for single chapters the tables hold just the rows worked out, so one of them may be
// empty.
void CatalogueWidget::showFigures(const Figures& figures)
{
    if (chapterModel) {
        chapterModel->setFigures(figures.chapters);
    }
    if (outlineModel) {
        outlineModel->setFigures(figures.outline);
    }
    if (recycleModel && !figures.recycle.isEmpty()) {
        recycleModel->setFigures(figures.recycle);
    }
    // Only -1 means not worked out; a count of 0 is a real result and is shown.
    if (figures.words >= 0) {
        bookMsg->setText(QStringLiteral("%1字").arg(figures.words));
    }
}

void CatalogueWidget::showBookDetails()
{
    // The dialog runs a nested loop in which the panel may be deleted, so no member may be touched
    // afterwards until self has been tested.
    const QPointer<CatalogueWidget> self(this);
    runDialog(new CreateBookDialog(window(), book, QString()));
    if (self) {
        initCatalogue();
    }
}
