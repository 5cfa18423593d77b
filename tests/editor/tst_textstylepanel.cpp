// The text style panel: loading shows the stored settings without writing or posting,
// each control stores its key and announces it, and a change reaches every open editor
// of every book while the other panels keep what they loaded.
#include "editortest.h"

#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/logfile.h"
#include "editor/chapteredit.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "editor/highlight/lineheights.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>

#include <functional>

namespace {

const QString GROUP = QStringLiteral("EditPage");

// The ids of the editor events posted while it lives.
class BusRecorder : public QObject
{
    Q_OBJECT
public:
    BusRecorder() { EventBus::getDefault()->subscribe(this, {EVENT_TEXT_STYLE_CHANGED, EVENT_EDIT_CONFIG_CHANGED}); }
    ~BusRecorder() override { EventBus::getDefault()->unsubscribe(this, {}); }

    // Kept in posting order with duplicates, so comparing the list with a single id fails both on
    // a second post and on the other event.
    QList<int> events;

public slots:
    void onEventBus(int event, void*) { events << event; }
};

} // namespace

// The tests share one window but each opens its own pages, which cleanup() deletes. The stored
// settings are not reset between tests, so a test either stores the value it depends on or
// compares with what the panel loaded.
class TestTextStylePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void loadingWritesNothing();
    void controls_data();
    void controls();
    void reachesEveryEditor();
    void colourInUse_data();
    void colourInUse();

private:
    EditPage* openPage(int chapters);
    // The page's text style frame, made by checking "样式" (which needs an editor page).
    QWidget* panel(EditPage* page) const;

    QWidget window;
};

QWidget* TestTextStylePanel::panel(EditPage* page) const
{
    // An existing frame is returned as it is, even when hidden. Another click would toggle the
    // button and show again what loadingWritesNothing() has just hidden.
    if (auto* frame = page->findChild<QWidget*>(QStringLiteral("fontFrame"))) {
        return frame;
    }
    // A disabled button ignores click(), so without an open chapter no frame is made and the
    // lookup below returns null.
    page->findChild<SvgToolButton*>(QStringLiteral("fontStyle"))->click();
    return page->findChild<QWidget*>(QStringLiteral("fontFrame"));
}

void TestTextStylePanel::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    loginTestUser(false);
    window.resize(1013, 591);
    // The pages are children of this window, and isVisible() is true for a child only while its
    // window is shown.
    window.show();
}

void TestTextStylePanel::cleanup()
{
    // The pool is drained on both sides of the deletion: no job runs while the pages are
    // destroyed, and none started by their destruction reaches into the next test.
    QThreadPool::globalInstance()->waitForDone();
    qDeleteAll(window.findChildren<EditPage*>(QString(), Qt::FindDirectChildrenOnly));
    QThreadPool::globalInstance()->waitForDone();
}

// Returns a page owned by the window, with that many chapters of the book's second subsection
// open. value() yields a null pointer past the end, so the count must not exceed the chapters that
// subsection has.
EditPage* TestTextStylePanel::openPage(int chapters)
{
    // Each call makes a book of its own, so two pages in one test stand for two open books.
    const QSharedPointer<OneBook> book = makeFixtureBook();
    auto* page = new EditPage(book, &window);
    page->resize(window.size());
    page->show();
    const QList<QSharedPointer<OneChapter>> list = book->getCacheSubs(false).value(1)->getCacheChapters(false);
    for (int i = 0; i < chapters; ++i) {
        page->onOpenChapter(list.value(i));
    }
    return page;
}

