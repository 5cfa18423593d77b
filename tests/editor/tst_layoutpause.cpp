// LayoutPause: nothing laid out during the pause, the text laid out at the edit's width
// at its end, and a resize during the pause kept.
#include "editor/highlight/layoutpause.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

class TestLayoutPause : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void laidOutAtItsEnd();
    void resizeDuringThePauseKept();

private:
    // Fills the edit with a long first paragraph and a short second one, double spaced.
    static void fill(QTextEdit* target);
    int firstBlockLines() const { return edit->document()->firstBlock().layout()->lineCount(); }

    QTextEdit* edit = nullptr;
};

void TestLayoutPause::init()
{
    edit = new QTextEdit;
    edit->resize(400, 300);
    edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(edit));
}

void TestLayoutPause::cleanup()
{
    delete edit;
}

void TestLayoutPause::fill(QTextEdit* target)
{
    target->setPlainText(QString(600, QChar(0x5b57)) + QStringLiteral("\nabc"));
    QTextBlockFormat format;
    format.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(target->document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}

void TestLayoutPause::laidOutAtItsEnd()
{
    {
        const LayoutPause pause(edit->document());
        {
            const LayoutPause inner(edit->document());
            fill(edit);
        }
        // The inner pause ended inside the outer one: still nothing laid out.
        QCOMPARE(firstBlockLines(), 0);
    }
    // Back at the edit's width (less a scroll bar the text now needs).
    QCOMPARE(edit->document()->pageSize().width(), qreal(edit->viewport()->width()));
    // Laid out as without the pause: wrapped at the edit's width, double spaced.
    QTextEdit direct;
    direct.resize(edit->size());
    direct.show();
    QVERIFY(QTest::qWaitForWindowExposed(&direct));
    fill(&direct);
    QVERIFY(firstBlockLines() > 2);
    const auto lastRect = [](QTextEdit* of) {
        return of->document()->documentLayout()->blockBoundingRect(of->document()->lastBlock());
    };
    QCOMPARE(lastRect(edit), lastRect(&direct));
}

void TestLayoutPause::resizeDuringThePauseKept()
{
    const qreal wide = edit->document()->pageSize().width();
    {
        const LayoutPause pause(edit->document());
        fill(edit);
        edit->resize(200, 300);
    }
    QVERIFY(edit->document()->pageSize().width() < wide);
    QCOMPARE(edit->document()->pageSize().width(), qreal(edit->viewport()->width()));
    QVERIFY(firstBlockLines() > 2);
}

QTEST_MAIN(TestLayoutPause)
#include "tst_layoutpause.moc"
