/*
 * Checks the AES code at three levels: QAESEncryption with its modes and paddings, the AesEngine
 * kinds beneath it, and EncryptUtil, which the program calls with a key and bytes. Published
 * vectors fix the right answers, the table and hardware engines are compared with each other on
 * seeded random data, and the openssl tool confirms that the format can be exchanged both ways.
 * Failures are expected as empty results, for EncryptUtil partly with a critical message. Tests
 * that need AES instructions or openssl skip themselves where these are absent. The MD5 helpers
 * are checked last.
 */
#include "core/aesengine.h"
#include "core/encryptutil.h"
#include "core/qaesencryption.h"
#include "core/utils.h"

#include "clitool.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector gives shorter
// bytes here and shows up only in a later comparison.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The same seed gives the same bytes on every run, so a failing row can be repeated. The array may
// start uninitialized because the loop writes each byte.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) {
        c = char(generator.bounded(256));
    }
    return bytes;
}

// The table engine is always listed and the hardware one only where the processor has it, so tests
// looping over this list also run on machines without AES instructions.
QList<AesEngine::Kind> engineKinds()
{
    QList<AesEngine::Kind> kinds{AesEngine::Tables};
    if (AesEngine::hardwareAvailable()) {
        kinds << AesEngine::Hardware;
    }
    return kinds;
}

// Used as raw characters, not decoded from hex. KEY_A has 40 bytes, 32 that count for AES-256 and
// an 8-byte tail that must make no difference; KEY_B has exactly 32.
const QByteArray KEY_A = "0123456789abcdef0123456789abcdefTAIL-ONE";
const QByteArray KEY_B = "fedcba9876543210fedcba9876543210";
const QByteArray SP800_PLAIN = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const QByteArray SP800_IV = hex("000102030405060708090a0b0c0d0e0f");
// Indexed by level: 0, 1 and 2 give keys of 16, 24 and 32 bytes.
const QByteArray SP800_KEY[3] = {
    hex("2b7e151628aed2a6abf7158809cf4f3c"),
    hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"),
    hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
};

} // namespace

// QTest runs the private slots in the order declared here. A slot with the suffix _data fills the
// table for the slot of the same name without it, which then runs once per row; renaming one of a
// pair means renaming the other.
class TestAes : public QObject
{
    Q_OBJECT
private slots:
    void knownAnswers_data();
    void knownAnswers();
    void expandKey_data();
    void expandKey();
    void enginesAgree_data();
    void enginesAgree();
    void padding_data();
    void padding();
    void removePadding_data();
    void removePadding();
    void refusals();

    void encryptLength_data();
    void encryptLength();
    void roundTrip_data();
    void roundTrip();
    void decryptFailures_data();
    void decryptFailures();
    void onlyFirst32KeyBytesCount();
    void opensslReadsOurs();
    void weReadOpenssl();

    void md5_data();
    void md5();
};

