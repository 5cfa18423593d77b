// Search and replace in FindReplaceEdit: the search sequences with their wrap mark,
// replacing one and all, hidden editors, positions after paragraphs are deleted, the
// report of a search without matches, and the characters cut and pasted.
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/findreplaceedit.h"
#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/storedtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

namespace {

// One search step: "down", "down+current", "up" or "up+current".
bool search(FindReplaceEdit& edit, const QString& step)
{
    return edit.searchText(step.startsWith(QLatin1String("up")), step.endsWith(QLatin1String("+current")));
}

// The selection's start when it is exactly one match long, else -2.
int selectedMatch(const FindReplaceEdit& edit, int length)
{
    const QTextCursor cursor = edit.textCursor();
    return cursor.selectionEnd() - cursor.selectionStart() == length ? cursor.selectionStart() : -2;
}

// Eight paragraphs, each with one match of "ab".
QString eightParagraphs()
{
    QStringList lines;
    for (int i = 0; i < 8; ++i) {
        lines << QStringLiteral("第%1段 ab").arg(i);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestFindReplaceEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void searchSequence_data();
    void searchSequence();
    void findCountIsTheNumberOfMarks();
    void hiddenEditorOrEmptyTextDoNothing();
    void replaceOneSelectsTheNewText();
    void replaceAllIsOneUndoStep();
    void stalePositionsAreDropped();
    void searchRightAfterNewParagraphs();
    void noMatchIsReported_data();
    void noMatchIsReported();
    void cutAndPasteKeepCharacters();

private:
    std::unique_ptr<FindReplaceEdit> edit;
};

void TestFindReplaceEdit::init()
{
    // The wrap mark is shared by every editor: a wrap over a single match clears it.
    FindReplaceEdit clearing;
    clearing.show();
    clearing.setPlainText(QStringLiteral("x"));
    clearing.setSearchText(QStringLiteral("x"));
    QVERIFY(clearing.searchText(false, false));

    edit = std::make_unique<FindReplaceEdit>();
    edit->resize(400, 300);
    edit->show();
}

void TestFindReplaceEdit::searchSequence_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("searched");
    QTest::addColumn<QStringList>("steps");
    // The match selected after each step (setting the text first searches down from the
    // start), -1 for a miss, which keeps the selection.
    QTest::addColumn<QList<int>>("selected");

    QTest::newRow("down past the last match arms, then wraps")
        << "ab ab\nab" << "ab" << QStringList{"down", "down", "down", "down", "down"} << QList<int>{0, 3, 6, -1, 0, 3};
    QTest::newRow("up past the first match arms, then wraps")
        << "ab ab\nab" << "ab" << QStringList{"up", "up", "up"} << QList<int>{0, -1, 6, 3};
    QTest::newRow("the armed mark waits for the next miss, either way")
        << "ab ab\nab" << "ab" << QStringList{"down", "down", "down", "up", "up", "up"}
        << QList<int>{0, 3, 6, -1, 3, 0, 6};
    QTest::newRow("a single match wraps at once")
        << "xx ab xx" << "ab" << QStringList{"down", "up", "down"} << QList<int>{3, 3, 3, 3};
    QTest::newRow("with the current selection")
        << "ab ab" << "ab" << QStringList{"down+current", "up+current", "down", "up+current", "up"}
        << QList<int>{0, 0, 0, 3, 3, 0};
    QTest::newRow("no match") << "abc" << "zz" << QStringList{"down", "down", "up"} << QList<int>{-1, -1, -1, -1};
    QTest::newRow("never across paragraphs") << "ab\ncd" << "b\ncd" << QStringList{"down"} << QList<int>{-1, -1};
    QTest::newRow("case counts") << "Ab aB ab" << "ab" << QStringList{"down", "down"} << QList<int>{6, 6, 6};
}

void TestFindReplaceEdit::searchSequence()
{
    QFETCH(QString, text);
    QFETCH(QString, searched);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, selected);
    const int length = int(searched.size());
    edit->setPlainText(text);
    edit->setSearchText(searched);
    QCOMPARE(selectedMatch(*edit, length), selected.first() < 0 ? -2 : selected.first());
    for (int i = 0; i < steps.size(); ++i) {
        const int before = edit->textCursor().selectionStart();
        const bool found = search(*edit, steps.at(i));
        const int expected = selected.at(i + 1);
        QVERIFY2(found == (expected >= 0), qPrintable(steps.at(i) + QString::number(i)));
        if (found) {
            QCOMPARE(selectedMatch(*edit, length), expected);
        } else {
            QCOMPARE(edit->textCursor().selectionStart(), before);
        }
    }
}

void TestFindReplaceEdit::findCountIsTheNumberOfMarks()
{
    QSignalSpy spy(edit.get(), &FindReplaceEdit::onFindCount);
    edit->setPlainText(QStringLiteral("甲乙甲\n丙\n甲"));
    edit->setSearchText(QStringLiteral("甲"));
    QTRY_VERIFY(!spy.isEmpty());
    QTRY_COMPARE(spy.last().first().toInt(), 3);
}

void TestFindReplaceEdit::hiddenEditorOrEmptyTextDoNothing()
{
    edit->setPlainText(QStringLiteral("ab ab"));
    edit->setSearchText(QString());
    QVERIFY(!edit->searchText());
    QVERIFY(!edit->replaceText(QStringLiteral("c"), true));
    QVERIFY(!edit->replaceText(QStringLiteral("c"), false));

    edit->hide();
    edit->setSearchText(QStringLiteral("ab"));
    QVERIFY(!edit->searchText());
    QVERIFY(!edit->replaceText(QStringLiteral("c"), true));
    QCOMPARE(edit->toPlainText(), QStringLiteral("ab ab"));
    edit->show();
    QVERIFY(!edit->searchText()); // the hidden editor kept no search text
}

