/*
 * Builds the bookshelf's popup menus and carries out what their entries ask for. Several handlers
 * recognise an entry by its position, so the order in which initMenu adds entries is part of their
 * contract. Group changes are written to the books themselves, then showGroup stores the group to
 * show and updateBook refreshes the shelf. Menus and dialogs run their own event loops, in which
 * the widget may be destroyed, so methods that go on using it afterwards hold a QPointer and check
 * it first.
 */
#include "bookshelf/booklistwidget.h"

#include "books/onebook.h"
#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/bookrecycledialog.h"
#include "bookshelf/bookshelfgroups.h"
#include "bookshelf/bookshelftexts.h"
#include "catalogue/createbookdialog.h"
#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/utils.h"
#include "shell/basedialog.h"
#include "shell/toastdialog.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCursor>
#include <QListView>
#include <QMenu>

// The bookshelf's menus and the actions behind them: the context menu of the list, the
// group button menu, moving books between groups and the sort order.

using namespace BookShelfTexts;

// May run again: the earlier menus are closed and replaced. They go through deleteLater, not
// delete, since one of them may still be inside its exec call. The submenus are children of the
// context menu and go with it, and bookActions is cleared because its pointers belong to the old
// menu.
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
    menu = new QMenu(bookListView);
    bookActions.clear();
    bookActions << menu->addAction(QStringLiteral("打开"), this, &BookListWidget::onOpenBook);
    bookActions << menu->addAction(QStringLiteral("修改"), this, &BookListWidget::onModifyBook);
    moveMenu = new QMenu(QStringLiteral("移动至分组"), menu);
    bookActions << menu->addMenu(moveMenu);
    // The fixed entries: 0 is the default group, 1 a new group, 2 the separator. fillMoveMenu
    // keeps these three and adds the groups from position 3, and onChangeBookGroupTriggered counts
    // on the same positions.
    moveMenu->addAction(DEFAULT_GROUP_NAME);
    moveMenu->addAction(QStringLiteral("新建分组"));
    moveMenu->addSeparator();
    connect(moveMenu, &QMenu::triggered, this, &BookListWidget::onChangeBookGroupTriggered);
    // Separators go into bookActions too, so that they disappear together with the entries they
    // divide.
    bookActions << menu->addSeparator();
    auto* cloudMenu = new QMenu(QStringLiteral("云端管理"), menu);
    cloudMenu->addAction(icon(QStringLiteral(":/res/svg/ic_cloud_upload.svg")), QStringLiteral("上传至云端"), this,
                         &BookListWidget::onUploadBookMenu);
    cloudMenu->addAction(icon(QStringLiteral(":/res/svg/ic_cloud_download.svg")), QStringLiteral("拉取云端数据"), this,
                         &BookListWidget::onDownloadBookMenu);
    bookActions << menu->addMenu(cloudMenu);
    bookActions << menu->addAction(icon(QStringLiteral(":/res/svg/ic_delete.svg")), QStringLiteral("删除书籍"), this,
                                   &BookListWidget::onDeleteBook);
    bookActions << menu->addMenu(makeExportMenu(menu));
    bookActions << menu->addSeparator();
    // The entries from here on need no selected book: they stay out of bookActions and also show
    // on a click beside the tiles.
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_refresh.svg")), QStringLiteral("刷新"), this,
                    &BookListWidget::updateBook);
    menu->addSeparator();
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_new.svg")), QStringLiteral("新建书籍"), this,
                    &BookListWidget::newBook);
    menu->addMenu(makeImportMenu(menu));
    menu->addSeparator();

    sortType = GvSettings::getAppSetting(SETTINGS_GROUP, SORT_TYPE_KEY, 0).toInt();
    sortMenu = new QMenu(QStringLiteral("排序方式"), menu);
    auto* sortGroup = new QActionGroup(sortMenu);
    sortGroup->setExclusive(true);
    // The position in this list is the sort type kept in the settings, so reordering the texts
    // would change what a stored value means.
    const QStringList sortTexts{QStringLiteral("修改时间(↓)"), QStringLiteral("创建时间(↓)"),
                                QStringLiteral("修改时间(↑)"), QStringLiteral("创建时间(↑)")};
    for (int i = 0; i < sortTexts.size(); ++i) {
        QAction* action = sortMenu->addAction(sortTexts.at(i));
        action->setCheckable(true);
        action->setActionGroup(sortGroup);
        // A stored value outside 0 to 3 ticks the first entry: 2 ticks the third, 7 ticks the
        // first. sortType itself keeps the value read.
        action->setChecked(i == (sortType >= 1 && sortType <= 3 ? sortType : 0));
    }
    connect(sortMenu, &QMenu::triggered, this, &BookListWidget::onSortTypeChanged);
    menu->addMenu(sortMenu);
    menu->addSeparator();
    menu->addAction(icon(QStringLiteral(":/res/svg/ic_recycle.svg")), QStringLiteral("书籍回收站"), this,
                    &BookListWidget::openRecycleBin);

    // onShowGroupMenu tells these two apart by position: 0 renames, 1 dissolves.
    groupMenu = new QMenu(this);
    groupMenu->addAction(QStringLiteral("重命名"));
    groupMenu->addAction(QStringLiteral("解散分组"));
}

