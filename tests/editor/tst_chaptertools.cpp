/*
 * Drives a real ChapterEdit inside a shown window and checks its text, cursor, undo history, save
 * state and painted colours. For each row, init() clears the settings group and builds a new
 * fixture book; a test then writes its settings, calls open() to store a marked text and create
 * the editor, and acts through key, input method and signal events. settle() separates what is in
 * the document from what has reached the book, so a test calls it before reading stored text back.
 * The window, page and stack are shared by all rows, and cleanup() removes what a row left on
 * them. Several tests end with undoStepsTo(), which changes the document and therefore has to come
 * after the other text checks.
 */
#include "editortest.h"

#include "catalogue/versions/chapterhistorydialog.h"
#include "core/bus.h"
#include "core/gvsettings.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/highlight/storedtext.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// The chapter editor's tools: typing aids, the text style of the settings, search and
// replace over sensitive-word highlighting, masking, typesetting, the new-chapter offer,
// the unreadable stored text, and the editor's menu, actions and focus event.
namespace {

const QString GROUP = QStringLiteral("EditPage");
// QColor equality includes the alpha value, so these two constants must match the highlighting in
// opacity as well as in hue.
const QColor FIND_BACKGROUND(0, 200, 0, 50);
const QColor SENSITIVE_BACKGROUND(255, 255, 0, 80);

// Writes one value into the group that init() empties. An editor that is already open shows the
// change after setTextStyle() or, for typesetting, setEditConfig(); most tests therefore call this
// before open().
void setting(const QString& key, const QVariant& value)
{
    GvSettings::setAppSetting(GROUP, key, value);
}

// The editor's text with "|" at the cursor.
QString textWithCursor(const ChapterEdit* edit)
{
    // toPlainText() returns a copy, so the bar never enters the document. With the cursor at 2 in
    // "甲乙丙" the result is "甲乙|丙", the same notation that open() takes.
    return edit->toPlainText().insert(edit->textCursor().position(), QLatin1Char('|'));
}

// The background the highlighting gave the character at a document position.
QColor backgroundAt(const QTextEdit* edit, int position)
{
    // Reads the formats laid over the block's layout, not the character formats of the document,
    // because highlighting is kept in the layout. Those ranges count from the start of the block,
    // hence the subtraction.
    const QTextBlock block = edit->document()->findBlock(position);
    const int inBlock = position - block.position();
    QColor color;
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.start <= inBlock && inBlock < range.start + range.length
            && range.format.background().style() != Qt::NoBrush) {
            // No break here: where ranges overlap, the last one with a background wins. A
            // character without any keeps the default QColor, which tests recognise by isValid()
            // being false.
            color = range.format.background().color();
        }
    }
    return color;
}

// The undo() calls that bring the document back to text; -1 when none do.
int undoStepsTo(QTextDocument* document, const QString& text)
{
    // Compares before each undo, so a document already at the text gives 0 and the highest answer
    // is 5. The undos are really carried out and not redone, so the document is left at the text
    // found or at the last state tried.
    for (int steps = 0; steps <= 5; ++steps) {
        if (storedText(document) == text) {
            return steps;
        }
        if (!document->isUndoAvailable()) {
            return -1;
        }
        document->undo();
    }
    return -1;
}

// Receives EVENT_OPEN_CHAPTER and EVENT_EDITOR_FOCUSED.
class EventReceiver : public QObject
{
    Q_OBJECT
public:
    // Subscribes for the lifetime of the object, so a test creates it before the action whose
    // events it wants to see.
    EventReceiver() { EventBus::getDefault()->subscribe(this, {EVENT_OPEN_CHAPTER, EVENT_EDITOR_FOCUSED}); }
    ~EventReceiver() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QList<QSharedPointer<OneChapter>> opened;
    QList<ChapterEdit*> focused;

public slots:
    void onEventBus(int event, void* msg)
    {
        if (event == EVENT_OPEN_CHAPTER) {
            // The payload points to a shared pointer. Storing a copy keeps the new chapter alive
            // for the checks after the event has been handled.
            opened << *Bus::payload<EVENT_OPEN_CHAPTER>(msg);
        } else if (event == EVENT_EDITOR_FOCUSED) {
            // A plain pointer without ownership, good for comparing with the editor under test but
            // not for use after that editor is deleted.
            focused << Bus::payload<EVENT_EDITOR_FOCUSED>(msg);
        }
    }
};

} // namespace

class TestChapterTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typingAids_data();
    void typingAids();
    void imeCursorRectangle();
    void styleFromSettings_data();
    void styleFromSettings();
    void textColourFollowsTheSkin();
    void focusModeFollowsTheCursor();
    void sensitiveHighlightingFollowsTheSetting();
    void searchPaintsOverSensitiveWords();
    void searchMarksFarBlocksWhenShown();
    void replace_data();
    void replace();
    void contextMenu_data();
    void contextMenu();
    void actionsAndFocus();
    void masking_data();
    void masking();
    void typeset();
    void unreadableTextIsNeverWritten();
    void lookChangeKeepsUndo_data();
    void lookChangeKeepsUndo();
    void dividerOffer();
    void dividerLinkAfterTheTabClosed();

