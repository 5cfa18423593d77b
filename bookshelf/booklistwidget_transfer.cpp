/*
 * Exports take the selected book, ask for a target, check the book again because the dialog may
 * have let things change, and only then start a background job. TXT jobs run on threads that
 * BookManager makes and report through signals. The other jobs go through LambdaThread, whose
 * worker returns a heap object that the finishing callback on the widget takes over and frees.
 * Workers get copies of what they need and never touch the widget. Between start and end, the TXT,
 * DOCX and EPUB exports send status messages for the book, which endStatus must close on success
 * and failure alike.
 */
#include "bookshelf/booklistwidget.h"

#include "books/bookmanager.h"
#include "books/createbookfromtxtthread.h"
#include "books/onebook.h"
#include "books/outputbooktxtthread.h"
#include "bookshelf/bookdeletion.h"
#include "bookshelf/bookshelfgroups.h"
#include "bookshelf/bookshelftexts.h"
#include "bookshelf/booktransfer.h"
#include "core/appconfig.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "service/cloudmanager.h"
#include "service/cloudutil.h"
#include "shell/toastdialog.h"

#include <QBuffer>
#include <QFileDialog>
#include <QMenu>

// The bookshelf's imports and exports: the "导出" and "导入" submenus, the file dialogs and
// the jobs behind them, with progress on the book's tile and a result toast.

using namespace BookShelfTexts;

namespace {

// One chooser serves all widgets. As a function-local static it is built on the first call, and
// returning a reference lets setFileChooser replace it in place.
BookListWidget::FileChooser& fileChooser()
{
    static BookListWidget::FileChooser chooser = [](QWidget* parent, BookListWidget::FileAsk kind,
                                                    const QString& caption, const QString& start,
                                                    const QString& filter) {
        switch (kind) {
        case BookListWidget::FileAsk::Save:
            return QFileDialog::getSaveFileName(parent, caption, start, filter);
        case BookListWidget::FileAsk::Open:
            return QFileDialog::getOpenFileName(parent, caption, start, filter);
        case BookListWidget::FileAsk::Folder:
            break;
        }
        // Reached only for Folder, which breaks out of the switch. The filter is unused here,
        // since a directory dialog takes none.
        return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly);
    };
    return chooser;
}

const QString TXT_FILTER = QStringLiteral("文本文件(*.txt)");
const QString GVB_FILTER = QStringLiteral("Gavro写作书籍文件(*.gvb)");
const QString EXPORT_START = QStringLiteral("正在导出书籍稍后...");
constexpr ToastDialog::Layout STICKY = ToastDialog::Layout(ToastDialog::Bottom | ToastDialog::Right);

// A status step of the export, from any thread.
BookTransfer::Progress statusStep(const QSharedPointer<OneBook>& book)
{
    // The callback holds its own shared pointer, so the book stays alive for as long as a worker
    // keeps the callback.
    return [book](float progress, const QString& message) {
        CloudManager::sendBookMsg(book, true, progress, message, QString());
    };
}

// Counterpart of sendBookMsgStart: it sends false where the steps send true, with no progress or
// text. A job that sent a start has to reach this on failure too, or the book would go on showing
// it as running.
void endStatus(const QSharedPointer<OneBook>& book)
{
    CloudManager::sendBookMsg(book, false, 0, QString(), QString());
}

} // namespace

// Takes effect for all bookshelf widgets from the next askPath on. The chooser must be callable,
// because askPath invokes it without a check, and the swap has no lock.
void BookListWidget::setFileChooser(const FileChooser& chooser)
{
    fileChooser() = chooser;
}

// The default dialogs run their own event loop, so this widget may be destroyed before the call
// returns. Callers therefore keep a QPointer to it and test that before they use any member.
QString BookListWidget::askPath(FileAsk kind, const QString& caption, const QString& start, const QString& filter)
{
    return fileChooser()(this, kind, caption, start, filter);
}

