/*
 * Checks what a TextCompareWidget leaves in its two panes: plain text, diff marks and their
 * colours, count labels, scroll positions and copied text. Most tests that need marks go through
 * compared(), which turns the comparison on and runs the event loop until the result is drawn,
 * because the engine works off the GUI thread. The tests then read the panes back through child
 * widgets found by object name. Two static helpers, for the scroll position and for choosing the
 * pane to centre on, are checked from data tables without a widget.
 */
#include "comparetest.h"

#include "catalogue/versions/textcomparewidget.h"
#include "core/gvsettings.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/highlighttipwidget.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <clocale>

// Tests that need a widget build their own, so what outlives a test is the locale, the clipboard
// and the application settings. A test that changes a setting has to put it back before its first
// check that can return early.
class TestTextCompareWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void comparison_data();
    void comparison();
    void toggleOffShowsPlainTexts();
    void latestComparisonWins();
    void marksWithALineHeightSetting();
    void carriageReturns();
    void syncedScrollValue_data();
    void syncedScrollValue();
    void syncScroll();
    void centreOnLeft_data();
    void centreOnLeft();
    void centresAddedParagraph();
    void copyButtons();

private:
    // A shown widget with the comparison on and both texts drawn.
    static std::unique_ptr<TextCompareWidget> compared(const QString& left, const QString& right);
};

void TestTextCompareWidget::initTestCase()
{
    // Mark placement depends on the character classes of the running locale.
    std::setlocale(LC_ALL, "C.UTF-8");
}

// Gives null when the comparison isn't drawn in time. QVERIFY can't be used here, since it returns
// without a value, so callers check the pointer before using it.
std::unique_ptr<TextCompareWidget> TestTextCompareWidget::compared(const QString& left, const QString& right)
{
    auto widget = std::make_unique<TextCompareWidget>();
    widget->resize(800, 505);
    widget->show();
    widget->setText(left, right);
    // Turning the comparison on draws without waiting for setText's 50 ms, once the engine
    // is back.
    QSignalSpy shown(widget.get(), &TextCompareWidget::diffShown);
    // The spy has to exist before this toggle, or a signal sent early would be missed.
    widget->findChild<SvgToolButton*>("diffButton")->setChecked(true);
    // qWaitFor runs the event loop while it waits, which lets the engine's result reach the GUI
    // thread. It gives up after its default timeout.
    if (!QTest::qWaitFor([&shown] { return shown.count() == 1; })) {
        return nullptr;
    }
    return widget;
}

void TestTextCompareWidget::comparison_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("leftPane");
    QTest::addColumn<QString>("leftMarks");
    QTest::addColumn<QString>("rightPane");
    QTest::addColumn<QString>("rightMarks");
    QTest::addColumn<QString>("count");

    // A mark is written as its sign, its start and its length: "-2+1" is a deletion at position 2,
    // one unit long. Replacing c with d leaves one mark in each pane, and the label counts both,
    // hence 2.
    QTest::newRow("one letter replaced") << "abc" << "abd" << "abc" << "-2+1" << "abd" << "+2+1" << "2 个差异";
    QTest::newRow("identical") << "abc" << "abc" << "abc" << "" << "abc" << "" << "0 个差异";
    // An insertion into an empty text marks one side, so the count is 1, not 2.
    QTest::newRow("empty left") << "" << "xyz" << "" << "" << "xyz" << "+0+3" << "1 个差异";
    QTest::newRow("empty right") << "xyz" << "" << "xyz" << "-0+3" << "" << "" << "1 个差异";
    QTest::newRow("chinese") << "他走了。" << "她走了。" << "他走了。" << "-0+1" << "她走了。" << "+0+1" << "2 个差异";
    // U+1F600 takes two UTF-16 units: the marks start after both.
    QTest::newRow("astral") << "\U0001F600a\U0001F600b" << "\U0001F600a\U0001F600c" << "\U0001F600a\U0001F600b"
                            << "-5+1" << "\U0001F600a\U0001F600c" << "+5+1" << "2 个差异";
    // The two characters share their first UTF-16 unit and differ in the second. The marks must
    // still cover the whole pair, "1+2", because a mark starting at 2 would split a character.
    QTest::newRow("astral differs") << "x\U0001F600y" << "x\U0001F601y" << "x\U0001F600y" << "-1+2"
                                    << "x\U0001F601y" << "+1+2" << "2 个差异";
    // The first paragraph takes 4 units with its newline, so the added one starts at 4. Its own 4
    // characters and newline make the length 5, which sends this row through the whole-paragraph
    // branch of comparison().
    QTest::newRow("paragraph added") << "第一段\n第二段\n" << "第一段\n新的段落\n第二段\n" << "第一段\n第二段\n" << ""
                                     << "第一段\n新的段落\n第二段\n" << "+4+5" << "1 个差异";
}

