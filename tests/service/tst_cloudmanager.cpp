/*
 * Checks the parts of CloudManager that work without the service. Chapter texts go from UTF-8
 * through gzip and AES to Base64 and back, with size limits in both directions and damaged input
 * built step by step from the same helpers. The status tests follow sendBookMsgStart() and
 * sendBookMsg() into a book's item data and onto the event bus, from the main thread and from a
 * pool thread. The last test passes conflict lists through a QVariant and a queued signal.
 */
#include "core/bus.h"
#include "core/encryptutil.h"
#include "core/gziputil.h"
#include "core/logfile.h"
#include "service/cloudmanager.h"
#include "service/conflictitem.h"
#include "tests/books/booktest.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>

namespace {

QByteArray testKey()
{
    return QByteArray::fromBase64(TEST_KEY_BASE64);
}

// What the service would hold for bytes encrypted under key as the program encrypts them.
QString cloudText(const QByteArray& plain, const QByteArray& key = testKey())
{
    return QString::fromLatin1(EncryptUtil::encryptAES(key, plain).toBase64());
}

// Random letters and digits (six bits each, so gzip gains little), the same every run.
QString randomLetters(int length)
{
    static const QString alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QRandomGenerator generator(20250101);
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) {
        text += alphabet.at(int(generator.bounded(quint32(alphabet.size()))));
    }
    return text;
}

// The size before encryption and Base64, which is the number the upload limit applies to.
qsizetype compressedSize(const QString& text)
{
    return GZipUtil::gzipCompress(text.toUtf8()).size();
}

// A text whose gzip stream is exactly size bytes long (a prefix of one random text);
// empty when no prefix has that size.
QString textOfCompressedSize(int size)
{
    // A letter carries six bits, so 2 * size letters compress to roughly 1.5 * size bytes. The
    // wanted size therefore lies inside the pool: for 20000 bytes, near 26700 of 40000 letters.
    const QString pool = randomLetters(2 * size);
    qsizetype low = 1;
    qsizetype high = pool.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        // Halves the range towards the shortest prefix that reaches the size, taking the
        // compressed size to grow with the length.
        if (compressedSize(pool.left(middle)) < size) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Gzip output does not grow evenly with each letter, so the search may land beside an exact
    // hit. The lengths around it are tried one by one.
    for (qsizetype length = qMax<qsizetype>(1, low - 64); length < low + 64; ++length) {
        if (compressedSize(pool.left(length)) == size) {
            return pool.left(length);
        }
    }
    // encoding() notices this: it compares the compressed size with the row's before it uses the
    // text.
    return QString();
}

// Counts EVENT_BOOK_CLOUD_MSG posts and keeps their payloads.
class BookMsgReceiver : public QObject
{
    Q_OBJECT
public:
    BookMsgReceiver() { EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG}); }
    ~BookMsgReceiver() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QList<OneBook*> payloads;
    // Runs parallel to payloads: entry i is the thread on which payload i was delivered.
    QList<QThread*> threads;

public slots:
    void onEventBus(int event, void* msg)
    {
        if (event == EVENT_BOOK_CLOUD_MSG) {
            payloads << Bus::payload<EVENT_BOOK_CLOUD_MSG>(msg);
            threads << QThread::currentThread();
        }
    }
};

// Carries conflict lists across threads as the sync hands them to the conflict dialog.
class ConflictSender : public QObject
{
    Q_OBJECT
signals:
    void conflicts(const QList<ConflictItem>& items);
};

} // namespace

class TestCloudManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void encoding_data();
    void encoding();
    void encryptionFailure();
    void decodingFaults_data();
    void decodingFaults();
    void statusMessages();
    void statusFromPoolThread();
    void conflictItemsTravel();

private:
    FreshBookFile m_files;
};

void TestCloudManager::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
}

