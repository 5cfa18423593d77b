#include "bookshelf/booklistwidget.h"

#include "books/onebook.h"
#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistform.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/bookrecycledialog.h"
#include "bookshelf/bookshelfgroups.h"
#include "catalogue/createbookdialog.h"
#include "core/eventbus.h"
#include "core/gvsettings.h"
#include "core/lambdathread.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>

namespace {

const QString SETTINGS_GROUP = QStringLiteral("BookListView");
const QString SELECT_GROUP_KEY = QStringLiteral("selectBookGroup");
const QString SORT_TYPE_KEY = QStringLiteral("sortType");
const QString SHEET = QStringLiteral(":/res/skin/mainwindow/page/main/booklist.qss");
const QString DEFAULT_GROUP_NAME = QStringLiteral("默认");
const QString NO_BOOK = QStringLiteral("暂无书籍");
constexpr ToastDialog::Layout TOP_CENTRE = ToastDialog::Layout(ToastDialog::Top | ToastDialog::HCenter);

QString groupTitle(const QString& name)
{
    return name.isEmpty() ? DEFAULT_GROUP_NAME : name;
}

// The name of a book or group inside a toast or dialog text, which may render as rich text.
QString shown(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

BookListWidget::BookListWidget(QWidget* parent)
    : EmptyWidget(parent)
    , ui(new BookListForm)
    , buttonGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    buttonGroup->setExclusive(true);
    // The whole-list cloud sync is not offered yet.
    ui->cloudSync->setEnabled(false);
    setQSS();
}

BookListWidget::~BookListWidget()
{
    EventBus::getDefault()->unsubscribe(this, {});
    if (loading) {
        loading->close();
    }
    // The model points into the group list: it goes first.
    delete model;
    delete ui;
}

void BookListWidget::init()
{
    connect(ui->bookListView, &QListView::clicked, this, [this] {
        onOpenBook();
        ui->bookListView->clearSelection();
    });
    connect(buttonGroup, &QButtonGroup::buttonClicked, this, &BookListWidget::onGroupButtonClicked);
    connect(ui->newBook, &QPushButton::clicked, this, &BookListWidget::newBook);
    connect(ui->bookListView, &QListView::customContextMenuRequested, this, &BookListWidget::showContextMenu);
    EventBus::getDefault()->subscribe(this, {EVENT_SKIN_CHANGED, EVENT_BOOK_CLOUD_MSG, EVENT_BOOK_LIST_CHANGED});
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
    Utils::SetWidgetStyleSheet(this, SHEET);
}

const QList<BookGroup>& BookListWidget::getGroups() const
{
    return groups;
}

QString BookListWidget::getSelectGroup() const
{
    return selectGroup;
}

int BookListWidget::getSortType() const
{
    return sortType;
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
    ui->bookListView->hide();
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
    LambdaThread::startResult(
        [userId, snapshot, selected]() -> void* {
            return new QList<BookGroup>(BookShelfGroups::load(userId, snapshot, selected));
        },
        this,
        [this](void* result) {
            const std::unique_ptr<QList<BookGroup>> loaded(static_cast<QList<BookGroup>*>(result));
            if (model) {
                model->setItems(nullptr);
            }
            groups = std::move(*loaded);
            busy = false;
            updateBookGroup();
            if (loading) {
                loading->close();
            }
            ui->bookListView->show();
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
        auto* button = new BookGroupButton(ui->groupWidget);
        button->setMaximumWidth(200);
        button->setCheckable(true);
        button->setText(groupTitle(name));
        ui->groupLayout->insertWidget(ui->groupLayout->count() - 2, button);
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
        delegate = new BookListDelegate(ui->bookListView);
        ui->bookListView->setItemDelegate(delegate);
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
    EventBus::getDefault()->postEvent(EVENT_RECENT_BOOK_CHANGED, &latest);

    QList<QSharedPointer<OneBook>>* shownBooks = groups.isEmpty() ? nullptr : &groups[shownIndex].books;
    if (shownBooks) {
        BookShelfGroups::sort(*shownBooks, sortType);
    }
    if (!model) {
        model = new BookListModel(shownBooks);
        ui->bookListView->setModel(model);
        ui->bookListView->setContextMenuPolicy(Qt::CustomContextMenu);
    } else {
        model->setItems(shownBooks);
    }
    showEmpty(!shownBooks || shownBooks->isEmpty(), NO_BOOK);
    update();
    busy = false;
}

void BookListWidget::insertBookToList(const QSharedPointer<OneBook>& book)
{
    if (book) {
        const int at = BookShelfGroups::indexOf(groups, book->getBookGroup());
        if (at >= 0) {
            groups[at].books.append(book);
        }
    }
    updateBookGroup();
}

QSharedPointer<OneBook> BookListWidget::findBookByCloudId(qint64 id) const
{
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            if (book->getYunId() == id) {
                return book;
            }
        }
    }
    return {};
}

void BookListWidget::updateBookMsg(OneBook* book)
{
    if (!book || !model || !model->getItems() || book->getBookGroup() != selectGroup) {
        return;
    }
    const QList<QSharedPointer<OneBook>>& shownBooks = *model->getItems();
    for (int row = 0; row < shownBooks.size(); ++row) {
        if (shownBooks.at(row).data() == book) {
            ui->bookListView->update(model->index(row, 0));
            return;
        }
    }
}

bool BookListWidget::bookCanDoSomething(const QSharedPointer<OneBook>& book)
{
    const BookItemData state = book->getItemData();
    if (!state.busy) {
        return true;
    }
    ToastDialog::showToastDialog(
        this, QStringLiteral("书籍《%1》正在%2，请稍后").arg(shown(book->getBookName()), shown(state.operation)),
        ToastDialog::Error, TOP_CENTRE, 4000);
    return false;
}

bool BookListWidget::requireClose()
{
    for (const BookGroup& group : std::as_const(groups)) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            const BookItemData state = book->getItemData();
            if (!state.busy) {
                continue;
            }
            const QPointer<BaseDialog> wait = BaseDialog::showDialog(
                window(), QStringLiteral("请等待"),
                QStringLiteral("书籍《%1》正在%2，请稍后...").arg(shown(book->getBookName()), shown(state.operation)), true,
                false, false, 0, false, QString(), 0, 0);
            wait->exec();
            delete wait.data();
            return false;
        }
    }
    return true;
}

