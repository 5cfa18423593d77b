/*
 * Checks the SVG-based push button, tool button and label by painting them offscreen or handing
 * them a style option, then sampling pixels of the result. Button tests pass a chosen state to
 * flushIcon() and read back the icon the button then holds, so no mouse is needed for hover or
 * press. Icon cache keys show whether an icon was kept or rendered again. The red point and its
 * count are checked through sampled pixels and recorded text, the label through its pixmap, its
 * text colours and its click signal.
 */
#include "textrecorder.h"

#include "widgets/svglabel.h"
#include "widgets/svgpushbutton.h"
#include "widgets/svgtoolbutton.h"

#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QTest>

namespace {

const QColor textColor(0x11, 0x22, 0x33);
const QColor disabledColor(0xaa, 0xaa, 0xaa);
const QString iconFile = QStringLiteral(":/svg/icon.svg");

// Samples the centre of the 16 by 16 rendering, which the icon's shape has to cover. A null image
// gives an invalid colour, so a missing icon fails a comparison with a real colour instead of
// reading outside an image.
QColor iconColor(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off)
{
    const QImage image = icon.pixmap(QSize(16, 16), mode, state).toImage();
    return image.isNull() ? QColor() : image.pixelColor(8, 8);
}

QPalette buttonPalette()
{
    // Active and Inactive get the same text colour, so the expected normal tint does not depend on
    // whether the test's window has the focus. Disabled differs, so that a mix-up of the modes
    // shows.
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::ButtonText, textColor);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, textColor);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledColor);
    return palette;
}

// Runs a button's flushIcon with a hand-made option, as a list delegate does.
template <typename Option, typename Button>
QIcon flushWith(Button& button, QStyle::State state)
{
    // The state comes from the caller and not from the widget, while the palette is the button's
    // own, so a test changes the tint with setPalette() and the state with the argument.
    Option option;
    option.palette = button.palette();
    option.state = state;
    button.flushIcon(&option);
    return button.icon();
}

bool isReddish(const QColor& c)
{
    // The bounds leave room for blended edge pixels yet reject white: (255, 255, 255) passes on
    // red but fails on green and blue.
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

} // namespace

class TestSvgWidgets : public QObject
{
    Q_OBJECT
private slots:
    void buttonStates_data();
    void buttonStates();
    void unchangedStateKeepsTheIcon();
    void paletteAndReplaceStringRetint();
    void unreadableFileLeavesNoIcon();
    void styleSheetTintsAndSetsColours();
    void pushButtonRedPoint_data();
    void pushButtonRedPoint();
    void toolButtonRedPoint_data();
    void toolButtonRedPoint();
    void labelTintedAtOwnSize();
    void labelRainbowText();
    void labelClick();
};

void TestSvgWidgets::buttonStates_data()
{
    // Each case is added twice, once for the push button and once for the tool button, with the
    // kind as a prefix of the row name. The expected colours fix the precedence: pressed wins over
    // hover, checked wins over hover, and an invalid colour falls back to the text colour.
    QTest::addColumn<bool>("tool");
    QTest::addColumn<int>("state");
    QTest::addColumn<QColor>("hover");
    QTest::addColumn<QColor>("pressed");
    QTest::addColumn<QColor>("checked");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("iconState");
    QTest::addColumn<QColor>("expected");

    const QColor green(0, 255, 0);
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // Kept as int because the "state" column is int, and QTestData accepts a value only if its
    // type matches the column's.
    const int over = QStyle::State_MouseOver;
    const int enabled = QStyle::State_Enabled;
    for (const bool tool : {false, true}) {
        const char* kind = tool ? "tool" : "push";
        // Returns a pointer because a lambda's deduced return type would drop the reference that
        // newRow() gives, and QTestData cannot be copied. The callers dereference it to stream
        // their values.
        auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(kind), QLatin1String(name))));
        };
        *row("normal") << tool << int(QStyle::State_Enabled) << green << red << blue << int(QIcon::Normal)
                       << int(QIcon::Off) << textColor;
        *row("hover") << tool << (enabled | over) << green << red << blue << int(QIcon::Normal)
                      << int(QIcon::Off) << green;
        *row("hover without colour keeps normal") << tool << (enabled | over) << QColor() << red
                                                  << blue << int(QIcon::Normal) << int(QIcon::Off) << textColor;
        *row("pressed while down") << tool << (enabled | over | int(QStyle::State_Sunken)) << green << red
                                   << blue << int(QIcon::Normal) << int(QIcon::Off) << red;
        *row("down without pressed colour") << tool << int(QStyle::State_Enabled | QStyle::State_Sunken) << green
                                            << QColor() << blue << int(QIcon::Normal) << int(QIcon::Off)
                                            << textColor;
        *row("checked, hovered: no hover icon") << tool << (enabled | over | int(QStyle::State_On)) << green
                                                << red << blue << int(QIcon::Normal) << int(QIcon::On) << blue;
        *row("checked without colour") << tool << int(QStyle::State_Enabled | QStyle::State_On) << green << red
                                       << QColor() << int(QIcon::Normal) << int(QIcon::On) << textColor;
        *row("disabled") << tool << int(QStyle::State_None) << green << red << blue << int(QIcon::Disabled)
                         << int(QIcon::Off) << disabledColor;
    }
}