QMenu* BookListWidget::makeExportMenu(QMenu* parent)
{
    auto* exportMenu = new QMenu(QStringLiteral("导出"), parent);
    // The lambdas are needed: QAction::triggered carries a checked flag, and connecting outputTxt
    // directly would pass that flag as singleFile.
    exportMenu->addAction(QStringLiteral("TXT书籍"), this, [this] { outputTxt(true); });
    exportMenu->addAction(QStringLiteral("所有章节TXT文档"), this, [this] { outputTxt(false); });
    exportMenu->addAction(QStringLiteral("所有章节DOCX文档"), this, &BookListWidget::outputDocx);
    exportMenu->addAction(QStringLiteral("EPUB电子书"), this, &BookListWidget::outputEpub);
    exportMenu->addAction(QStringLiteral("GVB书籍文件(备份)"), this, &BookListWidget::outputGvb);
    return exportMenu;
}

QMenu* BookListWidget::makeImportMenu(QMenu* parent)
{
    auto* importMenu = new QMenu(QStringLiteral("导入"), parent);
    importMenu->addAction(QStringLiteral("TXT书籍"), this, &BookListWidget::importTxt);
    importMenu->addAction(QStringLiteral("GVB书籍文件"), this, &BookListWidget::importGvb);
    return importMenu;
}

void BookListWidget::insertBookToList(const QSharedPointer<OneBook>& book)
{
    // While a load runs the shelf's lists are about to be replaced; the load finds the
    // book's file itself.
    const int at = BookShelfGroups::indexOf(groups, book->getBookGroup());
    // A group that is not on the shelf gives a negative index, which has to be ruled out before
    // groups.at(). The contains() test compares pointers and keeps a book announced twice from
    // being listed twice.
    if (at >= 0 && !busy && !groups.at(at).books.contains(book)) {
        groups[at].books.append(book);
    }
    updateBookGroup();
}

// With singleFile the target is one .txt file, otherwise a folder for one file per chapter. The
// path's meaning thus depends on the flag, and both go to BookManager together.
void BookListWidget::outputTxt(bool singleFile)
{
    const QSharedPointer<OneBook> book = selectedBook();
    // Asked before the dialog so that the user does not pick a target in vain, and again after it
    // because another job may have started on the book meanwhile.
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    const QString path =
        singleFile ? BookTransfer::withSuffix(askPath(FileAsk::Save, QStringLiteral("导出到单个TXT"),
                                                      BookTransfer::startName(book->getBookName()), TXT_FILTER),
                                              QStringLiteral(".txt"))
                   : askPath(FileAsk::Folder, QStringLiteral("导出多个TXT"), QString(), QString());
    // The order matters: self comes first because bookCanDoSomething is a member and must not be
    // called on a destroyed widget. An empty path means the dialog was cancelled, which relies on
    // withSuffix leaving an empty answer empty.
    if (!self || path.isEmpty() || !bookCanDoSomething(book)) {
        return;
    }
    // Sent only after the last refusal, since a return below this point would leave the status
    // without its end.
    CloudManager::sendBookMsgStart(book, QStringLiteral("导出TXT"), QString());
    OutputBookTxtThread* thread = BookManager::outputBookTxt(path, book, singleFile);
    // With this as context the slot runs on the widget's thread and is disconnected if the widget
    // dies.
    connect(thread, &OutputBookTxtThread::onProgress, this, [book](float progress, const QString& message) {
        CloudManager::sendBookMsg(book, true, progress, message, QString());
    });
    connect(thread, &OutputBookTxtThread::onFinish, this, [this, book](bool ok, const QString& error) {
        endStatus(book);
        if (ok) {
            ToastDialog::info(this, QStringLiteral("导出TXT完成"));
        } else {
            ToastDialog::showToastDialog(window(), QStringLiteral("导出TXT存在失败：\n") + error, ToastDialog::Error,
                                         STICKY, 0);
        }
    });
    // Started last, so that no signal is emitted before its slot is connected.
    thread->start(QThread::InheritPriority);
}