private:
    // The editor over the chapter with text stored and the cursor at "|", shown.
    ChapterEdit* open(const QString& textAndCursor);
    // Saves pending changes and waits for the editor to be at status 0.
    void settle();
    // The watcher is rebuilt for each row, so this list starts empty and a test may compare it
    // whole.
    QStringList notices() const { return toasts->texts; }

    QSharedPointer<OneBook> book;
    QSharedPointer<OneSubsection> volume;
    QSharedPointer<OneChapter> chapter;
    // Kept apart from the chapter object because the stored text is looked up by this number.
    qint64 chapterId = 0;
    // window > page > stack > editor, as on a writing page.
    QWidget window;
    // The page and the stack are created once in initTestCase() and belong to the window through
    // their parents.
    QWidget* page = nullptr;
    QWidget* stack = nullptr;
    // Turns null when the editor is deleted, so a test may delete it itself and the delete in
    // cleanup() then does nothing.
    QPointer<ChapterEdit> editor;
    std::unique_ptr<ToastWatcher> toasts;
};

// Builds the widget levels once for all rows. They are separate widgets because the new-chapter
// offer is looked up on the stack while the notice of the created chapter is looked up on the
// page. The children exist before show(), so they become visible with the window.
void TestChapterTools::initTestCase()
{
    loginTestUser(false);
    page = new QWidget(&window);
    stack = new QWidget(page);
    page->setGeometry(0, 0, 800, 600);
    stack->setGeometry(0, 0, 800, 600);
    window.resize(800, 600);
    window.show();
}

// Gives each row default settings and a new book. The settings go first, before any object that
// might read them is built.
void TestChapterTools::init()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("GavroWrite"),
              QStringLiteral("DesktopApplication"))
        .remove(GROUP);
    book = makeFixtureBook();
    QVERIFY(book);
    // value() yields a null pointer when the index is out of range, so a fixture without a second
    // volume or a first chapter stops at the checks instead of crashing.
    volume = book->getCacheSubs(false).value(1);
    QVERIFY(volume);
    chapter = volume->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    chapterId = chapter->id().toLongLong();
    toasts = std::make_unique<ToastWatcher>();
}

// Takes the row down in a fixed order: editor, background jobs, posted events, jobs started by
// those events, leftover toasts, and last the book objects the jobs may have been using.
void TestChapterTools::cleanup()
{
    // The window outlives the row, so a skin set by one test would otherwise colour the editors of
    // the next.
    window.setStyleSheet(QString());
    delete editor;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    // What the posted events started ends inside this row too: a job that logs while the
    // test library moves on to the next row brings the library down.
    QThreadPool::globalInstance()->waitForDone();
    // Toasts hang on the shared widgets and not on the editor, so deleting the editor does not
    // remove them. A leftover one would be found by the next row's findChild() or toastTexts().
    qDeleteAll(window.findChildren<ToastDialog*>());
    toasts.reset();
    chapter.reset();
    volume.reset();
    book.reset();
}

// Stores the text and the cursor in the chapter first and creates the editor afterwards, so the
// editor loads both as it would from a saved book. "他说|" is stored as "他说" with the selection at
// 2. Without a bar the cursor goes to 0.
ChapterEdit* TestChapterTools::open(const QString& textAndCursor)
{
    QString text = textAndCursor;
    const qsizetype cursor = text.indexOf(QLatin1Char('|'));
    text.remove(QLatin1Char('|'));
    // An empty argument leaves the chapter's stored text untouched. The unreadable-text test
    // depends on this, since storing anything here would replace its damaged bytes.
    if (!text.isEmpty()) {
        chapter->setText(text, QVariant(), QDateTime());
        chapter->setSelection(cursor < 0 ? 0 : cursor);
    }
    editor = new ChapterEdit(chapter, stack);
    editor->setGeometry(0, 0, 600, 400);
    editor->show();
    return editor;
}

// Forces the save at once instead of waiting for it to happen. A failed check in this helper
// returns from the helper alone; the calling test is marked failed but runs on.
void TestChapterTools::settle()
{
    QVERIFY(editor->saver()->flush());
    QCOMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
}

