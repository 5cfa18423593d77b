#include "bookshelf/booklistwidget.h"

#include "books/createbookfromtxtthread.h"
#include "books/onebook.h"
#include "bookshelf/bookdeletion.h"
#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/bookshelfgroups.h"
#include "bookshelf/bookshelftexts.h"
#include "bookshelf/booktransfer.h"
#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>

#include <utility>

using namespace BookShelfTexts;

BookListWidget::BookListWidget(QWidget* parent)
    : EmptyWidget(parent)
    , buttonGroup(new QButtonGroup(this))
{
    setupUi();
    buttonGroup->setExclusive(true);
    setQSS();
}

BookListWidget::~BookListWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
    for (ThreadWait* end : std::as_const(jobEnds)) {
        end->down();
    }
    for (ThreadWait* end : std::as_const(loadEnds)) {
        end->down();
    }
    for (LoadingDialog* note : {loading.data(), cloudLoading.data()}) {
        if (note) {
            note->close();
        }
    }
    // The model points into the group list: it goes first.
    delete model;
}

void BookListWidget::init()
{
    connect(bookListView, &QListView::clicked, this, [this] {
        onOpenBook();
        bookListView->clearSelection();
    });
    connect(buttonGroup, &QButtonGroup::buttonClicked, this, &BookListWidget::onGroupButtonClicked);
    connect(newBookButton, &QPushButton::clicked, this, &BookListWidget::newBook);
    connect(cloudSync, &QPushButton::clicked, this, &BookListWidget::syncCloud);
    connect(bookListView, &QListView::customContextMenuRequested, this, &BookListWidget::showContextMenu);
    EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG, EVENT_BOOK_LIST_CHANGED});
    // The menus' icons are tinted for the skin.
    connect(SkinManager::instance(), &SkinManager::skinChanged, this, &BookListWidget::initMenu);
    selectGroup = GvSettings::getAppSetting(SETTINGS_GROUP, SELECT_GROUP_KEY, QString()).toString();
    initMenu();
}

void BookListWidget::showEvent(QShowEvent* event)
{
    EmptyWidget::showEvent(event);
    updateBook();
}

void BookListWidget::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/mainwindow/page/main/booklist.qss"));
}

const QList<BookGroup>& BookListWidget::getGroups() const
{
    return groups;
}

QMenu* BookListWidget::getMenu() const
{
    return menu;
}

QMenu* BookListWidget::getMoveMenu() const
{
    return moveMenu;
}

QMenu* BookListWidget::getSortMenu() const
{
    return sortMenu;
}

void BookListWidget::updateBook()
{
    if (busy) {
        return;
    }
    busy = true;
    bookListView->hide();
    if (loading) {
        loading->close();
    }
    loading = LoadingDialog::showLoading(this, QStringLiteral("加载中..."));
    // The job gets its own copy of the list, so the shelf's list (which the model points
    // into) never shares storage that the job frees.
    QList<BookGroup> snapshot = groups;
    snapshot.detach();
    const qint64 userId = CloudUtil::getUserId();
    const QString selected = selectGroup;
    // The load reads every book of the shelf.
    QList<BookWork> works;
    for (const BookGroup& group : std::as_const(groups)) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            works << BookWork(book);
        }
    }
    const bool first = !std::exchange(loadedOnce, true);
    LambdaThread::startResult(
        [userId, snapshot, selected, works, first]() -> void* {
            if (first) {
                BookTransfer::removeLeftSnapshots(userId);
            }
            return new QList<BookGroup>(BookShelfGroups::load(userId, snapshot, selected));
        },
        this,
        [this](void* result) {
            const std::unique_ptr<QList<BookGroup>> loaded(static_cast<QList<BookGroup>*>(result));
            if (model) {
                model->setItems(nullptr);
            }
            groups = std::move(*loaded);
            // A book moved to the recycle bin while the load read the folder is not taken
            // back onto the shelf.
            for (BookGroup& group : groups) {
                group.books.removeIf([](const QSharedPointer<OneBook>& book) {
                    return !QFileInfo::exists(book->getFile()->fileName());
                });
            }
            busy = false;
            updateBookGroup();
            if (loading) {
                loading->close();
            }
            bookListView->show();
            for (ThreadWait* end : std::exchange(loadEnds, {})) {
                end->down();
            }
            if (afterLoad) {
                const std::function<void()> work = std::move(afterLoad);
                afterLoad = nullptr;
                work();
            }
        });
}

