// HighlightTextEdit: the text style from the settings, line heights and the strip's place.
#include "core/gvsettings.h"
#include "editor/highlight/highlighttextedit.h"
#include "editor/highlight/highlighttipwidget.h"

#include <QFontDatabase>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Checks how a HighlightTextEdit turns the stored settings into a document's look. init() empties
// the settings group before each test, so a test starts from the defaults or from the values it
// stores itself. Those values reach the edit when it is shown or when setTextStyle() is called,
// and the tests then read the font, margin, tab stop, colours and line heights back from the
// document. The last test instead follows the strip along the right edge while the edit is
// resized.
const QString GROUP = QStringLiteral("EditPage");

// The line heights of every block, as "height/type" texts.
QStringList lineHeights(const QTextDocument* document)
{
    QStringList heights;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Type 1 is proportional height, so a block at one and a half lines reads "150/1".
        heights << QStringLiteral("%1/%2").arg(block.blockFormat().lineHeight()).arg(block.blockFormat().lineHeightType());
    }
    return heights;
}

} // namespace

class TestHighlightTextEdit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaultStyleOnFirstShow();
    void textColourFollowsTheSkin();
    void styleFromSettings();
    void lineHeightIndex_data();
    void lineHeightIndex();
    void stripOverTheRightEdge();
};

void TestHighlightTextEdit::init()
{
    // QtTest runs this before each data row as well. The temporary QSettings writes the removal
    // out when it is destroyed at the end of the statement.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("GavroWrite"),
              QStringLiteral("DesktopApplication"))
        .remove(GROUP);
}

void TestHighlightTextEdit::defaultStyleOnFirstShow()
{
    HighlightTextEdit edit;
    edit.setPlainText(QStringLiteral("一\n二"));
    // Proves that the heights found below come from the show: plain text set before it does not
    // have them yet.
    QVERIFY(lineHeights(edit.document()).first() != QStringLiteral("100/1"));
    edit.show();
    const QFont font = edit.document()->defaultFont();
    QCOMPARE(font.pixelSize(), 16);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic());
    QCOMPARE(font.family(), QFont().family());
    // The tab stop equals the font's pixel size, here 16 and in styleFromSettings() 22.
    QCOMPARE(edit.tabStopDistance(), 16.0);
    QCOMPARE(edit.document()->documentMargin(), 20.0);
    QCOMPARE(lineHeights(edit.document()), (QStringList{"100/1", "100/1"}));
}

// Without a colour of the author's the text is drawn in the skin's text colour, also after
// the skin changes; the author's colour wins over any skin.
void TestHighlightTextEdit::textColourFollowsTheSkin()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QWidget { color: rgb(222, 223, 226); }"));
    auto* edit = new HighlightTextEdit(&window);
    window.show();
    edit->setPlainText(QStringLiteral("夜里的字"));
    // The colour a character is drawn in: its own, else the palette's.
    const auto drawnIn = [edit] {
        // Needs a non-empty first paragraph, as an empty one has no fragment to read a format
        // from.
        const QTextCharFormat format = edit->document()->firstBlock().begin().fragment().charFormat();
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                : edit->palette().color(QPalette::Text);
    };
    QCOMPARE(drawnIn(), QColor(222, 223, 226));
    window.setStyleSheet(QStringLiteral("QWidget { color: rgb(49, 50, 52); }"));
    // Neither the text nor the style is set again in between, so the new colour can arrive only
    // through the palette. A foreground stored in the characters would keep the old one.
    QCOMPARE(drawnIn(), QColor(49, 50, 52));

    GvSettings::setAppSetting(GROUP, QStringLiteral("fontColor"), QStringLiteral("#123456"));
    edit->setTextStyle();
    edit->setPlainText(QStringLiteral("作者的颜色"));
    QCOMPARE(drawnIn(), QColor(QStringLiteral("#123456")));
}