QSharedPointer<OneBook> BookListWidget::selectedBook() const
{
    const QModelIndexList selected = ui->bookListView->selectionModel()
                                         ? ui->bookListView->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (selected.isEmpty()) {
        return {};
    }
    return selected.constFirst().data(Qt::UserRole).value<QSharedPointer<OneBook>>();
}

void BookListWidget::onEventBus(int event, void* msg)
{
    switch (event) {
    case EVENT_SKIN_CHANGED:
        setQSS();
        initMenu();
        break;
    case EVENT_BOOK_LIST_CHANGED:
        if (msg && *static_cast<QString*>(msg) == selectGroup) {
            updateBook();
        }
        break;
    case EVENT_BOOK_CLOUD_MSG: {
        // The pointer may outlive its book: it is followed only for a book of the shelf.
        const QSharedPointer<OneBook> book = BookShelfGroups::find(groups, static_cast<OneBook*>(msg));
        if (!book) {
            break;
        }
        if (!book->getItemData().busy) {
            if (!book->getItemData().errorText.isEmpty()) {
                showBookFailed(book);
            } else {
                book->getCloudStatus(true);
            }
            book->getAllWordCount(true);
        }
        updateBookMsg(book.data());
        break;
    }
    default:
        break;
    }
}

void BookListWidget::showBookFailed(const QSharedPointer<OneBook>& book)
{
    const BookItemData state = book->getItemData();
    book->setCloudStatus(8);
    const QString text = QStringLiteral("<h4>书籍《%1》%2失败</h4>").arg(shown(book->getBookName()), shown(state.operation))
                         + shown(state.errorText).replace(QStringLiteral("\n"), QStringLiteral("<br/>"));
    ToastDialog::showToastDialog(window(), text, ToastDialog::Error,
                                 ToastDialog::Layout(ToastDialog::Bottom | ToastDialog::Right), 0);
}