// The level and mode columns hold plain integers that knownAnswers casts to the QAESEncryption
// enums, so the numbers in the rows must keep matching the enum order: modes 0 to 3 are ECB, CBC,
// CFB and OFB.
void TestAes::knownAnswers_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    // FIPS-197 Appendix C: one block, keys 00 01 02 ...
    const QByteArray block = hex("00112233445566778899aabbccddeeff");
    const QByteArray counting = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    QTest::newRow("FIPS-197 C.1 AES-128") << 0 << 0 << counting.left(16) << QByteArray() << block
                                          << hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("FIPS-197 C.2 AES-192") << 1 << 0 << counting.left(24) << QByteArray() << block
                                          << hex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("FIPS-197 C.3 AES-256") << 2 << 0 << counting << QByteArray() << block
                                          << hex("8ea2b7ca516745bfeafc49904b496089");

    // NIST SP 800-38A Appendix F, four blocks each.
    const struct {
        const char* name;
        int mode;
        int level;
        const char* cipher;
    } vectors[] = {
        {"F.1.1 ECB-AES128", 0, 0, "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                                   "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"F.1.3 ECB-AES192", 0, 1, "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
                                   "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
        {"F.1.5 ECB-AES256", 0, 2, "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
                                   "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
        {"F.2.1 CBC-AES128", 1, 0, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                   "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"F.2.3 CBC-AES192", 1, 1, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                                   "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"F.2.5 CBC-AES256", 1, 2, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                                   "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {"F.3.13 CFB128-AES128", 2, 0, "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                                       "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"F.3.15 CFB128-AES192", 2, 1, "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
                                       "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
        {"F.3.17 CFB128-AES256", 2, 2, "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
                                       "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
        {"F.4.1 OFB-AES128", 3, 0, "3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
                                   "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e"},
        {"F.4.3 OFB-AES192", 3, 1, "cdc80d6fddf18cab34c25909c99a4174fcc28b8d4c63837c09e81700c1100401"
                                   "8d9a9aeac0f6596f559c6d4daf59a5f26d9f200857ca6c3e9cac524bd9acc92a"},
        {"F.4.5 OFB-AES256", 3, 2, "dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
                                   "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484"},
    };
    for (const auto& v : vectors) {
        // ECB rows carry an empty vector, as that mode uses none; the other modes share SP800_IV.
        QTest::newRow(v.name) << v.level << v.mode << SP800_KEY[v.level]
                              << (v.mode == 0 ? QByteArray() : SP800_IV) << SP800_PLAIN << hex(v.cipher);
    }
}

void TestAes::knownAnswers()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // Whole blocks and ZERO padding: nothing is added, nothing is left to remove.
    const QAESEncryption aes(QAESEncryption::Aes(level), QAESEncryption::Mode(mode), QAESEncryption::ZERO);
    QCOMPARE(aes.encode(plain, key, iv).toHex(), cipher.toHex());
    QCOMPARE(aes.decode(cipher, key, iv).toHex(), plain.toHex());

    // Both engines, where the block modes run on them directly.
    const QByteArray expanded = QAESEncryption::ExpandKey(QAESEncryption::Aes(level), key);
    for (AesEngine::Kind kind : engineKinds()) {
        const AesEngine engine(expanded, kind);
        // The engine works in place. Calling data() on the copy detaches it, so plain stays intact
        // for the comparison at the end.
        QByteArray data = plain;
        auto* bytes = reinterpret_cast<uchar*>(data.data());
        const auto* vector = reinterpret_cast<const uchar*>(iv.constData());
        if (mode == QAESEncryption::ECB) {
            engine.encryptEcb(bytes, data.size() / 16);
            QCOMPARE(data.toHex(), cipher.toHex());
            engine.decryptEcb(bytes, data.size() / 16);
        } else if (mode == QAESEncryption::CBC) {
            engine.encryptCbc(bytes, data.size() / 16, vector);
            QCOMPARE(data.toHex(), cipher.toHex());
            engine.decryptCbc(bytes, data.size() / 16, vector);
        }
        // After ECB and CBC this proves that deciphering undoes enciphering. CFB and OFB rows
        // enter neither branch, so data is still the plain text here, and those modes are covered
        // by encode and decode above.
        QCOMPARE(data.toHex(), plain.toHex());
    }
}

// The size is one 16-byte round key per round plus one to start with: 10 rounds give 11 * 16 = 176
// bytes, 12 give 208 and 14 give 240.
void TestAes::expandKey_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("lastRoundKey");
    // FIPS-197 Appendix A: the last four words of each expansion example.
    QTest::newRow("A.1 128") << 0 << 176 << hex("d014f9a8c9ee2589e13f0cc8b6630ca6");
    QTest::newRow("A.2 192") << 1 << 208 << hex("e98ba06f448c773c8ecc720401002202");
    QTest::newRow("A.3 256") << 2 << 240 << hex("fe4890d1e6188d0b046df344706c631e");
}

void TestAes::expandKey()
{
    QFETCH(int, level);
    QFETCH(int, size);
    QFETCH(QByteArray, lastRoundKey);
    const QByteArray key = SP800_KEY[level];
    const QByteArray expanded = QAESEncryption::ExpandKey(QAESEncryption::Aes(level), key);
    QCOMPARE(expanded.size(), size);
    // The expansion starts with the key itself, so its first 16, 24 or 32 bytes must equal the
    // input.
    QCOMPARE(expanded.left(key.size()), key);
    QCOMPARE(expanded.right(16).toHex(), lastRoundKey.toHex());
    // Bytes beyond the key size are ignored; fewer than it needs give nothing.
    QCOMPARE(QAESEncryption::ExpandKey(QAESEncryption::Aes(level), key + "extra"), expanded);
    QVERIFY(QAESEncryption::ExpandKey(QAESEncryption::Aes(level), key.chopped(1)).isEmpty());
}

void TestAes::enginesAgree_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("blocks");
    for (int level = 0; level < 3; ++level) {
        // The counts include a single block, four with its neighbours three and five, and a long
        // run, so an engine that takes several blocks at once also has its leftover blocks
        // compared.
        for (int blocks : {1, 3, 4, 5, 9, 1000}) {
            QTest::addRow("AES-%d, %d blocks", 128 + 64 * level, blocks) << level << blocks;
        }
    }
}