// Settings are written "key=true" or "key=false" and events "ime:text" or "key:name", applied in
// order. The block count tells a new paragraph from a line break, and the undo count tells which
// edits are joined into one step.
void TestChapterTools::typingAids_data()
{
    QTest::addColumn<QString>("before"); // "|" is the cursor
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("undoSteps"); // undo() calls back to the text before

    // Turns off the quotation aids while leaving indent and blank line on, so Enter still gives
    // three blocks in the rows that use it.
    const QStringList aidsOff{"autoDialogComplete=false"};
    // The colon and the pair of marks form one undo step, so a single undo returns to "他说".
    QTest::newRow("colon opens a quotation") << "他说|" << QStringList() << QStringList{"ime:："} << "他说：“|”" << 1 << 1;
    QTest::newRow("opening mark gets its closing one") << "他说：|" << QStringList() << QStringList{"ime:“"}
                                                        << "他说：“|”" << 1 << 1;
    // Each commit is inserted as it is, which makes two undo steps for the two events.
    QTest::newRow("aids off") << "他说|" << aidsOff << QStringList{"ime:：", "ime:“"} << "他说：“|" << 1 << 2;
    QTest::newRow("longer commit left alone") << "他说|" << QStringList() << QStringList{"ime:：“"} << "他说：“|" << 1
                                              << 1;
    // Stepping over moves the cursor past the closing mark and changes no text, hence 0 undo
    // steps.
    QTest::newRow("Enter steps over the closing mark") << "“你好|呀”后来" << QStringList() << QStringList{"key:Return"}
                                                       << "“你好呀”|后来" << 1 << 0;
    QTest::newRow("keypad Enter too") << "“你好|呀”" << QStringList() << QStringList{"key:Enter"} << "“你好呀”|" << 1
                                      << 0;
    // With no closing mark to step over, Enter starts a paragraph: the quotation, an empty line
    // and the indented line make three blocks, undone together.
    QTest::newRow("Enter after an unclosed mark") << "“你好|" << QStringList() << QStringList{"key:Return"}
                                                  << "“你好\n\n　　|" << 3 << 1;
    // The closing mark right after the cursor has no opening mark before it, so Enter must not
    // treat the cursor as inside a quotation.
    QTest::newRow("Enter before a later opening mark") << "甲|”乙“丙" << QStringList() << QStringList{"key:Return"}
                                                       << "甲\n\n　　|”乙“丙" << 3 << 1;
    QTest::newRow("Enter after the closing mark") << "“你好”|" << QStringList() << QStringList{"key:Return"}
                                                  << "“你好”\n\n　　|" << 3 << 1;
    QTest::newRow("Enter with aids off") << "“你好|呀”" << aidsOff << QStringList{"key:Return"}
                                         << "“你好\n\n　　|呀”" << 3 << 1;
    QTest::newRow("Enter with indent only") << "甲乙|" << QStringList{"typesetMoreLine=false"}
                                            << QStringList{"key:Return"} << "甲乙\n　　|" << 2 << 1;
    QTest::newRow("Enter, plain") << "甲乙|丙" << QStringList{"typesetMoreLine=false", "firstIndent=false"}
                                  << QStringList{"key:Return"} << "甲乙\n|丙" << 2 << 1;
    // The break is a line separator inside the paragraph. toPlainText() shows it as a line feed,
    // so only the block count of 1 distinguishes it from the row above.
    QTest::newRow("Shift+Return is a line break") << "甲乙|丙" << QStringList() << QStringList{"key:Shift+Return"}
                                                  << "甲乙\n|丙" << 1 << 1;
    // The colon inserts the pair, the words go between, the first Return steps out and the second
    // starts the paragraph. Stepping out adds no undo step, so four events give 3.
    QTest::newRow("dialogue typed through") << "他说|" << QStringList()
                                            << QStringList{"ime:：", "ime:走吧", "key:Return", "key:Return"}
                                            << "他说：“走吧”\n\n　　|" << 3 << 3;
    // The typed mark takes the place of the inserted one, so the text holds a single closing mark,
    // yet the typing still counts as the third undo step.
    QTest::newRow("closing mark typed over the inserted one")
        << "他说|" << QStringList() << QStringList{"ime:：", "ime:走吧", "ime:”"} << "他说：“走吧”|" << 1 << 3;
    // This closing mark came with the stored text and was not inserted by the editor, so the typed
    // one is added beside it.
    QTest::newRow("closing mark before the author's own one") << "“你好|”" << QStringList() << QStringList{"ime:”"}
                                                              << "“你好”|”" << 1 << 1;
    QTest::newRow("closing mark with aids off") << "他说|" << aidsOff << QStringList{"ime:“", "ime:”", "ime:”"}
                                                << "他说“””|" << 1 << 3;
}

void TestChapterTools::typingAids()
{
    QFETCH(QString, before);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, events);
    QFETCH(QString, after);
    QFETCH(int, blocks);
    QFETCH(int, undoSteps);
    for (const QString& line : settings) {
        // Anything but "true" becomes false, and the value is stored as a real bool. This has to
        // happen before open() so that the editor starts with it.
        setting(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1) == QLatin1String("true"));
    }
    ChapterEdit* edit = open(before);
    // Confirms the starting position first, so a wrong cursor after loading is not mistaken for a
    // fault of the typing aids.
    QCOMPARE(textWithCursor(edit), before);
    const QString start = edit->toPlainText();
    for (const QString& event : events) {
        // Splits at the first ASCII colon. The full-width colon is another character, so "ime:："
        // commits "：" as intended.
        const QString value = event.section(QLatin1Char(':'), 1);
        if (event.startsWith(QLatin1String("ime:"))) {
            imeCommit(edit, value);
        } else if (value == QLatin1String("Return")) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (value == QLatin1String("Enter")) {
            QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        } else {
            QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
        }
    }
    QCOMPARE(textWithCursor(edit), after);
    QCOMPARE(edit->document()->blockCount(), blocks);
    // Comes last because it undoes the document while counting.
    QCOMPARE(undoStepsTo(edit->document(), start), undoSteps);
}

