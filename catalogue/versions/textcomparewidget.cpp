/*
 * Shows two texts side by side and, while the diff button is checked, marks what differs between
 * them. setText stores both texts and starts a short timer; its timeout or a toggle of the button
 * leads to showDiff, which hands the comparison to LambdaThread and fills the left pane, then the
 * right one, from the result. A generation number ties each result to the request that asked for
 * it, so late ones are dropped. The two scroll bars follow each other in proportion while the sync
 * button is checked, and a second timer scrolls one pane to a highlighted position.
 */
#include "catalogue/versions/textcomparewidget.h"

#include "books/onechapter.h"
#include "catalogue/versions/diffedit.h"
#include "catalogue/versions/diffmatchpatch.h"
#include "core/lambdathread.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/highlighttipwidget.h"
#include "shell/toastdialog.h"
#include "widgets/svgtoolbutton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shared by both timers. Starting a running QTimer restarts it, so several calls less than 50 ms
// apart end in one timeout.
constexpr int DIFF_DELAY_MS = 50;

// Both panes of one comparison, from one run of the engine: the left text with what only
// it holds marked as deleted, the right text with what only it holds marked as inserted,
// and the number of pieces that differ (a replaced passage counts two).
struct Comparison {
    std::list<DiffMatchPatch::Diff> left;
    std::list<DiffMatchPatch::Diff> right;
    int count = 0;
};

// Splits the engine's single list into one list per pane, with equal pieces going to both. For
// "abc" and "axc" the engine gives equal a, deleted b, inserted x, equal c: the left list becomes
// a, b, c, the right one a, x, c, and count is 2. It touches no widget, only its arguments.
Comparison compare(const QString& left, const QString& right)
{
    std::list<DiffMatchPatch::Diff> diffs;
    DiffMatchPatch::diff_main(DiffMatchPatch::toUnits(left), DiffMatchPatch::toUnits(right), true,
                              DiffMatchPatch::deadlineFromNow(), diffs);
    Comparison comparison;
    for (DiffMatchPatch::Diff& diff : diffs) {
        if (diff.operation != DiffMatchPatch::EQUAL) {
            ++comparison.count;
        }
        // The left list must copy, and do so before the move below: an equal piece is needed by
        // both lists, and its text may be gone once moved.
        if (diff.operation != DiffMatchPatch::INSERT) {
            comparison.left.push_back(diff);
        }
        if (diff.operation != DiffMatchPatch::DELETE) {
            comparison.right.push_back(std::move(diff));
        }
    }
    return comparison;
}

SvgToolButton* newToolButton(QWidget* parent, const char* name, const QString& tip, const QString& svg)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setSvgFile(svg);
    return button;
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Titles come from the caller; as plain text, any markup in them is shown literally instead of
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setMargin(5);
    return label;
}

} // namespace

TextCompareWidget::TextCompareWidget(QWidget* parent)
    : InitWidget(parent)
{
    // Creates the buttons, labels and panes that the rest of the constructor dereferences, so it
    // has to come first.
    setupUi();
    leftDiffEdit->getDiffFinder()->color = QColor(255, 25, 25);
    rightDiffEdit->getDiffFinder()->color = QColor(25, 255, 25);

    diffTimer.setSingleShot(true);
    diffTimer.setInterval(DIFF_DELAY_MS);
    connect(&diffTimer, &QTimer::timeout, this, &TextCompareWidget::showDiff);
    centreTimer.setSingleShot(true);
    centreTimer.setInterval(DIFF_DELAY_MS);
    connect(&centreTimer, &QTimer::timeout, this, &TextCompareWidget::moveToOneDiffVisible);

    // A toggle takes effect at once, without the delay that new texts go through.
    connect(diffButton, &QToolButton::toggled, this, &TextCompareWidget::showDiff);
    QScrollBar* leftBar = leftDiffEdit->verticalScrollBar();
    QScrollBar* rightBar = rightDiffEdit->verticalScrollBar();
    connect(leftBar, &QScrollBar::valueChanged, this,
            [this, leftBar, rightBar](int value) { syncScroll(leftBar, rightBar, value); });
    connect(rightBar, &QScrollBar::valueChanged, this,
            [this, leftBar, rightBar](int value) { syncScroll(rightBar, leftBar, value); });
    connect(leftCopyButton, &QToolButton::clicked, this, [this] { copyText(leftText, leftTitle); });
    connect(rightCopyButton, &QToolButton::clicked, this, [this] { copyText(rightText, rightTitle); });
    // qOverload<>() picks the start() without arguments from QTimer's overloads. Each signal
    // restarts the timer, so a burst of them ends in one centring.
    connect(rightDiffEdit->getCustomHighlighter(), &CustomHighlighter::onHighlightTip, &centreTimer,
            qOverload<>(&QTimer::start));
}

