/*
 * Tests the curve chart widget by the texts it draws, not by its pixels. A test sizes a chart,
 * gives it points, perhaps sends a mouse move, and has TextRecorder return the painted texts with
 * position and colour. The checks lean on the drawing order: five value labels, then the labels
 * under the axis, then the two tip lines if a tip is up. Expected positions use the chart's
 * margins, so a change to these has to be followed in pointX and axisLabels.
 */
#include "textrecorder.h"

#include "widgets/curvechartview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace {

const int chartWidth = 460;
const int chartHeight = 200;

// The label carries the index, which axisLabels reads back from the drawn text. The points' text
// field stays empty.
QList<ChartPoint> makePoints(const QList<qint64>& values)
{
    QList<ChartPoint> points;
    for (int i = 0; i < values.size(); ++i) {
        points << ChartPoint{QStringLiteral("L%1").arg(i), values[i], QString()};
    }
    return points;
}

void hover(CurveChartView* chart, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 50), chart->mapToGlobal(QPointF(x, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
}

// Centre x of point i of n on the chart.
double pointX(int i, int n)
{
    // Of the 59 px margin 40 lie left of the plot. Point 1 of 5: the slot is 400 / 5 = 80 px, so x
    // = 80 + 40 + 40 = 160.
    const double slot = double(chartWidth - 1 - 59) / n;
    return i * slot + 40 + slot / 2;
}

QList<TextRecorder::Text> tipTexts(const QList<TextRecorder::Text>& texts)
{
    // The tip is drawn last: its two lines follow the value and axis labels.
    const int at = TextRecorder::strings(texts).indexOf(QRegularExpression(QStringLiteral("^共 .* 字$")));
    // Without a tip indexOf gives -1, and a match at 0 would have no label before it; both give an
    // empty list. After five value and five axis labels the count is text 11, so texts 10 and 11
    // are returned.
    return at < 1 ? QList<TextRecorder::Text>() : texts.mid(at - 1, 2);
}

} // namespace

class TestCurveChart : public QObject
{
    Q_OBJECT
private slots:
    void valueLabels_data();
    void valueLabels();
    void axisLabels_data();
    void axisLabels();
    void tip_data();
    void tip();
    void tipColours_data();
    void tipColours();
    void narrowChartHasNoHover();
};

void TestCurveChart::valueLabels_data()
{
    // Each row lists the five labels from the lowest up: multiples of one fifth of the top of the
    // scale, as 120 / 5 = 24.
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("largest value") << QList<qint64>{120, 80, 3}
                                   << QStringList{"24", "48", "72", "96", "120"};
    QTest::newRow("no points: scale of 50") << QList<qint64>{} << QStringList{"10", "20", "30", "40", "50"};
    QTest::newRow("small values: scale of 50") << QList<qint64>{0, -5, 7} << QStringList{"10", "20", "30", "40", "50"};
    // The fifth is truncated before it is multiplied: 999 / 5 = 199, so the top label reads 5 *
    // 199 = 995.
    QTest::newRow("up to 1000 kept") << QList<qint64>{999} << QStringList{"199", "398", "597", "796", "995"};
    QTest::newRow("above 1000 to whole thousands") << QList<qint64>{1740, 20}
                                                   << QStringList{"400", "800", "1200", "1600", "2000"};
    QTest::newRow("1001 gives 2000") << QList<qint64>{1001} << QStringList{"400", "800", "1200", "1600", "2000"};
    QTest::newRow("whole thousands stay") << QList<qint64>{3000}
                                          << QStringList{"600", "1200", "1800", "2400", "3000"};
    // Rounded up to whole thousands the scale ends at 5000001000, above the 4294967295 that 32
    // bits hold, so neither the scale nor a label may pass through an int.
    QTest::newRow("beyond 32 bits") << QList<qint64>{5000000001LL}
                                    << QStringList{"1000000200", "2000000400", "3000000600", "4000000800", "5000001000"};
}