// The rectangle reported to input methods has its top lowered by the font's pixel size and its
// bottom kept. A line reaching from 20 to 60 at size 24 would be reported as 44 to 60.
void TestChapterTools::imeCursorRectangle()
{
    setting("fontSize", 24);
    ChapterEdit* edit = open("第一行|");
    // The qualified name calls the base class directly and gives the unadjusted rectangle; the
    // call through QWidget on the next line is virtual and gets the editor's own answer.
    const QRectF base = edit->QTextEdit::inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const QRectF asked = static_cast<QWidget*>(edit)->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    // The line must be taller than the amount taken off, or the adjusted rectangle would have no
    // height left.
    QVERIFY(base.height() > 24);
    QCOMPARE(asked.top(), base.top() + 24);
    QCOMPARE(asked.bottom(), base.bottom());
    // What an input method asks reaches the same answer.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle);
    QCoreApplication::sendEvent(edit, &query);
    QCOMPARE(query.value(Qt::ImCursorRectangle).toRectF(), asked);
    // Other queries pass through unchanged, shown here with the cursor position.
    QCOMPARE(static_cast<QWidget*>(edit)->inputMethodQuery(Qt::ImCursorPosition),
             edit->QTextEdit::inputMethodQuery(Qt::ImCursorPosition));
}

void TestChapterTools::styleFromSettings_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<qreal>("margin");
    QTest::addColumn<qreal>("bottomMargin");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<QString>("styleSheet");

    const QString text = QPalette().color(QPalette::Text).name();
    QColor faded(text);
    // Alpha 100 is 64 in hexadecimal, so HexArgb gives "#64" followed by the palette's text
    // colour. The defaults row expects this form because focus mode is on unless a setting turns
    // it off.
    faded.setAlpha(100);
    QTest::newRow("defaults") << QVariantMap() << 16 << false << 20.0 << 200.0 << 100
                              << QStringLiteral("ChapterEdit{color:%1;}").arg(faded.name(QColor::HexArgb));
    // The line height setting is an index, not a percentage: index 3 stands for 175. With focus
    // mode off the colour is written without an alpha part.
    QTest::newRow("all set") << QVariantMap{{"fontSize", 22},      {"fontBold", true},        {"fontItalic", true},
                                            {"fontMargin", 33},    {"fontLineHeight", 3},     {"fontBottomMargin", 120},
                                            {"fontColor", "#123456"}, {"focusMode", false}}
                             << 22 << true << 33.0 << 120.0 << 175 << QStringLiteral("ChapterEdit{color:#123456;}");
    QTest::newRow("focus mode fades the colour") << QVariantMap{{"fontColor", "#123456"}, {"focusMode", true}} << 16
                                                 << false << 20.0 << 200.0 << 100
                                                 << QStringLiteral("ChapterEdit{color:#64123456;}");
    // An index outside the list falls back to 100, the same height as without a setting.
    QTest::newRow("line height index out of range") << QVariantMap{{"fontLineHeight", 9}} << 16 << false << 20.0
                                                    << 200.0 << 100
                                                    << QStringLiteral("ChapterEdit{color:%1;}").arg(faded.name(QColor::HexArgb));
}

void TestChapterTools::styleFromSettings()
{
    QFETCH(QVariantMap, settings);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(qreal, margin);
    QFETCH(qreal, bottomMargin);
    QFETCH(int, lineHeight);
    QFETCH(QString, styleSheet);
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        setting(it.key(), it.value());
    }
    ChapterEdit* edit = open("甲\n乙\n丙|");
    const QFont font = edit->document()->defaultFont();
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
    // A row without this key yields an invalid QVariant, whose toBool() is false, so upright is
    // expected.
    QCOMPARE(font.italic(), settings.value("fontItalic").toBool());
    QCOMPARE(font.family(), QFont().family());
    // A tab is as wide as one character cell of the font size, 16 by default and 22 in the second
    // row.
    QCOMPARE(edit->tabStopDistance(), qreal(pixelSize));
    QCOMPARE(edit->document()->documentMargin(), margin);
    QCOMPARE(edit->document()->rootFrame()->frameFormat().bottomMargin(), bottomMargin);
    // Walks all three paragraphs, since line height is a block format and could be missing on any
    // one of them.
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.blockFormat().lineHeight(), qreal(lineHeight));
        QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
    QCOMPARE(edit->styleSheet(), styleSheet);
    // The style is no change of the text.
    QCoreApplication::processEvents();
    QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    QVERIFY(!edit->document()->isModified());
}