void TestAes::enginesAgree()
{
    if (!AesEngine::hardwareAvailable()) {
        QSKIP("this processor has no AES instructions");
    }
    QFETCH(int, level);
    QFETCH(int, blocks);
    // All levels get 32 bytes; ExpandKey ignores what lies beyond the 16 or 24 that the smaller
    // levels need.
    const QByteArray key = randomBytes(32, quint32(level + 1));
    const QByteArray iv = randomBytes(16, 7);
    const QByteArray plain = randomBytes(16 * blocks, quint32(blocks));
    const QByteArray expanded = QAESEncryption::ExpandKey(QAESEncryption::Aes(level), key);
    const AesEngine tables(expanded, AesEngine::Tables);
    const AesEngine hardware(expanded, AesEngine::Hardware);
    // Without this check, an engine that quietly fell back to the tables would be compared with
    // its own kind and agree trivially.
    QCOMPARE(hardware.kind(), AesEngine::Hardware);
    const auto* vector = reinterpret_cast<const uchar*>(iv.constData());

    using Operation = void (AesEngine::*)(uchar*, qsizetype) const;
    using ChainedOperation = void (AesEngine::*)(uchar*, qsizetype, const uchar*) const;
    // Both engines start from fresh copies of the same bytes. Deciphering random bytes is fine
    // here: any whole block can be deciphered, and only the agreement of the two results matters.
    for (Operation operation : {&AesEngine::encryptEcb, &AesEngine::decryptEcb}) {
        QByteArray a = plain, b = plain;
        (tables.*operation)(reinterpret_cast<uchar*>(a.data()), blocks);
        (hardware.*operation)(reinterpret_cast<uchar*>(b.data()), blocks);
        QCOMPARE(a, b);
    }
    for (ChainedOperation operation : {&AesEngine::encryptCbc, &AesEngine::decryptCbc}) {
        QByteArray a = plain, b = plain;
        (tables.*operation)(reinterpret_cast<uchar*>(a.data()), blocks, vector);
        (hardware.*operation)(reinterpret_cast<uchar*>(b.data()), blocks, vector);
        QCOMPARE(a, b);
    }
}

void TestAes::padding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("added");
    QTest::newRow("PKCS#7 15") << 1 << 15 << hex("01");
    // PKCS#7 always adds something: text that already fills its blocks gets a whole block of 16
    // bytes, each with the value 16. Otherwise removal could not tell padding from text.
    QTest::newRow("PKCS#7 16") << 1 << 16 << QByteArray(16, 16);
    QTest::newRow("PKCS#7 0") << 1 << 0 << QByteArray(16, 16);
    QTest::newRow("PKCS#7 20") << 1 << 20 << QByteArray(12, 12);
    QTest::newRow("zero 13") << 0 << 13 << QByteArray(3, 0);
    QTest::newRow("zero 16") << 0 << 16 << QByteArray();
    QTest::newRow("ISO 13") << 2 << 13 << hex("800000");
    QTest::newRow("ISO 15") << 2 << 15 << hex("80");
    // Unlike PKCS#7, the ISO and zero paddings add nothing to text that ends on a block boundary.
    QTest::newRow("ISO 32") << 2 << 32 << QByteArray();
}

void TestAes::padding()
{
    QFETCH(int, padding);
    QFETCH(int, length);
    QFETCH(QByteArray, added);
    // ECB deciphers each block alone, so decode shows exactly the padded plain text.
    const QAESEncryption aes(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::Padding(padding));
    // The letter x is neither a zero byte nor the 0x80 marker, so removing zero or ISO padding
    // stops at the end of the text. Text ending in zeros would lose them under zero padding.
    const QByteArray plain(length, 'x');
    const QByteArray cipher = aes.encode(plain, KEY_A);
    QCOMPARE(cipher.size(), length + added.size());
    QCOMPARE(aes.decode(cipher, KEY_A).toHex(), (plain + added).toHex());
    QCOMPARE(aes.removePadding(aes.decode(cipher, KEY_A)), plain);
}