void TestTextCompareWidget::comparison()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    // QTEST below compares with the named column of the current data row, so the names must match
    // those in comparison_data().
    const auto widget = compared(left, right);
    QVERIFY(widget);

    QTEST(widget->leftEdit()->toPlainText(), "leftPane");
    QTEST(writtenMarks(widget->leftEdit()), "leftMarks");
    QTEST(widget->rightEdit()->toPlainText(), "rightPane");
    QTEST(writtenMarks(widget->rightEdit()), "rightMarks");
    auto* countLabel = widget->findChild<QLabel*>("diffCountLabel");
    QTEST(countLabel->text(), "count");
    QVERIFY(countLabel->isVisible());

    // The highlighting shows every mark on its characters, and tints its block.
    for (DiffEdit* edit : {widget->leftEdit(), widget->rightEdit()}) {
        for (const DiffHighlighterFinder::Mark& mark : edit->getDiffFinder()->getMarks()) {
            const QColor expected = mark.operation == DiffMatchPatch::DELETE ? DiffHighlighterFinder::DELETE_BACKGROUND
                                                                             : DiffHighlighterFinder::INSERT_BACKGROUND;
            const QTextBlock block = edit->document()->findBlock(mark.start);
            // A block's length includes its paragraph separator. "xyz" against nothing is marked
            // 0+3 while its block is 4 long, so it counts as marked characters, not as a whole
            // paragraph.
            if (mark.start == block.position() && mark.length == block.length()) {
                // A whole paragraph takes the mark's colour as its background.
                QCOMPARE(block.blockFormat().background().color(), expected);
                continue;
            }
            // The first and last characters are checked. For the mark "+1+2" those are positions 1
            // and 2, the two halves of one pair.
            QCOMPARE(backgroundAt(edit, mark.start), expected);
            QCOMPARE(backgroundAt(edit, mark.start + mark.length - 1), expected);
            QCOMPARE(block.blockFormat().background().color(), DiffHighlighterFinder::BLOCK_BACKGROUND);
        }
        if (edit->getDiffFinder()->getMarks().isEmpty()) {
            QCOMPARE(edit->getDiffCount(), 0);
            // Asks whether the property exists rather than for its colour, since an unset brush
            // would still return a colour.
            QCOMPARE(edit->document()->firstBlock().blockFormat().hasProperty(QTextFormat::BackgroundBrush), false);
        }
    }
}

void TestTextCompareWidget::toggleOffShowsPlainTexts()
{
    const auto widget = compared("abc", "abd");
    QVERIFY(widget);
    auto* diffButton = widget->findChild<SvgToolButton*>("diffButton");
    // compared() left the button checked, so one click turns the comparison off.
    QTest::mouseClick(diffButton, Qt::LeftButton);
    QVERIFY(!diffButton->isChecked());
    // Toggling redraws at once.
    QCOMPARE(widget->leftEdit()->toPlainText(), QString("abc"));
    QCOMPARE(widget->rightEdit()->toPlainText(), QString("abd"));
    QCOMPARE(writtenMarks(widget->leftEdit()), QString());
    QCOMPARE(writtenMarks(widget->rightEdit()), QString());
    // Position 2 carried the "+2+1" mark before the click. An invalid colour means that no
    // background is left there.
    QCOMPARE(backgroundAt(widget->rightEdit(), 2), QColor());
    QVERIFY(!widget->findChild<QLabel*>("diffCountLabel")->isVisible());
}