void TestSvgWidgets::buttonStates()
{
    QFETCH(bool, tool);
    QFETCH(int, state);
    QFETCH(QColor, hover);
    QFETCH(QColor, pressed);
    QFETCH(QColor, checked);
    QFETCH(int, mode);
    QFETCH(int, iconState);
    QFETCH(QColor, expected);

    // Both buttons share this body but no common type is assumed, so it is a generic lambda; flush
    // supplies the option type that fits the button. QCOMPARE returns only from the lambda on
    // failure, so a check added after a call to it would still run.
    auto check = [&](auto& button, auto flush) {
        button.setPalette(buttonPalette());
        button.setIconSize(QSize(16, 16));
        button.setHoverColor(hover);
        button.setPressedColor(pressed);
        button.setCheckedColor(checked);
        button.setSvgFile(iconFile);
        const QIcon icon = flush(button, QStyle::State(state));
        // Mode and state choose which picture inside the icon is sampled: the disabled row reads
        // the Disabled one, the checked rows read the On one.
        QCOMPARE(iconColor(icon, QIcon::Mode(mode), QIcon::State(iconState)), expected);
    };
    if (tool) {
        SvgToolButton button;
        check(button, [](SvgToolButton& b, QStyle::State s) { return flushWith<QStyleOptionToolButton>(b, s); });
    } else {
        SvgPushButton button;
        check(button, [](SvgPushButton& b, QStyle::State s) { return flushWith<QStyleOptionButton>(b, s); });
    }
}

// Equal cache keys mean that the same icon was used again, while a new rendering would bring a new
// key. Repeating a state must keep the key, and changing it must swap the icon.
void TestSvgWidgets::unchangedStateKeepsTheIcon()
{
    SvgPushButton button;
    button.setPalette(buttonPalette());
    button.setHoverColor(Qt::green);
    button.setSvgFile(iconFile);
    const qint64 normalKey = flushWith<QStyleOptionButton>(button, QStyle::State_Enabled).cacheKey();
    QCOMPARE(flushWith<QStyleOptionButton>(button, QStyle::State_Enabled).cacheKey(), normalKey);
    const qint64 hoverKey =
        flushWith<QStyleOptionButton>(button, QStyle::State_Enabled | QStyle::State_MouseOver).cacheKey();
    QVERIFY(hoverKey != normalKey);
    QCOMPARE(flushWith<QStyleOptionButton>(button, QStyle::State_Enabled | QStyle::State_MouseOver).cacheKey(),
             hoverKey);
    // Going back from hover must bring back the first normal icon, not an equal-looking new one,
    // so both icons have to be kept while the other is shown.
    QCOMPARE(flushWith<QStyleOptionButton>(button, QStyle::State_Enabled).cacheKey(), normalKey);
    // The icon the button paints is the one it holds, whatever paints it.
    button.resize(40, 30);
    // The button is enabled and not hovered here, so painting with its own option has to end at
    // the normal icon too.
    button.grab();
    QCOMPARE(button.icon().cacheKey(), normalKey);
}

