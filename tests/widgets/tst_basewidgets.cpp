/*
 * Tests the small widgets by what they paint, signal and measure. Texts and their baselines come
 * from TextRecorder, colours and shapes from the pixels of grab(), repaints from EventCounter and
 * clicks from QSignalSpy. Most widgets are never shown: rendering and sent events are enough, and
 * only the repaint test needs a real window. Style sheets fix the colours where pixels are
 * compared, so the results do not depend on the theme.
 */
#include "eventcounter.h"
#include "textrecorder.h"

#include "widgets/adaptiveheightplainedit.h"
#include "widgets/autominwidthlayout.h"
#include "widgets/customcheckbox.h"
#include "widgets/elidedlabel.h"
#include "widgets/emptywidget.h"
#include "widgets/rotatebutton.h"
#include "widgets/roundimageview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// The bounding box of the dark pixels of a picture.
QRect darkArea(const QImage& image)
{
    // Starts as a null rectangle, which a union ignores, so a picture without dark pixels gives an
    // empty result.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // value() is the brightest of the three channels, so a strong colour such as pure blue
            // does not count as dark.
            if (image.pixelColor(x, y).value() < 100) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

} // namespace

class TestBaseWidgets : public QObject
{
    Q_OBJECT
private slots:
    void emptyStateTexts_data();
    void emptyStateTexts();
    void emptyPictureCentredInTextColour();
    void showEmptyDoesNotRepaint();
    void elidedLabel_data();
    void elidedLabel();
    void checkBoxTogglesOnEveryRelease_data();
    void checkBoxTogglesOnEveryRelease();
    void roundImageViewClicks();
    void roundImageViewPainting();
    void pixmapToRound_data();
    void pixmapToRound();
    void autoMinWidthLayout_data();
    void autoMinWidthLayout();
    void rotateButtonTurnsItsLabel_data();
    void rotateButtonTurnsItsLabel();
    void adaptiveHeightFollowsText();
};

void TestBaseWidgets::emptyStateTexts_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("painted");
    // A null text asks for the widget's own default.
    QTest::newRow("default text") << true << QString() << QStringLiteral("暂无数据");
    QTest::newRow("own text") << true << QStringLiteral("书架是空的") << QStringLiteral("书架是空的");
    QTest::newRow("hidden") << false << QStringLiteral("书架是空的") << QString();
}

void TestBaseWidgets::emptyStateTexts()
{
    QFETCH(bool, show);
    QFETCH(QString, text);
    QFETCH(QString, painted);

    EmptyWidget widget;
    widget.resize(300, 200);
    widget.showEmpty(show, text);
    const QList<TextRecorder::Text> texts = TextRecorder::record(&widget);
    if (painted.isEmpty()) {
        QVERIFY(texts.isEmpty());
        return;
    }
    // The text may be recorded in several pieces, one per font, hence the join.
    QCOMPARE(TextRecorder::strings(texts).join(QString()), painted);
    // Centred under the middle: the baseline 16 px below it.
    QFont font;
    // Must be the size the widget paints with, since the expected start is worked out from this
    // width.
    font.setPixelSize(14);
    const int width = QFontMetrics(font).horizontalAdvance(painted);
    // The centre of a 300 by 200 rectangle is (149, 99) in whole pixels, so the baseline is at
    // 115. The first piece starts half the text's width to the left.
    QCOMPARE(texts.first().position, QPointF(149 - width / 2, 99 + 16));
}

void TestBaseWidgets::emptyPictureCentredInTextColour()
{
    EmptyWidget widget;
    widget.setStyleSheet(QStringLiteral("EmptyWidget { background: white; color: blue; }"));
    widget.resize(300, 200);
    widget.showEmpty(true, QString());
    QImage picture = widget.grab().toImage();
    // The test picture's filled block lies at (10..22, 14..22) of its 32 by 32 square,
    // whose top-left corner is 16 px left of and 32 px above the middle (149, 99).
    const QColor inBlock = picture.pixelColor(133 + 16, 67 + 18);
    // Bounds instead of the exact colour leave room for blending with the white background, whose
    // red would be 255.
    QVERIFY2(inBlock.blue() > 200 && inBlock.red() < 160, qPrintable(inBlock.name()));
    // Four pixels above the picture's square, where the background must show.
    QCOMPARE(picture.pixelColor(133 + 16, 67 - 4), QColor(Qt::white));

    // A new Text colour retints the picture at the next paint.
    widget.setStyleSheet(QStringLiteral("EmptyWidget { background: white; color: red; }"));
    picture = widget.grab().toImage();
    const QColor retinted = picture.pixelColor(133 + 16, 67 + 18);
    QVERIFY2(retinted.red() > 200 && retinted.blue() < 160, qPrintable(retinted.name()));
}

