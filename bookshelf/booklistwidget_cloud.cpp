// The bookshelf's cloud actions and the recycle action: uploading and pulling one book,
// the whole-list cloud sync and moving a book to the recycle bin.
#include "bookshelf/booklistwidget.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/openbooks.h"
#include "bookshelf/bookdeletion.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/bookshelfgroups.h"
#include "bookshelf/bookshelfsyncplan.h"
#include "bookshelf/bookshelftexts.h"
#include "catalogue/synchandover.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "core/utils.h"
#include "service/cloudmanager.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QFileInfo>
#include <QListView>

#include <algorithm>


using namespace BookShelfTexts;

void BookListWidget::onUploadBookMenu()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    uploadBook(book);
    // The author put the book in the cloud as it is: a TXT import it was left from no
    // longer holds it back from 云端同步. A failed upload keeps the mark. A pull left
    // unfinished still holds it (its cloud chapters are not all here): the tile goes on
    // saying so, and the notice, no failure, says what went up and what is still to pull.
    const BookItemData state = book->getItemData();
    if (!self || state.busy || !state.errorText.isEmpty()) {
        return;
    }
    book->setImportUnfinished(false);
    if (!book->isPullUnfinished()) {
        return;
    }
    const QString left = BookShelfSyncPlan::leftToPull(book);
    book->updateItemData([&left](BookItemData& data) {
        data.operation = QStringLiteral("拉取云端");
        data.errorText = left;
    });
    showBookNotice(book, ToastDialog::Info, QStringLiteral("书籍《%1》已上传至云端").arg(book->getBookName()), left);
    updateBookMsg(book.data());
}

void BookListWidget::onDownloadBookMenu()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    if (book->getYunId() < 1) {
        ToastDialog::info(this, QStringLiteral("当前书籍未上传云端"));
        return;
    }
    downloadBook(book);
}

void BookListWidget::uploadBook(const QSharedPointer<OneBook>& book)
{
    const QPointer<BookListWidget> self(this);
    const QSharedPointer<SyncHandover> handover = SyncHandover::make();
    CloudManager::syncCloudBook(book, false, true, false,
                                [handover](const QSharedPointer<OneBook>&, const QList<ConflictItem>&) {
                                    handover->done.down();
                                });
    if (handover->done.wait() != 0 || !self) {
        return;
    }
    waitJobEnd(book);
    // Its cloud copy was deleted elsewhere: the book reaches the cloud again only as a new
    // cloud book, if the author wants that; else it stays here, marked failed.
    if (!self || !CloudManager::cloudCopyGone(book) || !askAuthor([this] {
            return BaseDialog::confirm(window(), QStringLiteral("上传云端"),
                                       QStringLiteral("云端书籍已被删除，是否作为新的云端书籍上传？"));
        })
        || book->getItemData().busy || !book->forgetCloudCopy()) {
        return;
    }
    uploadBook(book);
}

void BookListWidget::waitJobEnd(const QSharedPointer<OneBook>& book)
{
    if (!book->getItemData().busy) {
        return;
    }
    ThreadWait end(1);
    jobEnds.insert(book.data(), &end);
    const QPointer<BookListWidget> self(this);
    end.wait();
    if (self) {
        jobEnds.remove(book.data(), &end);
    }
}

bool BookListWidget::askAuthor(const std::function<bool()>& question)
{
    if (CloseCheck::endHeld()) {
        return false;
    }
    const QPointer<BookListWidget> self(this);
    ++asking;
    const bool accepted = question();
    if (!self) {
        return false;
    }
    --asking;
    return accepted;
}

