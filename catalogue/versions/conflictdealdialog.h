#pragma once

#include "catalogue/versions/conflictdeal.h"
#include "shell/gvdialog.h"

#include <QPointer>
#include <QStringList>

class LoadingDialog;
class QLabel;
class QListView;
class QStringListModel;
class SvgPushButton;
class TextCompareWidget;

// The sync conflict dialog ("冲突处理"), a window dialog: the chapters changed both
// locally and in the cloud since the last sync, and for the one shown the cloud text
// (left) beside the local text (right). The author takes the cloud text
// ("applyLeftButton"), keeps the local one ("applyRightButton") or leaves the conflict
// for later ("cancelButton"), chapter by chapter; what each writes is ConflictDeal's. The
// panes follow the list's current row (chosen by mouse or keys), and the decisions act on
// the row the panes show. The dialog ends by itself once the list is empty: 1, or 0 when
// a conflict was postponed (also 0 when closed through its title bar; nothing is written
// for the rest).
//
// A conflict's cloud text is fetched when it is first shown ("获取中..." and a loading
// note meanwhile); a failed fetch shows its reason in the cloud pane's title and
// "retryButton", and is asked again only through that button. The decision buttons work
// only once the cloud text is at hand (keeping the local text also when the cloud text
// arrived unreadable). Fetch completions reach the dialog through a guarded pointer.
//
// The catalogue and the bookshelf run it with exec() and delete it; the editor shows it
// with show() and owns it. Geometry is stored under "ConflictDealDialog". GUI thread only.
class ConflictDealDialog : public GvDialog
{
    Q_OBJECT

public:
    ConflictDealDialog(const QList<ConflictItem>& conflicts, QWidget* parent);
    ~ConflictDealDialog() override;

    void done(int result) override;

public slots:
    void selectionChanged(const QModelIndex& index);
    // 0 keeps the local text, 1 takes the cloud text, 2 postpones.
    void apply(int choice);
    // Fetches the shown conflict's cloud text again after a failure.
    void retryFetch();

protected:
    void init() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void setQSS();
    void fetchCloudText(int row);
    void showRowAgain(int row);

    QListView* dateListView = nullptr;
    QLabel* chapterNameLabel = nullptr;
    QLabel* chapterDateLabel = nullptr;
    TextCompareWidget* compareWidget = nullptr;
    QWidget* buttonWidget = nullptr;
    SvgPushButton* applyLeftButton = nullptr;
    SvgPushButton* retryButton = nullptr;
    SvgPushButton* cancelButton = nullptr;
    SvgPushButton* applyRightButton = nullptr;

    ConflictDeal deal;
    QStringList rowTexts;
    QStringListModel* model = nullptr;
    // The row the panes show, on which the decisions act.
    int showRow = -1;
    bool removingRow = false;
    QPointer<LoadingDialog> loading;
};