// Without a colour of the author's the editor writes in the skin's text colour (faded in
// focus mode) and follows a new skin; the author's colour wins over any skin.
void TestChapterTools::textColourFollowsTheSkin()
{
    window.setStyleSheet(QStringLiteral("QWidget { color: rgb(222, 223, 226); }"));
    ChapterEdit* edit = open("夜里的字|");
    // 222, 223, 226 is dedfe2 in hexadecimal, preceded by 64 for the faded alpha.
    QCOMPARE(edit->styleSheet(), QStringLiteral("ChapterEdit{color:#64dedfe2;}"));
    window.setStyleSheet(QStringLiteral("QWidget { color: rgb(49, 50, 52); }"));
    // The new skin reaches the editor through events, so this waits; after a direct setTextStyle()
    // the result can be compared at once.
    QTRY_COMPARE(edit->styleSheet(), QStringLiteral("ChapterEdit{color:#64313234;}"));
    setting("focusMode", false);
    edit->setTextStyle();
    QCOMPARE(edit->styleSheet(), QStringLiteral("ChapterEdit{color:#313234;}"));

    setting("fontColor", "#123456");
    edit->setTextStyle();
    window.setStyleSheet(QStringLiteral("QWidget { color: rgb(222, 223, 226); }"));
    // Lets a reaction to the skin change run first; otherwise the check could pass merely because
    // nothing had happened yet.
    QCoreApplication::processEvents();
    QCOMPARE(edit->styleSheet(), QStringLiteral("ChapterEdit{color:#123456;}"));
}

// Focus mode shows the cursor's paragraph in full colour and fades the rest, in what the
// window shows after its piecewise repaints (grab() would paint everything afresh).
void TestChapterTools::focusModeFollowsTheCursor()
{
    setting("fontColor", "#000000");
    ChapterEdit* edit = open("甲甲甲甲\n乙\n丙丙丙丙|");
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The darkest grey the window shows over a short paragraph.
    const auto darkest = [this, edit](int paragraph) {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        QRectF rect = edit->document()->documentLayout()->blockBoundingRect(edit->document()->findBlockByNumber(paragraph));
        // The layout gives document coordinates; subtracting the scroll position turns them into
        // viewport coordinates, which are then mapped to the window.
        rect.translate(0, -edit->verticalScrollBar()->value());
        rect.setWidth(200); // the text, clear of the word count bubble at the top right
        const QRect area(edit->viewport()->mapTo(&window, rect.topLeft().toPoint()), rect.size().toSize());
        // Starts at white and keeps the minimum, so the strokes of the text decide the result and
        // the light background around them does not.
        int grey = 255;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                grey = qMin(grey, qGray(shown.pixel(x, y)));
            }
        }
        return grey;
    };
    // Full black text against black at 100 of 255 on the light base.
    const auto shows = [&darkest](int full, int faded) { return darkest(full) < 60 && darkest(faded) > 120; };
    // Full black lies near 0, below the limit of 60. Black at alpha 100 over white comes to about
    // 155, above the limit of 120. Waiting is needed because the repaint reaches the screen later.
    QTRY_VERIFY(shows(2, 0));

    QTextCursor cursor = edit->textCursor();
    // Position 2 lies in the first paragraph, which covers 0 to 4, so full colour must move from
    // paragraph 2 to paragraph 0.
    cursor.setPosition(2);
    edit->setTextCursor(cursor);
    QTRY_VERIFY(shows(0, 2));
    imeCommit(edit, QStringLiteral("甲"));
    QTRY_VERIFY(shows(0, 2));
    // The line feed splits the first paragraph at the cursor. The cursor goes on in paragraph 1,
    // and the part left behind in paragraph 0 has to fade.
    imeCommit(edit, QStringLiteral("\n"));
    QTRY_VERIFY(shows(1, 0));
}

void TestChapterTools::sensitiveHighlightingFollowsTheSetting()
{
    ChapterEdit* edit = open("开头敏感词结尾|");
    // The sensitive word covers positions 2 to 4, so 3 is its middle character.
    QCOMPARE(backgroundAt(edit, 3), SENSITIVE_BACKGROUND);
    setting("checkSensitive", false);
    edit->setTextStyle();
    QVERIFY(!backgroundAt(edit, 3).isValid());
    setting("checkSensitive", true);
    edit->setTextStyle();
    QCOMPARE(backgroundAt(edit, 3), SENSITIVE_BACKGROUND);
}

void TestChapterTools::searchPaintsOverSensitiveWords()
{
    ChapterEdit* edit = open("|这是敏感词，\n又是敏感词。");
    QSignalSpy counts(edit, &ChapterEdit::onFindText);
    // Without a search text there is nothing to find, so the call reports false.
    QVERIFY(!edit->searchText());

    edit->setSearchText(QStringLiteral("敏感"));
    // The match covers 2 and 3 of the sensitive word at 2 to 4. The search colour wins on those
    // two characters, and the third keeps the sensitive colour.
    QCOMPARE(backgroundAt(edit, 2), FIND_BACKGROUND);
    QCOMPARE(backgroundAt(edit, 4), SENSITIVE_BACKGROUND); // 词
    // The number of matches arrives by signal and possibly after several emissions, so the last
    // one is awaited.
    QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toLongLong() == 2);
    QVERIFY(edit->searchText());
    QCOMPARE(edit->textCursor().selectedText(), QStringLiteral("敏感"));
    QCOMPARE(edit->textCursor().selectionStart(), 2);
    QVERIFY(edit->searchText());
    // The first line takes positions 0 to 5 and its break 6, so the second line starts at 7 and
    // its match at 9.
    QCOMPARE(edit->textCursor().selectionStart(), 9);

    counts.clear();
    edit->onFindAndReplaceHide();
    // Closing the panel removes the search colour and must bring back the one it covered.
    QCOMPARE(backgroundAt(edit, 2), SENSITIVE_BACKGROUND);
    QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toLongLong() == 0);

    // A hidden editor ignores the panel.
    edit->hide();
    edit->setSearchText(QStringLiteral("又是"));
    QVERIFY(!edit->searchText());
    edit->show();
    edit->setSearchText(QStringLiteral("又是"));
    QCOMPARE(backgroundAt(edit, 7), FIND_BACKGROUND);
}