void BookListWidget::downloadBook(const QSharedPointer<OneBook>& book, bool fullText)
{
    // The pull may rewrite chapters open in editors: their typing is stored first.
    const QPointer<BookListWidget> self(this);
    if (!OpenBooks::flush(book) || !self || book->getItemData().busy) {
        return;
    }
    const QSharedPointer<SyncHandover> handover = SyncHandover::make();
    CloudManager::syncCloudBook(book, true, false, fullText,
                                [handover](const QSharedPointer<OneBook>&, const QList<ConflictItem>& found) {
                                    handover->conflicts = found;
                                    handover->done.down();
                                });
    if (handover->done.wait() != 0 || !self) {
        return;
    }
    waitJobEnd(book);
    if (!self || handover->conflicts.isEmpty()) {
        return;
    }
    // Not resolved now (an end held meanwhile asks nothing): the conflicts wait for the
    // book's next pull.
    if (!askAuthor([this, &handover] { return runDialog(new ConflictDealDialog(handover->conflicts, this)); })
        && self) {
        CloudManager::sendBookMsg(book, false, 0, QStringLiteral("拉取云端"), QStringLiteral("存在冲突未解决"));
    }
}

bool BookListWidget::shelfRunMayStart()
{
    // The program ends once the work an end asked from outside waits for is done: no book is
    // made, pulled or pushed now, so the end does not wait for a run too.
    if (!CloseCheck::endHeld()) {
        return true;
    }
    // Beside the window's notice of the held end.
    showEndNotice(QStringLiteral("当前任务完成后程序将自动退出，不再开始云端同步"), ToastDialog::Error);
    return false;
}

void BookListWidget::syncCloud()
{
    if (!shelfRunMayStart()) {
        return;
    }
    cloudSync->setEnabled(false);
    if (cloudLoading) {
        cloudLoading->close();
    }
    cloudLoading = LoadingDialog::showLoading(this, QStringLiteral("获取云端数据中"));
    const QPointer<BookListWidget> self(this);
    CloudUtil::getCloudBooks([self](const QList<CloudBook>& list, bool ok, const QString& message) {
        if (self) {
            self->syncCloudList(list, ok, message);
        }
    });
}

void BookListWidget::syncCloudList(const QList<CloudBook>& list, bool ok, const QString& message)
{
    if (cloudLoading) {
        cloudLoading->close();
    }
    if (!ok) {
        ToastDialog::error(this, QStringLiteral("拉取云端数据失败，") + message);
        cloudSync->setEnabled(true);
        return;
    }
    // The program is closing, or an end was asked from outside while the list was fetched.
    if (Utils::isExitApp() || !shelfRunMayStart()) {
        cloudSync->setEnabled(true);
        return;
    }
    // From here the run has work queued: an end asked meanwhile waits for all of it.
    shelfRunning = true;
    // The cloud books are matched against the whole shelf: a reload that runs ends first.
    if (busy) {
        afterLoad = [this, list] { runShelf(list); };
        return;
    }
    runShelf(list);
}