void TestCloudManager::encoding_data()
{
    QTest::addColumn<QString>("text");
    // The size of the text's gzip stream when the row is about it, else 0.
    QTest::addColumn<int>("compressed");
    QTest::addColumn<QString>("error");

    const QString tooLarge = QString::fromUtf8("单章字节数大于了20KB(2万字左右)");
    QTest::newRow("empty") << QString() << 0 << "";
    QTest::newRow("ascii") << "Chapter 1\nIt was a dark and stormy night." << 0 << "";
    QTest::newRow("cjk") << QString::fromUtf8("第一章 风起\n\u3000\u3000天色将晚，山门外的石阶上落满了枫叶。") << 0 << "";
    QTest::newRow("emoji") << QString::fromUtf8("写作✍️😀🎉\U0001F9D1\u200D\U0001F4BB end") << 0 << "";
    // 13 characters times 5000 are 65000, cut to 60000, which is 180000 bytes of UTF-8. It passes
    // because the limit counts compressed bytes and repeated prose shrinks to very little.
    QTest::newRow("longest chapter of prose") << QString::fromUtf8("他抬起头，望向远处的群山。").repeated(5000).left(60000)
                                              << 0 << "";
    // The limit is inclusive: 20000 bytes are accepted and 20001 are refused.
    QTest::newRow("20000 compressed bytes") << textOfCompressedSize(20000) << 20000 << "";
    QTest::newRow("20001 compressed bytes") << textOfCompressedSize(20001) << 20001 << tooLarge;
}

void TestCloudManager::encoding()
{
    QFETCH(QString, text);
    QFETCH(int, compressed);
    QFETCH(QString, error);
    if (compressed > 0) {
        QCOMPARE(compressedSize(text), compressed);
    }

    // Both outputs start with old content to show that encryptText() overwrites them, the error on
    // success and the encoded text on failure.
    QString encoded = "stale";
    QString failure = "stale";
    const bool ok = CloudManager::encryptText(text, &encoded, &failure);
    QCOMPARE(ok, error.isEmpty());
    QCOMPARE(failure, error);
    if (!ok) {
        QVERIFY(encoded.isEmpty());
        return;
    }
    if (text.isEmpty()) {
        // An empty text is not encrypted but becomes an empty string. QCOMPARE treats null and
        // empty strings as equal, so null is ruled out separately.
        QVERIFY(!encoded.isNull());
        QCOMPARE(encoded, QString(""));
        return;
    }
    // Standard Base64 on one line, of AES-256-CBC under the chapter key, of a gzip stream:
    // what another client of the service reads.
    QVERIFY(QRegularExpression("^[A-Za-z0-9+/]+={0,2}$").match(encoded).hasMatch());
    // Undone with the single tools and not with decryptText(), so that a change made to both
    // directions at once cannot hide a changed format.
    const QByteArray stream = EncryptUtil::decryptAES(testKey(), QByteArray::fromBase64(encoded.toLatin1()));
    QVERIFY(GZipUtil::isGzip(stream));
    QCOMPARE(GZipUtil::gzipUnCompress(stream), text.toUtf8());
    if (compressed == CloudManager::UPLOAD_TEXT_MAXSIZE) {
        // 20000 is a multiple of 16, so the padding adds a full block: 20016 bytes, or 20016 / 3 *
        // 4 = 26688 characters. That leaves no room for an IV in the output.
        QCOMPARE(encoded.size(), 26688);
    }

    const QByteArray decoded = CloudManager::decryptText(encoded);
    QCOMPARE(decoded, text.toUtf8());
    QCOMPARE(QString::fromUtf8(decoded), text);
}

void TestCloudManager::encryptionFailure()
{
    qputenv("GAVRO_CHAPTER_KEY", "too-short");
    QString encoded;
    QString error;
    const bool ok = CloudManager::encryptText("正文", &encoded, &error);
    // Restored before the checks, since a failing check returns at once and would leave the bad
    // key to the tests that follow.
    useTestKey();
    QVERIFY(!ok);
    QCOMPARE(error, QString("加密失败"));
    QVERIFY(encoded.isEmpty());
}

