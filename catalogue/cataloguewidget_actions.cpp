/*
 * Carries out what the user does to volumes, chapters and outlines through the context menus and
 * the buttons for new items. A menu flow takes the selected row, waits in exec() and then acts
 * through the models or CatalogueActions. Events are handled during that wait, so the flows keep
 * the panel in a QPointer and the row in a persistent index and test both before use. New rows end
 * in startEditing() and failures in showFailure(); a successful deletion and the recycle actions
 * end with refreshFigures(), so that the counts follow.
 */
#include "catalogue/cataloguewidget.h"

#include "books/onebook.h"
#include "catalogue/catalogueactions.h"
#include "catalogue/catalogueobjects.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "catalogue/versions/chapterhistorydialog.h"
#include "core/utils.h"
#include "shell/basedialog.h"
#include "shell/toastdialog.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QListView>
#include <QMenu>
#include <QPushButton>

namespace {

const QString NEW_OUTLINE = QStringLiteral("新建大纲");

} // namespace

void CatalogueWidget::buildItemMenus()
{
    for (const bool outline : {false, true}) {
        ItemMenu& entries = outline ? outlineItemMenu : chapterItemMenu;
        // Deleting the menu also deletes its entries and the copy submenu. Resetting the struct
        // then clears the pointers to them, so the function can be run again.
        delete entries.menu;
        entries = ItemMenu();
        entries.menu = new QMenu(this);
        QMenu* menu = entries.menu;
        entries.open = menu->addAction(QStringLiteral("打开"));
        entries.remove = menu->addAction(QStringLiteral("删除"));
        entries.rename = menu->addAction(QStringLiteral("重命名"));
        QMenu* copy = menu->addMenu(QStringLiteral("复制"));
        // This is the entry that stands for the whole submenu in the parent menu; hiding it hides
        // both copy entries.
        entries.copy = copy->menuAction();
        entries.content = copy->addAction(QStringLiteral("内容"));
        entries.title = copy->addAction(QStringLiteral("标题"));
        entries.history = menu->addAction(QStringLiteral("章节历史"));
        // Stays null for outlines, which is why the other functions test exportDocx before using
        // it.
        if (!outline) {
            entries.exportDocx = menu->addAction(QStringLiteral("导出DOCX"));
        }
        menu->addSeparator();
        if (outline) {
            entries.newChapter = menu->addAction(NEW_OUTLINE);
        } else {
            entries.newChapter = menu->addAction(QStringLiteral("新建章节"));
            entries.newSubsection = menu->addAction(QStringLiteral("新建分卷"));
        }
    }
}

void CatalogueWidget::tintItemMenu(const ItemMenu& entries)
{
    const auto icon = [this](const char* path) {
        return Utils::svg(this, QString::fromLatin1(path), QSize(), QStringLiteral("#333333"));
    };
    entries.remove->setIcon(icon(":res/svg/ic_delete.svg"));
    entries.history->setIcon(icon(":res/svg/ic_history.svg"));
    if (entries.exportDocx) {
        entries.exportDocx->setIcon(icon(":res/svg/ic_output.svg"));
    }
}

