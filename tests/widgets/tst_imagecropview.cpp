/*
 * Tests a widget that shows a picture behind a centred crop rectangle and lets the user drag, zoom
 * and turn it. Synthetic mouse and wheel events and plain calls change the view; the results are
 * read from its zoom values, a grab of its painting and the cropped image. The pictures are made
 * so that a pixel's colour tells which part of the picture it shows. A zoom out of range is
 * clamped when the view is painted, so tests grab before they check the limits.
 */
#include "widgets/imagecropview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor red(255, 0, 0);
const QColor green(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor yellow(255, 255, 0);

// Red, green, blue and yellow quarters: top-left, top-right, bottom-left, bottom-right.
QPixmap quarters(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, red);
    painter.fillRect(w, 0, size.width() - w, h, green);
    painter.fillRect(0, h, w, size.height() - h, blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, yellow);
    return pixmap;
}

// A picture whose every pixel names its own coordinates.
QPixmap coordinates(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Blue holds what red and green cannot: x / 256 in its upper four bits, y / 256 in its
            // lower four. (700, 300) becomes red 188, green 44, blue 2 * 16 + 1 = 33. This works
            // for sizes up to 4096 each way.
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
        }
    }
    return QPixmap::fromImage(image);
}

QPoint decode(const QColor& c)
{
    // Red 188 and blue 33 give x = 188 + 256 * 2 = 700. A blended or darkened pixel decodes to a
    // wrong point, so the pixel has to come from inside the crop rectangle.
    return QPoint(c.red() + 256 * (c.blue() / 16), c.green() + 256 * (c.blue() % 16));
}