void TextCompareWidget::setupUi()
{
    setObjectName(QStringLiteral("TextCompareWidget"));
    resize(800, 505);
    setWindowTitle(QStringLiteral("TextCompareWidget"));

    auto* textCompareLayout = new QVBoxLayout(this);
    textCompareLayout->setObjectName(QStringLiteral("textCompareLayout"));
    textCompareLayout->setContentsMargins(0, 0, 0, 0);
    textCompareLayout->setSpacing(0);

    auto* topLayout = new QHBoxLayout();
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setSpacing(4);
    diffButton = newToolButton(this, "diffButton", QStringLiteral("显示对比"), QStringLiteral(":/res/svg/ic_diff.svg"));
    diffButton->setCheckable(true);
    syncScrollButton = newToolButton(this, "syncScrollButton", QStringLiteral("同步滚动"),
                                     QStringLiteral(":/res/svg/ic_sync_scroll.svg"));
    syncScrollButton->setCheckable(true);
    syncScrollButton->setChecked(true);
    diffCountLabel = new QLabel(QStringLiteral("1 个差异"), this);
    diffCountLabel->setObjectName(QStringLiteral("diffCountLabel"));
    diffCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    diffCountLabel->setIndent(10);
    diffCountLabel->setVisible(false);
    topLayout->addWidget(diffButton);
    topLayout->addWidget(syncScrollButton);
    topLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    topLayout->addWidget(diffCountLabel);
    textCompareLayout->addLayout(topLayout);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setOpaqueResize(true);
    splitter->setHandleWidth(5);
    splitter->setChildrenCollapsible(false);
    textCompareLayout->addWidget(splitter, 1);

    // Builds one pane and hands its widgets back through the four pointer references, which are
    // the members passed in below. The order of the two calls decides which pane stands on the
    // left.
    const auto pane = [this](const char* widgetName, const char* layoutName, const char* titleLayoutName,
                             const char* titleName, const char* countName, const char* copyName,
                             const char* editName, QLabel*& title, QLabel*& count, SvgToolButton*& copy,
                             DiffEdit*& edit) {
        auto* widget = new QWidget(splitter);
        widget->setObjectName(QLatin1String(widgetName));
        auto* layout = new QVBoxLayout(widget);
        layout->setObjectName(QLatin1String(layoutName));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* titleLayout = new QHBoxLayout();
        titleLayout->setObjectName(QLatin1String(titleLayoutName));
        title = newLabel(widget, titleName, QString());
        count = newLabel(widget, countName, QStringLiteral("0 字"));
        copy = newToolButton(widget, copyName, QStringLiteral("复制"), QStringLiteral(":/res/svg/ic_copy.svg"));
        titleLayout->addWidget(title, 1);
        titleLayout->addWidget(count);
        titleLayout->addWidget(copy);
        layout->addLayout(titleLayout);
        edit = new DiffEdit(widget);
        edit->setObjectName(QLatin1String(editName));
        edit->setMinimumWidth(200);
        layout->addWidget(edit);
        splitter->addWidget(widget);
    };
    pane("verticalLayoutWidget", "leftLayout", "leftTitleLayout", "leftTitleLabel", "leftCountLabel",
         "leftCopyButton", "leftDiffEdit", leftTitleLabel, leftCountLabel, leftCopyButton, leftDiffEdit);
    pane("verticalLayoutWidget_2", "rightLayout", "rightTitleLayout", "rightTitleLabel", "rightCountLabel",
         "rightCopyButton", "rightDiffEdit", rightTitleLabel, rightCountLabel, rightCopyButton, rightDiffEdit);
}

// The counts are taken from the texts as given, but the stored copies lose their carriage returns:
// "a\r\nb" is kept as "a\nb", so line ends of different styles do not count as differences. The
// panes change only when the timer fires, whether or not the diff button is checked.
void TextCompareWidget::setText(const QString& left, const QString& right)
{
    leftCountLabel->setText(QStringLiteral("%1 字").arg(OneChapter::getChineseCount(left)));
    rightCountLabel->setText(QStringLiteral("%1 字").arg(OneChapter::getChineseCount(right)));
    leftText = left;
    leftText.remove(QLatin1Char('\r'));
    rightText = right;
    rightText.remove(QLatin1Char('\r'));
    diffTimer.start();
}

void TextCompareWidget::setText(const QString& leftTitle, const QString& left, const QString& rightTitle,
                                const QString& right)
{
    setTitle(leftTitle, rightTitle);
    setText(left, right);
}

