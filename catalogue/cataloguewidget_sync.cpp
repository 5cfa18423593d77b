// The catalogue panel's cloud actions: the progress of jobs on its book, upload and pull.
#include "catalogue/cataloguewidget.h"

#include "books/onebook.h"
#include "books/openbooks.h"
#include "catalogue/synchandover.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "core/threadwait.h"
#include "service/cloudmanager.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"

#include <QList>

QPointer<LoadingDialog> CatalogueWidget::syncLoading;
const CatalogueWidget* CatalogueWidget::syncLoadingOwner = nullptr;
QPointer<ToastDialog> CatalogueWidget::finishedToast;

void CatalogueWidget::showSyncState()
{
    const BookItemData state = book->getItemData();
    syncBusy = state.busy;
    if (!syncLoading) {
        syncLoading = LoadingDialog::showLoading(this, state.operation);
        syncLoading->setMaximumWidth(qMax(syncLoading->minimumWidth(), width() - 20));
        syncLoadingOwner = this;
    }
    if (state.busy) {
        syncLoading->setLoadingText(state.message);
        return;
    }
    refresh();
    // The job may have given the book a new name, cover or cloud id (a new cloud book).
    showHeader();
    syncLoading->close();
    syncLoading = nullptr;
    syncLoadingOwner = nullptr;
    if (state.errorText.isEmpty() && !finishedToast) {
        finishedToast = ToastDialog::success(this, QStringLiteral("%1完成").arg(state.operation));
    }
    if (syncEnd) {
        syncEnd->down();
    }
}

bool CatalogueWidget::bookCanDoSomething()
{
    const BookItemData state = book->getItemData();
    if (!state.busy) {
        return true;
    }
    ToastDialog::error(this, QStringLiteral("书籍《%1》正在%2，请稍后").arg(book->getBookName(), state.operation));
    return false;
}

void CatalogueWidget::uploadBook()
{
    if (!book || !bookCanDoSomething()) {
        return;
    }
    const QPointer<CatalogueWidget> self(this);
    const QSharedPointer<OneBook> pushed = book;
    const QSharedPointer<SyncHandover> handover = SyncHandover::make();
    CloudManager::syncCloudBook(pushed, false, true, false,
                                [handover](const QSharedPointer<OneBook>&, const QList<ConflictItem>&) {
                                    handover->done.down();
                                });
    if (handover->done.wait() != 0 || !self || !waitSyncEnd(pushed)) {
        return;
    }
    const BookItemData state = pushed->getItemData();
    if (!state.busy && state.errorText.isEmpty()) {
        // The author put the book in the cloud as it is: a TXT import it was left from no
        // longer holds it back from the bookshelf's 云端同步. A failed upload keeps the mark.
        pushed->setImportUnfinished(false);
        return;
    }
    if (!CloudManager::cloudCopyGone(pushed)) {
        return;
    }
    // Its cloud copy was deleted elsewhere: the book reaches the cloud again only as a new
    // cloud book, if the author wants that; else it stays here, marked failed.
    const bool sure = BaseDialog::confirm(window(), QStringLiteral("上传云端"),
                                          QStringLiteral("云端书籍已被删除，是否作为新的云端书籍上传？"));
    if (!self || !sure || pushed != book || pushed->getItemData().busy || !pushed->forgetCloudCopy()) {
        return;
    }
    uploadBook();
}

void CatalogueWidget::downloadBook(bool full)
{
    if (!book) {
        return;
    }
    const QPointer<CatalogueWidget> self(this);
    if (full) {
        const bool sure = BaseDialog::confirm(
            window(), QStringLiteral("全量拉取"),
            QStringLiteral("全量拉取将会拉取所有云端章节的内容到本地，拉取速度较慢，您是否确定要进行全量拉取？"));
        if (!self || !sure) {
            return;
        }
    }
    if (!bookCanDoSomething()) {
        return;
    }
    if (book->getYunId() < 1) {
        ToastDialog::info(this, QStringLiteral("当前书籍未上传云端"));
        return;
    }
    // The pull may rewrite chapters open in editors: their typing is stored first.
    if (!OpenBooks::flush(book) || !self || !bookCanDoSomething()) {
        return;
    }

    const QSharedPointer<OneBook> pulled = book;
    const QSharedPointer<SyncHandover> handover = SyncHandover::make();
    CloudManager::syncCloudBook(pulled, true, false, full,
                                [handover](const QSharedPointer<OneBook>&, const QList<ConflictItem>& found) {
                                    handover->conflicts = found;
                                    handover->done.down();
                                });
    if (handover->done.wait() != 0 || !self || handover->conflicts.isEmpty()) {
        return;
    }
    // The job reports its end apart from handing over the conflicts: the dialog follows
    // the progress note's closing.
    if (!waitSyncEnd(pulled)) {
        return;
    }
    runDialog(new ConflictDealDialog(handover->conflicts, this));
}

bool CatalogueWidget::waitSyncEnd(const QSharedPointer<OneBook>& job)
{
    if (job != book || !syncBusy) {
        return true;
    }
    const QPointer<CatalogueWidget> self(this);
    ThreadWait end(1);
    syncEnd = &end;
    const int cut = end.wait();
    if (!self) {
        return false;
    }
    syncEnd = nullptr;
    return cut == 0;
}