void TestFindReplaceEdit::replaceOneSelectsTheNewText()
{
    edit->setPlainText(QStringLiteral("ab ab ab"));
    edit->setSearchText(QStringLiteral("ab"));
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1);
    edit->setTextCursor(cursor);

    QVERIFY(edit->replaceText(QStringLiteral("新词"), false));
    QCOMPARE(edit->toPlainText(), QStringLiteral("ab 新词 ab"));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("新词"));
    QCOMPARE(edit->textCursor().selectionStart(), 3);

    QVERIFY(edit->replaceText(QStringLiteral("x"), false)); // the next match after the selection start
    QCOMPARE(edit->toPlainText(), QStringLiteral("ab 新词 x"));
    QVERIFY(edit->replaceText(QStringLiteral("y"), false)); // wraps: a single match is left
    QCOMPARE(edit->toPlainText(), QStringLiteral("y 新词 x"));
    QVERIFY(!edit->replaceText(QStringLiteral("z"), false));
}

void TestFindReplaceEdit::replaceAllIsOneUndoStep()
{
    const QString original = QStringLiteral("ab ab\n第二段 ab\n\nAB");
    edit->setPlainText(original);
    edit->setSearchText(QStringLiteral("ab"));
    QVERIFY(edit->replaceText(QStringLiteral("甲ab"), true));
    QCOMPARE(edit->toPlainText(), QStringLiteral("甲ab 甲ab\n第二段 甲ab\n\nAB"));
    edit->document()->undo();
    QCOMPARE(edit->toPlainText(), original);

    edit->setSearchText(QStringLiteral("不在"));
    QVERIFY(!edit->replaceText(QStringLiteral("x"), true));
    QCOMPARE(edit->toPlainText(), original);
}

// Ranges kept for block numbers the document no longer has are never turned into
// positions, even before any full pass.
void TestFindReplaceEdit::stalePositionsAreDropped()
{
    QTextDocument document(eightParagraphs());
    CustomHighlighter highlighter(&document);
    FindTextHighlightFinder finder(&document, QStringLiteral("findAndReplace"), QColor(0, 200, 0, 50), 0);
    finder.setFindText(QStringLiteral("ab"));
    highlighter.addFinder(&finder);
    QCOMPARE(finder.getFindPositions().size(), 8);

    QTextCursor cursor(&document);
    cursor.setPosition(document.findBlockByNumber(2).position());
    cursor.setPosition(document.findBlockByNumber(7).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QVERIFY(finder.getPatch().ranges.contains(7)); // kept until a full pass

    const QString text = document.toPlainText();
    QList<int> matches;
    for (qsizetype at = text.indexOf(QLatin1String("ab")); at >= 0; at = text.indexOf(QLatin1String("ab"), at + 2)) {
        matches << int(at);
    }
    QCOMPARE(matches.size(), 3);
    QCOMPARE(finder.getFindPositions(), matches);
}

// Searching right after paragraphs are inserted selects real matches: the pending full
// pass runs first.
void TestFindReplaceEdit::searchRightAfterNewParagraphs()
{
    edit->setPlainText(eightParagraphs());
    edit->setSearchText(QStringLiteral("ab"));
    QTextCursor cursor(edit->document());
    cursor.setPosition(edit->document()->findBlockByNumber(1).position());
    cursor.insertText(QStringLiteral("新段\n新段\n"));
    cursor.setPosition(edit->document()->lastBlock().position());
    edit->setTextCursor(cursor);

    QVERIFY(edit->searchText(false, true));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("ab"));
    QCOMPARE(edit->textCursor().block().blockNumber(), 9);
    QVERIFY(edit->searchText(true, false));
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("ab"));
    QCOMPARE(edit->textCursor().block().blockNumber(), 8);
}

// A search without any match is reported to the owner, who tells the author; a search
// that finds something reports nothing.
void TestFindReplaceEdit::noMatchIsReported_data()
{
    QTest::addColumn<QString>("searched");
    QTest::addColumn<bool>("found");
    // Setting the search text searches once, the call once more, and the replacement's
    // search once again: a report each.
    QTest::addColumn<int>("reports");

    QTest::newRow("no match") << "zz" << false << 3;
    QTest::newRow("a match") << "ab" << true << 0;
}

void TestFindReplaceEdit::noMatchIsReported()
{
    QFETCH(QString, searched);
    QFETCH(bool, found);
    QWidget window;
    window.resize(400, 300);
    auto* child = new FindReplaceEdit(&window);
    child->setPlainText(QStringLiteral("ab ab"));
    window.show();
    QSignalSpy reports(child, &FindReplaceEdit::onNoMatch);
    child->setSearchText(searched);
    QCOMPARE(child->searchText(), found);
    QCOMPARE(child->replaceText(QStringLiteral("c"), false), found);
    QTEST(int(reports.size()), "reports");
}

// A line moved by cut and paste, and one copied, come back with their no-break spaces and
// line separators: the dialog stores the editor's text as storedText() reads it.
void TestFindReplaceEdit::cutAndPasteKeepCharacters()
{
    const QString first = QStringLiteral("\u3000\u3000甲\u00a0乙\u2028丙\n");
    const QString second = QStringLiteral("\u3000\u3000丁\u00a0戊\u2028\n");
    edit->setPlainText(first + second);
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), first);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(storedText(edit->document()), second + first);

    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), second);
}

QTEST_MAIN(TestFindReplaceEdit)
#include "tst_findreplaceedit.moc"
