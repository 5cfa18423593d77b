/*
 * Shows one conflict at a time and repaints labels, panes and buttons in selectionChanged from the
 * ConflictDeal entry of that row. The first showing of a row starts a fetch; its completion is
 * matched by serial, stored in deal, and repainted only if that row is still shown. A decision
 * goes to deal first, then the same row leaves rowTexts and the list model, so one row number
 * means the same conflict in all three. showRow ties these paths together: -1 means nothing is
 * shown and forces the next repaint.
 */
#include "catalogue/versions/conflictdealdialog.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterhistorydialog.h"
#include "catalogue/versions/textcomparewidget.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "shell/loadingdialog.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

// Stands in both pane titles when no conflict is selected.
const QString NONE = QStringLiteral("暂无");
const QString FETCHING = QStringLiteral("获取中...");

SvgPushButton* newButton(QWidget* parent, const char* name, const QString& text, const QString& svg)
{
    auto* button = new SvgPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setSvgFile(svg);
    return button;
}

} // namespace

ConflictDealDialog::ConflictDealDialog(const QList<ConflictItem>& conflicts, QWidget* parent)
    : GvDialog(parent, Qt::Dialog)
    , deal(conflicts)
{
    setupUi();
    setQSS();
    // Comes after setupUi, whose resize would otherwise overwrite the restored size.
    restoreDialogGeometry();
}

ConflictDealDialog::~ConflictDealDialog()
{
    // A fetch may still be running here, and its completion returns early once the dialog is gone,
    // so it would not close the note.
    if (loading) {
        loading->close();
    }
}

void ConflictDealDialog::setupUi()
{
    setObjectName(QStringLiteral("ConflictDealDialog"));
    resize(1200, 729);
    setMinimumSize(800, 600);
    setWindowTitle(QStringLiteral("冲突处理"));

    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->setObjectName(QStringLiteral("conflictDealDialogLayout"));
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    dialogLayout->setSpacing(0);
    addTitleBar(dialogLayout, QStringLiteral("冲突处理"));

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(9, 9, 9, 9);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    dateListView = new QListView(splitter);
    dateListView->setObjectName(QStringLiteral("dateListView"));
    dateListView->setMinimumWidth(200);
    dateListView->setMaximumWidth(300);
    dateListView->setFrameShape(QFrame::NoFrame);
    dateListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dateListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    dateListView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    dateListView->setWordWrap(true);
    splitter->addWidget(dateListView);

    auto* layoutWidget = new QWidget(splitter);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto* rightLayout = new QVBoxLayout(layoutWidget);
    rightLayout->setObjectName(QStringLiteral("rightLayout"));
    rightLayout->setContentsMargins(0, 0, 0, 0);
    chapterNameLabel = new QLabel(layoutWidget);
    chapterNameLabel->setObjectName(QStringLiteral("chapterNameLabel"));
    // Names are the author's own text: one containing markup such as <b> is shown literally.
    chapterNameLabel->setTextFormat(Qt::PlainText);
    chapterDateLabel = new QLabel(layoutWidget);
    chapterDateLabel->setObjectName(QStringLiteral("chapterDateLabel"));
    chapterDateLabel->setTextFormat(Qt::PlainText);
    compareWidget = new TextCompareWidget(layoutWidget);
    compareWidget->setObjectName(QStringLiteral("compareWidget"));
    buttonWidget = new QWidget(layoutWidget);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    auto* buttonLayout = new QHBoxLayout(buttonWidget);
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->setSpacing(5);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    applyLeftButton = newButton(buttonWidget, "applyLeftButton", QStringLiteral("应用云端"),
                                QStringLiteral(":/res/svg/ic_indicator.svg"));
    retryButton = newButton(buttonWidget, "retryButton", QStringLiteral("重新获取"),
                            QStringLiteral(":/res/svg/ic_refresh.svg"));
    retryButton->setVisible(false);
    cancelButton = newButton(buttonWidget, "cancelButton", QStringLiteral("暂不解决"),
                             QStringLiteral(":/res/svg/ic_close.svg"));
    applyRightButton = newButton(buttonWidget, "applyRightButton", QStringLiteral("应用本地"),
                                 QStringLiteral(":/res/svg/ic_indicator.svg"));
    buttonLayout->addWidget(applyLeftButton);
    buttonLayout->addWidget(retryButton);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonLayout->addWidget(cancelButton);
    buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonLayout->addWidget(applyRightButton);
    rightLayout->addWidget(chapterNameLabel);
    rightLayout->addWidget(chapterDateLabel);
    rightLayout->addWidget(compareWidget, 1);
    rightLayout->addWidget(buttonWidget);
    splitter->addWidget(layoutWidget);
    // Extra width goes to the compare side; the list stays within its 200 to 300 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 1000});
    mainLayout->addWidget(splitter);
    dialogLayout->addLayout(mainLayout, 1);

}

