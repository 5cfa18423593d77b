// Masking sensitive words gives exactly the text and count of the plain sequential rule,
// although it searches only the words the matcher found.
#include "naivescan.h"

#include "editor/highlight/sensitivemasker.h"
#include "editor/highlight/sensitivematcher.h"

#include <QRandomGenerator>
#include <QTest>

class TestSensitiveMasker : public QObject
{
    Q_OBJECT
private slots:
    void maskTable_data();
    void maskTable();
    void randomTextsEqualThePlainRule();
};

void TestSensitiveMasker::maskTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("masked");
    QTest::addColumn<int>("count");

    QTest::newRow("one-character word counted, unchanged") << "敏感词敏感" << QStringList{"敏感", "词"} << "敏.感词敏.感"
                                                          << 3;
    QTest::newRow("empty word passed over") << "敏感词敏感" << QStringList{"敏感", "", "词"} << "敏.感词敏.感" << 3;
    QTest::newRow("word at the text start") << "敏感词在前" << QStringList{"敏感词"} << "敏.感.词在前" << 1;
    QTest::newRow("nothing found") << "干净的文字" << QStringList{"敏感", "词"} << "干净的文字" << 0;
    QTest::newRow("no words") << "敏感词" << QStringList() << "敏感词" << 0;
    QTest::newRow("empty text") << "" << QStringList{"敏感"} << "" << 0;
    // The search goes on from the position before each masked occurrence, so an
    // occurrence overlapping the later one by its first character is masked too.
    QTest::newRow("overlapping repeats") << "aaa" << QStringList{"aa"} << "a.a.a" << 2;
    QTest::newRow("overlapping repeats, longer") << "aaaaa" << QStringList{"aaa"} << "a.a.a.a.a" << 2;
    // An earlier word's masking can break a later word.
    QTest::newRow("earlier word breaks a later one") << "感词" << QStringList{"感词", "词"} << "感.词" << 2;
    // Masking adds ".", so a word holding "." can appear only afterwards.
    QTest::newRow("word made by masking") << "ab" << QStringList{"ab", "a.b"} << "a...b" << 2;
    QTest::newRow("word holding a dot, in the text") << "x.y和x.y" << QStringList{"x.y"} << "x...y和x...y" << 2;
    QTest::newRow("case-sensitive") << "QQ群和qq群" << QStringList{"QQ群"} << "Q.Q.群和qq群" << 1;
    QTest::newRow("across paragraphs never") << "敏\n感" << QStringList{"敏感"} << "敏\n感" << 0;
}

void TestSensitiveMasker::maskTable()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QString, masked);
    QFETCH(int, count);
    const SensitiveMasker::Result result = SensitiveMasker::mask(text, words, SensitiveMatcher(words));
    QCOMPARE(result.text, masked);
    QCOMPARE(result.count, count);
    int naiveCount = 0;
    QCOMPARE(naiveMask(text, words, &naiveCount), masked);
    QCOMPARE(naiveCount, count);
}

// Many overlapping words, some holding dots, over a small alphabet: the cases where the
// pieced-together masking and the prefilter could part from the plain rule.
void TestSensitiveMasker::randomTextsEqualThePlainRule()
{
    QRandomGenerator random(20240612);
    const QString alphabet = QStringLiteral("aab.c的一");
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += alphabet.at(random.bounded(int(alphabet.size())));
        }
        return text;
    };
    int masked = 0;
    for (int round = 0; round < 400; ++round) {
        QStringList words;
        const int wordCount = 1 + random.bounded(6);
        for (int i = 0; i < wordCount; ++i) {
            words << randomText(random.bounded(5));
        }
        const QString text = randomText(random.bounded(60));
        int naiveCount = 0;
        const QString expected = naiveMask(text, words, &naiveCount);
        const SensitiveMasker::Result result = SensitiveMasker::mask(text, words, SensitiveMatcher(words));
        QVERIFY2(result.text == expected && result.count == naiveCount,
                 qPrintable(QStringLiteral("text %1, words %2").arg(text, words.join(QLatin1Char('|')))));
        masked += naiveCount;
    }
    QVERIFY(masked > 1000);
}

QTEST_MAIN(TestSensitiveMasker)
#include "tst_sensitivemasker.moc"
