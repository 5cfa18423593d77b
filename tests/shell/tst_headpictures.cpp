/*
 * Tests HeadPictures through Qt Test. Each slot that needs held state builds its own instance on a
 * path under one shared temporary folder, so held pictures and registry entries do not pass from
 * slot to slot through the object. User profiles take another way in, the CacheManager singleton,
 * and must be saved there before a lookup by user id can find an image address. Held pixmaps are
 * mostly compared by cache key, painted results by pixel.
 */
#include "shell/headpictures.h"
#include "store/cache/cachemanager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString URL = QStringLiteral("https://img.gavrowrite.invalid/head/7.png");

// Yields the name the image file must have: the MD5 of the address in UTF-8 as 32 lowercase hex
// digits, with no suffix.
QString lowerMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

// The head pictures held for drawing users: image files read once, the download registry,
// the default heads per size and the one head painter.
class TestHeadPictures : public QObject
{
    Q_OBJECT
private slots:
    void headImages();
    void arrivedImageIsHeldAndAnnounced();
    void downloadRegistry();
    void defaultHeads();
    void paintHead_data();
    void paintHead();

private:
    QTemporaryDir dir;
};

void TestHeadPictures::headImages()
{
    HeadPictures pictures(dir.filePath(QStringLiteral("img/")));
    UserDataCache user(7, QStringLiteral("墨客"), QString(), URL, QString(), QVariant(), QDateTime());
    CacheManager::getInstance()->saveUserCache(user);
    UserDataCache noUrl(8, QStringLiteral("无图"), QString(), QString(), QString(), QVariant(), QDateTime());
    CacheManager::getInstance()->saveUserCache(noUrl);

    // The same instance is asked for user 7 again once the file exists, so this empty result must
    // not be remembered.
    QVERIFY(pictures.getUserImgCache(7).isNull()); // no file yet
    QVERIFY(pictures.getUserImgCache(8).isNull()); // no URL
    QVERIFY(pictures.getUserImgCache(9).isNull()); // no profile

    QDir().mkpath(dir.filePath(QStringLiteral("img")));
    QImage head(8, 6, QImage::Format_RGB32);
    head.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("img/") + lowerMd5(URL));
    // The format is named because the file name has no suffix from which QImage could take it.
    QVERIFY(head.save(path, "PNG"));
    const QPixmap loaded = pictures.getUserImgCache(7);
    QCOMPARE(loaded.size(), QSize(8, 6));
    QCOMPARE(loaded.toImage().pixelColor(0, 0), QColor(Qt::red));

    // With the file gone, only a picture kept in memory can still answer.
    QVERIFY(QFile::remove(path));
    QCOMPARE(pictures.getUserImgCache(7).size(), QSize(8, 6));
}

void TestHeadPictures::arrivedImageIsHeldAndAnnounced()
{
    HeadPictures pictures(dir.filePath(QStringLiteral("none/")));
    QSignalSpy changed(&pictures, &HeadPictures::userChanged);
    QPixmap head(4, 4);
    head.fill(Qt::green);
    pictures.setUserImg(11, head);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toLongLong(), 11);
    // Equal cache keys mean the same shared pixel data, a stricter check than equal size or
    // colour.
    QCOMPARE(pictures.getUserImgCache(11).cacheKey(), head.cacheKey());
    pictures.announceUser(12);
    QCOMPARE(changed.size(), 2);
}

void TestHeadPictures::downloadRegistry()
{
    HeadPictures pictures(dir.path());
    QVERIFY(!pictures.getUserImgLock(7));
    pictures.setUserImgLock(7, true);
    // Set twice but cleared once below: the registry must act as a flag per user, not as a
    // counter.
    pictures.setUserImgLock(7, true);
    QVERIFY(pictures.getUserImgLock(7));
    QVERIFY(!pictures.getUserImgLock(8));
    pictures.setUserImgLock(7, false);
    QVERIFY(!pictures.getUserImgLock(7));
}

void TestHeadPictures::defaultHeads()
{
    HeadPictures pictures(dir.path());
    QVERIFY(pictures.getDefaultHead(40).isNull());
    QCOMPARE(pictures.getDefaultHeadColor(), QColor(QStringLiteral("#333333")));

    QPixmap inA(40, 40);
    inA.fill(Qt::blue);
    QPixmap inB(60, 60);
    inB.fill(Qt::green);
    pictures.setDefaultHead(Qt::blue, 40, inA);
    pictures.setDefaultHead(Qt::green, 60, inB);
    // The colour is one value that the latest call replaces, while the pictures stay separate per
    // size.
    QCOMPARE(pictures.getDefaultHeadColor(), QColor(Qt::green));
    QCOMPARE(pictures.getDefaultHead(40).cacheKey(), inA.cacheKey());
    QCOMPARE(pictures.getDefaultHead(60).cacheKey(), inB.cacheKey());
    // Only an exact size matches; 50 lies between the two stored sizes and gets neither of them.
    QVERIFY(pictures.getDefaultHead(50).isNull());
}

void TestHeadPictures::paintHead_data()
{
    QTest::addColumn<bool>("hasHead");
    QTest::addColumn<QColor>("centre"); // over a white ground
    QTest::newRow("head at full opacity") << true << QColor(255, 0, 0);
    // Half of blue over white: red and green become 255 * 0.5 = 127.5, blue stays 255.
    QTest::newRow("fallback at half opacity") << false << QColor(127, 127, 255);
}

// The head fills the shape at full opacity; the fallback shows at half opacity; outside
// the shape nothing is drawn; the opacity is left at 1.
void TestHeadPictures::paintHead()
{
    QFETCH(bool, hasHead);
    QFETCH(QColor, centre);
    QPixmap head(20, 20);
    head.fill(Qt::red);
    QPixmap fallback(20, 20);
    fallback.fill(Qt::blue);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath shape;
    shape.addEllipse(QRectF(10, 10, 20, 20));
    HeadPictures::paintHead(&painter, shape, hasHead ? head : QPixmap(), fallback);
    QCOMPARE(painter.opacity(), 1.0);
    // Ends the painting before the image is read.
    painter.end();
    const QColor middle = image.pixelColor(20, 20);
    // The tolerance of 2 allows for rounding in the blend, such as 128 instead of 127.
    QVERIFY2(qAbs(middle.red() - centre.red()) <= 2 && qAbs(middle.green() - centre.green()) <= 2
                 && qAbs(middle.blue() - centre.blue()) <= 2,
             qPrintable(middle.name()));
    // This pixel lies inside the circle's bounding square but about 12 px from its centre, beyond
    // the radius of 10, so clipping to the square alone would fail.
    QCOMPARE(image.pixelColor(11, 11), QColor(Qt::white)); // outside the circle
}

QTEST_MAIN(TestHeadPictures)
#include "tst_headpictures.moc"