void TestTextCompareWidget::latestComparisonWins()
{
    // Long unrelated texts keep the engine busy while newer texts are compared.
    QString first;
    QString second;
    // The multipliers scatter the characters the same way on each run. At i = 1 the texts get
    // offsets 1919 and 2763. The largest product, 5999 * 104729, is about 628 million and still
    // fits an int.
    for (int i = 0; i < 6000; ++i) {
        first += QChar(0x4E00 + (i * 7919) % 3000);
        second += QChar(0x4E00 + (i * 104729) % 2999);
    }
    TextCompareWidget widget;
    widget.resize(800, 505);
    widget.show();
    QSignalSpy shown(&widget, &TextCompareWidget::diffShown);
    widget.setText(first, second);
    widget.findChild<SvgToolButton*>("diffButton")->setChecked(true);
    // The engine runs away from the GUI thread: the toggle returns before the panes change.
    QCOMPARE(shown.count(), 0);
    // The texts change while the first comparison may still be running, and showDiff() asks for
    // the new one without waiting for the delay.
    widget.setText("abc", "abd");
    widget.showDiff();
    QTRY_COMPARE(shown.count(), 1);
    // Waits for jobs still in the global pool, then delivers the events they posted. A late result
    // of the long texts would show up here as a second diffShown, so the count is compared again
    // afterwards.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(widget.leftEdit()->toPlainText(), QString("abc"));
    QCOMPARE(writtenMarks(widget.rightEdit()), QString("+2+1"));
    QCOMPARE(widget.findChild<QLabel*>("diffCountLabel")->text(), QString("2 个差异"));
}

void TestTextCompareWidget::marksWithALineHeightSetting()
{
    // Line height 150 %: new paragraphs get it, and keep their marks.
    GvSettings::setAppSetting("EditPage", "fontLineHeight", 2);
    const auto widget = compared("第一段\n第二段", "第一段\n第二稿");
    // Put back before the QVERIFY, which leaves the function on failure and would let the 150 %
    // height leak into later tests.
    GvSettings::setAppSetting("EditPage", "fontLineHeight", 0);
    QVERIFY(widget);
    DiffEdit* right = widget->rightEdit();
    // The first paragraph and its newline take 4 units and 第二 two more, so the replaced character
    // stands at 6.
    QCOMPARE(writtenMarks(right), QString("+6+1"));
    QCOMPARE(backgroundAt(right, 6), DiffHighlighterFinder::INSERT_BACKGROUND);
    QCOMPARE(right->document()->firstBlock().blockFormat().lineHeight(), 150.0);
}

void TestTextCompareWidget::carriageReturns()
{
    // "a\rb" counts two runs before the carriage return goes, "ab" one.
    const auto widget = compared("a\rb\r\nc", "ab\nc");
    QVERIFY(widget);
    QCOMPARE(widget->getLeftText(), QString("ab\nc"));
    // The labels count the texts as they were given: a, b and c make 3 on the left, ab and c make
    // 2 on the right. The comparison sees the left text without its carriage returns, so it finds
    // no difference even though the counts differ.
    QCOMPARE(widget->findChild<QLabel*>("leftCountLabel")->text(), QString("3 字"));
    QCOMPARE(widget->findChild<QLabel*>("rightCountLabel")->text(), QString("2 字"));
    QCOMPARE(widget->findChild<QLabel*>("diffCountLabel")->text(), QString("0 个差异"));
    QCOMPARE(writtenMarks(widget->leftEdit()), QString());
}

void TestTextCompareWidget::syncedScrollValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("otherMaximum");
    QTest::addColumn<int>("expected");
    QTest::newRow("top") << 0 << 100 << 300 << 0;
    QTest::newRow("middle") << 50 << 100 << 300 << 150;
    QTest::newRow("bottom") << 100 << 100 << 250 << 250;
    // 33 of 100 on a range of 10 is 3.3, which must land on 3.
    QTest::newRow("truncated") << 33 << 100 << 10 << 3;
    // A maximum of 0 must give 0 and not divide by zero.
    QTest::newRow("nothing to scroll") << 0 << 0 << 300 << 0;
    QTest::newRow("other fits") << 70 << 100 << 0 << 0;
}

void TestTextCompareWidget::syncedScrollValue()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(int, otherMaximum);
    QTEST(TextCompareWidget::syncedScrollValue(value, maximum, otherMaximum), "expected");
}