// Rebuilds the group entries each time the context menu opens, so they follow the current groups.
// The loop walks a copy of the action list, so removing entries does not shift the positions still
// to come. removeAction only detaches an action, hence the delete.
void BookListWidget::fillMoveMenu()
{
    const QList<QAction*> entries = moveMenu->actions();
    for (qsizetype i = 3; i < entries.size(); ++i) {
        moveMenu->removeAction(entries.at(i));
        delete entries.at(i);
    }
    // Group 0 is the default group, which has its fixed entry already. Group 1 lands at position
    // 3, group 2 at position 4. A menu reads an ampersand as a mnemonic mark, so the name is
    // passed in its Mnemonic form.
    for (int i = 1; i < groups.size(); ++i) {
        moveMenu->addAction(Utils::asTyped(groups.at(i).name, Utils::ShownIn::Mnemonic));
    }
}

void BookListWidget::showContextMenu(const QPoint& pos)
{
    // A click beside the tiles drops an earlier selection, so the book entries cannot act on a
    // book the author did not click.
    if (!bookListView->indexAt(pos).isValid()) {
        bookListView->clearSelection();
    }
    const bool oneBook = bookListView->selectionModel() && !bookListView->selectionModel()->selectedIndexes().isEmpty();
    if (!oneBook) {
        bookListView->clearSelection();
    }
    for (QAction* action : std::as_const(bookActions)) {
        action->setVisible(oneBook);
    }
    fillMoveMenu();
    const QPointer<BookListWidget> self(this);
    // The chosen entry's slot runs before exec returns and may still need the selection, so it is
    // cleared only afterwards.
    menu->exec(QCursor::pos());
    if (self) {
        bookListView->clearSelection();
    }
}

void BookListWidget::onOpenBook()
{
    QSharedPointer<OneBook> book = selectedBook();
    if (book && bookCanDoSomething(book)) {
        Bus::post<EVENT_OPEN_BOOK>(book);
    }
}

void BookListWidget::onModifyBook()
{
    const QSharedPointer<OneBook> book = selectedBook();
    if (!book || !bookCanDoSomething(book)) {
        return;
    }
    const QPointer<BookListWidget> self(this);
    runDialog(new CreateBookDialog(window(), book, QString()));
    // The tile shows the details as the dialog left them.
    if (self) {
        updateBookMsg(book.data());
    }
}

void BookListWidget::newBook()
{
    const QPointer<BookListWidget> self(this);
    const QSharedPointer<OneBook> book =
        runDialog(new CreateBookDialog(window(), QSharedPointer<OneBook>(), selectGroup), [](CreateBookDialog& dialog) {
            return dialog.getOneBook();
        }).value_or(nullptr);
    // A dialog that was cancelled and one that gave no book both arrive here as null.
    if (!self || !book) {
        return;
    }
    // The book joins the group in memory at once, but not while a reload is running, nor when the
    // selected group is no longer in the list. updateBook is called in either case.
    const int at = BookShelfGroups::indexOf(groups, selectGroup);
    if (at >= 0 && !busy) {
        groups[at].books.append(book);
    }
    ToastDialog::success(this, QStringLiteral("创建书籍《%1》成功").arg(book->getBookName()));
    updateBook();
}

void BookListWidget::openRecycleBin()
{
    runDialog(new BookRecycleDialog(window()));
}

// Buttons and groups are matched by index, so an index outside groups is ignored. A click on the
// group already shown changes nothing and starts no reload.
void BookListWidget::onGroupButtonClicked(QAbstractButton* button)
{
    const qsizetype index = groupButtons.indexOf(qobject_cast<BookGroupButton*>(button));
    if (index < 0 || index >= groups.size() || !button->isChecked() || groups.at(index).name == selectGroup) {
        return;
    }
    showGroup(groups.at(index).name);
    updateBook();
}