void TestBaseWidgets::showEmptyDoesNotRepaint()
{
    EmptyWidget widget;
    widget.resize(200, 100);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Installed after the window is exposed, so its first paint is not counted.
    EventCounter counter(QEvent::Paint);
    widget.installEventFilter(&counter);
    widget.showEmpty(true, QString());
    widget.showEmpty(false, QStringLiteral("x"));
    // Gives a paint that was merely posted the time to arrive.
    QTest::qWait(20);
    QCOMPARE(counter.count, 0);
    widget.update();
    // Shows that the counter does see paints; without this, the zero above would prove nothing.
    QTRY_VERIFY(counter.count > 0);
}

void TestBaseWidgets::elidedLabel_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("width");
    QTest::newRow("one line") << false << 1 << 120;
    QTest::newRow("room for two lines") << true << 2 << 120;
    QTest::newRow("room for three lines") << true << 3 << 120;
    // A height of half a line, where a strict count of the lines that fit would leave nothing to
    // paint.
    QTest::newRow("less than a line still shows one") << true << 0 << 120;
    // Eliding this one to twice its width leaves text for three lines once wrapped.
    QTest::newRow("wrapping needs a line more") << true << 2 << 200;
}

void TestBaseWidgets::elidedLabel()
{
    QFETCH(bool, wrap);
    QFETCH(int, lines);
    QFETCH(int, width);

    ElidedLabel label;
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label.setWordWrap(wrap);
    const QString sentence =
        QStringLiteral("这是一段很长很长的简介文字，用来看看两行放不下的时候末尾是否出现省略号，而不是被硬生生截断。");
    // Three times the sentence, so that the text overflows even the largest case.
    const QString text = sentence.repeated(3);
    label.setText(text);
    const int lineHeight = label.fontMetrics().height();
    // A third of a line is added, too little for one more. With a line height of 18, two lines
    // give 42 pixels and zero lines give 9.
    label.resize(width, qMax(lineHeight / 2, lines * lineHeight + lineHeight / 3));

    // The text fills the lines there is room for and ends in an ellipsis.
    const QList<TextRecorder::Text> texts = TextRecorder::record(&label);
    const QString painted = TextRecorder::strings(texts).join(QString());
    QVERIFY(painted.endsWith(QChar(0x2026)));
    // Without the ellipsis, what was painted must be the unchanged beginning of the text, so no
    // character is lost at a line break.
    QVERIFY(text.startsWith(painted.chopped(1)));
    QSet<qreal> baselines;
    for (const TextRecorder::Text& piece : texts) {
        baselines.insert(piece.position.y());
    }
    // Pieces on one line share a baseline, so the distinct heights count the lines.
    QCOMPARE(baselines.size(), qMax(lines, 1));
    // The width left unused over the lines together. If it reached three of the widest characters,
    // the text would have been cut too early.
    const int shortfall = qMax(lines, 1) * width - label.fontMetrics().horizontalAdvance(painted);
    QVERIFY2(shortfall < 3 * label.fontMetrics().maxWidth(), qPrintable(painted));
}

void TestBaseWidgets::checkBoxTogglesOnEveryRelease_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QPoint>("release");
    QTest::newRow("on, released inside") << false << QPoint(10, 10);
    QTest::newRow("off, released inside") << true << QPoint(10, 10);
    // Far outside the 120 by 30 box, where a plain Qt button would drop the click.
    QTest::newRow("on, released outside") << false << QPoint(500, -40);
}

void TestBaseWidgets::checkBoxTogglesOnEveryRelease()
{
    QFETCH(bool, checked);
    QFETCH(QPoint, release);

    CustomCheckBox box;
    box.resize(120, 30);
    box.setChecked(checked);
    QSignalSpy clicks(&box, &QAbstractButton::clicked);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, release);
    QCOMPARE(box.isChecked(), !checked);
    // One click for each release: a second one would also toggle the box back.
    QCOMPARE(clicks.size(), 1);
    // clicked carries the state after the toggle.
    QCOMPARE(clicks.first().first().toBool(), !checked);
    // Nothing stays pressed after the click.
    QVERIFY(!box.isDown());
}

