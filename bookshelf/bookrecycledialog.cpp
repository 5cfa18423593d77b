#include "bookshelf/bookrecycledialog.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "bookshelf/bookdeletion.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/bookrecycledelegate.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/emptydialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <list>
#include <memory>

namespace {

const QString SHEET = QStringLiteral(":/res/skin/dialog/bookrecycledialog.qss");
const QString DELETED_SUFFIX = QStringLiteral(".del");
// Work on the book's file did not end within the close's wait.
const QString STILL_OPEN = QStringLiteral("此书籍仍被打开中");

// The refusal while the book's move to the recycle bin runs, or an action of this dialog
// on it waits for its file; empty when the book is free.
QString busyText(const QSharedPointer<OneBook>& book)
{
    const QString name = book->getBookName();
    if (BookDeletion::isRunning(book->getFile()->fileName())) {
        return QStringLiteral("书籍《%1》正在%2，请稍后").arg(name, BookDeletion::OPERATION);
    }
    const BookItemData state = book->getItemData();
    return state.busy ? QStringLiteral("书籍《%1》正在%2，请稍后").arg(name, state.operation) : QString();
}

// Marks the book busy with operation for the length of a close's wait, which runs events.
class WaitMark
{
public:
    WaitMark(const QSharedPointer<OneBook>& book, const QString& operation)
        : book(book)
    {
        book->updateItemData([&operation](BookItemData& data) {
            data.busy = true;
            data.operation = operation;
        });
    }
    ~WaitMark()
    {
        book->updateItemData([](BookItemData& data) { data.busy = false; });
    }
    Q_DISABLE_COPY_MOVE(WaitMark)

private:
    const QSharedPointer<OneBook> book;
};

} // namespace

BookRecycleDialog::RemoveFile BookRecycleDialog::removeFile = &BookRecycleDialog::removeWithQFile;
BookRecycleDialog::RenameFile BookRecycleDialog::renameFile = &BookRecycleDialog::renameWithQFile;

QString BookRecycleDialog::removeWithQFile(const QString& path)
{
    QFile file(path);
    return file.remove() ? QString() : file.errorString();
}

QString BookRecycleDialog::renameWithQFile(const QString& from, const QString& to)
{
    QFile file(from);
    return file.rename(to) ? QString() : file.errorString();
}

BookRecycleDialog::BookRecycleDialog(QWidget* parent)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
{
    setupUi();
    setQSS();
}

BookRecycleDialog::~BookRecycleDialog()
{
    if (model) {
        model->setItems(nullptr);
    }
    books.clear();
}

void BookRecycleDialog::setupUi()
{
    setObjectName(QStringLiteral("BookRecycleDialog"));
    resize(280, 450);
    setMinimumSize(260, 300);
    setWindowTitle(QStringLiteral("书籍回收站"));

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    addTitleBar(mainLayout, QStringLiteral("书籍回收站"));

    auto* menuLayout = new QHBoxLayout();
    menuLayout->setObjectName(QStringLiteral("menuLayout"));
    menuLayout->setSpacing(6);
    menuLayout->setContentsMargins(10, 5, 10, 5);
    bookCountLabel = new QLabel(QStringLiteral("共 0 本"), this);
    bookCountLabel->setObjectName(QStringLiteral("bookCountLabel"));
    menuLayout->addWidget(bookCountLabel);
    menuLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    deleteAllButton = new SvgPushButton(this);
    deleteAllButton->setObjectName(QStringLiteral("deleteAllButton"));
    deleteAllButton->setText(QStringLiteral("清空回收站"));
    deleteAllButton->setSvgFile(QStringLiteral(":/res/svg/ic_delete.svg"));
    menuLayout->addWidget(deleteAllButton);
    mainLayout->addLayout(menuLayout);

    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setFrameShape(QFrame::NoFrame);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    listView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    mainLayout->addWidget(listView);

}

void BookRecycleDialog::init()
{
    listView->setMouseTracking(true);
    model = new BookListModel(&books, listView);
    delegate = new BookRecycleDelegate(listView);
    listView->setModel(model);
    listView->setItemDelegate(delegate);
    // Nothing to empty until the list is there.
    deleteAllButton->setEnabled(false);
    connect(delegate, &BookRecycleDelegate::onInnerButtonClicked, this, &BookRecycleDialog::onButtonClicked);
    connect(deleteAllButton, &SvgPushButton::clicked, this, &BookRecycleDialog::deleteAll);
    // The books are opened on the pool: the bin grows with every deletion.
    const qint64 userId = CloudUtil::getUserId();
    LambdaThread::startResult(
        [userId]() -> void* { return new QList<QSharedPointer<OneBook>>(BookManager::getRecycleBookList(userId)); },
        this,
        [this](void* result) {
            const std::unique_ptr<QList<QSharedPointer<OneBook>>> loaded(
                static_cast<QList<QSharedPointer<OneBook>>*>(result));
            model->setItems(nullptr);
            books = std::move(*loaded);
            model->setItems(&books);
            listed = true;
            showCount();
        });
}

