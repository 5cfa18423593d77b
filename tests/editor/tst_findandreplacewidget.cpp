// The find-and-replace bar: the signals each action sends, in order, and the bar driving a
// chapter editor connected as an editor page connects it.
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/findandreplacewidget.h"
#include "tests/editor/editortest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Every signal of a bar, in the order sent: "text:<t>", "search:<up>,<current>",
// "replace:<t>,<all>" and "hide".
class BarRecorder : public QObject
{
public:
    // The recorder is the context object of each connection, so the lambdas stop running once it
    // is destroyed. It holds only what the bar sends after this constructor; the point at which a
    // test creates it decides which signals are compared.
    explicit BarRecorder(FindAndReplaceWidget* bar)
    {
        connect(bar, &FindAndReplaceWidget::searchTextChanged, this,
                [this](const QString& text) { calls << QStringLiteral("text:") + text; });
        // The two flags are written as digits, so a step up that does not ask for the current
        // match reads "search:1,0".
        connect(bar, &FindAndReplaceWidget::searchText, this,
                [this](bool up, bool current) { calls << QStringLiteral("search:%1,%2").arg(up).arg(current); });
        connect(bar, &FindAndReplaceWidget::replace, this,
                [this](const QString& text, bool all) { calls << QStringLiteral("replace:%1,%2").arg(text).arg(all); });
        connect(bar, &FindAndReplaceWidget::onHide, this, [this] { calls << QStringLiteral("hide"); });
    }

    // Tests clear this between phases, so that each comparison covers one action only.
    QStringList calls;
};

// Looks the widget up by object name among all descendants and gives null when no widget has both
// that name and type T. Most tests use the result directly, so renaming a widget in the bar has to
// be followed here.
template<typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

void click(QWidget* parent, const char* name)
{
    // QAbstractButton lets one helper serve every kind of button in the bar.
    auto* button = child<QAbstractButton>(parent, name);
    // A failed check returns from this helper only: the test is marked as failed, but the calling
    // test function runs on.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class TestFindAndReplaceWidget : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void showAndHideSendTheText();
    void buttonsSendTheirSignals_data();
    void buttonsSendTheirSignals();
    void setSearchTextBeforeAndAfterTheFirstShow();
    void drivesAnEditor();
};

void TestFindAndReplaceWidget::form()
{
    FindAndReplaceWidget bar;
    QCOMPARE(bar.size(), QSize(293, 58));
    QCOMPARE(bar.minimumHeight(), 58);
    // Equal minimum and maximum fix the height, so a layout can stretch the bar only sideways.
    QCOMPARE(bar.maximumHeight(), 58);
    QCOMPARE(bar.windowTitle(), QString("查找替换"));
    QCOMPARE(child<QLineEdit>(&bar, "searchEdit")->placeholderText(), QString("待搜索文本"));
    QCOMPARE(child<QLineEdit>(&bar, "replaceEdit")->placeholderText(), QString("待替换文本"));
    QCOMPARE(child<QLabel>(&bar, "searchCount")->text(), QString("0 个结果"));
    QCOMPARE(child<QPushButton>(&bar, "replaceAll")->text(), QString("全部替换"));
    QCOMPARE(child<QPushButton>(&bar, "replace")->width(), 80);
    for (const char* name : {"searchDown", "searchUp", "close", "replace", "replaceAll"}) {
        // Without a focus policy, clicking a button leaves the keyboard focus where it was, for
        // instance in the search field.
        QCOMPARE(child<QAbstractButton>(&bar, name)->focusPolicy(), Qt::NoFocus);
    }
    bar.setFindCount(7);
    QCOMPARE(child<QLabel>(&bar, "searchCount")->text(), QString("7 个结果"));
}

void TestFindAndReplaceWidget::showAndHideSendTheText()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new FindAndReplaceWidget(&window);
    layout->addWidget(bar);
    // A second field holds the focus first, so the later focus check proves that opening the bar
    // moved it.
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    // A child hidden explicitly stays hidden when its parent is shown, so the bar first opens at
    // setVisible(true) below.
    bar->hide();
    window.show();
    // A widget gets the keyboard focus only in an active window, so the focus check depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();

    BarRecorder recorder(bar);
    bar->setVisible(true);
    // Opening sends the field's text even when it is empty, and does so before setVisible()
    // returns; only the focus is polled for.
    QCOMPARE(recorder.calls, QStringList{"text:"});
    QTRY_VERIFY(child<QLineEdit>(bar, "searchEdit")->hasFocus());

    QTest::keyClicks(child<QLineEdit>(bar, "searchEdit"), QStringLiteral("ab"));
    // Each typed character sends the whole text so far, not just the new character.
    QCOMPARE(recorder.calls, QStringList({"text:", "text:a", "text:ab"}));
    // Return has no meaning of its own.
    QTest::keyClick(child<QLineEdit>(bar, "searchEdit"), Qt::Key_Return);
    QCOMPARE(recorder.calls.size(), 3);

    recorder.calls.clear();
    click(bar, "close");
    QVERIFY(bar->isHidden());
    // The field still holds "ab", yet closing sends an empty text, and sends it before "hide".
    QCOMPARE(recorder.calls, QStringList({"text:", "hide"}));

    // The field keeps its text for the next opening.
    recorder.calls.clear();
    bar->show();
    QCOMPARE(recorder.calls, QStringList{"text:ab"});
}

void TestFindAndReplaceWidget::buttonsSendTheirSignals_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("call");
    // The digits after "search:" are up and current: both direction buttons send 0 for current,
    // and only the first digit tells them apart.
    QTest::newRow("down") << QByteArray("searchDown") << QStringLiteral("search:0,0");
    QTest::newRow("up") << QByteArray("searchUp") << QStringLiteral("search:1,0");
    QTest::newRow("replace") << QByteArray("replace") << QStringLiteral("replace:新,0");
    QTest::newRow("replace all") << QByteArray("replaceAll") << QStringLiteral("replace:新,1");
}