void TestCurveChart::valueLabels()
{
    QFETCH(QList<qint64>, values);
    QFETCH(QStringList, labels);

    CurveChartView chart;
    chart.resize(chartWidth, chartHeight);
    chart.setPoints(makePoints(values));
    const QList<TextRecorder::Text> texts = TextRecorder::record(&chart);
    QCOMPARE(TextRecorder::strings(texts.mid(0, 5)), labels);
    // Right-aligned at x = 30, from the axis upwards.
    QFont font;
    // Has to match the size the chart draws its labels with, or the widths measured here would be
    // wrong.
    font.setPixelSize(10);
    const QFontMetricsF metrics(font);
    for (int k = 0; k < 5; ++k) {
        QVERIFY(qAbs(texts[k].position.x() + metrics.horizontalAdvance(labels[k]) - 30) <= 1);
        if (k > 0) {
            QVERIFY(texts[k].position.y() < texts[k - 1].position.y());
        }
    }
}

void TestCurveChart::axisLabels_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("7 points: every label") << 7 << 5 << QStringList{"L0", "L1", "L2", "L3", "L4", "L5", "L6"};
    QTest::newRow("30 points, interval 5") << 30 << 5 << QStringList{"L0", "L5", "L10", "L15", "L20", "L25"};
    QTest::newRow("30 points, interval 10") << 30 << 10 << QStringList{"L0", "L10", "L20"};
    QTest::newRow("interval 0 ignored") << 30 << 0 << QStringList{"L0", "L5", "L10", "L15", "L20", "L25"};
    // Eight points is the first count at which the interval takes effect; seven still show every
    // label.
    QTest::newRow("8 points") << 8 << 5 << QStringList{"L0", "L5"};
}

void TestCurveChart::axisLabels()
{
    QFETCH(int, count);
    QFETCH(int, interval);
    QFETCH(QStringList, labels);

    CurveChartView chart;
    chart.resize(chartWidth, chartHeight);
    chart.setXAxisInterval(interval);
    chart.setPoints(makePoints(QList<qint64>(count, 100)));
    const QList<TextRecorder::Text> texts = TextRecorder::record(&chart).mid(5);
    QCOMPARE(TextRecorder::strings(texts), labels);

    // Each label is centred under its point with few points, and 4 px right of the
    // slot's left edge in its 100 px box with many.
    QFont font;
    font.setPixelSize(10);
    const QFontMetricsF metrics(font);
    const double slot = double(chartWidth - 1 - 59) / count;
    for (const TextRecorder::Text& text : texts) {
        const int i = text.text.mid(1).toInt();
        const double centre = text.position.x() + metrics.horizontalAdvance(text.text) / 2;
        // With 7 points L1 is expected at 57.1 + 40 + 28.6 = 125.7; with 30 points the slot is
        // 13.3 px and L5 is expected at 66.7 + 40 + 4 = 110.7.
        const double expected = count <= 7 ? pointX(i, count) : i * slot + 40 + 4;
        QVERIFY2(qAbs(centre - expected) <= 1, qPrintable(text.text));
        QVERIFY(text.position.y() > chartHeight - 1 - 20);
    }
}

void TestCurveChart::tip_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("dx");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("leave");
    QTest::addColumn<QStringList>("tip");
    QTest::addColumn<bool>("flipped");
    QTest::newRow("label when the text is empty") << 1 << 0.0 << QString() << false
                                                  << QStringList{"L1", "共 120 字"} << false;
    QTest::newRow("text when given") << 1 << 0.0 << QStringLiteral("12月1日") << false
                                     << QStringList{"12月1日", "共 120 字"} << false;
    // Point 2 lies at x = 240; the mouse at 220 is 20 px from it and 60 px from point 1 at 160.
    QTest::newRow("nearest point") << 2 << -20.0 << QString() << false << QStringList{"L2", "共 240 字"} << false;
    QTest::newRow("near the right edge: box flips left")
        << 4 << 0.0 << QString() << false << QStringList{"L4", "共 480 字"} << true;
    QTest::newRow("leaving keeps the tip") << 1 << 0.0 << QString() << true << QStringList{"L1", "共 120 字"}
                                           << false;
    // Point 4 lies at 400, so the mouse is at 460, past the plot's right end at 440. In the next
    // row it is at 80 - 60 = 20, left of the plot's start at 40.
    QTest::newRow("past the last point: no tip") << 4 << 60.0 << QString() << false << QStringList() << false;
    QTest::newRow("before the first point: no tip") << 0 << -60.0 << QString() << false << QStringList() << false;
}