void TextCompareWidget::setTitle(const QString& left, const QString& right)
{
    leftTitle = left;
    rightTitle = right;
    leftTitleLabel->setText(left);
    rightTitleLabel->setText(right);
}

void TextCompareWidget::showDiff()
{
    // After a toggle the timer may still be pending from setText; left running, it would repeat
    // the work for texts that are already stored and used here.
    diffTimer.stop();
    // A comparison still running is now stale: its result is dropped.
    const quint64 generation = ++diffGeneration;
    const bool on = diffButton->isChecked();
    diffCountLabel->setVisible(on);
    if (!on) {
        // The null first argument makes setDiff show the second one plainly. The generation was
        // raised before this branch, so a comparison finishing later cannot put marks back over
        // the plain texts.
        leftDiffEdit->setDiff(QString(), leftText);
        rightDiffEdit->setDiff(QString(), rightText);
        emit diffShown();
        return;
    }
    // The task works on its own copies, because setText may replace the members before the
    // comparison ends.
    const QString left = leftText;
    const QString right = rightText;
    LambdaThread::startResult([left, right]() -> void* { return new Comparison(compare(left, right)); }, this,
                              [this, generation](void* result) {
                                  // Takes ownership before the generation test, so a dropped
                                  // result is freed too. It is shared because the callback for the
                                  // next turn holds it as well, keeping the right pane's pieces
                                  // alive after this one returns.
                                  const std::shared_ptr<Comparison> comparison(static_cast<Comparison*>(result));
                                  if (generation != diffGeneration) {
                                      return;
                                  }
                                  // One pane per event-loop turn: each is a long text to lay out
                                  // and highlight, and the window stays responsive in between.
                                  leftDiffEdit->showDiff(comparison->left);
                                  QTimer::singleShot(0, this, [this, generation, comparison] {
                                      // Tested again because a toggle or new texts may have come
                                      // in between the two turns. The newer request then fills
                                      // both panes itself, and diffShown is not emitted for this
                                      // one.
                                      if (generation != diffGeneration) {
                                          return;
                                      }
                                      rightDiffEdit->showDiff(comparison->right);
                                      diffCountLabel->setText(QStringLiteral("%1 个差异").arg(comparison->count));
                                      emit diffShown();
                                  });
                              });
}

// Maps a scroll value to the same fraction of the other bar's range, rounded down: 50 of 200
// becomes 25 of 100. A maximum of 0 means there is nothing to scroll, and returning early avoids
// dividing by it.
int TextCompareWidget::syncedScrollValue(int value, int maximum, int otherMaximum)
{
    if (maximum == 0) {
        return 0;
    }
    return int(float(value) / float(maximum) * float(otherMaximum));
}

// Picks the pane whose position is nearer the top; a negative one counts as none. (40, -1) gives
// true, while (-1, 30) and (40, 30) give false. Equal positions, or two negative ones, fall to the
// right pane.
bool TextCompareWidget::centreOnLeft(int leftTop, int rightTop)
{
    if (leftTop < 0) {
        return false;
    }
    return rightTop < 0 || leftTop < rightTop;
}

void TextCompareWidget::syncScroll(QScrollBar* moved, QScrollBar* other, int value)
{
    if (syncing || !syncScrollButton->isChecked()) {
        return;
    }
    // setValue emits valueChanged before it returns, which enters this method again with the bars
    // swapped. Without the flag, rounding could pull the moved bar back: with maxima 200 and 100,
    // value 51 gives 25, and 25 would give 50.
    syncing = true;
    other->setValue(syncedScrollValue(value, moved->maximum(), other->maximum()));
    syncing = false;
}

void TextCompareWidget::moveToOneDiffVisible()
{
    const int leftTop = leftDiffEdit->getHighlightTipWidget()->getTopPosition();
    const int rightTop = rightDiffEdit->getHighlightTipWidget()->getTopPosition();
    DiffEdit* pane = centreOnLeft(leftTop, rightTop) ? leftDiffEdit : rightDiffEdit;
    const int top = pane == leftDiffEdit ? leftTop : rightTop;
    // Half the pane's height is taken off to bring the position to the middle: 900 in a pane 400
    // high gives 700. A negative result, as for a position close to the top, is raised by the
    // scroll bar to its minimum. The other pane follows through syncScroll if syncing is on.
    pane->verticalScrollBar()->setValue(top - pane->height() / 2);
}

// Copies the stored text rather than the pane's contents, so it is without carriage returns and
// already current while a pane still waits to be refilled.
void TextCompareWidget::copyText(const QString& text, const QString& title)
{
    QGuiApplication::clipboard()->setText(text);
    ToastDialog::info(this, QStringLiteral("已复制版本【%1】内容").arg(title));
}