// What forces a new rendering differs by cause: the text colour concerns the normal icon but not
// the hover icon, which has its own colour, whereas the placeholder concerns them all.
void TestSvgWidgets::paletteAndReplaceStringRetint()
{
    SvgPushButton button;
    button.setPalette(buttonPalette());
    button.setHoverColor(Qt::green);
    button.setSvgFile(iconFile);
    const QStyle::State hovered = QStyle::State_Enabled | QStyle::State_MouseOver;
    const qint64 hoverKey = flushWith<QStyleOptionButton>(button, hovered).cacheKey();

    // A new text colour renders the normal icon again and leaves the hover icon alone.
    QPalette palette = buttonPalette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::magenta);
    button.setPalette(palette);
    QCOMPARE(iconColor(flushWith<QStyleOptionButton>(button, QStyle::State_Enabled)), QColor(Qt::magenta));
    QCOMPARE(flushWith<QStyleOptionButton>(button, hovered).cacheKey(), hoverKey);

    // A new placeholder renders every icon again: "#123456" is not in the file, so the
    // icons keep the file's own colour.
    button.setReplaceStr(QStringLiteral("#123456"));
    QCOMPARE(button.getReplaceStr(), QStringLiteral("#123456"));
    const QIcon hoverIcon = flushWith<QStyleOptionButton>(button, hovered);
    QVERIFY(hoverIcon.cacheKey() != hoverKey);
    QCOMPARE(iconColor(hoverIcon), QColor(0x33, 0x33, 0x33));
    QCOMPARE(iconColor(flushWith<QStyleOptionButton>(button, QStyle::State_Enabled)), QColor(0x33, 0x33, 0x33));
    // The preceding flush left the normal icon in the button; its Disabled picture must have been
    // rendered with the new placeholder as well.
    QCOMPARE(iconColor(button.icon(), QIcon::Disabled), QColor(0x33, 0x33, 0x33));
    QCOMPARE(iconColor(QIcon(button.getSvgPixmap(Qt::red))), QColor(0x33, 0x33, 0x33));
    // With the file's real placeholder back, the same call that gave grey gives red, so the
    // earlier grey came from the placeholder and not from a lost colour argument.
    button.setReplaceStr(QStringLiteral("#333333"));
    QCOMPARE(iconColor(QIcon(button.getSvgPixmap(Qt::red))), QColor(Qt::red));
}

// A good file is loaded first, so that a stale icon would be noticed once the file is missing. The
// path is still reported as set, and painting must not bring the old icon back.
void TestSvgWidgets::unreadableFileLeavesNoIcon()
{
    SvgToolButton button;
    button.setSvgFile(iconFile);
    QVERIFY(!button.icon().isNull());
    button.setSvgFile(QStringLiteral(":/svg/missing.svg"));
    QCOMPARE(button.getSvgFile(), QStringLiteral(":/svg/missing.svg"));
    QVERIFY(button.icon().isNull());
    button.resize(30, 30);
    button.grab();
    QVERIFY(button.icon().isNull());
}

void TestSvgWidgets::styleSheetTintsAndSetsColours()
{
    SvgPushButton button;
    button.setStyleSheet(QStringLiteral("SvgPushButton { color: #112233; qproperty-hoverColor: #00ff00;"
                                        " qproperty-svgFile: \":/svg/icon.svg\"; }"));
    button.setIconSize(QSize(16, 16));
    button.resize(40, 30);
    // Style sheet properties are applied when the widget is polished, which grab() brings about;
    // the getters below would be too early before it. The 16 by 16 icon is centred in the 40 by 30
    // button, so (20, 15) lies in its middle.
    const QImage picture = button.grab().toImage();
    QCOMPARE(button.getHoverColor(), QColor(0, 255, 0));
    QCOMPARE(button.getSvgFile(), iconFile);
    QCOMPARE(picture.pixelColor(20, 15), textColor);
}