void TestCloudManager::decodingFaults_data()
{
    QTest::addColumn<QString>("cloud");
    // Null: the text does not decode.
    QTest::addColumn<QByteArray>("expected");

    const QByteArray text = QString::fromUtf8("第二章 夜雨\n灯下有人翻书。").repeated(40).toUtf8();
    const QByteArray stream = GZipUtil::gzipCompress(text);
    QByteArray damaged = stream;
    // Flips bits in the middle of the stream, leaving its header and its length intact.
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x5a);
    QByteArray badPadding = EncryptUtil::encryptAES(testKey(), stream);
    // One changed bit in the last cipher block garbles that whole block on decryption, and the
    // padding with it.
    badPadding[badPadding.size() - 1] = char(badPadding.at(badPadding.size() - 1) ^ 0x01);

    QTest::newRow("whole") << cloudText(stream) << text;
    // Text encrypted without gzip is still read, provided it is valid UTF-8; the last row shows
    // the other case.
    QTest::newRow("legacy plain") << cloudText(text) << text;
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("bad base64") << QString::fromUtf8("这不是Base64！%%%") << QByteArray();
    QTest::newRow("wrong key") << cloudText(stream, "another-key-of-thirty-two-bytes!") << QByteArray();
    // AES works in blocks of 16 bytes: 15 are less than one, and the 40 of the next row are two
    // and a half.
    QTest::newRow("short cipher") << QString::fromLatin1(QByteArray(15, 'x').toBase64()) << QByteArray();
    QTest::newRow("cipher not whole blocks") << QString::fromLatin1(QByteArray(40, 'x').toBase64()) << QByteArray();
    QTest::newRow("bad padding") << QString::fromLatin1(badPadding.toBase64()) << QByteArray();
    // The last 10 bytes hold the 8-byte gzip trailer with checksum and length, plus the end of the
    // compressed data.
    QTest::newRow("truncated gzip") << cloudText(stream.left(stream.size() - 10)) << QByteArray();
    // Half of the 10-byte gzip header.
    QTest::newRow("gzip cut in its header") << cloudText(stream.left(5)) << QByteArray();
    QTest::newRow("damaged gzip") << cloudText(damaged) << QByteArray();
    // Tiny when compressed but one byte over the limit when inflated; the next row shows that
    // exactly the limit is accepted.
    QTest::newRow("gzip bomb") << cloudText(GZipUtil::gzipCompress(QByteArray(CloudManager::DECODED_TEXT_MAXSIZE + 1, 'a')))
                               << QByteArray();
    QTest::newRow("largest inflation") << cloudText(GZipUtil::gzipCompress(QByteArray(CloudManager::DECODED_TEXT_MAXSIZE, 'a')))
                                       << QByteArray(CloudManager::DECODED_TEXT_MAXSIZE, 'a');
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    QTest::newRow("legacy bytes that are no text") << cloudText(QByteArray("\xff\xfe\x00\x81 binary", 11)) << QByteArray();
}

void TestCloudManager::decodingFaults()
{
    QFETCH(QString, cloud);
    QFETCH(QByteArray, expected);
    const QByteArray decoded = CloudManager::decryptText(cloud);
    // A null and an empty QByteArray compare equal, so the next line alone would not tell a failed
    // decoding from an empty text.
    QCOMPARE(decoded.isNull(), expected.isNull());
    QCOMPARE(decoded, expected);
}

void TestCloudManager::statusMessages()
{
    QSharedPointer<OneBook> book = m_files.open();
    QVERIFY(book);
    BookMsgReceiver receiver;
    auto data = [&book] { return book->getItemData(); };

    CloudManager::sendBookMsgStart(book, "拉取云端", "正在获取");
    // No event loop runs in between: on the main thread the post is delivered before the call
    // returns.
    QCOMPARE(receiver.payloads, QList<OneBook*>({book.data()}));
    QVERIFY(data().busy);
    QCOMPARE(data().operation, QString("拉取云端"));
    QCOMPARE(data().progress, 0.0f);
    QCOMPARE(data().message, QString("正在获取"));

    // Failure lines are appended to the record directly.
    book->updateItemData([](BookItemData& d) { d.errorText += QString::fromUtf8("● 拉取章节【第一章】失败，忙\n"); });
    // The null error leaves the appended line in place, as the check after the next message
    // confirms.
    CloudManager::sendBookMsg(book, true, 0.5f, "【第一卷】第一章", QString());
    QCOMPARE(data().progress, 0.5f);
    QCOMPARE(data().message, QString("【第一卷】第一章"));

    // Idle keeps the last message and every failure line.
    CloudManager::sendBookMsg(book, false, 0, QString(), QString());
    QVERIFY(!data().busy);
    QCOMPARE(data().progress, 0.0f);
    QCOMPARE(data().message, QString("【第一卷】第一章"));
    QCOMPARE(data().errorText, QString("● 拉取章节【第一章】失败，忙\n"));
    QCOMPARE(data().operation, QString("拉取云端"));

    // Empty, not null, strings replace their fields; an error replaces the lines.
    CloudManager::sendBookMsg(book, false, 1, "", "当前书籍未上传书籍");
    QCOMPARE(data().message, QString(""));
    QCOMPARE(data().errorText, QString("当前书籍未上传书籍"));
    CloudManager::sendBookMsg(book, false, 1, QString(), "");
    QCOMPARE(data().errorText, QString(""));

    // A new job clears the lines of the last one and keeps the message when given none.
    CloudManager::sendBookMsg(book, false, 1, "完成", "● 写入章节失败\n");
    CloudManager::sendBookMsgStart(book, "上传云端", QString());
    QVERIFY(data().busy);
    QCOMPARE(data().operation, QString("上传云端"));
    QCOMPARE(data().message, QString("完成"));
    QVERIFY(data().errorText.isEmpty());

    // One post for each of the seven send calls above; the direct updateItemData() adds none.
    QCOMPARE(receiver.payloads.size(), 7);
    QVERIFY(std::all_of(receiver.payloads.cbegin(), receiver.payloads.cend(), [&](OneBook* p) { return p == book.data(); }));
    book.reset();
    m_files.close();
}