void BookListWidget::runShelf(const QList<CloudBook>& list)
{
    const QPointer<BookListWidget> self(this);
    const QList<BookShelfSyncPlan::PullStep> steps = BookShelfSyncPlan::pullSteps(list, groups);
    // The recycled files by the cloud book whose deletion they still wait for, read off this
    // thread and only when a cloud book has no book on the shelf. A read cut short makes no
    // book here: it may have been deleted with its cloud copy.
    QHash<qint64, QString> recycled;
    bool recycleRead = true;
    if (std::any_of(steps.cbegin(), steps.cend(), [](const BookShelfSyncPlan::PullStep& step) {
            return step.kind == BookShelfSyncPlan::PullStep::Create;
        })) {
        recycleRead = readRecycleCloudDeletes(recycled);
        if (!self) {
            return;
        }
    }
    QSet<qint64> made;
    // A book whose pull failed is not pushed over what it failed to take in.
    QSet<const OneBook*> pullFailed;
    for (const BookShelfSyncPlan::PullStep& step : steps) {
        QSharedPointer<OneBook> pulled = step.book;
        if (step.kind == BookShelfSyncPlan::PullStep::Create) {
            // Looked at again now: a reload that runs ends first, and a book restored or
            // brought in meanwhile is pulled instead of made a second time. A wait cut short
            // makes nothing.
            const bool loaded = waitShelfLoaded();
            if (!self) {
                return;
            }
            pulled = BookShelfSyncPlan::findBookByCloudId(groups, step.cloudId);
            if (!pulled) {
                if (!loaded || !recycleRead || resendCloudDeletion(step.cloudId, recycled.value(step.cloudId))) {
                    continue;
                }
                const QSharedPointer<OneBook> book = BookManager::createOneBook(
                    step.name, CloudUtil::getUserId(), QImage(), selectGroup, true, step.cloudId, QString(), QString());
                if (!book) {
                    ToastDialog::error(this, QStringLiteral("创建本地书籍失败，云端ID[%1]，书名[%2]").arg(step.cloudId).arg(step.name));
                    continue;
                }
                insertBookToList(book);
                made.insert(step.cloudId);
                // A book new here gets every chapter's text now, not when first opened.
                downloadBook(book, true);
                if (!self) {
                    return;
                }
                continue;
            }
        } else if (step.kind != BookShelfSyncPlan::PullStep::Pull) {
            continue;
        }
        if (!pulled->getItemData().busy && BookShelfSyncPlan::onShelf(groups, pulled)) {
            downloadBook(pulled);
            if (self && !pulled->getItemData().errorText.isEmpty()) {
                pullFailed.insert(pulled.data());
            }
        }
        if (!self) {
            return;
        }
    }
    // A copy of the groups: a reload during the waits replaces the list.
    const QList<BookGroup> copy = groups;
    QList<QSharedPointer<OneBook>> heldBack;
    for (const QSharedPointer<OneBook>& book : BookShelfSyncPlan::pushBooks(copy, made, pullFailed, &heldBack)) {
        if (!book->getItemData().busy && BookShelfSyncPlan::onShelf(groups, book)) {
            uploadBook(book);
        }
        if (!self) {
            return;
        }
    }
    // The books left out say why on their tiles (a pull in this run may have cleared what
    // they showed), unless the author let one in meanwhile or a job works on it.
    for (const QSharedPointer<OneBook>& book : std::as_const(heldBack)) {
        const QString why = BookShelfSyncPlan::whyHeldBack(book);
        if (why.isEmpty() || !BookShelfSyncPlan::onShelf(groups, book)) {
            continue;
        }
        bool marked = false;
        book->updateItemData([&why, &marked](BookItemData& data) {
            if (!data.busy) {
                data.operation = QStringLiteral("云端同步");
                data.progress = 0;
                data.errorText = why;
                marked = true;
            }
        });
        if (marked) {
            Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        }
    }
    cloudSync->setEnabled(true);
    shelfRunning = false;
    // An end asked from outside that the run held back comes now, unless a book still
    // holds it.
    CloseCheck::endMayCome();
}

void BookListWidget::onDeleteBook()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QString name = book->getBookName();
    const QPointer<BookListWidget> self(this);
    if (!BaseDialog::confirm(window(), QStringLiteral("移动书籍至回收站"),
                             QStringLiteral("您是否确定要将书籍《%1》移动至回收站？").arg(name))
        || !self) {
        return;
    }
    const qint64 cloudId = book->getYunId();
    const bool deleteCloud =
        cloudId > 0
        && BaseDialog::confirm(window(), QStringLiteral("删除云端数据"),
                               QStringLiteral("您是要同时删除数据《%1》的云端数据？").arg(name));
    // A job may have started on the book while the questions waited, or a deletion ended.
    if (!self || !BookShelfSyncPlan::onShelf(groups, book) || !bookCanDoSomething(book)) {
        return;
    }
    // From here the book is busy until its file moved or the move was refused: nothing
    // reaches it meanwhile, and an end or a sign-out waits for the job, cloud answer too.
    BookDeletion* deletion = trackDeletion(new BookDeletion(book, deleteCloud ? cloudId : 0, this));
    // The writing page closes before the file moves, storing its typing; a page that
    // refuses to close keeps the book where it is (the job looks before the rename).
    Bus::post<EVENT_BOOK_DELETED>(book);
    if (self) {
        deletion->start();
    }
}