void TestAes::removePadding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("padded");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty PKCS#7") << 1 << QByteArray() << QByteArray();
    QTest::newRow("empty zero") << 0 << QByteArray() << QByteArray();
    QTest::newRow("empty ISO") << 2 << QByteArray() << QByteArray();
    // Only the last byte is read: 03 drops three bytes and leaves 41, although the two bytes
    // before it are not 03 as proper padding would have them.
    QTest::newRow("PKCS#7 unchecked") << 1 << hex("41424303") << hex("41");
    // The last byte asks for 0x20 = 32 bytes to be removed from an input of two, which gives an
    // empty result.
    QTest::newRow("PKCS#7 beyond the length") << 1 << hex("4120") << QByteArray();
    QTest::newRow("zero, all zero") << 0 << QByteArray(5, 0) << QByteArray();
    // With no 80 before the zeros there is no padding to recognise, so the zeros stay as part of
    // the text.
    QTest::newRow("ISO without marker") << 2 << hex("41420000") << hex("41420000");
    QTest::newRow("ISO marker only") << 2 << hex("80") << QByteArray();
}

void TestAes::removePadding()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, padded);
    QFETCH(QByteArray, plain);
    QCOMPARE(QAESEncryption::RemovePadding(padded, QAESEncryption::Padding(padding)).toHex(), plain.toHex());
}

void TestAes::refusals()
{
    const QAESEncryption cbc(QAESEncryption::AES_256, QAESEncryption::CBC, QAESEncryption::PKCS7);
    const QByteArray iv(16, 0);
    // Shows that these arguments work, so the empty results below come from the one argument that
    // each call changes.
    QVERIFY(!cbc.encode("text", KEY_A, iv).isEmpty());
    QVERIFY(cbc.encode("text", KEY_A, QByteArray(15, 0)).isEmpty());
    QVERIFY(cbc.encode("text", KEY_A).isEmpty());
    QVERIFY(cbc.decode(QByteArray(16, 0), KEY_A, QByteArray(17, 0)).isEmpty());
    QVERIFY(cbc.encode("text", KEY_A.left(31), iv).isEmpty());
    // 31 bytes are not a whole number of blocks, so there is nothing valid to decipher.
    QVERIFY(cbc.decode(QByteArray(31, 0), KEY_A, iv).isEmpty());
    QVERIFY(QAESEncryption::Crypt(QAESEncryption::AES_128, QAESEncryption::ECB, QAESEncryption::ZERO, "text", "")
                .isEmpty());
    // ECB needs no vector.
    const QByteArray ecb = QAESEncryption::Crypt(QAESEncryption::AES_128, QAESEncryption::ECB,
                                                 QAESEncryption::PKCS7, "text", KEY_A);
    // Decrypt returns the text with its padding still on, so RemovePadding has to follow, and only
    // once. A second removal would read the final "t" (116) as a count larger than the text and
    // return nothing.
    QCOMPARE(QAESEncryption::RemovePadding(QAESEncryption::Decrypt(QAESEncryption::AES_128, QAESEncryption::ECB,
                                                                   QAESEncryption::PKCS7, ecb, KEY_A),
                                           QAESEncryption::PKCS7),
             QByteArray("text"));
}

void TestAes::encryptLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cipherLength");
    // Empty input gives empty output, not the full padding block that PKCS#7 alone would produce.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("17") << 17 << 32;
}

void TestAes::encryptLength()
{
    QFETCH(int, length);
    QFETCH(int, cipherLength);
    QCOMPARE(EncryptUtil::encryptAES(KEY_A, QByteArray(length, 'a')).size(), cipherLength);
}

void TestAes::roundTrip_data()
{
    QTest::addColumn<int>("size");
    for (int size : {1, 15, 16, 17, 63, 64, 65, 4095, 4096, 4097, 180000}) {
        QTest::addRow("%d bytes", size) << size;
    }
}

void TestAes::roundTrip()
{
    QFETCH(int, size);
    const QByteArray data = randomBytes(size, quint32(size));
    const QByteArray cipher = EncryptUtil::encryptAES(KEY_A, data);
    // Padding rounds up to the next block and adds a whole one on a boundary: 15 bytes give 16, 16
    // give 32, and 180000 give 180016.
    QCOMPARE(cipher.size(), (size / 16 + 1) * 16);
    // Catches a cipher that passes its input through, which the round trip alone would not notice.
    QVERIFY(cipher.left(16) != data.left(16));
    QCOMPARE(EncryptUtil::decryptAES(KEY_A, cipher), data);
}