void TestCurveChart::tip()
{
    QFETCH(int, index);
    QFETCH(double, dx);
    QFETCH(QString, text);
    QFETCH(bool, leave);
    QFETCH(QStringList, tip);
    QFETCH(bool, flipped);

    CurveChartView chart;
    chart.resize(chartWidth, chartHeight);
    // Distinct values let the count in the tip prove which point was picked. Only point 1 gets the
    // row's text.
    QList<ChartPoint> points = makePoints({0, 120, 240, 360, 480});
    points[1].text = text;
    chart.setPoints(points);
    const double x = pointX(index, 5);
    hover(&chart, int(x + dx));
    if (leave) {
        QEvent leaveEvent(QEvent::Leave);
        QApplication::sendEvent(&chart, &leaveEvent);
    }
    const QList<TextRecorder::Text> texts = tipTexts(TextRecorder::record(&chart));
    // A failed comparison leaves the function, so the indexing below runs only with both lines
    // present.
    QCOMPARE(TextRecorder::strings(texts), tip);
    if (tip.isEmpty()) {
        // The hover is gone for good: a repaint shows no tip either.
        QVERIFY(tipTexts(TextRecorder::record(&chart)).isEmpty());
        return;
    }
    // The box is 10 px right of the point, or 80 px left of it near the right edge; the
    // label at its top, the count at its bottom.
    const double boxX = flipped ? x - 80 : x + 10;
    QVERIFY(qAbs(texts[0].position.x() - (boxX + 5)) <= 1);
    QVERIFY(qAbs(texts[1].position.x() - (boxX + 5)) <= 1);
    QVERIFY(texts[0].position.y() < texts[1].position.y());
    QVERIFY(texts[1].position.y() <= 10 + 40 - 5);
}

void TestCurveChart::tipColours_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("contrast");
    QTest::newRow("dark text: light tip text") << QColor(20, 20, 20) << QColor(252, 253, 255);
    QTest::newRow("just below the threshold") << QColor(127, 127, 127) << QColor(252, 253, 255);
    QTest::newRow("at the threshold") << QColor(128, 128, 128) << QColor(0, 1, 3);
    QTest::newRow("light text: dark tip text") << QColor(240, 240, 240) << QColor(0, 1, 3);
    // Pure green is expected on the dark side of the threshold. That agrees with qGray, (11 * r +
    // 16 * g + 5 * b) / 32, which gives 4080 / 32 = 127 here.
    QTest::newRow("green weighs most") << QColor(0, 255, 0) << QColor(252, 253, 255);
}

void TestCurveChart::tipColours()
{
    QFETCH(QColor, text);
    QFETCH(QColor, contrast);

    CurveChartView chart;
    QPalette palette = chart.palette();
    palette.setColor(QPalette::Text, text);
    chart.setPalette(palette);
    chart.resize(chartWidth, chartHeight);
    chart.setPoints(makePoints({10, 20, 30}));
    hover(&chart, int(pointX(0, 3)));
    const QList<TextRecorder::Text> texts = TextRecorder::record(&chart);
    // The first text is a value label, which takes the palette's colour unchanged.
    QCOMPARE(texts.first().color, text);
    const QList<TextRecorder::Text> tip = tipTexts(texts);
    QCOMPARE(tip.size(), 2);
    QCOMPARE(tip[0].color, contrast);
    QCOMPARE(tip[1].color, contrast);
}

void TestCurveChart::narrowChartHasNoHover()
{
    CurveChartView chart;
    // 50 - 1 - 59 = -10: no width is left for the slots, so the move must find no point and
    // painting must still work.
    chart.resize(50, 100);
    chart.setPoints(makePoints({1, 2, 3}));
    hover(&chart, 20);
    QVERIFY(tipTexts(TextRecorder::record(&chart)).isEmpty());
    QVERIFY(!chart.grab().isNull());
}

QTEST_MAIN(TestCurveChart)
#include "tst_curvechart.moc"