void TestTextCompareWidget::syncScroll()
{
    QStringList shortLines;
    QStringList longLines;
    for (int i = 0; i < 300; ++i) {
        longLines << QStringLiteral("第%1行").arg(i);
        // The left text gets the 150 even lines and the right one all 300, so the two scroll
        // ranges differ.
        if (i % 2 == 0) {
            shortLines << QStringLiteral("第%1行").arg(i);
        }
    }
    TextCompareWidget widget;
    widget.resize(800, 400);
    widget.show();
    widget.setText(shortLines.join('\n'), longLines.join('\n'));
    QScrollBar* left = widget.leftEdit()->verticalScrollBar();
    QScrollBar* right = widget.rightEdit()->verticalScrollBar();
    // setText() draws after a delay, so the ranges have to be waited for before a position is set.
    QTRY_VERIFY(left->maximum() > 0 && right->maximum() > left->maximum());

    left->setValue(left->maximum() / 3);
    // Scaling loses precision: in the data rows' terms 33 of 100 becomes 3 of 10, which would
    // scale back to 30. If the follower's own scroll signal were passed back, the pane being
    // scrolled could jump.
    QCOMPARE(right->value(), TextCompareWidget::syncedScrollValue(left->value(), left->maximum(), right->maximum()));
    // The right pane's echo leaves the left pane where it was put.
    QCOMPARE(left->value(), left->maximum() / 3);

    right->setValue(right->maximum());
    QCOMPARE(left->value(), left->maximum());

    // Off: the panes scroll on their own.
    widget.findChild<SvgToolButton*>("syncScrollButton")->setChecked(false);
    left->setValue(0);
    QCOMPARE(right->value(), right->maximum());
}

void TestTextCompareWidget::centreOnLeft_data()
{
    QTest::addColumn<int>("leftTop");
    QTest::addColumn<int>("rightTop");
    QTest::addColumn<bool>("left");
    // A top of -1 means the pane has no mark. It must not win as the smaller number, so "right
    // only" expects false. Otherwise the higher mark decides, and a tie goes to the right.
    QTest::newRow("no marks") << -1 << -1 << false;
    QTest::newRow("left only") << 40 << -1 << true;
    QTest::newRow("right only") << -1 << 40 << false;
    QTest::newRow("left higher") << 10 << 40 << true;
    QTest::newRow("right higher") << 40 << 10 << false;
    QTest::newRow("level") << 40 << 40 << false;
}

void TestTextCompareWidget::centreOnLeft()
{
    QFETCH(int, leftTop);
    QFETCH(int, rightTop);
    QTEST(TextCompareWidget::centreOnLeft(leftTop, rightTop), "left");
}

void TestTextCompareWidget::centresAddedParagraph()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("　　第%1段，一模一样的句子。").arg(i);
    }
    const QString left = lines.join('\n');
    // Paragraph 150 lies far below the first screen, so the panes must scroll to show it. With no
    // mark on the left, the right pane is the one to centre.
    lines.insert(150, QStringLiteral("　　新加的一段。"));
    const auto widget = compared(left, lines.join('\n'));
    QVERIFY(widget);
    QCOMPARE(writtenMarks(widget->leftEdit()), QString());
    DiffEdit* right = widget->rightEdit();
    // The right pane's only mark ends up in its middle; the left pane follows.
    QTRY_VERIFY(right->getHighlightTipWidget()->getTopPosition() > 0);
    const int top = right->getHighlightTipWidget()->getTopPosition();
    // Half the pane's height is taken off the mark's top: a mark at 4000 in a pane 400 high gives
    // 3800. The scroll bar can't go past its maximum, so the expected value is capped there.
    QTRY_COMPARE(right->verticalScrollBar()->value(), qMin(top - right->height() / 2, right->verticalScrollBar()->maximum()));
    QVERIFY(widget->leftEdit()->verticalScrollBar()->value() > 0);
}

void TestTextCompareWidget::copyButtons()
{
    TextCompareWidget widget;
    widget.resize(800, 505);
    widget.show();
    // The arguments are the left title and text, then the right title and text. The titles come
    // back in the toasts, and the copied left text has a plain newline in place of "\r\n".
    widget.setText("2024-05-01 10:00:00", "旧\r\n文", "本地版本", "新文");
    QTest::mouseClick(widget.findChild<SvgToolButton*>("leftCopyButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString("旧\n文"));
    QVERIFY(toastTexts(&widget).contains("已复制版本【2024-05-01 10:00:00】内容"));
    QTest::mouseClick(widget.findChild<SvgToolButton*>("rightCopyButton"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString("新文"));
    QVERIFY(toastTexts(&widget).contains("已复制版本【本地版本】内容"));
}

QTEST_MAIN(TestTextCompareWidget)
#include "tst_textcomparewidget.moc"