void TestAes::decryptFailures_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    // The text is 16 bytes in UTF-8, so its cipher has 32. The "17 bytes" and "cut" rows therefore
    // end inside a block and must be refused for their length, before the key matters.
    const QByteArray cipher = EncryptUtil::encryptAES(KEY_A, "第一章 风起");
    QTest::newRow("wrong key") << KEY_B << cipher << "EncryptUtil::decryptAES: decrypt failed";
    QTest::newRow("17 bytes") << KEY_A << cipher.left(16) + "x" << "EncryptUtil::decryptAES: data error";
    QTest::newRow("cut") << KEY_A << cipher.left(15) << "EncryptUtil::decryptAES: data error";
    QTest::newRow("short key") << KEY_A.left(31) << cipher << "EncryptUtil::decryptAES: key too short";
    QTest::newRow("empty key") << QByteArray() << cipher << "EncryptUtil::decryptAES: key too short";
}

void TestAes::decryptFailures()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    // Must come before the call. It also makes the message part of the check, since QTest fails
    // the test if the announced message does not arrive.
    QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    QVERIFY(EncryptUtil::decryptAES(key, data).isEmpty());
}

void TestAes::onlyFirst32KeyBytesCount()
{
    const QByteArray text = "同一段正文";
    // Equal results need more than an ignored key tail: the initial vector must also be the same
    // for each call, so equal text under an equal key always gives equal bytes.
    QCOMPARE(EncryptUtil::encryptAES(KEY_A, text), EncryptUtil::encryptAES(KEY_A.left(32) + "OTHER-TAIL", text));
    QVERIFY(EncryptUtil::encryptAES(KEY_A, text) != EncryptUtil::encryptAES(KEY_B, text));
    // Announces a single message, which the next call has to log. The call with empty text after
    // it is checked only for its empty result.
    QTest::ignoreMessage(QtCriticalMsg, "EncryptUtil::encryptAES: key too short");
    QVERIFY(EncryptUtil::encryptAES(KEY_A.left(31), text).isEmpty());
    QVERIFY(EncryptUtil::encryptAES(KEY_A.left(31), QByteArray()).isEmpty());
}

void TestAes::opensslReadsOurs()
{
    if (!CliTool::available(QStringLiteral("openssl"))) {
        QSKIP("openssl is not installed");
    }
    const QByteArray text = QString::fromUtf8("　　夜色如墨，山风卷着细雨。\n").repeated(300).toUtf8();
    bool ok = false;
    // The -K option takes hex, so the first 32 key bytes are written as 64 digits. The vector is
    // given as 16 zero bytes, and openssl strips PKCS#7 padding by default, so its output should
    // be the bare text.
    const QByteArray plain = CliTool::run(
        QStringLiteral("openssl"),
        {"enc", "-d", "-aes-256-cbc", "-K", KEY_A.left(32).toHex(), "-iv", QByteArray(16, 0).toHex()},
        EncryptUtil::encryptAES(KEY_A, text), &ok);
    QVERIFY(ok);
    QCOMPARE(plain, text);
}

void TestAes::weReadOpenssl()
{
    if (!CliTool::available(QStringLiteral("openssl"))) {
        QSKIP("openssl is not installed");
    }
    for (int size : {1, 16, 5000}) {
        const QByteArray text = randomBytes(size, 99);
        bool ok = false;
        const QByteArray cipher = CliTool::run(
            QStringLiteral("openssl"),
            {"enc", "-aes-256-cbc", "-K", KEY_B.toHex(), "-iv", QByteArray(16, 0).toHex()}, text, &ok);
        // Checked first, so that a tool that failed or timed out is reported as such and not as a
        // difference in the bytes.
        QVERIFY(ok);
        // With key, vector and padding alike, both programs must produce identical bytes. This is
        // stricter than being able to read each other's output.
        QCOMPARE(cipher, EncryptUtil::encryptAES(KEY_B, text));
        QCOMPARE(EncryptUtil::decryptAES(KEY_B, cipher), text);
    }
}

void TestAes::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // RFC 1321 test suite, and the UTF-8 bytes of Chinese text.
    QTest::newRow("empty") << "" << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("a") << "a" << "0cc175b9c0f1b6a831c399e269772661";
    QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("message digest") << "message digest" << "f96b697d7cb7938d525a2f31aaf161d0";
    QTest::newRow("chinese") << QString::fromUtf8("中文") << "a7bac2239fcdcb3a067903d8077c4a07";
}

void TestAes::md5()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    // Takes a QString, so the Chinese row also fixes the encoding: the digest matches only if the
    // UTF-8 bytes are hashed.
    QCOMPARE(Utils::md5(text), digest);
    // The byte form is upper case, and empty for no bytes.
    QCOMPARE(EncryptUtil::md5(text.toUtf8()), text.isEmpty() ? QString() : digest.toUpper());
}

QTEST_GUILESS_MAIN(TestAes)
#include "tst_aes.moc"