bool BookListWidget::readRecycleCloudDeletes(QHash<qint64, QString>& found)
{
    struct Read {
        QHash<qint64, QString> pending;
        ThreadWait done{1};
    };
    const auto read = QSharedPointer<Read>::create();
    const qint64 userId = CloudUtil::getUserId();
    LambdaThread::startVoid(
        [read, userId] {
            read->pending = BookManager::getRecycleCloudDeletes(userId);
            read->done.down();
        },
        nullptr, nullptr);
    if (read->done.wait() != 0) {
        return false;
    }
    found = read->pending;
    return true;
}

bool BookListWidget::waitShelfLoaded()
{
    if (!busy) {
        return true;
    }
    const QPointer<BookListWidget> self(this);
    ThreadWait loaded(1);
    loadEnds << &loaded;
    const bool done = loaded.wait() == 0;
    if (self) {
        loadEnds.removeAll(&loaded);
    }
    return done;
}

bool BookListWidget::resendCloudDeletion(qint64 cloudId, const QString& recycledPath)
{
    if (recycledPath.isEmpty()) {
        return false;
    }
    // Its deletion is under way already.
    if (deletionRuns(cloudId)) {
        return true;
    }
    // Read again from the file just before the resend: a book restored meanwhile, or whose
    // mark a confirmed deletion cleared, asks for nothing. A file still there that cannot be
    // read makes nothing here either.
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(recycledPath));
    if (!book) {
        return QFileInfo::exists(recycledPath);
    }
    if (book->getUserId() != CloudUtil::getUserId() || book->getCloudDeletePending() != cloudId) {
        return false;
    }
    trackDeletion(new BookDeletion(book, cloudId, this))->resumeCloud();
    return true;
}

BookDeletion* BookListWidget::trackDeletion(BookDeletion* deletion)
{
    deletions << deletion;
    connect(deletion, &BookDeletion::moved, this, [this, deletion](bool ok) { bookDeletionMoved(deletion, ok); });
    connect(deletion, &BookDeletion::finished, this, [this, deletion](bool ok, const QString& message) {
        bookDeletionFinished(deletion, ok, message);
    });
    return deletion;
}

bool BookListWidget::deletionRuns(qint64 cloudId) const
{
    return std::any_of(deletions.cbegin(), deletions.cend(), [cloudId](const QPointer<BookDeletion>& deletion) {
        return deletion && deletion->cloudId() == cloudId;
    });
}

void BookListWidget::bookDeletionMoved(BookDeletion* deletion, bool ok)
{
    const QSharedPointer<OneBook> book = deletion->book();
    if (!ok) {
        ToastDialog::error(this, QStringLiteral("移动书籍《%1》至回收站失败，%2").arg(deletion->bookName(), deletion->refusal()));
        updateBookMsg(book.data());
        updateBookGroup();
        return;
    }
    ToastDialog::success(this, QStringLiteral("移动书籍《%1》至回收站成功").arg(deletion->bookName()));
    closeBookNotice(book.data());
    removeBookFromList(book);
    updateBookGroup();
}

void BookListWidget::bookDeletionFinished(BookDeletion* deletion, bool ok, const QString& message)
{
    deletions.removeAll(deletion);
    if (deletion->isMoved() && deletion->cloudId() > 0) {
        ToastDialog::showToastDialog(this,
                                     QStringLiteral("删除书籍《%1》的云端数据%2")
                                         .arg(deletion->bookName(),
                                              ok ? QStringLiteral("成功") : QStringLiteral("失败") + message),
                                     ok ? ToastDialog::Success : ToastDialog::Error);
    }
    // An end asked from outside that the deletion held back comes now, unless other work
    // still holds it.
    letEndCome();
}

void BookListWidget::removeBookFromList(const QSharedPointer<OneBook>& book)
{
    if (model && model->getItems()) {
        const qsizetype row = model->getItems()->indexOf(book);
        if (row >= 0) {
            model->removeRows(int(row), 1);
            return;
        }
    }
    for (BookGroup& group : groups) {
        group.books.removeAll(book);
    }
}