void TestBaseWidgets::roundImageViewClicks()
{
    RoundImageView view;
    view.resize(40, 40);
    QSignalSpy clicks(&view, &RoundImageView::onClick);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicks.size(), 1);
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(20, 20));
    // As with the check box, a release outside still completes the click.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(clicks.size(), 2);
    // A release without a press before it is no click.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(clicks.size(), 2);
}

void TestBaseWidgets::roundImageViewPainting()
{
    RoundImageView view;
    view.setStyleSheet(QStringLiteral("RoundImageView { background: white; color: black; }"));
    view.resize(40, 40);
    // Without an image, a faint disc that darkens under the mouse.
    const int calm = view.grab().toImage().pixelColor(20, 20).value();
    // Sent by hand, so the test does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(&view, &enter);
    const int hovered = view.grab().toImage().pixelColor(20, 20).value();
    // The disc is a light grey between 221 and 239, and hovering darkens it by more than 15 steps.
    QVERIFY2(calm > 220 && calm < 240 && hovered < calm - 15,
             qPrintable(QStringLiteral("%1 %2").arg(calm).arg(hovered)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    QCOMPARE(view.grab().toImage().pixelColor(20, 20).value(), calm);

    // An image is clipped to the circle.
    QPixmap red(10, 10);
    red.fill(Qt::red);
    view.setImage(red);
    // The image is kept at its own size; just the painting scales it up to the 40 pixel view.
    QCOMPARE(view.getImage().size(), QSize(10, 10));
    const QImage picture = view.grab().toImage();
    QCOMPARE(picture.pixelColor(20, 20), QColor(Qt::red));
    // About 27 pixels from the centre, outside the circle of radius 20, so the background shows.
    QCOMPARE(picture.pixelColor(1, 1), QColor(Qt::white));
}

void TestBaseWidgets::pixmapToRound_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("radius");
    QTest::newRow("wide source, radius 20") << QSize(100, 50) << 20;
    QTest::newRow("small source grows") << QSize(10, 10) << 40;
    QTest::newRow("null source") << QSize() << 20;
}

void TestBaseWidgets::pixmapToRound()
{
    QFETCH(QSize, source);
    QFETCH(int, radius);

    QPixmap pixmap;
    // A default QSize is invalid, so the pixmap stays null for that row.
    if (source.isValid()) {
        pixmap = QPixmap(source);
        pixmap.fill(Qt::blue);
    }
    const QPixmap round = RoundImageView::PixmapToRound(pixmap, radius);
    if (pixmap.isNull()) {
        QVERIFY(round.isNull());
        return;
    }
    // The size follows from the radius alone: 10 by 10 with radius 40 becomes 80 by 80.
    QCOMPARE(round.size(), QSize(2 * radius, 2 * radius));
    const QImage image = round.toImage();
    for (const QPoint& corner : {QPoint(0, 0), QPoint(2 * radius - 1, 0), QPoint(0, 2 * radius - 1),
                                 QPoint(2 * radius - 1, 2 * radius - 1)}) {
        QCOMPARE(image.pixelColor(corner).alpha(), 0);
    }
    QCOMPARE(image.pixelColor(radius, radius), QColor(Qt::blue));
    // Just inside the left rim: the image has to fill the circle up to its edge.
    QCOMPARE(image.pixelColor(1, radius), QColor(Qt::blue));
}

void TestBaseWidgets::autoMinWidthLayout_data()
{
    QTest::addColumn<QList<int>>("minimums");
    QTest::addColumn<QList<int>>("maximums");
    QTest::addColumn<QList<bool>>("hidden");
    QTest::addColumn<int>("expectedMin");
    QTest::addColumn<int>("expectedMax");
    const int unlimited = QWIDGETSIZE_MAX;
    // 82 is 30 + 40 + 2 × 6, as many spacings as counted widgets. An unlimited maximum stays at
    // Qt's limit instead of growing past it.
    QTest::newRow("two labels") << QList<int>{30, 40} << QList<int>{unlimited, unlimited}
                                << QList<bool>{false, false} << 82 << unlimited;
    // The maximum is 100 + 120 + 2 × 6 = 232. The hidden widget adds neither its 50 and 500 nor a
    // spacing.
    QTest::newRow("hidden widgets do not count") << QList<int>{30, 40, 50} << QList<int>{100, 120, 500}
                                                 << QList<bool>{false, false, true} << 82 << 232;
    QTest::newRow("limited maxima") << QList<int>{30, 40} << QList<int>{100, 120} << QList<bool>{false, false}
                                    << 82 << 232;
}

void TestBaseWidgets::autoMinWidthLayout()
{
    QFETCH(QList<int>, minimums);
    QFETCH(QList<int>, maximums);
    QFETCH(QList<bool>, hidden);
    QFETCH(int, expectedMin);
    QFETCH(int, expectedMax);

    AutoMinWidthLayout container;
    container.updateMinMaxWidth(); // without a layout: nothing
    QCOMPARE(container.minimumWidth(), 0);
    auto* layout = new QHBoxLayout(&container);
    // Fixed, because the default spacing depends on the style.
    layout->setSpacing(6);
    for (int i = 0; i < minimums.size(); ++i) {
        auto* label = new QLabel(QStringLiteral("标签"));
        label->setMinimumWidth(minimums[i]);
        label->setMaximumWidth(maximums[i]);
        // The container is never shown, so isVisible() is false for each label; only the explicit
        // hiding tells them apart.
        label->setHidden(hidden[i]);
        layout->addWidget(label);
    }
    container.updateMinMaxWidth();
    QCOMPARE(container.minimumWidth(), expectedMin);
    QCOMPARE(container.maximumWidth(), expectedMax);
}

void TestBaseWidgets::rotateButtonTurnsItsLabel_data()
{
    QTest::addColumn<double>("rotate");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("upright");
    QTest::newRow("not turned") << 0.0 << QSize(120, 30) << false;
    // The button's size is turned as well, to give the turned label room.
    QTest::newRow("quarter turn") << 90.0 << QSize(30, 120) << true;
}

void TestBaseWidgets::rotateButtonTurnsItsLabel()
{
    QFETCH(double, rotate);
    QFETCH(QSize, size);
    QFETCH(bool, upright);

    RotateButton button(nullptr, 0);
    button.setStyleSheet(QStringLiteral("RotateButton { background: white; color: black; border: none;"
                                        " font-size: 16px; }"));
    button.setText(QStringLiteral("章节目录"));
    // setProperty() returns true only for a declared property, so a mere dynamic one would fail
    // here.
    QVERIFY(button.setProperty("rotate", rotate));
    QCOMPARE(button.property("rotate").toDouble(), rotate);
    button.resize(size);
    // With a white background and no border, the dark pixels are the label's.
    const QRect text = darkArea(button.grab().toImage());
    QVERIFY(!text.isEmpty());
    // The four characters form a wide box when level and a tall one after a quarter turn.
    QCOMPARE(text.height() > text.width(), upright);
    QVERIFY(QRect(QPoint(0, 0), size).contains(text));
}

void TestBaseWidgets::adaptiveHeightFollowsText()
{
    AdaptiveHeightPlainEdit edit(QStringLiteral("一行"));
    edit.setMinimumHeight(30);
    // Together with the minimum of 30, this sets the range in which the height may follow the
    // text.
    edit.setMaximumSize(QSize(300, 120));
    QCOMPARE(edit.maximumWidth(), 300);
    edit.resize(300, 50);
    // Asked for once here; from now on a change of text alone has to adapt the height.
    edit.adaptHeight();
    const int oneLine = edit.height();
    QVERIFY(oneLine >= 30 && oneLine < 120);
    edit.setPlainText(QStringLiteral("一行\n两行\n三行"));
    QVERIFY(edit.height() > oneLine);
    QVERIFY(edit.height() < 120);
    edit.setPlainText(QStringLiteral("行\n").repeated(30));
    // Thirty lines need more than 120 pixels, so the height stops at the maximum.
    QCOMPARE(edit.height(), 120);
    edit.setPlainText(QString());
    // An empty text still takes the height of one line, and the edit shrinks back from its
    // maximum.
    QCOMPARE(edit.height(), oneLine);
}

QTEST_MAIN(TestBaseWidgets)
#include "tst_basewidgets.moc"