void BookListWidget::initMenu()
{
    for (QMenu* old : {menu, groupMenu}) {
        if (old) {
            old->close();
            old->deleteLater();
        }
    }
    const auto icon = [this](const QString& path) {
        return Utils::svg(this, path, QSize(), QStringLiteral("#333333"));
    };
    menu = new QMenu(ui->bookListView);
    bookActions.clear();
    bookActions << menu->addAction(QStringLiteral("打开"), this, &BookListWidget::onOpenBook);
    bookActions << menu->addAction(QStringLiteral("修改"), this, &BookListWidget::onModifyBook);
    moveMenu = new QMenu(QStringLiteral("移动至分组"), menu);
    bookActions << menu->addMenu(moveMenu);
    moveMenu->addAction(DEFAULT_GROUP_NAME);
    moveMenu->addAction(QStringLiteral("新建分组"));
    moveMenu->addSeparator();
    connect(moveMenu, &QMenu::triggered, this, &BookListWidget::onChangeBookGroupTriggered);
    bookActions << menu->addSeparator();
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_refresh.svg")), QStringLiteral("刷新"), this,
                    &BookListWidget::updateBook);
    menu->addSeparator();
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_new.svg")), QStringLiteral("新建书籍"), this,
                    &BookListWidget::newBook);
    menu->addSeparator();

    sortType = GvSettings::getAppSetting(SETTINGS_GROUP, SORT_TYPE_KEY, 0).toInt();
    sortMenu = new QMenu(QStringLiteral("排序方式"), menu);
    auto* sortGroup = new QActionGroup(sortMenu);
    sortGroup->setExclusive(true);
    const QStringList sortTexts{QStringLiteral("修改时间(↓)"), QStringLiteral("创建时间(↓)"),
                                QStringLiteral("修改时间(↑)"), QStringLiteral("创建时间(↑)")};
    for (int i = 0; i < sortTexts.size(); ++i) {
        QAction* action = sortMenu->addAction(sortTexts.at(i));
        action->setCheckable(true);
        action->setActionGroup(sortGroup);
        action->setChecked(i == (sortType >= 1 && sortType <= 3 ? sortType : 0));
    }
    connect(sortMenu, &QMenu::triggered, this, &BookListWidget::onSortTypeChanged);
    menu->addMenu(sortMenu);
    menu->addSeparator();
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_recycle.svg")), QStringLiteral("书籍回收站"), this,
                    &BookListWidget::openRecycleBin);

    groupMenu = new QMenu(this);
    groupMenu->addAction(QStringLiteral("重命名"));
    groupMenu->addAction(QStringLiteral("解散分组"));
}

void BookListWidget::fillMoveMenu()
{
    const QList<QAction*> entries = moveMenu->actions();
    for (qsizetype i = 3; i < entries.size(); ++i) {
        moveMenu->removeAction(entries.at(i));
        delete entries.at(i);
    }
    for (int i = 1; i < groups.size(); ++i) {
        moveMenu->addAction(groups.at(i).name);
    }
}

void BookListWidget::showContextMenu(const QPoint& pos)
{
    if (!ui->bookListView->indexAt(pos).isValid()) {
        ui->bookListView->clearSelection();
    }
    const bool oneBook = ui->bookListView->selectionModel() && !ui->bookListView->selectionModel()->selectedIndexes().isEmpty();
    if (!oneBook) {
        ui->bookListView->clearSelection();
    }
    for (QAction* action : std::as_const(bookActions)) {
        action->setVisible(oneBook);
    }
    fillMoveMenu();
    const QPointer<BookListWidget> self(this);
    menu->exec(QCursor::pos());
    if (self) {
        ui->bookListView->clearSelection();
    }
}

void BookListWidget::onOpenBook()
{
    QSharedPointer<OneBook> book = selectedBook();
    if (book && bookCanDoSomething(book)) {
        EventBus::getDefault()->postEvent(EVENT_OPEN_BOOK, &book);
    }
}

void BookListWidget::onModifyBook()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<CreateBookDialog> dialog = new CreateBookDialog(window(), book, QString());
    dialog->exec();
    delete dialog.data();
}

void BookListWidget::newBook()
{
    const QPointer<BookListWidget> self(this);
    const QPointer<CreateBookDialog> dialog = new CreateBookDialog(window(), QSharedPointer<OneBook>(), selectGroup);
    const int result = dialog->exec();
    const QSharedPointer<OneBook> book = dialog ? dialog->getOneBook() : QSharedPointer<OneBook>();
    delete dialog.data();
    if (!self || result != 1 || !book) {
        return;
    }
    const int at = BookShelfGroups::indexOf(groups, selectGroup);
    if (at >= 0 && !busy) {
        groups[at].books.append(book);
    }
    ToastDialog::showToastDialog(this, QStringLiteral("创建书籍《%1》成功").arg(shown(book->getBookName())),
                                 ToastDialog::Success, TOP_CENTRE, 4000);
    updateBook();
}

void BookListWidget::openRecycleBin()
{
    const QPointer<BookRecycleDialog> dialog = new BookRecycleDialog(window());
    dialog->open();
    delete dialog.data();
}

void BookListWidget::onGroupButtonClicked(QAbstractButton* button)
{
    const qsizetype index = groupButtons.indexOf(qobject_cast<BookGroupButton*>(button));
    if (index < 0 || index >= groups.size() || !button->isChecked() || groups.at(index).name == selectGroup) {
        return;
    }
    selectGroup = groups.at(index).name;
    GvSettings::setAppSetting(SETTINGS_GROUP, SELECT_GROUP_KEY, selectGroup);
    updateBook();
}

void BookListWidget::onShowGroupMenu(QAbstractButton* button)
{
    const int index = buttonGroup->id(button);
    const QPointer<BookListWidget> self(this);
    QAction* chosen = groupMenu->exec(QCursor::pos());
    if (!self || !chosen) {
        return;
    }
    const qsizetype entry = groupMenu->actions().indexOf(chosen);
    if (entry == 0) {
        renameGroup(index);
    } else if (entry == 1) {
        dissolveGroup(index);
    }
}