void CatalogueWidget::runItemMenu(bool outline, QPoint pos)
{
    const ItemMenu& entries = outline ? outlineItemMenu : chapterItemMenu;
    QListView* view = outline ? outlineListView : chapterListView;
    QAbstractItemModel* model = outline ? static_cast<QAbstractItemModel*>(outlineModel)
                                        : static_cast<QAbstractItemModel*>(chapterModel);
    if (!entries.menu) {
        return;
    }
    // The menu works on the selection, not on the row under pos; pos only places the delete
    // confirmation. A missing model gives an empty selection.
    const QModelIndexList selected =
        model && view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    const CatalogueActions::ItemMenu shown =
        outline ? CatalogueActions::outlineMenu(selected) : CatalogueActions::chapterMenu(chapterModel, selected);
    tintItemMenu(entries);
    entries.open->setText(shown.openText);
    entries.open->setVisible(shown.selected);
    // Deleting depends on the same flag as renaming: a row that may not be renamed offers neither.
    entries.remove->setVisible(shown.selected && shown.rename);
    entries.rename->setVisible(shown.selected && shown.rename);
    entries.copy->setVisible(shown.selected);
    entries.content->setVisible(shown.content);
    entries.history->setVisible(shown.selected && shown.history);
    if (entries.exportDocx) {
        entries.exportDocx->setVisible(shown.selected && shown.exportDocx);
    }

    // The lists may change while the menu is up: the row is followed, and forgotten when
    // the list is laid out anew.
    const QPersistentModelIndex index = selected.value(0);
    const QPointer<CatalogueWidget> self(this);
    QAction* chosen = entries.menu->exec(QCursor::pos());
    if (!self || !chosen) {
        return;
    }
    // The entries for new items come before the index test, because they need no selected row.
    if (chosen == entries.newChapter) {
        newChapter();
        return;
    }
    // In the outline menu newSubsection is null, but chosen is not null at this point, so the two
    // cannot match by accident.
    if (chosen == entries.newSubsection) {
        newSubsection();
        return;
    }
    if (!index.isValid()) {
        return;
    }
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(index.data(Qt::UserRole));
    if (chosen == entries.open) {
        // A row that carries no chapter is a volume, for which opening means expanding or
        // collapsing it.
        if (chapter) {
            emit onOpenChapter(chapter);
        } else {
            toggleGroup(chapterModel, index);
        }
    } else if (chosen == entries.remove) {
        deleteItem(outline, index.row(), pos);
    } else if (chosen == entries.rename) {
        view->edit(index);
    } else if (chosen == entries.content || chosen == entries.title) {
        const std::optional<QString> text = CatalogueActions::copyText(model, index.row(), chosen == entries.content);
        // Only a missing value is a failure; an empty text is still a result and replaces the
        // clipboard's content.
        if (text) {
            QGuiApplication::clipboard()->setText(*text);
        } else if (chapter) {
            showFailure(outline ? CatalogueActions::OutlinePage : CatalogueActions::ChapterPage,
                        QStringLiteral("复制章节【%1】的内容失败，无法读取章节内容").arg(chapter->name()));
        }
    } else if (chosen == entries.history) {
        showChapterHistory();
    } else if (chosen == entries.exportDocx && chapter) {
        emit onOutPutDocx(chapter);
    }
}

void CatalogueWidget::onChapterItemMenu(QPoint pos)
{
    runItemMenu(false, pos);
}

void CatalogueWidget::onOutlineItemMenu(QPoint pos)
{
    runItemMenu(true, pos);
}

void CatalogueWidget::deleteItem(bool outline, int row, QPoint pos)
{
    if (outline ? !outlineModel : !chapterModel) {
        return;
    }
    // Worked out from the row before the question is asked. The deletion below uses this item and
    // not the row number, which may have shifted while the confirmation was open.
    const CatalogueActions::Deletion item = outline ? CatalogueActions::outlineDeletion(outlineModel, row)
                                                    : CatalogueActions::chapterDeletion(chapterModel, row);
    if (!item.isValid()) {
        return;
    }
    QListView* view = outline ? outlineListView : chapterListView;
    // confirm() waits in a nested loop; self is tested right after it, before the actions and
    // models are used.
    const QPointer<CatalogueWidget> self(this);
    // The menu request gives the click in the viewport's coordinates.
    if (!BaseDialog::confirm(window(), item.title(), item.content(), view->viewport()->mapTo(window(), pos)) || !self) {
        return;
    }
    const bool deleted =
        outline ? actions->deleteOutline(outlineModel, item) : actions->deleteChapterItem(chapterModel, item);
    view->clearSelection();
    // The book's word count in the header and the recycle list's rows follow.
    if (deleted) {
        refreshFigures();
    }
}

void CatalogueWidget::onRecycleItemMenu(QPoint)
{
    // The model exists only once the recycle page has been opened and its first read has ended.
    if (!recycleModel || recycleListView->model() != recycleModel || !recycleListView->selectionModel()) {
        return;
    }
    const QModelIndexList selected = recycleListView->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    const QPersistentModelIndex index = selected.first();
    // The menu belongs to the list view. If the panel is destroyed during exec(), the menu goes
    // with it, the guarded pointer becomes null and the delete below does nothing.
    const QPointer<QMenu> menu = new QMenu(recycleListView);
    QAction* restore = menu->addAction(QStringLiteral("恢复"));
    menu->addAction(QStringLiteral("彻底删除"));
    const QPointer<CatalogueWidget> self(this);
    QAction* chosen = menu->exec(QCursor::pos());
    // Decided before the menu is deleted, since both entries die with it; afterwards chosen is
    // only compared with null.
    const bool restoring = chosen == restore;
    delete menu;
    if (!self || !chosen || !index.isValid()) {
        return;
    }
    // Whatever is not a restore counts as a purge. A dismissed menu leaves chosen null and must
    // therefore have returned above.
    actions->recycle(recycleModel, index.row(),
                     restoring ? CatalogueActions::RecycleAction::Restore : CatalogueActions::RecycleAction::Purge);
    refresh();
    // A restored chapter changes its volume's count and words; a purge the recycle rows'.
    refreshFigures();
}