// A count below 1 stands for the bare point and a positive one for the badge that shows it. The
// property is a bool and carries no count, so it is tried with the point alone.
void TestSvgWidgets::pushButtonRedPoint_data()
{
    QTest::addColumn<bool>("byProperty");
    QTest::addColumn<int>("count");
    QTest::newRow("point") << false << 0;
    QTest::newRow("point by property") << true << 0;
    QTest::newRow("badge") << false << 7;
    QTest::newRow("badge with a long count") << false << 1234;
}

void TestSvgWidgets::pushButtonRedPoint()
{
    QFETCH(bool, byProperty);
    QFETCH(int, count);

    SvgPushButton button;
    button.setStyleSheet(QStringLiteral("SvgPushButton { background: white; border: none; font-size: 12px; }"));
    button.resize(60, 30);
    // Without this check a button that was red from the start would pass the tests below.
    QVERIFY(!isReddish(button.grab().toImage().pixelColor(3, 3)));
    if (byProperty) {
        QVERIFY(button.setProperty("isShowRedPoint", true));
    } else {
        button.setShowRedPoint(true, count);
    }
    QVERIFY(button.isShowRedPoint());
    const QImage picture = button.grab().toImage();
    const QStringList texts = TextRecorder::strings(TextRecorder::record(&button));
    // The point is small: it covers (3, 3) but has ended before (8, 8), and it draws no text.
    if (count < 1) {
        QVERIFY(isReddish(picture.pixelColor(3, 3)));
        QVERIFY(!isReddish(picture.pixelColor(8, 8)));
        QVERIFY(texts.isEmpty());
        return;
    }
    // The badge: the count in white on red from (3, 3), as wide as its text (at least its
    // 8-px font size) plus 2.
    QCOMPARE(texts, QStringList{QString::number(count)});
    QFont font = button.font();
    font.setPixelSize(8);
    // For text narrower than 8 px the minimum applies: the badge is 8 + 2 = 10 px wide and covers
    // x = 3 to 12, which is 3 + 8 + 1. The comparison below allows one pixel either way.
    const int width = qMax(8, QFontMetrics(font).horizontalAdvance(QString::number(count)));
    int rightmost = -1;
    // The white digits interrupt the red along this row, so the scan keeps the last reddish pixel
    // instead of stopping at the first other one.
    for (int x = 0; x < picture.width(); ++x) {
        if (isReddish(picture.pixelColor(x, 8))) {
            rightmost = x;
        }
    }
    QVERIFY(isReddish(picture.pixelColor(4, 8)));
    QVERIFY2(qAbs(rightmost - (3 + width + 1)) <= 1, qPrintable(QString::number(rightmost)));
    // Hiding must take effect at the next paint and leave nothing of the badge behind.
    button.setShowRedPoint(false);
    QVERIFY(!isReddish(button.grab().toImage().pixelColor(4, 9)));
}

void TestSvgWidgets::toolButtonRedPoint_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("red");
    // A 30 by 30 button with an 18 by 18 icon: the icon's top-right corner is near (23, 5).
    QTest::newRow("point beside the icon") << int(Qt::ToolButtonIconOnly) << 0 << QPoint(22, 7);
    // With the title below it the icon sits higher, so the point is looked for at y = 4 instead of
    // 7.
    QTest::newRow("point, text under icon") << int(Qt::ToolButtonTextUnderIcon) << 0 << QPoint(22, 4);
    QTest::newRow("badge") << int(Qt::ToolButtonIconOnly) << 9 << QPoint(24, 9);
}