void BookListWidget::outputDocx()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    const QString folder = askPath(FileAsk::Folder, QString(), QString(), QString());
    if (!self || folder.isEmpty() || !bookCanDoSomething(book)) {
        return;
    }
    CloudManager::sendBookMsgStart(book, QStringLiteral("导出DOCX文档"), EXPORT_START);
    // The BookWork is built in the capture list, on the calling thread and before the job is
    // launched, so no gap opens between the check above and the start of the work. It lasts as
    // long as the closure does.
    LambdaThread::startResult(
        [book, folder, work = BookWork(book)]() -> void* {
            return new QString(BookTransfer::exportDocx(book, folder, statusStep(book)));
        },
        this,
        [this, book](void* result) {
            // The cast must name the very type the worker created, as void* carries none. The
            // unique_ptr then frees the text on both branches. An empty text means success.
            const std::unique_ptr<QString> errors(static_cast<QString*>(result));
            endStatus(book);
            if (errors->isEmpty()) {
                ToastDialog::info(this, QStringLiteral("导出书籍《%1》为多个DOCX完成").arg(book->getBookName()));
            } else {
                // RichText is needed for the heading tag; the empty LinkCallback only fills the
                // place before that argument.
                ToastDialog::showToastDialog(window(), QStringLiteral("<h3>导出DOCX异常</h3>") + BookTransfer::cutError(*errors),
                                             ToastDialog::Error, STICKY, 0, ToastDialog::LinkCallback(), Qt::RichText);
            }
        });
}

// Differs from the DOCX export in its preparation: metadata and cover are gathered on the GUI
// thread and captured by value, so the worker reads neither the login user, the settings nor a
// pixmap.
void BookListWidget::outputEpub()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    const QString path =
        BookTransfer::withSuffix(askPath(FileAsk::Save, QStringLiteral("导出EPUB电子书"),
                                         BookTransfer::startName(book->getBookName()),
                                         QStringLiteral("EPUB电子书(*.epub)")),
                                 QStringLiteral(".epub"));
    if (!self || path.isEmpty() || !bookCanDoSomething(book)) {
        return;
    }
    EpubMaker::EpubInfo info;
    info.title = book->getBookName();
    info.creator = CloudUtil::getLoginUser().name();
    info.description = book->getIntroduction();
    info.contributor = QStringLiteral("Gavro写作PC端");
    info.publisher = AppConfig::get(AppConfig::EpubPublisher);
    info.language = QStringLiteral("zh-CN");
    // The cover is drawn here: pixmaps belong to the GUI thread.
    QByteArray cover;
    // The buffer writes straight into cover, which is therefore complete once save() returns.
    QBuffer buffer(&cover);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so quality 100 costs only size, not looks. A null pixmap writes nothing and
    // leaves cover empty.
    book->getBookImage().pixmap(120, 160).save(&buffer, "PNG", 100);
    CloudManager::sendBookMsgStart(book, QStringLiteral("导出EPUB电子书"), EXPORT_START);
    LambdaThread::startResult(
        [book, path, info, cover, work = BookWork(book)]() -> void* {
            return new QString(BookTransfer::exportEpub(book, path, info, cover, statusStep(book)));
        },
        this,
        [this, book](void* result) {
            const std::unique_ptr<QString> errors(static_cast<QString*>(result));
            endStatus(book);
            if (errors->isEmpty()) {
                ToastDialog::info(this, QStringLiteral("导出书籍《%1》为EPUB电子书完成").arg(book->getBookName()));
            } else {
                // Rich text treats a line break as mere white space, so the breaks become tags to
                // keep one error per line. This is done on the result of cutError, which still
                // sees plain line breaks.
                ToastDialog::showToastDialog(
                    window(),
                    QStringLiteral("<h3>导出EPUB异常</h3>")
                        + BookTransfer::cutError(*errors).replace(QLatin1Char('\n'), QStringLiteral("<br/>")),
                    ToastDialog::Error, STICKY, 0, ToastDialog::LinkCallback(), Qt::RichText);
            }
        });
}

