/*
 * Checks packing and unpacking of gzip data, both against itself and against the gzip command.
 * Generated text goes through gzipCompress and back through gzipUnCompress, whose ok flag tells
 * whether the whole input came out. Damaged or capped input still returns the bytes gained so far,
 * with the flag false, so the tests look at flag and bytes separately. The flag is often preset to
 * the opposite of the expected value, to prove that the call sets it.
 */
#include "core/gziputil.h"

#include "clitool.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Text that compresses a little, like a chapter: random common characters and line feeds.
QByteArray chapterText(qsizetype size, quint32 seed)
{
    // The ideographs and punctuation take three bytes each in UTF-8 and the line feed one. The
    // loop can overshoot the size, so the final truncate may split a character; the result is to
    // be compared as bytes.
    static const QString alphabet = QString::fromUtf8("天地玄黄宇宙洪荒日月盈昃辰宿列张，。！？“”\n");
    // The fixed seed gives the same text on each call, which lets damaged() rebuild the text
    // packed in damaged_data().
    QRandomGenerator generator(seed);
    QByteArray text;
    while (text.size() < size) {
        text += QString(alphabet.at(generator.bounded(int(alphabet.size())))).toUtf8();
    }
    text.truncate(size);
    return text;
}

} // namespace

class TestGzip : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void damaged_data();
    void damaged();
    void outputCap_data();
    void outputCap();
    void gzipReadsOurs();
    void weReadGzip();
    void isGzip_data();
    void isGzip();
};

void TestGzip::roundTrip_data()
{
    QTest::addColumn<int>("size");
    for (int size : {0, 1, 100, 4095, 4096, 4097, 20000, 180000, 1024 * 1024}) {
        QTest::addRow("%d bytes", size) << size;
    }
}

void TestGzip::roundTrip()
{
    QFETCH(int, size);
    const QByteArray text = chapterText(size, quint32(size));
    const QByteArray packed = GZipUtil::gzipCompress(text);
    // Empty text packs to something without a gzip signature, yet unpacking it must still report
    // success.
    QCOMPARE(GZipUtil::isGzip(packed), size > 0);
    bool ok = false;
    QCOMPARE(GZipUtil::gzipUnCompress(packed, &ok), text);
    QVERIFY(ok);
}

void TestGzip::damaged_data()
{
    // cut: what comes out is the start of the text, at least minSize bytes of it.
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<int>("minSize");
    const QByteArray text = chapterText(50000, 1);
    const QByteArray packed = GZipUtil::gzipCompress(text);
    QByteArray flipped = packed;
    // Four bits change in the compressed stream. What then comes out is unpredictable, so this row
    // checks only the flag.
    flipped[packed.size() / 2] = char(flipped[packed.size() / 2] ^ 0x55);
    QByteArray badCrc = packed;
    // The trailer is eight bytes, four of checksum and then four of length, so the sixth byte from
    // the end lies in the checksum.
    badCrc[packed.size() - 6] = char(badCrc[packed.size() - 6] ^ 1);
    QTest::newRow("cut in half") << packed.left(packed.size() / 2) << true << 4097;
    // Only the length field is missing, so all the text is out before the end is noticed.
    QTest::newRow("cut before the trailer") << packed.chopped(4) << true << int(text.size());
    QTest::newRow("header only") << packed.left(10) << true << 0;
    QTest::newRow("wrong checksum") << badCrc << true << int(text.size());
    QTest::newRow("corrupt middle") << flipped << false << 0;
    QTest::newRow("not gzip") << QByteArray("plain text, not compressed at all") << false << 0;
    // qCompress puts a four-byte length before a zlib stream. Without it a valid zlib stream
    // remains, which must be refused because its header is not gzip's.
    QTest::newRow("zlib wrapper") << qCompress(QByteArray("text")).mid(4) << false << 0;
}

void TestGzip::damaged()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, cut);
    QFETCH(int, minSize);
    const QByteArray text = chapterText(50000, 1);
    bool ok = true;
    const QByteArray result = GZipUtil::gzipUnCompress(data, &ok);
    QVERIFY(!ok);
    if (cut) {
        QVERIFY(text.startsWith(result));
        QVERIFY(result.size() >= minSize);
    }
}

void TestGzip::outputCap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("ok");
    QTest::newRow("below the cap") << 10000 << 10001 << true;
    QTest::newRow("exactly the cap") << 10000 << 10000 << true;
    // The first 10000 bytes are returned and the flag turns false, while a text that just fills
    // the cap counts as whole.
    QTest::newRow("one byte over") << 10001 << 10000 << false;
    QTest::newRow("bomb") << 50 * 1024 * 1024 << 1024 * 1024 << false;
}

void TestGzip::outputCap()
{
    QFETCH(int, size);
    QFETCH(int, cap);
    QFETCH(bool, ok);
    const QByteArray text(size, 'a');
    bool whole = !ok;
    const QByteArray result = GZipUtil::gzipUnCompress(GZipUtil::gzipCompress(text), &whole, cap);
    QCOMPARE(whole, ok);
    QCOMPARE(result.size(), qMin(size, cap));
}

void TestGzip::gzipReadsOurs()
{
    if (!CliTool::available(QStringLiteral("gzip"))) {
        QSKIP("gzip is not installed");
    }
    const QByteArray text = chapterText(1024 * 1024, 5);
    bool ok = false;
    QCOMPARE(CliTool::run(QStringLiteral("gzip"), {"-dc"}, GZipUtil::gzipCompress(text), &ok), text);
    QVERIFY(ok);
}

void TestGzip::weReadGzip()
{
    if (!CliTool::available(QStringLiteral("gzip"))) {
        QSKIP("gzip is not installed");
    }
    for (const char* level : {"-1", "-6", "-9"}) {
        const QByteArray text = chapterText(1024 * 1024, 6);
        bool ok = false;
        const QByteArray packed = CliTool::run(QStringLiteral("gzip"), {"-c", "-n", level}, text, &ok);
        QVERIFY(ok);
        QVERIFY(GZipUtil::isGzip(packed));
        QCOMPARE(GZipUtil::gzipUnCompress(packed, &ok), text);
        QVERIFY(ok);
    }
}

void TestGzip::isGzip_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("gzip");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one byte") << QByteArray("\x1f") << false;
    QTest::newRow("signature") << QByteArray("\x1f\x8b") << true;
    // This constructor stops at the zero byte, so three bytes are stored, still one more than the
    // signature.
    QTest::newRow("signature and more") << QByteArray("\x1f\x8b\x08\x00") << true;
    QTest::newRow("swapped") << QByteArray("\x8b\x1f") << false;
}

void TestGzip::isGzip()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, gzip);
    QCOMPARE(GZipUtil::isGzip(data), gzip);
}

QTEST_GUILESS_MAIN(TestGzip)
#include "tst_gzip.moc"