// A search in a long chapter: every match is counted and found at once; the far ones are
// painted when they scroll into view, and a new search text leaves no old mark behind.
void TestChapterTools::searchMarksFarBlocksWhenShown()
{
    QStringList lines(400, QStringLiteral("远方的字"));
    lines.first() = QStringLiteral("风起");
    lines.last() = QStringLiteral("风止");
    ChapterEdit* edit = open("|" + lines.join('\n'));
    // The first line takes 3 positions with its break and the 398 middle lines take 5 each, so the
    // last line starts at 1993, far below the visible part.
    const int last = edit->document()->lastBlock().position();
    QSignalSpy counts(edit, &ChapterEdit::onFindText);
    edit->setSearchText(QStringLiteral("远方"));
    // Replaces the first search straight away, so the marks of "远方" must be gone although they may
    // just have been painted.
    edit->setSearchText(QStringLiteral("风"));
    QTRY_VERIFY(!counts.isEmpty() && counts.last().first().toLongLong() == 2);
    QCOMPARE(backgroundAt(edit, 0), FIND_BACKGROUND);
    QVERIFY(!backgroundAt(edit, 3).isValid()); // the first 远方 of the text
    QVERIFY(edit->searchText());
    QCOMPARE(edit->textCursor().selectionStart(), 0);
    QVERIFY(edit->searchText());
    QCOMPARE(edit->textCursor().selectionStart(), last);

    edit->ensureCursorVisible();
    QTRY_COMPARE(backgroundAt(edit, last), FIND_BACKGROUND);
    // The line before the last starts at last - 5, so this is its second character, part of a
    // match of the replaced search.
    QVERIFY(!backgroundAt(edit, last - 4).isValid());
}

void TestChapterTools::replace_data()
{
    QTest::addColumn<QString>("textAndCursor");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("after");
    // Replacing one takes the match at the selection start.
    QTest::newRow("one") << "甲乙|甲乙\n甲乙" << false << false << "甲乙丙丁\n甲乙";
    // All three matches are replaced, including the one before the cursor and the one in the next
    // paragraph.
    QTest::newRow("all") << "甲乙|甲乙\n甲乙" << false << true << "丙丁丙丁\n丙丁";
    QTest::newRow("one, read-only") << "甲乙|甲乙\n甲乙" << true << false << "甲乙甲乙\n甲乙";
    QTest::newRow("all, read-only") << "甲乙|甲乙\n甲乙" << true << true << "甲乙甲乙\n甲乙";
    // No-break space, line separator, ideographic space, a surrogate pair and the last line
    // feed stay as they are.
    QTest::newRow("all, other characters kept")
        << "\u3000\u3000甲乙\u00a0a|\u2028甲乙\U0001F600\n甲乙\n" << false << true
        << "\u3000\u3000丙丁\u00a0a\u2028丙丁\U0001F600\n丙丁\n";
}

void TestChapterTools::replace()
{
    QFETCH(QString, textAndCursor);
    QFETCH(bool, readOnly);
    QFETCH(bool, all);
    QFETCH(QString, after);
    const QString before = QString(textAndCursor).remove(QLatin1Char('|'));
    ChapterEdit* edit = open(textAndCursor);
    // Set after loading, as a switch on an open editor. The search text is still accepted, and it
    // is the replacement that must be refused.
    edit->setReadOnly(readOnly);
    edit->setSearchText(QStringLiteral("甲乙"));
    // The return value tells whether a replacement was made, so it is false for both read-only
    // rows.
    QCOMPARE(edit->replaceText(QStringLiteral("丙丁"), all), !readOnly);
    QCOMPARE(storedText(edit->document()), after);
    if (readOnly) {
        QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
        return;
    }
    settle();
    QCOMPARE(storedText(book, chapterId), after);
    // Replacing everything is a single undo step, however many matches were changed.
    QCOMPARE(undoStepsTo(edit->document(), before), 1);
}

void TestChapterTools::contextMenu_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("tools");
    QTest::newRow("writable") << false << QStringList{"查找替换\tCtrl+F", "章节历史"};
    QTest::newRow("read-only") << true << QStringList{"章节历史"};
}

void TestChapterTools::contextMenu()
{
    QFETCH(bool, readOnly);
    QFETCH(QStringList, tools);
    ChapterEdit* edit = open("甲乙|");
    edit->setReadOnly(readOnly);
    QStringList shown;
    // The menu runs its own event loop while the event below is being sent. The timer is set
    // beforehand so that it fires inside that loop, reads the entries and closes the menu, which
    // lets sendEvent() return.
    QTimer::singleShot(0, this, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                shown << action->text() + (action->shortcut().isEmpty() ? QString() : "\t" + action->shortcut().toString());
            }
        }
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), edit->viewport()->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(edit->viewport(), &event);
    QVERIFY(shown.size() > tools.size()); // the standard entries first
    // Compares the tail of the list, so the number of standard entries before it does not matter.
    QCOMPARE(shown.mid(shown.size() - tools.size()), tools);
}