void TestHighlightTextEdit::styleFromSettings()
{
    // Taken from the installed fonts, so the test does not depend on a particular font being
    // present.
    const QString family = QFontDatabase::families().value(0);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontColor"), QStringLiteral("#123456"));
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontFamily"), family);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontSize"), 22);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontBold"), true);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontItalic"), true);
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontMargin"), 35);
    // An index into the list of heights, not a percentage: 2 stands for the 150 percent expected
    // below.
    GvSettings::setAppSetting(GROUP, QStringLiteral("fontLineHeight"), 2);

    HighlightTextEdit edit;
    edit.show();
    edit.setPlainText(QStringLiteral("第一段\n第二段\n第三段"));
    QTextCursor cursor = edit.textCursor();
    // The first paragraph takes positions 0 to 2 and its separator 3, so 5 lies after the first
    // character of the second paragraph.
    cursor.setPosition(5);
    edit.setTextCursor(cursor);
    // Created after the text is set, so it records only what the setTextStyle() call below causes.
    QSignalSpy changes(edit.document(), &QTextDocument::contentsChange);

    edit.setTextStyle();
    // contentsChange also reports format changes, so restyling must not reach its listeners even
    // as a change of format.
    QVERIFY(changes.isEmpty());
    const QFont font = edit.document()->defaultFont();
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pixelSize(), 22);
    QCOMPARE(font.weight(), QFont::Bold);
    QVERIFY(font.italic());
    QCOMPARE(edit.tabStopDistance(), 22.0);
    QCOMPARE(edit.document()->documentMargin(), 35.0);
    QCOMPARE(lineHeights(edit.document()), (QStringList{"150/1", "150/1", "150/1"}));
    QCOMPARE(edit.textCursor().position(), 5);
    QCOMPARE(edit.textColor(), QColor(QStringLiteral("#123456")));
    QVERIFY(edit.document()->isUndoRedoEnabled());

    // New text takes the colour.
    edit.setPlainText(QStringLiteral("新的"));
    QCOMPARE(edit.document()->firstBlock().begin().fragment().charFormat().foreground().color(),
             QColor(QStringLiteral("#123456")));
}

void TestHighlightTextEdit::lineHeightIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("percent");
    QTest::newRow("first") << 0 << 100;
    QTest::newRow("middle") << 3 << 175;
    QTest::newRow("last") << 6 << 300;
    // An index outside 0 to 6 gives the same 100 percent as the first entry.
    QTest::newRow("above the list") << 9 << 100;
    QTest::newRow("negative") << -1 << 100;
}

void TestHighlightTextEdit::lineHeightIndex()
{
    QFETCH(int, index);
    QFETCH(int, percent);
    HighlightTextEdit edit;
    // The empty middle paragraph must get the height too, which is why three equal entries are
    // expected.
    edit.setPlainText(QStringLiteral("一\n\n三"));
    edit.setLineHeight(index);
    const QString expected = QStringLiteral("%1/%2").arg(percent).arg(int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(lineHeights(edit.document()), (QStringList{expected, expected, expected}));
    // Unlike setTextStyle(), which keeps the cursor at its position, this call leaves it in the
    // last paragraph.
    QCOMPARE(edit.textCursor().block(), edit.document()->lastBlock());
}

void TestHighlightTextEdit::stripOverTheRightEdge()
{
    HighlightTextEdit edit;
    edit.resize(400, 300);
    edit.show();
    const QRect contents = edit.contentsRect();
    HighlightTipWidget* strip = edit.getHighlightTipWidget();
    QCOMPARE(strip->parentWidget(), &edit);
    // The strip is 15 pixels wide and measured from the edit's outer right edge, 400 - 15 = 385,
    // while its top and height follow the contents rectangle.
    QCOMPARE(strip->geometry(), QRect(385, contents.top(), 15, contents.height()));
    QVERIFY(strip->isVisible());

    edit.resize(500, 200);
    // Checked straight after the resize, without waiting: the strip moves along with it, to 500 -
    // 15 = 485.
    QCOMPARE(strip->geometry(), QRect(485, edit.contentsRect().top(), 15, edit.contentsRect().height()));
}

QTEST_MAIN(TestHighlightTextEdit)
#include "tst_highlighttextedit.moc"
