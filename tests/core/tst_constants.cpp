/*
 * Checks the program's fixed values: where its folders lie, how much experience a level takes and
 * how its longer texts are laid out. Qt Test calls a slot once for each row made by its _data
 * partner, so the tables stand apart from the comparisons. The level tests belong together: one
 * pins the bounds from getLevelUpExperience, the others check that getLevel agrees with them. The
 * folder test looks at the real home directory, which must start without .local/share and
 * Documents.
 */
#include "core/constants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

class TestConstants : public QObject
{
    Q_OBJECT
private slots:
    void folders_data();
    void folders();
    void levelBounds();
    void levels_data();
    void levels();
    void hugeExperienceReturnsPromptly();
    void texts();
};

void TestConstants::folders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString home = QDir::homePath();
    const QString data = home + "/.local/share/" + QCoreApplication::applicationName();
    const QString bin = QCoreApplication::applicationDirPath();
    QTest::newRow("books") << Constants::getBookDataPath() << data + "/books/";
    QTest::newRow("cache") << Constants::getCachePath() << data + "/cache/";
    QTest::newRow("records") << Constants::getRecordPath() << data + "/settings/";
    QTest::newRow("shipped settings") << Constants::getSettingPath() << bin + "/settings/";
    QTest::newRow("backups") << Constants::getBackupsPath() << home + QString::fromUtf8("/Documents/Gavro写作备份");
    QTest::newRow("program") << Constants::getAppPath() << bin;
}

// By now folders_data has called the getters to fill its rows, so the existence checks below would
// see a folder that one of them had made.
void TestConstants::folders()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path, expected);
    // Asking for a folder never creates it.
    QVERIFY(!QDir(QDir::homePath() + "/.local/share").exists());
    QVERIFY(!QDir(QDir::homePath() + "/Documents").exists());
}

void TestConstants::levelBounds()
{
    // The bound for n is n * (n + 1) * 1.2 * 500, cut to a whole number. For n = 2 floating point
    // lands just under 3600, so the bound is 3599; rounding instead would shift it.
    const QList<qint64> table = {0, 1200, 3599, 7199, 12000, 18000, 25200, 33600, 43199, 54000, 66000};
    for (int n = 0; n < table.size(); ++n) {
        QCOMPARE(Constants::getLevelUpExperience(n), table[n]);
    }
    // The 32-bit product of the stored table is exact up to this level.
    QCOMPARE(Constants::getLevelUpExperience(46340), qint64(double(46340 * 46341) * 1.2 * 500.0));
}

void TestConstants::levels_data()
{
    QTest::addColumn<qint64>("experience");
    QTest::addColumn<int>("level");
    // A bound already belongs to the next level: 1199 is level 1, 1200 is level 2 and 3599 opens
    // level 3. Zero and negative experience stay at level 1.
    QTest::newRow("negative") << qint64(-5) << 1;
    QTest::newRow("zero") << qint64(0) << 1;
    QTest::newRow("one") << qint64(1) << 1;
    QTest::newRow("1199") << qint64(1199) << 1;
    QTest::newRow("1200") << qint64(1200) << 2;
    QTest::newRow("3598") << qint64(3598) << 2;
    QTest::newRow("3599") << qint64(3599) << 3;
    QTest::newRow("7198") << qint64(7198) << 3;
    QTest::newRow("7199") << qint64(7199) << 4;
    QTest::newRow("11999") << qint64(11999) << 4;
    QTest::newRow("12000") << qint64(12000) << 5;
    QTest::newRow("43198") << qint64(43198) << 8;
    QTest::newRow("43199") << qint64(43199) << 9;
    QTest::newRow("level 1000 bound") << Constants::getLevelUpExperience(1000) << 1001;
    QTest::newRow("below level 1000 bound") << Constants::getLevelUpExperience(1000) - 1 << 1000;
}

void TestConstants::levels()
{
    QFETCH(qint64, experience);
    QFETCH(int, level);
    QCOMPARE(Constants::getLevel(experience), level);
}

void TestConstants::hugeExperienceReturnsPromptly()
{
    // Service-supplied experience can be anything; the search stays short and bounded.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Constants::getLevel(std::numeric_limits<qint64>::max()), Constants::MAX_LEVEL);
    // 50000 * 50001 is 2500050000, more than a signed 32-bit int holds, so this bound lies past
    // the range where the 32-bit product is exact. The search must still agree with it to the
    // point.
    const qint64 e = Constants::getLevelUpExperience(50000);
    QCOMPARE(Constants::getLevel(e), 50001);
    QCOMPARE(Constants::getLevel(e - 1), 50000);
    QVERIFY(timer.elapsed() < 1000);
}

void TestConstants::texts()
{
    const QString indent = QString::fromUtf8("\u3000\u3000");
    // A blank line separates paragraphs. The size is compared first because a failed QCOMPARE
    // leaves the function, which keeps tickets[5] below in range.
    const QStringList tickets = Constants::STRING_TICKET_KEY_TIPS.split("\n\n");
    QCOMPARE(tickets.size(), 6);
    const QStringList tasks = Constants::STRING_TASK_TIPS.split("\n\n");
    QCOMPARE(tasks.size(), 3);
    for (const QString& paragraph : tickets + tasks) {
        QVERIFY(paragraph.startsWith(indent));
        // Together with the check above this means exactly two ideographic spaces, not three.
        QVERIFY(!paragraph.mid(2).startsWith(QChar(0x3000)));
        QVERIFY(!paragraph.contains('\n'));
    }
    QVERIFY(tickets[5].endsWith(QString::fromUtf8("6.可以以10:1的比例将锁定钥匙转换为房票代币券。")));
    QVERIFY(tasks[0].startsWith(indent + QString::fromUtf8("1.每日签到可获得经验")));
    QCOMPARE(Constants::STRING_LIST_INNER_PK_MSG,
             QStringList({QString::fromUtf8("只有拼字，才有码字的动力！"), QString::fromUtf8("快来拼字呀，我手速贼溜！"),
                          QString::fromUtf8("没有什么是拼字不能解决的，如果有，那就两次！"), QString::fromUtf8("我不当咸鱼啦，编辑！")}));
    // Web addresses come from the shipped configuration.
    for (const QString& url : {Constants::STRING_FEED_BACK_URL(), Constants::STRING_JOIN_QQ_GROUP(),
                               Constants::STRING_USER_PROTOCOL_URL(), Constants::STRING_PRIVACY_POLICY()}) {
        QVERIFY2(url.startsWith("https://"), qPrintable(url));
    }
}

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