void BookListWidget::updateBookGroup()
{
    if (busy) {
        return;
    }
    busy = true;
    for (const QPointer<BookGroupButton>& button : std::as_const(groupButtons)) {
        if (button) {
            buttonGroup->removeButton(button);
            button->close();
            button->deleteLater();
        }
    }
    groupButtons.clear();

    int shownIndex = -1;
    for (int i = 0; i < groups.size(); ++i) {
        const QString& name = groups.at(i).name;
        auto* button = new BookGroupButton(groupWidget);
        button->setMaximumWidth(200);
        button->setCheckable(true);
        button->setText(Utils::asTyped(groupTitle(name), Utils::ShownIn::Mnemonic));
        groupLayout->insertWidget(groupLayout->count() - 2, button);
        buttonGroup->addButton(button, i);
        if (shownIndex < 0 && name == selectGroup) {
            shownIndex = i;
            button->setChecked(true);
        }
        if (i > 0) {
            connect(button, &BookGroupButton::onShowContextMenu, this, &BookListWidget::onShowGroupMenu);
        }
        groupButtons.append(button);
    }
    if (!delegate) {
        delegate = new BookListDelegate(bookListView);
        bookListView->setItemDelegate(delegate);
    }
    if (shownIndex < 0) {
        // A stored group that is gone shows the default group; the setting stays.
        shownIndex = 0;
        selectGroup = groups.isEmpty() ? QString() : groups.constFirst().name;
        if (!groupButtons.isEmpty()) {
            groupButtons.constFirst()->setChecked(true);
        }
    }

    QSharedPointer<OneBook> latest = BookShelfGroups::latest(groups);
    Bus::post<EVENT_RECENT_BOOK_CHANGED>(latest);

    QList<QSharedPointer<OneBook>>* shownBooks = groups.isEmpty() ? nullptr : &groups[shownIndex].books;
    if (shownBooks) {
        BookShelfGroups::sort(*shownBooks, sortType);
    }
    if (!model) {
        model = new BookListModel(shownBooks);
        bookListView->setModel(model);
        bookListView->setContextMenuPolicy(Qt::CustomContextMenu);
    } else {
        model->setItems(shownBooks);
    }
    showEmpty(!shownBooks || shownBooks->isEmpty(), QStringLiteral("暂无书籍"));
    update();
    busy = false;
}

void BookListWidget::updateBookMsg(OneBook* book)
{
    if (book && model) {
        model->refreshBook(book);
    }
}

bool BookListWidget::bookCanDoSomething(const QSharedPointer<OneBook>& book)
{
    const BookItemData state = book->getItemData();
    if (!state.busy) {
        return true;
    }
    ToastDialog::error(this, QStringLiteral("书籍《%1》正在%2，请稍后").arg(book->getBookName(), state.operation));
    return false;
}

bool BookListWidget::shelfRunHolds() const
{
    // A run between two books, or between a job's end and its next step, has no book busy;
    // it still has work queued. While it waits for the author's answer it holds nothing.
    return shelfRunning && asking == 0;
}

void BookListWidget::letEndCome() const
{
    // One that a 云端同步 run holds comes at the run's end.
    if (!shelfRunHolds()) {
        CloseCheck::endMayCome();
    }
}

QString BookListWidget::closeWaitsFor() const
{
    if (shelfRunHolds()) {
        return QStringLiteral("正在云端同步全部书籍");
    }
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            const BookItemData state = book->getItemData();
            if (state.busy) {
                return QStringLiteral("书籍《%1》正在%2").arg(book->getBookName(), state.operation);
            }
        }
    }
    // A deletion whose book left the shelf, waiting for the service's answer.
    for (const QPointer<BookDeletion>& deletion : deletions) {
        if (deletion) {
            return QStringLiteral("书籍《%1》正在%2").arg(deletion->bookName(), BookDeletion::OPERATION);
        }
    }
    // An import whose book does not show yet (its file is still read).
    for (const QPointer<CreateBookFromTxtThread>& import : imports) {
        if (import) {
            return QStringLiteral("书籍《%1》正在%2").arg(import->bookName(), CreateBookFromTxtThread::OPERATION);
        }
    }
    return QString();
}