void TestTextStylePanel::loadingWritesNothing()
{
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontSize"), 22);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontLineHeight"), 3);
    GvSettings::setAppSetting(GROUP, QStringLiteral("textLine"), true);
    // Created after the settings are stored and before the page exists, so that whatever the
    // loading posts is recorded.
    BusRecorder bus;
    EditPage* page = openPage(0);
    // Disabled while there is no editor page, and made when "样式" is first checked.
    QVERIFY(!page->findChild<SvgToolButton*>(QStringLiteral("fontStyle"))->isEnabled());
    page->onOpenChapter(page->getBook()->getCacheSubs(false).value(1)->getCacheChapters(false).value(0));
    QVERIFY(panel(page)->isVisible());
    QVERIFY(panel(page)->isEnabled());
    QCOMPARE(panel(page)->findChild<QSpinBox*>(QStringLiteral("fontSize"))->value(), 22);
    // The setting holds the index of the entry, not the factor: 3 is shown as 1.75倍, and
    // controls() expects 5 for 2.50倍.
    QCOMPARE(panel(page)->findChild<QComboBox*>(QStringLiteral("fontLineHeight"))->currentText(), QStringLiteral("1.75倍"));
    QVERIFY(panel(page)->findChild<SvgToolButton*>(QStringLiteral("textLine"))->isChecked());
    QVERIFY(panel(page)->findChild<QCheckBox*>(QStringLiteral("typesetMoreLine"))->isChecked());
    // Nothing is stored under this key, so 200 is the value the panel starts with. The check of
    // the key below makes sure that showing it did not store it.
    QCOMPARE(panel(page)->findChild<QSpinBox*>(QStringLiteral("fontBottomMargin"))->value(), 200);
    // Setting a spin box from code emits valueChanged just as a user's change does, so a panel
    // that treated loading as editing would be caught here.
    QVERIFY(bus.events.isEmpty());
    QVERIFY(!GvSettings::getAppSetting(GROUP, QStringLiteral("fontBottomMargin")).isValid());
    // Unchecked, it hides; the last editor page closed, it is disabled.
    page->findChild<SvgToolButton*>(QStringLiteral("fontStyle"))->click();
    QVERIFY(panel(page)->isHidden());
    page->removeEditWidget(page->getEditWidgets().first());
    QVERIFY(!panel(page)->isEnabled());
}

void TestTextStylePanel::controls_data()
{
    QTest::addColumn<QString>("name");
    // An invalid value marks a switch, whose expected state controls() works out from the state it
    // finds.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("event");
    QTest::newRow("fontSize") << "fontSize" << QVariant(30) << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("fontMargin") << "fontMargin" << QVariant(35) << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("fontBottomMargin") << "fontBottomMargin" << QVariant(350) << EVENT_TEXT_STYLE_CHANGED;
    // The row's name is also the combo box text that controls() selects, so it must match an entry
    // exactly.
    QTest::newRow("2.50倍") << "fontLineHeight" << QVariant(5) << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("fontBold") << "fontBold" << QVariant() << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("fontItalic") << "fontItalic" << QVariant() << EVENT_TEXT_STYLE_CHANGED;
    QTest::newRow("firstIndent") << "firstIndent" << QVariant() << EVENT_EDIT_CONFIG_CHANGED;
    QTest::newRow("textLine") << "textLine" << QVariant() << EVENT_EDIT_CONFIG_CHANGED;
    QTest::newRow("typesetMoreLine") << "typesetMoreLine" << QVariant() << EVENT_EDIT_CONFIG_CHANGED;
}

void TestTextStylePanel::controls()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(int, event);
    EditPage* page = openPage(1);
    QWidget* control = panel(page)->findChild<QWidget*>(name);
    QVERIFY(control);
    // Only the spin boxes may take the focus, as they need the keyboard. Clicking any of the other
    // controls leaves the focus where it was, for example in the editor.
    QCOMPARE(control->focusPolicy() == Qt::NoFocus, !qobject_cast<QSpinBox*>(control));
    // Made once the panel is loaded, so the list holds only what the change below posts.
    BusRecorder bus;
    if (auto* box = qobject_cast<QSpinBox*>(control)) {
        // setValue() emits nothing when the value stays the same, so the row's number has to
        // differ from the loaded one.
        box->setValue(stored.toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentText(QString::fromUtf8(QTest::currentDataTag()));
    } else {
        // A switch stores its new state, whatever it loaded.
        auto* button = static_cast<QAbstractButton*>(control);
        stored = !button->isChecked();
        button->click();
    }
    // The object name of a control is also the key it stores under.
    QCOMPARE(GvSettings::getAppSetting(GROUP, name), stored);
    QCOMPARE(bus.events, QList<int>{event});
}