void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
{
    // Qt reports no button for a move, since none changed state; the held ones are in buttons,
    // which for a release is already empty.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, const QPoint& from, const QPoint& to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void wheel(QWidget* widget, const QPoint& at, int delta)
{
    QWheelEvent event(QPointF(at), widget->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

bool isDark(const QColor& c)
{
    // value() is the largest of red, green and blue, so the four pure colours, white and magenta
    // all give 255.
    return c.value() < 128;
}

// The crop rectangle as painted: the part of the view left undarkened.
QRect paintedCropRect(const QImage& picture)
{
    // Scans inwards from each edge along the middle row and column, so the centre has to lie
    // inside the crop rectangle and be bright. A wholly dark picture ends with left = width and
    // right = -1, an empty rectangle, without reading outside the picture.
    const int midX = picture.width() / 2;
    const int midY = picture.height() / 2;
    int left = 0;
    while (left < picture.width() && isDark(picture.pixelColor(left, midY))) {
        ++left;
    }
    int right = picture.width() - 1;
    while (right >= 0 && isDark(picture.pixelColor(right, midY))) {
        --right;
    }
    int top = 0;
    while (top < picture.height() && isDark(picture.pixelColor(midX, top))) {
        ++top;
    }
    int bottom = picture.height() - 1;
    while (bottom >= 0 && isDark(picture.pixelColor(midX, bottom))) {
        --bottom;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether any pixel of the rectangle shows the view's magenta background instead of the image.
bool showsBackground(const QImage& picture, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // No quarter colour has both red and blue high, and a smoothed edge between red and
            // blue gives about (128, 0, 128), which stays below 180.
            if (c.red() > 180 && c.blue() > 180 && c.green() < 80) {
                return true;
            }
        }
    }
    return false;
}

// A 400 by 400 view on magenta with a 900 by 500 picture, shown, so that a repaint does
// not deliver a held-back resize each time.
bool showOnMagenta(ImageCropView* view)
{
    view->setStyleSheet(QStringLiteral("ImageCropView { background: magenta; }"));
    view->resize(400, 400);
    view->setImage(quarters(QSize(900, 500)));
    view->show();
    return QTest::qWaitForWindowExposed(view);
}

QColor centreColour(const QPixmap& pixmap)
{
    return pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

} // namespace

class TestImageCropView : public QObject
{
    Q_OBJECT
private slots:
    void cropRect_data();
    void cropRect();
    void zoomLimits_data();
    void zoomLimits();
    void zoomIsClampedAtTheNextRepaint();
    void wheelKeepsThePointUnderTheCursor();
    void imageAlwaysCoversTheCropRect();
    void largerCropSizeEnlargesTheImage();
    void croppedImageHasTheCropSize();
    void croppedContentFollowsDragAndTurns();
    void emptyViewCropsNothing();
};

void TestImageCropView::cropRect_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("crop");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("fits: centred") << QSize(400, 400) << QSize(120, 160) << QRect(QPoint(140, 120), QPoint(259, 279));
    // The crop shrinks with its proportions kept: 120 * 100 / 160 = 75 wide. It starts at (100 -
    // 75) / 2 = 12, and 12 + 75 - 1 = 86 is its last column.
    QTest::newRow("too small: fitted to the height") << QSize(100, 100) << QSize(120, 160)
                                                     << QRect(QPoint(12, 0), QPoint(86, 99));
    QTest::newRow("too narrow: fitted to the width") << QSize(100, 400) << QSize(120, 160)
                                                     << QRect(0, 133, 100, 133);
    QTest::newRow("square crop") << QSize(400, 300) << QSize(200, 200) << QRect(100, 50, 200, 200);
}

void TestImageCropView::cropRect()
{
    QFETCH(QSize, view);
    QFETCH(QSize, crop);
    QFETCH(QRect, expected);

    ImageCropView cropView;
    // With no image only the background shows, and white is bright enough for paintedCropRect to
    // tell it from the darkened part.
    cropView.setStyleSheet(QStringLiteral("ImageCropView { background: white; }"));
    cropView.setCropScale(crop.width(), crop.height());
    cropView.resize(view);
    QCOMPARE(paintedCropRect(cropView.grab().toImage()), expected);
}

void TestImageCropView::zoomLimits_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<float>("defaultZoom");
    QTest::addColumn<float>("maxZoom");
    // The smallest zoom is the larger of the two ratios of crop size to image size, here 120 /
    // 1200 = 0.1 and 160 / 800 = 0.2. The largest is the default plus 1 in each row.
    QTest::newRow("wide image covers the crop height") << QSize(400, 400) << QSize(1200, 800) << 0.2f << 1.0f << 2.0f;
    QTest::newRow("tall image covers the crop width") << QSize(400, 400) << QSize(600, 1600) << 0.2f << 1.0f << 2.0f;
    // The crop is 75 by 100 here: 75 / 300 and 100 / 400 both give 0.25. The default is 100 / 160
    // = 0.625.
    QTest::newRow("small view: default fits the view height") << QSize(100, 100) << QSize(300, 400) << 0.25f
                                                              << 0.625f << 1.625f;
    // 120 / 60 = 2 is above the default of 1 seen in the first rows, so the default moves up to
    // it.
    QTest::newRow("small image: default raised to the minimum") << QSize(400, 400) << QSize(60, 80) << 2.0f << 2.0f
                                                                << 3.0f;
}

void TestImageCropView::zoomLimits()
{
    QFETCH(QSize, view);
    QFETCH(QSize, image);
    QFETCH(float, zoom);
    QFETCH(float, defaultZoom);
    QFETCH(float, maxZoom);

    ImageCropView cropView;
    cropView.resize(view);
    // Connected after the resize, so the one signal counted below comes from setImage.
    QSignalSpy zooms(&cropView, &ImageCropView::onZoomChanged);
    cropView.setImage(quarters(image));
    QCOMPARE(cropView.getZoom(), zoom);
    QCOMPARE(cropView.getMinZoom(), zoom);
    QCOMPARE(cropView.getDefaultZoom(), defaultZoom);
    QCOMPARE(cropView.getMaxZoom(), maxZoom);
    QCOMPARE(zooms.size(), 1);
    QCOMPARE(zooms.first().first().toFloat(), zoom);
}

void TestImageCropView::zoomIsClampedAtTheNextRepaint()
{
    ImageCropView view;
    view.resize(400, 400);
    view.setImage(quarters(QSize(1200, 800)));
    QSignalSpy zooms(&view, &ImageCropView::onZoomChanged);

    view.setZoom(0.1f);
    // The value is stored unclamped at first; the grab paints the view, which clamps it and
    // reports the new zoom.
    QCOMPARE(view.getZoom(), 0.1f);
    view.grab();
    QCOMPARE(view.getZoom(), 0.2f);
    QCOMPARE(zooms.last().first().toFloat(), 0.2f);

    view.setZoom(5);
    view.grab();
    QCOMPARE(view.getZoom(), 2.0f);
    QCOMPARE(zooms.last().first().toFloat(), 2.0f);

    view.resetZoom();
    QCOMPARE(view.getZoom(), 1.0f);
    QCOMPARE(zooms.last().first().toFloat(), 1.0f);
}

void TestImageCropView::wheelKeepsThePointUnderTheCursor()
{
    ImageCropView view;
    view.resize(400, 400);
    view.setImage(coordinates(QSize(1200, 800)));
    view.setZoom(0.5f);
    const QPoint cursor(210, 190);
    // The cursor lies inside the crop rectangle, 140 to 259 by 120 to 279, where the colours are
    // not darkened and can be decoded.
    const QPoint before = decode(view.grab().toImage().pixelColor(cursor));
    QSignalSpy zooms(&view, &ImageCropView::onZoomChanged);

    // One notch adds 0.03; the two notches back below take 0.06, from 0.53 to 0.47.
    wheel(&view, cursor, 120);
    QCOMPARE(view.getZoom(), 0.53f);
    QCOMPARE(zooms.last().first().toFloat(), 0.53f);
    const QPoint after = decode(view.grab().toImage().pixelColor(cursor));
    QVERIFY2((after - before).manhattanLength() <= 4, qPrintable(QStringLiteral("(%1, %2) became (%3, %4)")
                                                                      .arg(before.x())
                                                                      .arg(before.y())
                                                                      .arg(after.x())
                                                                      .arg(after.y())));

    wheel(&view, cursor, -240);
    QCOMPARE(view.getZoom(), 0.47f);
}

void TestImageCropView::imageAlwaysCoversTheCropRect()
{
    ImageCropView view;
    QVERIFY(showOnMagenta(&view));
    // The fixed seed repeats the same steps on each run, so a reported step number can be
    // reproduced.
    QRandomGenerator random(20240613);
    for (int step = 0; step < 200; ++step) {
        const QPoint at(random.bounded(view.width()), random.bounded(view.height()));
        switch (random.bounded(7)) {
        case 0:
        case 1:
            drag(&view, at, at + QPoint(random.bounded(-400, 400), random.bounded(-400, 400)));
            break;
        case 2:
            wheel(&view, at, 120 * random.bounded(-6, 7));
            break;
        case 3:
            view.rotate90(random.bounded(2) == 0);
            break;
        case 4:
            // The range from 0 up to 3 reaches below the smallest zoom and can go above the
            // largest, so clamping is exercised too.
            view.setZoom(float(random.bounded(3.0)));
            break;
        case 5:
            view.resize(120 + random.bounded(400), 160 + random.bounded(400));
            break;
        case 6:
            // The zoom limits stay as they are until the next resize.
            view.setCropScale(50 + random.bounded(300), 50 + random.bounded(300));
            break;
        }
        // The grab comes before the zoom check because painting is what brings the zoom into its
        // limits.
        const QImage picture = view.grab().toImage();
        QVERIFY2(!showsBackground(picture, paintedCropRect(picture)), qPrintable(QStringLiteral("step %1").arg(step)));
        QVERIFY(view.getZoom() >= view.getMinZoom());
    }
}

void TestImageCropView::largerCropSizeEnlargesTheImage()
{
    // At its smallest zoom the picture is 288 by 160; a 300 by 300 crop rectangle is
    // larger both ways.
    ImageCropView view;
    QVERIFY(showOnMagenta(&view));
    // The 288 is 900 * 0.32, from 160 / 500. Covering 300 by 300 takes a picture drawn 540 by 300.
    view.setCropScale(300, 300);
    const QImage picture = view.grab().toImage();
    QCOMPARE(paintedCropRect(picture), QRect(50, 50, 300, 300));
    QVERIFY(!showsBackground(picture, QRect(50, 50, 300, 300)));
    QCOMPARE(view.getZoom(), view.getMinZoom());
    QCOMPARE(view.getCroppedImage().size(), QSize(300, 300));
}

void TestImageCropView::croppedImageHasTheCropSize()
{
    ImageCropView view;
    view.resize(400, 400);
    QVERIFY(view.getCroppedImage().isNull());
    view.setImage(quarters(QSize(1200, 800)));
    // Both zoom limits and uneven values between them: rounding must not cost or add a pixel.
    for (const float zoom : {0.2f, 0.37f, 1.0f, 1.99f, 2.0f}) {
        view.setZoom(zoom);
        QCOMPARE(view.getCroppedImage().size(), QSize(120, 160));
    }
    view.setCropScale(200, 200);
    view.resize(500, 500);
    QCOMPARE(view.getCroppedImage().size(), QSize(200, 200));
}

void TestImageCropView::croppedContentFollowsDragAndTurns()
{
    // A 400 by 400 picture at zoom 1 in a 400 by 400 view: it first lies at (100, 120), so
    // the crop rectangle's centre (200, 200) shows the picture's point (100, 80).
    ImageCropView view;
    view.resize(400, 400);
    view.setImage(quarters(QSize(400, 400)));
    // The grab delivers the held-back resize now, before the zoom is set.
    view.grab();
    view.setZoom(1);
    QCOMPARE(centreColour(view.getCroppedImage()), red);
    // The crop rectangle's corner (140, 120) shows the picture's point (40, 0).
    QCOMPARE(view.getCroppedImage().toImage().pixelColor(0, 0), red);

    // Dragging by (-200, -200) brings the point (300, 280) under the centre.
    drag(&view, QPoint(300, 300), QPoint(100, 100));
    QCOMPARE(centreColour(view.getCroppedImage()), yellow);

    // A clockwise quarter turn brings the top-right quarter to the bottom right, a second
    // one the top-left quarter: the picture stands upside down.
    view.rotate90(true);
    QCOMPARE(centreColour(view.getCroppedImage()), green);
    view.rotate90(true);
    QCOMPARE(centreColour(view.getCroppedImage()), red);
    // Turning back undoes the second turn, so the first turn's result returns.
    view.rotate90(false);
    QCOMPARE(centreColour(view.getCroppedImage()), green);
}

void TestImageCropView::emptyViewCropsNothing()
{
    ImageCropView view;
    // A view without area has no room for a crop rectangle, so there is nothing to crop, and the
    // wheel and drag below have to cope with that.
    view.resize(0, 0);
    view.setImage(quarters(QSize(400, 400)));
    QVERIFY(view.getCroppedImage().isNull());
    wheel(&view, QPoint(0, 0), 120);
    drag(&view, QPoint(0, 0), QPoint(5, 5));
    QVERIFY(view.getCroppedImage().isNull());
    // Once laid out it crops.
    view.resize(300, 300);
    QCOMPARE(view.getCroppedImage().size(), QSize(120, 160));
}

QTEST_MAIN(TestImageCropView)
#include "tst_imagecropview.moc"