void TestFindAndReplaceWidget::buttonsSendTheirSignals()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, call);
    FindAndReplaceWidget bar;
    bar.show();
    child<QLineEdit>(&bar, "replaceEdit")->setText(QStringLiteral("新"));
    // Created after show() and setText(), so the text sent on opening is not recorded and the list
    // must hold exactly the one call of the clicked button.
    BarRecorder recorder(&bar);
    click(&bar, button.constData());
    QCOMPARE(recorder.calls, QStringList{call});
}

void TestFindAndReplaceWidget::setSearchTextBeforeAndAfterTheFirstShow()
{
    FindAndReplaceWidget bar;
    BarRecorder recorder(&bar);
    // Hidden and not yet shown: the field is filled, the editor gets an empty text.
    bar.setSearchText(QStringLiteral("旧"));
    QCOMPARE(recorder.calls, QStringList{"text:"});
    recorder.calls.clear();
    bar.show();
    QCOMPARE(recorder.calls, QStringList{"text:旧"});
    // Shown: the field sends the change, then the bar sends the text again.
    recorder.calls.clear();
    bar.setSearchText(QStringLiteral("新"));
    QCOMPARE(recorder.calls, QStringList({"text:新", "text:新"}));
}

// The bar connected to a chapter editor as an editor page connects it to its current tab:
// opening marks and counts, the buttons step through the matches and replace them, closing
// drops the marks.
void TestFindAndReplaceWidget::drivesAnEditor()
{
    loginTestUser(false);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    // value() gives a null pointer for an index out of range, so this relies on the fixture book
    // having a second sub with at least one chapter.
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    // The searched word starts at 3, 7 and 17, once in each paragraph. Its replacement is also two
    // characters long, so these positions stay valid after replacing.
    const QString text = QStringLiteral("夜里回旅店。\n旅店亮着灯。\n他走进旅店");
    QVERIFY(chapter->setText(text, QVariant(), QDateTime()));

    QWidget page;
    page.resize(500, 400);
    auto* layout = new QVBoxLayout(&page);
    auto* bar = new FindAndReplaceWidget(&page);
    auto* edit = new ChapterEdit(chapter, &page);
    layout->addWidget(bar);
    layout->addWidget(edit);
    connect(bar, &FindAndReplaceWidget::searchTextChanged, edit, &ChapterEdit::setSearchText);
    connect(bar, &FindAndReplaceWidget::searchText, edit, &ChapterEdit::searchText);
    connect(bar, &FindAndReplaceWidget::replace, edit, &ChapterEdit::replaceText);
    connect(bar, &FindAndReplaceWidget::onHide, edit, &ChapterEdit::onFindAndReplaceHide);
    // The way back: the editor reports its number of matches and the bar shows it in the label
    // that the checks below read.
    connect(edit, &ChapterEdit::onFindText, bar, &FindAndReplaceWidget::setFindCount);
    bar->hide();
    page.show();
    QCOMPARE(edit->toPlainText(), text);

    // The bar is still hidden, so this fills the field but sends an empty text; show() then sends
    // the word to the editor.
    bar->setSearchText(QStringLiteral("旅店"));
    bar->show();
    auto* count = child<QLabel>(bar, "searchCount");
    // The count is polled here and below, so the test does not depend on it being updated within
    // the call.
    QTRY_COMPARE(count->text(), QString("3 个结果"));

    const int first = int(text.indexOf(QStringLiteral("旅店")));
    click(bar, "searchDown");
    QCOMPARE(edit->textCursor().selectionStart(), first);
    click(bar, "searchDown");
    // Searching from first + 1, which is 4, skips the match at 3 and finds the one at 7.
    QCOMPARE(edit->textCursor().selectionStart(), int(text.indexOf(QStringLiteral("旅店"), first + 1)));
    click(bar, "searchUp");
    QCOMPARE(edit->textCursor().selectionStart(), first);

    child<QLineEdit>(bar, "replaceEdit")->setText(QStringLiteral("客栈"));
    click(bar, "replace");
    // The match at 3, selected by the step up, is replaced and the new text stays selected,
    // leaving the matches at 7 and 17.
    QCOMPARE(edit->textCursor().selectedText(), QString("客栈"));
    QTRY_COMPARE(count->text(), QString("2 个结果"));
    click(bar, "replaceAll");
    // The copy is needed because QString::replace() changes the string it is called on, and text
    // is used again below.
    QCOMPARE(edit->toPlainText(), QString(text).replace(QStringLiteral("旅店"), QStringLiteral("客栈")));
    QTRY_COMPARE(count->text(), QString("0 个结果"));
    edit->document()->undo();
    // One undo takes back both replacements of "replace all" but not the earlier single one, so
    // only the two characters at 3 still differ from the original text.
    QCOMPARE(edit->toPlainText(), QString(text).replace(first, 2, QStringLiteral("客栈")));
    QTRY_COMPARE(count->text(), QString("2 个结果"));

    // Closing drops the search marks.
    click(bar, "close");
    QTRY_COMPARE(count->text(), QString("0 个结果"));

    // The stored text is read only after the saver has flushed. It must match the state after the
    // undo, with one word replaced and two left as they were.
    QVERIFY(edit->saver()->flush());
    QCOMPARE(storedText(book, chapter->id().toLongLong()), edit->toPlainText());
}

// Provides main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestFindAndReplaceWidget)
#include "tst_findandreplacewidget.moc"