void CatalogueWidget::newChapter()
{
    // Any page but the chapter list creates an outline, the recycle page included.
    if (chapterAndOutlineGroup->checkedId() != 0) {
        if (!outlineModel) {
            return;
        }
        const QModelIndex index = outlineModel->newOutline(NEW_OUTLINE);
        if (index.isValid()) {
            startEditing(outlineListView, index);
        } else {
            showFailure(CatalogueActions::OutlinePage, QStringLiteral("创建新大纲失败"));
        }
        return;
    }
    if (!chapterModel) {
        return;
    }
    // The selection tells CatalogueActions which volume the chapter should join; it may be empty.
    const QModelIndexList selected =
        chapterListView->selectionModel() ? chapterListView->selectionModel()->selectedIndexes() : QModelIndexList();
    const QModelIndex index = CatalogueActions::newChapter(chapterModel, selected);
    if (index.isValid()) {
        startEditing(chapterListView, index);
    } else {
        showFailure(CatalogueActions::ChapterPage, QStringLiteral("创建新章节失败"));
    }
}

void CatalogueWidget::newSubsection()
{
    if (!chapterModel) {
        return;
    }
    // Shows the chapter page first, as the entry can be chosen while another page is up and the
    // title editor opens in the chapter list.
    chapters->click();
    const QModelIndex index = CatalogueActions::newSubsection(chapterModel);
    if (index.isValid()) {
        startEditing(chapterListView, index);
    } else {
        showFailure(CatalogueActions::ChapterPage, QStringLiteral("创建新分卷失败"));
    }
}

// The index must be valid, which the callers check. The row is scrolled into view before its
// editor opens, and it becomes the current one as well as the selected one, since
// showChapterHistory() goes by the current index and the menus by the selection.
void CatalogueWidget::startEditing(QListView* view, const QModelIndex& index)
{
    view->setFocus();
    view->scrollTo(index);
    view->clearSelection();
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    view->edit(index);
}

void CatalogueWidget::toggleGroup(GroupedListModel* model, const QModelIndex& index)
{
    const GroupedListModel::Position position = model->groupAndChildPosition(index.row());
    // Only a volume's row has a negative second part; a click on a chapter changes nothing.
    if (position.first < 0 || position.second >= 0) {
        return;
    }
    model->setGroupExpend(position.first, !model->isGroupExpand(position.first));
    // A live volume's flag is shared by both lists: the other one's rows changed unseen.
    if (model == chapterModel && recycleModel) {
        // Handing the model the list it already holds makes it lay its rows out with the changed
        // flag.
        recycleModel->setDeleteSubs(recycleModel->getDeleteSubs());
    } else if (model == recycleModel && chapterModel) {
        chapterModel->setOneBook(book);
    }
    (model == chapterModel ? chapterListView : recycleListView)->update(index);
}

void CatalogueWidget::showChapterHistory()
{
    const bool chapterPage = chapterAndOutlineGroup->checkedId() == 0;
    const QListView* view = chapterPage ? chapterListView : outlineListView;
    const bool modelled = chapterPage ? chapterModel != nullptr : outlineModel != nullptr;
    // Goes by the view's current row. Without a model, or on a volume's row, the chapter is null
    // and no dialog opens.
    const QSharedPointer<OneChapter> chapter =
        modelled ? CatalogueObjects::chapterOf(view->currentIndex().data(Qt::UserRole)) : QSharedPointer<OneChapter>();
    if (chapter) {
        runDialog(new ChapterHistoryDialog(chapter, this));
    }
}

void CatalogueWidget::deleteCloudSub(QString name, qlonglong subId)
{
    actions->deleteCloudSub(name, subId);
}

void CatalogueWidget::deleteCloudChap(QString name, int subType, qlonglong subId, qlonglong chapId)
{
    actions->deleteCloudChap(name, subType, subId, chapId);
}

void CatalogueWidget::showFailure(int page, const QString& text)
{
    // The page number is the index into this array, so its order must match the page values of
    // CatalogueActions. A number outside 0 to 2 shows nothing.
    QWidget* const pages[] = {chapterStatckedPage, outlineListStatckedPage, recycleStatckedPage};
    if (page >= 0 && page < 3) {
        ToastDialog::error(pages[page], text);
    }
}