bool BookListWidget::requireClose()
{
    const QString waitsFor = closeWaitsFor();
    if (waitsFor.isEmpty()) {
        return true;
    }
    // Asked from outside the program, it waits for no answer: the end comes once the work is
    // done (onEventBus, the run's end), and the window, whichever page it shows, says so
    // once for that work, however often the end is asked meanwhile.
    if (CloseCheck::isUnasked()) {
        if (CloseCheck::holdEnd(waitsFor)) {
            showEndNotice(waitsFor + QStringLiteral("，完成后程序将自动退出"), ToastDialog::Info);
        }
        return false;
    }
    // Over the window in front, which may block this one (the settings window).
    CloseCheck::ask(BaseDialog::notice(CloseCheck::questionWindow(this), QStringLiteral("请等待"),
                                       waitsFor + QStringLiteral("，请稍后...")));
    return false;
}

QSharedPointer<OneBook> BookListWidget::selectedBook() const
{
    const QModelIndexList selected = bookListView->selectionModel()
                                         ? bookListView->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (selected.isEmpty()) {
        return {};
    }
    return selected.constFirst().data(Qt::UserRole).value<QSharedPointer<OneBook>>();
}

void BookListWidget::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_BOOK_LIST_CHANGED:
        if (const QString* group = Bus::payload<EVENT_BOOK_LIST_CHANGED>(msg); group && *group == selectGroup) {
            updateBook();
        }
        break;
    case EVENT_BOOK_CLOUD_MSG: {
        const OneBook* sender = Bus::payload<EVENT_BOOK_CLOUD_MSG>(msg);
        // A waited-for book is held by its waiting flow, so the pointer is live.
        if (jobEnds.contains(sender) && !sender->getItemData().busy) {
            for (ThreadWait* end : jobEnds.values(sender)) {
                end->down();
            }
            jobEnds.remove(sender);
        }
        // The pointer may outlive its book: it is followed only for a book of the shelf.
        const QSharedPointer<OneBook> book = BookShelfGroups::find(groups, sender);
        if (!book) {
            break;
        }
        const BookItemData state = book->getItemData();
        if (!state.busy) {
            if (!state.errorText.isEmpty()) {
                showBookNotice(book, ToastDialog::Error,
                               QStringLiteral("书籍《%1》%2失败").arg(book->getBookName(), state.operation),
                               state.errorText);
            } else {
                closeBookNotice(book.data());
                book->getCloudStatus(true);
            }
            book->getAllWordCount(true);
            // An end asked from outside that a busy book held back comes now, unless another
            // still holds it.
            letEndCome();
        }
        updateBookMsg(book.data());
        break;
    }
    default:
        break;
    }
}

void BookListWidget::showBookNotice(const QSharedPointer<OneBook>& book, ToastDialog::Type type,
                                    const QString& heading, const QString& lines)
{
    book->setCloudStatus(CloudFlag::Failed);
    // Each line ends in a line break; the notice ends with its last line.
    QString shown = lines;
    while (shown.endsWith(QLatin1Char('\n'))) {
        shown.chop(1);
    }
    const QString text = QStringLiteral("<h4>%1</h4>").arg(heading.toHtmlEscaped())
                         + shown.toHtmlEscaped().replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
    closeBookNotice(book.data());
    bookNotices.insert(book.data(), ToastDialog::showToastDialog(window(), text, type,
                                                                 ToastDialog::Bottom | ToastDialog::Right, 0, {},
                                                                 Qt::RichText));
}

void BookListWidget::closeBookNotice(const OneBook* book)
{
    const QPointer<ToastDialog> shown = bookNotices.take(book);
    if (shown) {
        shown->close();
    }
}

void BookListWidget::showEndNotice(const QString& text, ToastDialog::Type type)
{
    ToastDialog::showToastDialog(window(), text, type, ToastDialog::Bottom | ToastDialog::HCenter);
}