// Only remembers the group, in the member and in the settings; the callers here follow it with
// updateBook to bring the shelf up to date.
void BookListWidget::showGroup(const QString& name)
{
    selectGroup = name;
    GvSettings::setAppSetting(SETTINGS_GROUP, SELECT_GROUP_KEY, selectGroup);
}

void BookListWidget::onShowGroupMenu(QAbstractButton* button)
{
    // The button's id serves as the index into groups. A button unknown to buttonGroup gives -1,
    // which renameGroup and dissolveGroup both turn away.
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
    const std::optional<QString> answer =
        runDialog(BaseDialog::showDialog(window(), QStringLiteral("重命名分组"),
                                         QStringLiteral("重命名分组【%1】\n至多6字：").arg(group.name), true,
                                         group.name, 1, 6),
                  [](BaseDialog& dialog) { return dialog.getEditText(); });
    if (!self || !answer) {
        return;
    }
    const QString name = *answer;
    ToastDialog::info(this, QStringLiteral("已重命名分组【%1】为【%2】").arg(group.name, name));
    // Renaming means giving each book of the copied group the new name. If another group has that
    // name already, the books of both end up under it.
    for (const QSharedPointer<OneBook>& book : group.books) {
        book->setBookGroup(name);
    }
    showGroup(name);
    updateBook();
}

// Works like renameGroup, with an empty name in place of a new one: that is how a book is put in
// the default group. The books themselves stay on the shelf.
void BookListWidget::dissolveGroup(int index)
{
    if (index < 0 || index >= groups.size()) {
        return;
    }
    const BookGroup group = groups.at(index);
    const QPointer<BookListWidget> self(this);
    const bool sure = BaseDialog::confirm(
        window(), QStringLiteral("解散分组"),
        QStringLiteral("您是否确认要解散分组【%1】吗？\n解散后的书籍将被移动到默认分组中。").arg(group.name));
    if (!self || !sure) {
        return;
    }
    ToastDialog::info(this, QStringLiteral("已解散分组【%1】").arg(group.name));
    for (const QSharedPointer<OneBook>& book : group.books) {
        book->setBookGroup(QString());
    }
    showGroup(QString());
    updateBook();
}

void BookListWidget::onChangeBookGroupTriggered(QAction* action)
{
    // The books to move, taken before a dialog's loop can change the selection.
    QList<QSharedPointer<OneBook>> books;
    if (bookListView->selectionModel()) {
        for (const QModelIndex& index : bookListView->selectionModel()->selectedIndexes()) {
            if (const auto book = index.data(Qt::UserRole).value<QSharedPointer<OneBook>>()) {
                books << book;
            }
        }
    }
    if (books.isEmpty()) {
        return;
    }
    // Entry 0 leaves the target empty, which means the default group. From entry 3 on, the group
    // index is the position less 2: with three groups, entry 3 gives groups.at(1) and entry 4
    // gives groups.at(2), the last.
    const qsizetype entry = moveMenu->actions().indexOf(action);
    QString target;
    if (entry == 1) {
        const QPointer<BookListWidget> self(this);
        const std::optional<QString> answer = runDialog(
            BaseDialog::showDialog(window(), QStringLiteral("新建分组"), QStringLiteral("请输入新建分组名\n至多6字："),
                                   true, QString(), 1, 6),
            [](BaseDialog& dialog) { return dialog.getEditText(); });
        if (!self || !answer) {
            return;
        }
        target = *answer;
    } else if (entry >= 3 && entry - 2 < groups.size()) {
        target = groups.at(entry - 2).name;
    }
    for (const QSharedPointer<OneBook>& book : std::as_const(books)) {
        // A book that cannot be moved is reported and skipped, and the others still move. The
        // shelf switches to the target group only once a book has reached it.
        if (!book->setBookGroup(target)) {
            ToastDialog::error(this, QStringLiteral("移动书籍《%1》至分组【%2】失败")
                                         .arg(book->getBookName(), groupTitle(target)));
            continue;
        }
        book->setUpdatedAt(QDateTime::currentDateTime());
        showGroup(target);
        ToastDialog::info(this, QStringLiteral("已将书籍《%1》移动至分组【%2】")
                                    .arg(book->getBookName(), groupTitle(target)));
    }
    updateBook();
}

// Relies on the entry order from initMenu: picking the third entry stores 2. The books keep their
// data, so updateBookGroup is called here and not updateBook.
void BookListWidget::onSortTypeChanged(QAction* action)
{
    sortType = int(sortMenu->actions().indexOf(action));
    GvSettings::setAppSetting(SETTINGS_GROUP, SORT_TYPE_KEY, sortType);
    updateBookGroup();
    ToastDialog::info(this, QStringLiteral("已更改排序方式为[%1]").arg(action->text()));
}