void TestCloudManager::statusFromPoolThread()
{
    QSharedPointer<OneBook> book = m_files.open();
    QVERIFY(book);
    BookMsgReceiver receiver;
    // The task holds its own shared pointer, so the book lives as long as the task needs it.
    QThreadPool::globalInstance()->start([book] {
        CloudManager::sendBookMsgStart(book, "导出EPUB", "正在导出");
        CloudManager::sendBookMsg(book, false, 1, QString(), QString());
    });
    // Posts from a pool thread arrive through this thread's event loop, which the macro keeps
    // running while it waits.
    QTRY_COMPARE(receiver.payloads.size(), 2);
    QCOMPARE(receiver.payloads.first(), book.data());
    // Receivers run on the main thread, wherever the message was sent from.
    QCOMPARE(receiver.threads, QList<QThread*>({QThread::currentThread(), QThread::currentThread()}));
    QVERIFY(!book->getItemData().busy);
    QCOMPARE(book->getItemData().message, QString("正在导出"));
    // Ends the task, and with it its reference to the book, before the file is closed.
    QThreadPool::globalInstance()->waitForDone();
    book.reset();
    m_files.close();
}

void TestCloudManager::conflictItemsTravel()
{
    QSharedPointer<OneBook> book = m_files.open();
    QVERIFY(book);
    addChapter(*book, addSub(*book, "第一卷"), "第一章");
    QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).constFirst()->getCacheChapters(false).constFirst();
    UploadChap cloud;
    cloud.setChapId(42);
    cloud.setMd5("AB");
    // The second item is default-made, to check that a missing local chapter and an empty cloud
    // record travel too.
    const QList<ConflictItem> items{{chapter, cloud}, ConflictItem()};

    const QVariant variant = QVariant::fromValue(items);
    QCOMPARE(variant.value<QList<ConflictItem>>().first().cloudChapter.chapId(), qint64(42));

    ConflictSender sender;
    QList<ConflictItem> received;
    // A queued connection stores a copy of the list in an event, which works only for a type known
    // to the meta-object system. With this as context the lambda runs on the main thread, where
    // received is read.
    connect(&sender, &ConflictSender::conflicts, this, [&received](const QList<ConflictItem>& list) { received = list; },
            Qt::QueuedConnection);
    QThreadPool::globalInstance()->start([&sender, items] { emit sender.conflicts(items); });
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received.first().localChapter, chapter);
    QCOMPARE(received.first().cloudChapter.md5(), QString("AB"));
    QVERIFY(!received.last().localChapter);
    QVERIFY(received.last().cloudChapter.getJson().isEmpty());
    // The task uses sender by reference, so it has to be over before sender goes out of scope.
    QThreadPool::globalInstance()->waitForDone();
    received.clear();
    chapter.reset();
    book.reset();
    m_files.close();
}

QTEST_MAIN(TestCloudManager)
#include "tst_cloudmanager.moc"