void TestTextStylePanel::reachesEveryEditor()
{
    EditPage* first = openPage(2);
    EditPage* second = openPage(1);
    QList<ChapterEdit*> editors;
    for (EditPage* page : {first, second}) {
        for (EditWidget* pages : page->getEditWidgets()) {
            editors << pages->findChildren<ChapterEdit*>();
        }
    }
    QCOMPARE(editors.size(), 3);
    // The editors apply the style once shown; type into one so it has undo history.
    ChapterEdit* typed = first->getEditWidgets().first()->selectChapterEdit();
    QTRY_VERIFY(typed->isVisible());
    typed->setFocus();
    imeCommit(typed, QStringLiteral("第一段"));
    QVERIFY(typed->document()->isUndoAvailable());

    const int loaded = panel(second)->findChild<QSpinBox*>(QStringLiteral("fontSize"))->value();
    // With 18 already loaded, setValue(18) would signal no change, and the last check on the
    // second panel could not tell a kept value from an updated one.
    QVERIFY(loaded != 18);
    panel(first)->findChild<QSpinBox*>(QStringLiteral("fontSize"))->setValue(18);
    QCOMPARE(GvSettings::getAppSetting(GROUP, QStringLiteral("fontSize")).toInt(), 18);
    for (ChapterEdit* editor : editors) {
        editor->show(); // a hidden tab takes the style on its first show
        QTRY_COMPARE(editor->document()->defaultFont().pixelSize(), 18);
    }
    // A font change touches no block format, so the typing stays undoable.
    QVERIFY(typed->document()->isUndoAvailable());
    QCOMPARE(panel(second)->findChild<QSpinBox*>(QStringLiteral("fontSize"))->value(), loaded);

    // A line height reaches every block of every editor.
    panel(second)->findChild<QComboBox*>(QStringLiteral("fontLineHeight"))->setCurrentIndex(6);
    // The loop above has shown every editor, and there is no waiting here: the line height must be
    // in place by the time setCurrentIndex() returns.
    for (ChapterEdit* editor : editors) {
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
            QCOMPARE(block.blockFormat().lineHeight(), qreal(lineHeightPercent(6)));
        }
    }
}

void TestTextStylePanel::colourInUse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("none stored: the skin's") << QString();
    QTest::newRow("stored") << QStringLiteral("#123456");
}

// The colour button and the colour dialog start from the colour the editors use.
void TestTextStylePanel::colourInUse()
{
    QFETCH(QString, stored);
    if (!stored.isEmpty()) {
        GvSettings::setAppSetting(GROUP, QStringLiteral("fontColor"), stored);
    }
    // The guard also runs when a failed check returns early, so the colour does not leak into the
    // next row.
    const auto forget = qScopeGuard([] { GvSettings::setAppSetting(GROUP, QStringLiteral("fontColor"), QVariant()); });
    // A skin's text colour comes as the windows' sheet.
    window.setStyleSheet(QStringLiteral("QWidget{color:rgb(40,80,120);}"));
    const auto restore = qScopeGuard([this] { window.setStyleSheet(QString()); });
    EditPage* page = openPage(1);
    ChapterEdit* editor = page->getEditWidgets().first()->selectChapterEdit();
    QTRY_VERIFY(editor->isVisible());
    const QString used = stored.isEmpty() ? editor->parentWidget()->palette().color(QPalette::Text).name() : stored;
    // 40, 80 and 120 are 28, 50 and 78 in hexadecimal, hence #285078. This proves that the sheet
    // really reached the palette before the editor is compared with it.
    QCOMPARE(used, stored.isEmpty() ? QStringLiteral("#285078") : stored);
    QVERIFY2(editor->styleSheet().contains(used.mid(1)), qPrintable(editor->styleSheet()));

    auto* button = panel(page)->findChild<QPushButton*>(QStringLiteral("fontColor"));
    QVERIFY2(button->styleSheet().startsWith(QStringLiteral("background-color:") + used), qPrintable(button->styleSheet()));
    QColor offered;
    // Reads the colour of the modal dialog and closes it. While no such dialog is up it queues
    // itself again, which is why it is a std::function that can refer to itself.
    std::function<void()> answer = [&] {
        if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            offered = dialog->currentColor();
            dialog->reject();
        } else {
            QTimer::singleShot(0, this, answer);
        }
    };
    // Queued before the click, because click() does not return while the modal dialog is open.
    QTimer::singleShot(0, this, answer);
    button->click();
    // If no dialog had been read, offered would still be invalid and its name #000000, which
    // neither row expects.
    QCOMPARE(offered.name(), used);
    // Rejecting the dialog must leave the setting as it was; with nothing stored, both sides are
    // empty strings.
    QCOMPARE(GvSettings::getAppSetting(GROUP, QStringLiteral("fontColor")).toString(), stored);
}

QTEST_MAIN(TestTextStylePanel)
#include "tst_textstylepanel.moc"