void TestChapterTools::actionsAndFocus()
{
    EventReceiver events;
    ChapterEdit* edit = open("甲乙|");
    QSignalSpy findAsked(edit, &ChapterEdit::onFindAndReplaceAction);
    QAction* find = nullptr;
    QAction* history = nullptr;
    // The actions are found by their exact text. Either pointer stays null if its action is
    // missing, which the check after the loop catches.
    for (QAction* action : edit->findChildren<QAction*>()) {
        find = action->text() == QStringLiteral("查找替换") ? action : find;
        history = action->text() == QStringLiteral("章节历史") ? action : history;
    }
    QVERIFY(find && history);
    find->trigger();
    QCOMPARE(findAsked.size(), 1);
    // Ctrl+F is the editor page's key: the action takes no shortcut of its own.
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(findAsked.size(), 1);

    QPointer<ChapterHistoryDialog> dialog;
    // Started before the trigger because the dialog blocks there; the timer fires within the
    // dialog's loop and rejects it.
    QTimer::singleShot(0, this, [edit, &dialog] {
        dialog = edit->findChild<ChapterHistoryDialog*>();
        if (dialog) {
            dialog->reject();
        }
    });
    history->trigger();
    QVERIFY(dialog.isNull()); // shown modally, then gone
    QVERIFY(edit->findChildren<ChapterHistoryDialog*>().isEmpty());

    // Focus events need an active window. The editor then gives up focus and earlier events are
    // dropped, so the one awaited comes from the setFocus() call.
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    edit->clearFocus();
    events.focused.clear();
    edit->setFocus();
    QTRY_VERIFY(events.focused.contains(edit));
}

void TestChapterTools::masking_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("notice");
    // Masking puts a dot between the characters of each word found. The two occurrences of "敏感词"
    // and one "加微信" give the count of 3.
    QTest::newRow("words masked") << "敏感词开头，加微信，敏感词" << "敏.感.词开头，加.微.信，敏.感.词"
                                  << "已成功为您处理3个敏感词";
    QTest::newRow("nothing found") << "干净的一章" << "干净的一章" << "当前章节未检查到敏感词";
}

void TestChapterTools::lookChangeKeepsUndo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("focus mode off") << "focusMode" << QVariant(false);
    QTest::newRow("text colour") << "fontColor" << QVariant("#123456");
    QTest::newRow("font size") << "fontSize" << QVariant(22);
    QTest::newRow("sensitive words off") << "checkSensitive" << QVariant(false);
}

// A look change leaves the text's undo history as it was.
void TestChapterTools::lookChangeKeepsUndo()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    ChapterEdit* edit = open("甲|");
    imeCommit(edit, QStringLiteral("乙"));
    // Saves the typed character first, so that any unsaved state seen later could come only from
    // the look change.
    settle();
    setting(name, value);
    edit->setTextStyle();
    QVERIFY(edit->document()->isUndoAvailable());
    QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    // One undo removes the typed character, which shows that the style added no step of its own.
    QCOMPARE(undoStepsTo(edit->document(), QStringLiteral("甲")), 1);
}

void TestChapterTools::masking()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, notice);
    ChapterEdit* edit = open(before + "|");
    // Typing something gives the undo history a step of its own, against which the effect of
    // masking can be measured.
    imeCommit(edit, QStringLiteral("。"));
    settle();
    const QString typed = before + QStringLiteral("。");
    const int undoBefore = edit->document()->availableUndoSteps();
    edit->dealSensitive();
    QCOMPARE(edit->toPlainText(), after + QStringLiteral("。"));
    QCOMPARE(notices().last(), notice);
    if (before == after) {
        // When nothing is found the document must not be touched at all: no empty undo step and
        // nothing to save.
        QCOMPARE(edit->document()->availableUndoSteps(), undoBefore);
        QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
        return;
    }
    settle();
    QCOMPARE(storedText(book, chapterId), edit->toPlainText());
    // All masked words go back with one undo, and the typed full stop stays.
    QCOMPARE(undoStepsTo(edit->document(), typed), 1);
}

void TestChapterTools::typeset()
{
    ChapterEdit* edit = open("  a  \n\n b  |");
    // The text has 5 + 1 + 0 + 1 + 4 characters, so the cursor at its end is at 11. The typeset
    // text has 3 + 2 + 3 = 8, which is where the cursor ends up.
    QCOMPARE(edit->textCursor().position(), 11);
    edit->typeset();
    QCOMPARE(edit->toPlainText(), QStringLiteral("　　a\n\n　　b"));
    QCOMPARE(edit->textCursor().position(), 8); // clamped to the shorter text
    settle();
    QCOMPARE(storedText(book, chapterId), QStringLiteral("　　a\n\n　　b"));
    QCOMPARE(undoStepsTo(edit->document(), QStringLiteral("  a  \n\n b  ")), 1);

    setting("typesetMoreLine", false);
    setting("firstIndent", false);
    // Makes the open editor take over the two typesetting settings. The undo above has restored
    // the untidy text, so the second run starts from the same input and now drops both the indent
    // and the empty line.
    edit->setEditConfig();
    edit->typeset();
    QCOMPARE(edit->toPlainText(), QStringLiteral("a\nb"));
}