void BookListWidget::renameGroup(int index)
{
    if (index < 0 || index >= groups.size()) {
        return;
    }
    // The group as it is now: a reload may run while the dialog waits.
    const BookGroup group = groups.at(index);
    const QPointer<BookListWidget> self(this);
    const QPointer<BaseDialog> ask =
        BaseDialog::showDialog(window(), QStringLiteral("重命名分组"),
                               QStringLiteral("重命名分组【%1】\n至多6字：").arg(shown(group.name)), true, group.name, 1, 6);
    const int answer = ask->exec();
    const QString name = ask ? ask->getEditText() : QString();
    delete ask.data();
    if (!self || answer != 1) {
        return;
    }
    ToastDialog::showToastDialog(this, QStringLiteral("已重命名分组【%1】为【%2】").arg(shown(group.name), shown(name)),
                                 ToastDialog::Info, TOP_CENTRE, 4000);
    for (const QSharedPointer<OneBook>& book : group.books) {
        book->setBookGroup(name);
    }
    selectGroup = name;
    updateBook();
}

void BookListWidget::dissolveGroup(int index)
{
    if (index < 0 || index >= groups.size()) {
        return;
    }
    const BookGroup group = groups.at(index);
    const QPointer<BookListWidget> self(this);
    const QPointer<BaseDialog> ask = BaseDialog::showDialog(
        window(), QStringLiteral("解散分组"),
        QStringLiteral("您是否确认要解散分组【%1】吗？\n解散后的书籍将被移动到默认分组中。").arg(shown(group.name)), true,
        true, false, 0, false, QString(), 0, 0);
    const int answer = ask->exec();
    delete ask.data();
    if (!self || answer == 0) {
        return;
    }
    ToastDialog::showToastDialog(this, QStringLiteral("已解散分组【%1】").arg(shown(group.name)), ToastDialog::Info,
                                 TOP_CENTRE, 4000);
    for (const QSharedPointer<OneBook>& book : group.books) {
        book->setBookGroup(QString());
    }
    selectGroup.clear();
    updateBook();
}

void BookListWidget::onChangeBookGroupTriggered(QAction* action)
{
    // The books to move, taken before a dialog's loop can change the selection.
    QList<QSharedPointer<OneBook>> books;
    if (ui->bookListView->selectionModel()) {
        for (const QModelIndex& index : ui->bookListView->selectionModel()->selectedIndexes()) {
            if (const auto book = index.data(Qt::UserRole).value<QSharedPointer<OneBook>>()) {
                books << book;
            }
        }
    }
    if (books.isEmpty()) {
        return;
    }
    const qsizetype entry = moveMenu->actions().indexOf(action);
    QString target;
    if (entry == 1) {
        const QPointer<BookListWidget> self(this);
        const QPointer<BaseDialog> ask = BaseDialog::showDialog(
            window(), QStringLiteral("新建分组"), QStringLiteral("请输入新建分组名\n至多6字："), true, QString(), 1, 6);
        const int answer = ask->exec();
        target = ask ? ask->getEditText() : QString();
        delete ask.data();
        if (!self || answer != 1) {
            return;
        }
    } else if (entry >= 3 && entry - 2 < groups.size()) {
        target = groups.at(entry - 2).name;
    }
    for (const QSharedPointer<OneBook>& book : std::as_const(books)) {
        if (!book->setBookGroup(target)) {
            ToastDialog::showToastDialog(this,
                                         QStringLiteral("移动书籍《%1》至分组【%2】失败")
                                             .arg(shown(book->getBookName()), shown(groupTitle(target))),
                                         ToastDialog::Error, TOP_CENTRE, 4000);
            continue;
        }
        book->setUpdatedAt(QDateTime::currentDateTime());
        selectGroup = target;
        ToastDialog::showToastDialog(this,
                                     QStringLiteral("已将书籍《%1》移动至分组【%2】")
                                         .arg(shown(book->getBookName()), shown(groupTitle(target))),
                                     ToastDialog::Info, TOP_CENTRE, 4000);
    }
    updateBook();
}

void BookListWidget::onSortTypeChanged(QAction* action)
{
    sortType = int(sortMenu->actions().indexOf(action));
    GvSettings::setAppSetting(SETTINGS_GROUP, SORT_TYPE_KEY, sortType);
    updateBookGroup();
    ToastDialog::showToastDialog(this, QStringLiteral("已更改排序方式为[%1]").arg(action->text()), ToastDialog::Info,
                                 TOP_CENTRE, 4000);
}