bool BookRecycleDialog::isListed() const
{
    return listed;
}

void BookRecycleDialog::onButtonClicked(const QModelIndex& index, int button)
{
    const int row = index.row();
    if (row < 0 || row >= books.size()) {
        return;
    }
    const QSharedPointer<OneBook> book = books.at(row);
    const QString name = book->getBookName();
    const QString path = book->getFile()->fileName();
    // Its move here is not over yet (the cloud copy may still be going), or a click before
    // this one still waits for the file.
    if (const QString busy = busyText(book); !busy.isEmpty()) {
        ToastDialog::error(this, busy);
        return;
    }
    QString group = book->getBookGroup();
    // The author keeps the book: a cloud deletion it still waits for is dropped first, so
    // no 云端同步 sends it once the book is back, nor while the close below waits.
    QString unmarked;
    if (button == 0 && book->getCloudDeletePending() != 0 && !book->setCloudDeletePending(0, &unmarked)) {
        ToastDialog::error(this, QStringLiteral("恢复书籍《%1》失败, %2").arg(name, unmarked));
        return;
    }
    // The close waits for work still running on the file, events running meanwhile.
    const QPointer<BookRecycleDialog> self(this);
    bool closed = false;
    {
        const WaitMark waiting(book, button == 1 ? QStringLiteral("彻底删除") : QStringLiteral("恢复"));
        closed = book->close();
    }
    if (!self) {
        return;
    }
    // Its row now: the list may have changed during the wait.
    const auto removeRow = [this, &book] {
        if (const qsizetype at = books.indexOf(book); at >= 0) {
            model->removeRows(int(at), 1);
        }
    };
    if (button == 1) {
        const QString error = closed ? removeFile(path) : STILL_OPEN;
        if (error.isEmpty()) {
            removeRow();
            ToastDialog::info(this, QStringLiteral("书籍《%1》已彻底删除").arg(name));
        } else {
            ToastDialog::error(this, QStringLiteral("删除书籍《%1》失败, %2").arg(name, error));
        }
    } else if (button == 0 && path.endsWith(DELETED_SUFFIX)) {
        const QString error = closed ? renameFile(path, path.chopped(DELETED_SUFFIX.size())) : STILL_OPEN;
        if (error.isEmpty()) {
            removeRow();
            Bus::post<EVENT_BOOK_LIST_CHANGED>(group);
            ToastDialog::info(this, QStringLiteral("已恢复书籍《%1》").arg(name));
        } else {
            ToastDialog::error(this, QStringLiteral("恢复书籍《%1》失败, %2").arg(name, error));
        }
    }
    showCount();
}

void BookRecycleDialog::deleteAll()
{
    QList<QSharedPointer<OneBook>> left;
    QString failures;
    const QPointer<BookRecycleDialog> self(this);
    // Every book waits its turn marked busy: the closes run events, and a click on a row
    // meanwhile is refused. What the list holds at the end is what is left of it then.
    QList<QSharedPointer<OneBook>> turns;
    std::list<WaitMark> marks;
    for (const QSharedPointer<OneBook>& book : std::as_const(books)) {
        if (const QString busy = busyText(book); !busy.isEmpty()) {
            failures += QStringLiteral("\n") + busy;
        } else {
            marks.emplace_back(book, QStringLiteral("彻底删除"));
            turns << book;
        }
    }
    for (const QSharedPointer<OneBook>& book : std::as_const(turns)) {
        const bool closed = book->close();
        if (!self) {
            return;
        }
        const QString error = closed ? removeFile(book->getFile()->fileName()) : STILL_OPEN;
        if (!error.isEmpty()) {
            failures += QStringLiteral("\n删除书籍【%1】失败, %2").arg(book->getBookName(), error);
            left << book;
        }
    }
    marks.clear();
    books.removeIf([&turns, &left](const QSharedPointer<OneBook>& book) {
        return turns.contains(book) && !left.contains(book);
    });
    model->setItems(&books);
    if (failures.isEmpty()) {
        ToastDialog::info(this, QStringLiteral("已清空回收站"));
    } else {
        ToastDialog::error(this, QStringLiteral("删除部分书籍失败：\n") + failures);
    }
    showCount();
}

void BookRecycleDialog::showCount()
{
    bookCountLabel->setText(QStringLiteral("共 %1 本").arg(books.size()));
    const bool empty = books.isEmpty();
    deleteAllButton->setEnabled(!empty);
    if (empty && !emptyDialog) {
        emptyDialog = EmptyDialog::showEmpty(listView, QStringLiteral("暂无书籍"), false);
    }
}

void BookRecycleDialog::setQSS()
{
    Utils::SetWidgetStyleSheet(this, SHEET);
    Utils::SetBorderOrTitleBar(this);
}
