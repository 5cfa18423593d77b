/*
 * Shows a chapter's stored versions in a list beside a comparison of the picked version with the
 * chapter's current text, and can restore the picked one. The constructor builds the widgets;
 * init() fills the name label, attaches the model and calls loadVersions, which ends by showing
 * the first row through selectionChanged. rowTexts and versions share one index with the list
 * rows, and showRow holds the row now compared, or -1 for none. restoreVersion acts on showRow
 * and, on success, loads the list anew.
 */
#include "catalogue/versions/chapterhistorydialog.h"

#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterversions.h"
#include "catalogue/versions/textcomparewidget.h"
#include "core/utils.h"
#include "shell/toastdialog.h"
#include "widgets/svgpushbutton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {
const QString LOCAL_TITLE = QStringLiteral("本地版本");
} // namespace

ChapterHistoryDialog::ChapterHistoryDialog(const QSharedPointer<OneChapter>& chapter, QWidget* parent)
    : GvDialog(parent, Qt::Dialog)
    , chapter(chapter)
{
    setupUi();
    setQSS();
    // The geometry is restored last, since the resize() in setupUi would otherwise overwrite it.
    restoreDialogGeometry();
}

void ChapterHistoryDialog::setupUi()
{
    setObjectName(QStringLiteral("ChapterHistoryDialog"));
    resize(1200, 729);
    setMinimumSize(800, 600);
    setWindowTitle(QStringLiteral("章节历史"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->setSpacing(0);
    addTitleBar(verticalLayout, QStringLiteral("章节历史"));

    auto* mainLayout = new QVBoxLayout();
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setContentsMargins(6, 6, 6, 6);
    chapterNameLabel = new QLabel(this);
    chapterNameLabel->setObjectName(QStringLiteral("chapterNameLabel"));
    // Names are shown as typed; with automatic format detection a name holding markup could be
    // rendered as rich text.
    chapterNameLabel->setTextFormat(Qt::PlainText);
    mainLayout->addWidget(chapterNameLabel);
    auto* dateLayout = new QHBoxLayout();
    dateLayout->setObjectName(QStringLiteral("dateLayout"));
    chapterDateLabel = new QLabel(this);
    chapterDateLabel->setObjectName(QStringLiteral("chapterDateLabel"));
    restoreButton = new SvgPushButton(this);
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    restoreButton->setText(QStringLiteral("恢复此版本"));
    restoreButton->setToolTip(QStringLiteral("先将当前内容保存为历史版本，再恢复为所选版本"));
    restoreButton->setSvgFile(QStringLiteral(":/res/svg/ic_history.svg"));
    // Stays off until selectionChanged gets a valid row, so an empty history offers nothing to
    // restore.
    restoreButton->setEnabled(false);
    dateLayout->addWidget(chapterDateLabel, 1);
    dateLayout->addWidget(restoreButton);
    mainLayout->addLayout(dateLayout);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    dateListView = new QListView(splitter);
    dateListView->setObjectName(QStringLiteral("dateListView"));
    dateListView->setMinimumWidth(150);
    dateListView->setMaximumWidth(200);
    dateListView->setFrameShape(QFrame::NoFrame);
    dateListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    compareWidget = new TextCompareWidget(splitter);
    compareWidget->setObjectName(QStringLiteral("compareWidget"));
    splitter->addWidget(dateListView);
    splitter->addWidget(compareWidget);
    splitter->setStretchFactor(1, 1);
    // The list takes its widest; the comparison the rest.
    splitter->setSizes({200, 1000});
    mainLayout->addWidget(splitter, 1);
    verticalLayout->addLayout(mainLayout, 1);

    connect(restoreButton, &QPushButton::clicked, this, &ChapterHistoryDialog::restoreVersion);
}

void ChapterHistoryDialog::setQSS()
{
    Utils::SetWidgetStyleSheet(this, QStringLiteral(":/res/skin/dialog/chapterhistorydialog.qss"));
    Utils::SetBorderOrTitleBar(this);
}

QString ChapterHistoryDialog::formatTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void ChapterHistoryDialog::init()
{
    const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection();
    chapterNameLabel->setText(QStringLiteral("【%1】%2").arg(volume ? volume->name() : QString(), chapter->name()));
    model = new QStringListModel(dateListView);
    dateListView->setModel(model);
    connect(dateListView, &QListView::pressed, this, &ChapterHistoryDialog::selectionChanged);
    loadVersions();
}

void ChapterHistoryDialog::loadVersions()
{
    chapterDateLabel->setText(QStringLiteral("最新版本：") + formatTime(chapter->textUpdatedAt()));
    rowTexts.clear();
    versions = chapter->getAllHistory();
    for (const QSharedPointer<GvText>& version : std::as_const(versions)) {
        rowTexts << formatTime(version->createdAt());
    }
    model->setStringList(rowTexts);
    // Without this reset, restoring row 0 would end with row 0 current and showRow still 0, and
    // selectionChanged would return early with the old comparison on screen.
    showRow = -1;
    const QModelIndex first = model->index(0, 0);
    // The current index must be set before the call below: setStringList resets the model and
    // leaves no current index, whose row of -1 would equal showRow and make selectionChanged
    // return without showing anything.
    dateListView->setCurrentIndex(first);
    selectionChanged(first);
}

void ChapterHistoryDialog::selectionChanged(const QModelIndex& index)
{
    QString leftTitle = QStringLiteral("暂无");
    QString leftText = QStringLiteral("");
    // An invalid index, as an empty list gives, skips this block, so the placeholder title stands
    // over an empty left side.
    if (index.isValid()) {
        // Pressing the row already shown costs no second decoding or comparison.
        if (dateListView->currentIndex().row() == showRow) {
            return;
        }
        showRow = dateListView->currentIndex().row();
        const QSharedPointer<GvText>& version = versions.at(index.row());
        leftTitle = formatTime(version->createdAt());
        leftText = OneChapter::bytesToText(version->text());
    }
    restoreButton->setEnabled(index.isValid());
    compareWidget->setText(leftTitle, leftText, LOCAL_TITLE, chapter->getText());
}

void ChapterHistoryDialog::restoreVersion()
{
    // showRow is -1 when the history is empty, so there is no version to restore.
    if (showRow < 0 || showRow >= versions.size()) {
        return;
    }
    // Copied here because loadVersions clears rowTexts before the success message uses the title.
    const QString title = rowTexts.at(showRow);
    const QString error = ChapterVersions::restore(chapter, *versions.at(showRow));
    if (!error.isEmpty()) {
        ToastDialog::error(this, QStringLiteral("恢复版本【%1】失败，%2").arg(title, error));
        // The list and the comparison stay as they were, so the same version can be tried again.
        return;
    }
    loadVersions();
    ToastDialog::success(this, QStringLiteral("已恢复版本【%1】，原内容已保存为历史版本").arg(title));
}

void ChapterHistoryDialog::done(int result)
{
    // Saved before the base class ends the dialog and hides it.
    saveDialogGeometry();
    GvDialog::done(result);
}

void ChapterHistoryDialog::closeEvent(QCloseEvent* event)
{
    GvDialog::closeEvent(event);
    saveDialogGeometry();
}