void TestSvgWidgets::toolButtonRedPoint()
{
    QFETCH(int, style);
    QFETCH(int, count);
    QFETCH(QPoint, red);

    SvgToolButton button;
    button.setStyleSheet(QStringLiteral("SvgToolButton { background: white; border: none; font-size: 10px; }"));
    button.setToolButtonStyle(Qt::ToolButtonStyle(style));
    button.setText(QStringLiteral("消息"));
    button.setSvgFile(QStringLiteral(":/svg/bell.svg"));
    button.setIconSize(QSize(18, 18));
    button.setFixedSize(30, 30);
    button.setShowRedPoint(true, count);
    const QImage picture = button.grab().toImage();
    QVERIFY2(isReddish(picture.pixelColor(red)), qPrintable(picture.pixelColor(red).name()));
    // The red has to stay in the corner; a point painted over the icon's lower middle would show
    // here.
    QVERIFY(!isReddish(picture.pixelColor(15, 20)));
    const QList<TextRecorder::Text> texts = TextRecorder::record(&button);
    if (count > 0) {
        // The button has a title too, but the icon-only style does not draw it, so the count must
        // be the one text recorded.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts[0].text, QString::number(count));
        QCOMPARE(texts[0].color, QColor(Qt::white));
        // At the icon's top-right corner.
        QVERIFY(texts[0].position.x() > 15 && texts[0].position.y() < 15);
    }
}

void TestSvgWidgets::labelTintedAtOwnSize()
{
    SvgLabel label;
    label.setStyleSheet(QStringLiteral("SvgLabel { color: #112233; }"));
    label.setSvgFile(QStringLiteral(":/svg/three.svg"));
    label.resize(60, 20);
    // Painting polishes the label, which makes the style sheet's colour available for the tint.
    // The label is twice as large as the SVG, yet the pixmap keeps the SVG's own 30 by 10.
    label.grab();
    QCOMPARE(label.pixmap().size(), QSize(30, 10));
    QCOMPARE(label.pixmap().toImage().pixelColor(15, 5), textColor);
    // An explicit colour is used as given and does not go through the style sheet's text colour.
    QCOMPARE(label.getSvgPixmap(Qt::red).toImage().pixelColor(25, 5), QColor(Qt::red));

    // A new placeholder renders again: "#111111" is not in the file.
    label.setReplaceStr(QStringLiteral("#111111"));
    label.grab();
    QCOMPARE(label.pixmap().toImage().pixelColor(15, 5), QColor(0x33, 0x33, 0x33));

    label.setSvgFile(QStringLiteral(":/svg/missing.svg"));
    // The old pixmap must be gone at once, before any paint, and must not return with the next
    // one.
    QVERIFY(label.pixmap().isNull());
    label.grab();
    QVERIFY(label.pixmap().isNull());
}

void TestSvgWidgets::labelRainbowText()
{
    // Returns how many hue ranges of 40 degrees occur in the painted text: hue 30 falls in range
    // 0, hue 130 in range 3, and nine ranges are possible. Black, white and the greys between them
    // have no saturation and are skipped, so plain text counts 0.
    auto hues = [](bool rainbow) {
        SvgLabel label;
        label.setStyleSheet(QStringLiteral("SvgLabel { color: black; background: white; font-size: 20px; }"));
        label.setText(QStringLiteral("HHHHHHHHHHHHHHHHHHHH"));
        label.setShowRainbowColor(rainbow);
        // The full size hint is needed, because a narrower label would cut off text and with it
        // some of the hues.
        label.resize(label.sizeHint());
        const QImage picture = label.grab().toImage();
        QSet<int> found;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.hsvSaturation() > 200 && c.value() > 200) {
                    found.insert(c.hsvHue() / 40);
                }
            }
        }
        return found.size();
    };
    QCOMPARE(hues(false), 0);
    QVERIFY(hues(true) >= 5);
}

// A press and release pair counts once even if the release lies far outside the 40 by 20 label,
// and a release without a press adds nothing. The last step is an ordinary click, showing that the
// label is ready for the next pair.
void TestSvgWidgets::labelClick()
{
    SvgLabel label;
    label.resize(40, 20);
    QSignalSpy clicks(&label, &SvgLabel::onClick);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(200, 200));
    QCOMPARE(clicks.size(), 1);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.size(), 1);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicks.size(), 2);
}

QTEST_MAIN(TestSvgWidgets)
#include "tst_svgwidgets.moc"