void ConflictDealDialog::setQSS()
{
    // The style sheet is the history dialog's, so a change to it shows in both dialogs.
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/chapterhistorydialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}

void ConflictDealDialog::init()
{
    model = new QStringListModel(dateListView);
    dateListView->setModel(model);
    rowTexts = deal.rowTexts();
    model->setStringList(rowTexts);
    // The connection must follow setModel, which gives the view a new selection model; one made
    // earlier would listen to the old one.
    connect(dateListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ConflictDealDialog::selectionChanged);
    dateListView->setCurrentIndex(model->index(0, 0));
    // With an empty list no current row changes and no signal comes, so this call puts the panes
    // in their "------" state. Otherwise the signal has already shown row 0 and the call returns
    // at once.
    selectionChanged(dateListView->currentIndex());
    connect(applyLeftButton, &QPushButton::clicked, this, [this] { apply(ConflictDeal::TakeCloud); });
    connect(applyRightButton, &QPushButton::clicked, this, [this] { apply(ConflictDeal::KeepLocal); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { apply(ConflictDeal::Postpone); });
    connect(retryButton, &QPushButton::clicked, this, &ConflictDealDialog::retryFetch);
}

void ConflictDealDialog::selectionChanged(const QModelIndex& index)
{
    QString cloudTime = NONE;
    QString localTime = NONE;
    QString cloudText = QStringLiteral("");
    QString localText = QStringLiteral("");
    bool fetch = false;
    // While apply removes a row, deal is already one shorter than the model, so an index from the
    // view could name the wrong conflict or none.
    if (removingRow) {
        return;
    }
    if (index.isValid()) {
        // Makes repeated calls for the shown row harmless; showRowAgain resets showRow to get past
        // this.
        if (index.row() == showRow) {
            return;
        }
        showRow = index.row();
        const ConflictDeal::Entry& entry = deal.at(index.row());
        const QSharedPointer<OneChapter>& chapter = entry.item.localChapter;
        localTime = ChapterHistoryDialog::formatTime(chapter->textUpdatedAt());
        localText = chapter->getText();
        switch (entry.state) {
        case ConflictDeal::Fetched:
            cloudTime = ChapterHistoryDialog::formatTime(entry.item.cloudChapter.textUpdatedAt());
            cloudText = entry.cloudText;
            break;
        case ConflictDeal::NotFetched:
            fetch = true;
            cloudTime = FETCHING;
            break;
        case ConflictDeal::Fetching:
            cloudTime = FETCHING;
            break;
        // Without a text the title carries the state in place of a time: a failure "timeout" gives
        // "云端版本(获取失败：timeout)" over an empty pane.
        case ConflictDeal::FetchFailed:
            cloudTime = QStringLiteral("获取失败：%1").arg(entry.failure);
            break;
        case ConflictDeal::Undecodable:
            cloudTime = entry.failure;
            break;
        }
        const QSharedPointer<OneBook> book = chapter->getOneBook();
        const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection();
        // Both names go in with one arg call, so a book name containing "%2" is not itself filled
        // in. A missing book or volume leaves its brackets empty.
        chapterNameLabel->setText(QStringLiteral("《%1》【%2】")
                                      .arg(book ? book->getBookName() : QString(), volume ? volume->name() : QString()));
        // The label named for a date holds the chapter's name; book and volume are in the one
        // above.
        chapterDateLabel->setText(chapter->name());
        buttonWidget->setEnabled(true);
        applyLeftButton->setEnabled(deal.canTakeCloud(index.row()));
        applyRightButton->setEnabled(deal.canKeepLocal(index.row()));
        retryButton->setVisible(entry.state == ConflictDeal::FetchFailed);
    } else {
        chapterNameLabel->setText(QStringLiteral("------"));
        chapterDateLabel->setText(QStringLiteral("------"));
        buttonWidget->setEnabled(false);
        retryButton->setVisible(false);
    }
    compareWidget->setText(QStringLiteral("云端版本(%1)").arg(cloudTime), cloudText,
                           QStringLiteral("本地版本(%1)").arg(localTime), localText);
    // After the panes show "获取中...": a completion that comes at once (no membership)
    // shows its own state over them.
    if (fetch) {
        fetchCloudText(index.row());
    }
}

void ConflictDealDialog::fetchCloudText(int row)
{
    // The completion gets the serial, not the row, because rows shift as conflicts leave: if row 0
    // goes while row 2 is being fetched, fetchFinished returns 1.
    const quint64 serial = deal.startFetch(row);
    const qint64 yunId = deal.at(row).item.localChapter->yunId().toLongLong();
    if (loading) {
        loading->close();
    }
    // Shown before the request, since a completion that comes at once must find the note to close
    // it.
    loading = LoadingDialog::showLoading(this, QStringLiteral("获取云端数据"));
    const QPointer<ConflictDealDialog> self(this);
    CloudUtil::getCloudChapterText(yunId, [self, serial](const QString& text, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (self->loading) {
            self->loading->close();
        }
        // The result is stored even when another row is shown; that conflict then appears with it
        // when selected. The test for 0 or more keeps a -1 from matching a showRow of -1.
        const int finished = self->deal.fetchFinished(serial, text, ok, message);
        if (finished >= 0 && finished == self->showRow) {
            self->showRowAgain(finished);
        }
    });
}

// Repaints a row whose state changed under it. No second fetch starts, as the callers come here
// only after the state has left NotFetched.
void ConflictDealDialog::showRowAgain(int row)
{
    showRow = -1;
    selectionChanged(model->index(row, 0));
}

void ConflictDealDialog::retryFetch()
{
    const int row = showRow;
    if (row < 0 || deal.at(row).state != ConflictDeal::FetchFailed) {
        return;
    }
    fetchCloudText(row);
    // Still Fetching means no completion has come yet, so the repaint replaces the failure with
    // "获取中..." and hides the retry button. A completion that came at once has already repainted
    // the row.
    if (deal.at(row).state == ConflictDeal::Fetching) {
        showRowAgain(row);
    }
}

void ConflictDealDialog::apply(int choice)
{
    const int row = showRow;
    if (row < 0) {
        return;
    }
    // Copied first, while the row is certain to name this conflict.
    const QString name = deal.at(row).item.localChapter->name();
    const QString error = deal.apply(row, ConflictDeal::Choice(choice));
    if (!error.isEmpty()) {
        // The conflict and showRow stay as they are, so the author can decide again.
        ToastDialog::error(this, QStringLiteral("处理章节【%1】的冲突失败，%2").arg(name, error));
        return;
    }
    rowTexts.removeAt(row);
    {
        // The selection model moves the current row while the row goes, before the model
        // has caught up with the decided conflict: the row to show is chosen below.
        const QScopedValueRollback<bool> removing(removingRow, true);
        model->removeRows(row, 1);
    }
    if (deal.count() == 0) {
        // One postponement is enough for 0: of three conflicts, two decided and one postponed
        // still end with 0.
        done(deal.isPostponed() ? 0 : 1);
        return;
    }
    // The old number now belongs to the next conflict, so it must not count as already shown.
    showRow = -1;
    // The next conflict moves into the freed row, or the new last one is taken: of three, deciding
    // row 1 shows row 1, deciding row 2 shows min(2, 1) = 1.
    dateListView->setCurrentIndex(model->index(qMin(row, deal.count() - 1), 0));
    // The removal may already have made this row current, in which case setCurrentIndex sends no
    // signal; if it did send one, this call returns early.
    selectionChanged(dateListView->currentIndex());
}

// QDialog's accept and reject end here too, so the geometry is stored for them as well as for the
// emptied list.
void ConflictDealDialog::done(int result)
{
    saveDialogGeometry();
    GvDialog::done(result);
}

// Stores the geometry here as well, so that closing the window does not depend on the base class
// going through done.
void ConflictDealDialog::closeEvent(QCloseEvent* event)
{
    GvDialog::closeEvent(event);
    saveDialogGeometry();
}