void TestChapterTools::unreadableTextIsNeverWritten()
{
    QVERIFY(chapter->setText(QStringLiteral("原来的文字"), QVariant(), QDateTime()));
    const QByteArray damaged = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // Writes the bytes straight into the table, past the chapter object. The setText() before it
    // ensures that there is a text row to update.
    book->getMaster().execSql(QStringLiteral("update GvText set text = ? where id = (select textId from GvChapter where id = ?)"),
                              {damaged, chapterId});
    ChapterEdit* edit = open(QString());
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->toPlainText(), QString());
    QCOMPARE(notices(), QStringList{"无法读取章节【序章】的内容，已以只读方式打开，修改不会被保存"});

    // Neither typing (the page's read-only switch off) nor the tools write over the text.
    edit->setReadOnly(false);
    imeCommit(edit, QStringLiteral("新字"));
    edit->typeset();
    edit->dealSensitive();
    // The edits stay in the document but are not counted as pending, so flush() succeeds without
    // writing and the stored bytes are still the damaged ones.
    QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    QVERIFY(edit->saver()->flush());
    QCOMPARE(chapter->getTextBytes(), damaged);

    // A readable text stored elsewhere (a restored version, a cloud pull) ends it.
    QVERIFY(chapter->setText(QStringLiteral("找回的文字"), QVariant(), QDateTime()));
    // Loading a readable text lifts the read-only state and lets saving work again, which the
    // typed full stop then proves.
    edit->reloadText();
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->toPlainText(), QStringLiteral("找回的文字"));
    settle();
    imeCommit(edit, QStringLiteral("。"));
    settle();
    QCOMPARE(storedText(book, chapterId), edit->toPlainText());
}

void TestChapterTools::dividerOffer()
{
    EventReceiver events;
    QVERIFY(book->setAutoDivider(10));
    // Asked for before the offer appears, so the same name can be checked in the offer, in the
    // created chapter and in the notice.
    const QString name = book->getNewChapPrefix(volume);
    ChapterEdit* edit = open(QString());
    imeCommit(edit, QStringLiteral("一二三四五六七八九"));
    settle();
    QVERIFY(toastTexts(*stack, ToastDialog::Success).isEmpty()); // 9 words: not above 10
    // Brings the count from 9 to 11, the first value above the limit of 10.
    imeCommit(edit, QStringLiteral("十十"));
    settle();
    const QString offer = QStringLiteral("分章提示\n当前章节字数已经超过10字，是否允许为您创建新章节【%1】?\n\n创建新章").arg(name);
    QCOMPARE(toastTexts(*stack, ToastDialog::Success), QStringList{offer});
    imeCommit(edit, QStringLiteral("再"));
    settle();
    QCOMPARE(notices().filter(QStringLiteral("分章提示")).size(), 1); // once per editor

    auto* toast = stack->findChild<ToastDialog*>();
    // Emits the label's signal directly, which runs the same handler as a click on the link.
    emit toast->findChild<QLabel*>(QStringLiteral("text"))->linkActivated(QStringLiteral("createNewChapter"));
    QCOMPARE(events.opened.size(), 1);
    const QSharedPointer<OneChapter> created = events.opened.first();
    QCOMPARE(created->row().name(), name);
    QCOMPARE(volume->getChapters().last()->id(), created->id());
    QCOMPARE(toastTexts(*page, ToastDialog::Success).filter(QStringLiteral("已为您自动创建章节")),
             QStringList{QStringLiteral("已为您自动创建章节【%1】").arg(name)});
    // The new chapter is also stored in the book as its current selection, together with its
    // volume.
    QCOMPARE(bookMessage(book, "selectType"), QStringLiteral("0"));
    QCOMPARE(bookMessage(book, "selectChap"), created->id().toString());
    QCOMPARE(bookMessage(book, "selectSub"), volume->id().toString());
}

// The toast belongs to the stack and outlives the editor, so its link must still create the
// chapter when both the editor and the test's own reference to the chapter are gone.
void TestChapterTools::dividerLinkAfterTheTabClosed()
{
    EventReceiver events;
    QVERIFY(book->setAutoDivider(2));
    ChapterEdit* edit = open(QString());
    imeCommit(edit, QStringLiteral("一二三"));
    settle();
    QPointer<ToastDialog> toast = stack->findChild<ToastDialog*>();
    QVERIFY(toast);
    delete edit;
    chapter.reset();
    QVERIFY(toast);
    emit toast->findChild<QLabel*>(QStringLiteral("text"))->linkActivated(QStringLiteral("createNewChapter"));
    QCOMPARE(events.opened.size(), 1);
    QCOMPARE(volume->getChapters().size(), 4);
}

// The classes with Q_OBJECT are defined in this source file, so the generated moc code has to be
// included at its end for them to link.
QTEST_MAIN(TestChapterTools)
#include "tst_chaptertools.moc"