void BookListWidget::outputGvb()
{
    // No busy guard: the copy is taken in a read transaction, so a running job's commits
    // wait for it, but only while the book file is copied beside itself; the slow write to
    // the chosen target comes after, no longer work on the book. A book on its way to the
    // recycle bin is refused all the same.
    const QSharedPointer<OneBook> book = selectedBook();
    // Refuses only when both tests hold, so a book busy with some other job can still be backed
    // up. It dereferences book and uses this, hence the null test before the first call and the
    // self test before the second.
    const auto deleting = [&book, this] {
        return BookDeletion::isRunning(book->getFile()->fileName()) && !bookCanDoSomething(book);
    };
    if (!book || deleting()) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    const QString path = BookTransfer::withSuffix(
        askPath(FileAsk::Save, QStringLiteral("导出GVB书籍文件"),
                BookTransfer::startName(book->getBookName(), QDate::currentDate()), GVB_FILTER),
        QStringLiteral(".gvb"));
    if (!self || path.isEmpty() || deleting()) {
        return;
    }
    const QString file = book->getFile()->fileName();
    LambdaThread::startResult(
        [file, path, work = BookWork(book)]() mutable -> void* {
            return new QString(BookTransfer::copyBookFile(file, path, [&work] { work.end(); }));
        },
        this,
        [this](void* result) {
            const std::unique_ptr<QString> error(static_cast<QString*>(result));
            if (error->isEmpty()) {
                ToastDialog::info(this, QStringLiteral("已导出书籍文件"));
            } else {
                ToastDialog::error(this, QStringLiteral("导出书籍文件失败, ") + *error);
            }
        });
}

void BookListWidget::importTxt()
{
    const QPointer<BookListWidget> self(this);
    const QString path = askPath(FileAsk::Open, QStringLiteral("选择文本文件"), QStringLiteral("/"), TXT_FILTER);
    if (!self || path.isEmpty()) {
        return;
    }
    // User and group are fixed now; choosing another group while the import runs does not move the
    // book.
    CreateBookFromTxtThread* thread = BookManager::createBookFromTxt(path, CloudUtil::getUserId(), selectGroup);
    // From here to its end the import holds the window open (closeWaitsFor), also while it
    // still reads the file and no book shows yet.
    imports.append(thread);
    // The book joins the shelf as soon as it is created, before its text is in, so that progress
    // has a tile to show on.
    connect(thread, &CreateBookFromTxtThread::onCreatedBook, this, &BookListWidget::insertBookToList);
    connect(thread, &CreateBookFromTxtThread::onProgress, this,
            [this](const QSharedPointer<OneBook>& book) { updateBookMsg(book.data()); });
    connect(thread, &CreateBookFromTxtThread::onFinish, this,
            [this, thread](const QSharedPointer<OneBook>& book, bool ok, const QString& error) {
                // Has to precede letEndCome() below, which would otherwise still find this import
                // in the list.
                imports.removeAll(thread);
                // The book is null when the import failed before creating one. Its item data is
                // reset before the event is posted, so that a listener reading it finds the job
                // over.
                if (book) {
                    book->updateItemData([](BookItemData& data) {
                        data.message.clear();
                        data.busy = false;
                    });
                    // Ends as every job on a book does: the book joined the shelf empty and
                    // was filled since, so its figures are read anew.
                    Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
                }
                // An end held for the import may come, also when no book was made or the
                // book is not on the shelf (it came during a reload).
                letEndCome();
                updateBookGroup();
                if (ok) {
                    ToastDialog::success(this, QStringLiteral("导入TXT完成！"));
                } else {
                    ToastDialog::error(this, QStringLiteral("导入TXT失败：") + error);
                }
            });
    thread->start(QThread::InheritPriority);
}

void BookListWidget::importGvb()
{
    const QPointer<BookListWidget> self(this);
    const QString path = askPath(FileAsk::Open, QStringLiteral("导入GVB书籍文件"), QString(), GVB_FILTER);
    if (!self || path.isEmpty()) {
        return;
    }
    // Copied before the job starts, so the worker needs no access to the widget and the event at
    // the end names the group chosen at the start, even if the selection has changed since.
    const qint64 userId = CloudUtil::getUserId();
    const QString group = selectGroup;
    LambdaThread::startResult(
        [path, userId, group]() -> void* {
            return new BookTransfer::ImportResult(BookTransfer::importBackup(path, userId, group));
        },
        this,
        [this, group](void* result) {
            const std::unique_ptr<BookTransfer::ImportResult> outcome(static_cast<BookTransfer::ImportResult*>(result));
            ToastDialog::showToastDialog(this, outcome->message,
                                         outcome->ok ? ToastDialog::Success : ToastDialog::Error);
            // The shelf is not changed here: the event announces the new book, and a failed import
            // posts none.
            if (outcome->ok) {
                Bus::post<EVENT_BOOK_LIST_CHANGED>(group);
            }
        });
}
