/*
 * Recolours SVGs through the two Utils functions, one taking a path and the other the SVG text,
 * and checks the size and pixels of the pixmap they return. The file variant is driven by a table
 * whose rows each give a path, colour, size and placeholder with the expected outcome. The text
 * variant is checked directly, for dropped alpha and for input that is no SVG.
 */
#include "widgets/svgutils.h"

#include <QFile>
#include <QTest>

class TestSvgUtils : public QObject
{
    Q_OBJECT
private slots:
    void recolourFile_data();
    void recolourFile();
    void recolourContent();
};

void TestSvgUtils::recolourFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QSize>("expectedSize");
    // Colour sampled in the middle of each third of the picture; invalid: a null result.
    QTest::addColumn<QColor>("expectedColor");

    const QString three = QStringLiteral(":/svg/three.svg");
    const QString placeholder = QStringLiteral("#333333");
    QTest::newRow("three placeholders all replaced") << three << QColor(255, 0, 0) << QSize(24, 24) << placeholder
                                                     << QSize(24, 24) << QColor(255, 0, 0);
    QTest::newRow("negative size renders at the default size")
        << three << QColor(0, 0, 255) << QSize(-1, -1) << placeholder << QSize(30, 10) << QColor(0, 0, 255);
    // The expected size of this row is not compared: its invalid colour makes recolourFile() stop
    // after the null check.
    QTest::newRow("zero size gives no picture")
        << three << QColor(0, 0, 255) << QSize(0, 0) << placeholder << QSize(0, 0) << QColor();
    QTest::newRow("without the placeholder the SVG is unchanged")
        << QStringLiteral(":/svg/plain.svg") << QColor(255, 0, 0) << QSize(-1, -1) << placeholder << QSize(20, 10)
        << QColor(0, 255, 0);
    // The placeholder may be a colour the file really uses: #00ff00 becomes (18, 52, 86), which is
    // #123456.
    QTest::newRow("any placeholder") << QStringLiteral(":/svg/plain.svg") << QColor(18, 52, 86) << QSize(8, 8)
                                     << QStringLiteral("#00ff00") << QSize(8, 8) << QColor(18, 52, 86);
    QTest::newRow("placeholder is case-sensitive")
        << QStringLiteral(":/svg/plain.svg") << QColor(255, 0, 0) << QSize(8, 8) << QStringLiteral("#00FF00")
        << QSize(8, 8) << QColor(0, 255, 0);
    QTest::newRow("empty placeholder changes nothing")
        << three << QColor(255, 0, 0) << QSize(-1, -1) << QString() << QSize(30, 10) << QColor(0x33, 0x33, 0x33);
    QTest::newRow("empty path") << QString() << QColor(255, 0, 0) << QSize(24, 24) << placeholder << QSize()
                                << QColor();
    QTest::newRow("missing file") << QStringLiteral(":/svg/missing.svg") << QColor(255, 0, 0) << QSize(24, 24)
                                  << placeholder << QSize() << QColor();
}

void TestSvgUtils::recolourFile()
{
    QFETCH(QString, path);
    QFETCH(QColor, color);
    QFETCH(QSize, size);
    QFETCH(QString, replace);
    QFETCH(QSize, expectedSize);
    QFETCH(QColor, expectedColor);

    const QPixmap pixmap = Utils::changeSvgColorFromFile(path, color, size, replace);
    // An invalid colour marks the rows that expect no picture, and a null pixmap has no pixels to
    // sample, so the test ends here.
    if (!expectedColor.isValid()) {
        QVERIFY(pixmap.isNull());
        return;
    }
    QCOMPARE(pixmap.size(), expectedSize);
    const QImage image = pixmap.toImage();
    for (int third = 0; third < 3; ++third) {
        // The odd sixths of the width are the centres of the thirds: a width of 30 samples x = 5,
        // 15 and 25, a width of 8 samples 1, 4 and 6 after integer division. All three are checked
        // because replacing just the first placeholder would leave the others grey.
        const QPoint sample(image.width() * (2 * third + 1) / 6, image.height() / 2);
        QCOMPARE(image.pixelColor(sample), expectedColor);
    }
}

void TestSvgUtils::recolourContent()
{
    QFile file(QStringLiteral(":/svg/three.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());

    const QImage image =
        Utils::changeSvgColorFromSvgContent(svg, QColor(1, 2, 3, 40), QSize(-1, -1), QStringLiteral("#333333"))
            .toImage();
    // The negative size asks for the SVG's own size, as in the file variant.
    QCOMPARE(image.size(), QSize(30, 10));
    // Only the #rrggbb name replaces the placeholder: the alpha is dropped.
    QCOMPARE(image.pixelColor(25, 5), QColor(1, 2, 3));
    // What the SVG leaves blank stays transparent.
    const QImage empty = Utils::changeSvgColorFromFile(QStringLiteral(":res/svg/ic_empty.svg"), Qt::red,
                                                       QSize(64, 64), QStringLiteral("#333333"))
                             .toImage();
    // The corner shows the untouched background and (32, 36) the drawn shape; a recolouring that
    // filled the whole picture would fail the first check.
    QCOMPARE(empty.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(empty.pixelColor(32, 36), QColor(Qt::red));

    QVERIFY(Utils::changeSvgColorFromSvgContent(QStringLiteral("not an svg"), Qt::red, QSize(-1, -1),
                                                QStringLiteral("#333333"))
                .isNull());
}

QTEST_MAIN(TestSvgUtils)
#include "tst_svgutils.moc"
