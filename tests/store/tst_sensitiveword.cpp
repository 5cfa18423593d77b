/*
 * Checks how SensitiveWordManager creates its database, loads the words of enabled groups and
 * searches a text for them. Each test gets a manager on a new file; the fixture is written past
 * the manager with raw SQL, and this has to happen before the first lookup, because that lookup
 * reads the list once and keeps it. The last test leaves the temporary files aside and examines
 * the word list delivered in the settings directory, which must come out byte for byte unchanged.
 */
#include "core/constants.h"
#include "store/dbutil.h"
#include "store/ssw/sensitivewordmanager.h"
#include "storetest.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

class TestSensitiveWord : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingFileIsCreatedEmpty();
    void wordsOfGroupsInUse();
    void findSensitiveWord_data();
    void findSensitiveWord();
    void firstListedWordWins();
    void failedLoadIsNotRetried();
    void shippedList();

private:
    void fillFixture();

    QTemporaryDir dir;
    // Numbers the files, so that each test function and each data row starts on one that does not
    // exist yet.
    int serial = 0;
    QString file;
    std::unique_ptr<SensitiveWordManager> list;
};

void TestSensitiveWord::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    file = dir.filePath(QStringLiteral("ssw%1.db").arg(++serial));
    list.reset(new SensitiveWordManager(file));
}

void TestSensitiveWord::cleanup()
{
    // The manager is destroyed before the connection to its file is removed.
    list.reset();
    DBUtil::removeDatabase(file);
}

// An enabled group with a Latin word and blank words, a disabled group, and a word listed
// in two enabled groups.
void TestSensitiveWord::fillFixture()
{
    // The tables must already exist here, while the words are not read until the first lookup;
    // otherwise these rows would come too late to be seen.
    rawSql(file, QStringList{
                     "insert into Groups values(1,'启用',0,1),(2,'停用',0,0),(3,'另一组',0,1)",
                     "insert into Words(groupId,word) values(1,'敏感'),(1,'词'),(1,'Gavro'),(1,''),(1,'  '),"
                     "(2,'禁语'),(3,'词'),(3,'第三组')",
                 });
}

void TestSensitiveWord::missingFileIsCreatedEmpty()
{
    QVERIFY(list->getAllWords().isEmpty());
    // Ordering by rowid gives the order of creation. SQLite's automatic indexes have no sql text
    // and drop out, as does its own sqlite_sequence table.
    QCOMPARE(rawSql(file, QStringLiteral("select type,name,tbl_name from sqlite_master where sql is not null "
                                         "and name!='sqlite_sequence' order by rowid")),
             (QStringList{"table|Groups|Groups", "index|name|Groups", "table|DB_META|DB_META", "table|Words|Words",
                          "index|word|Words"}));
    QCOMPARE(rawSql(file, QStringLiteral("select name,value from DB_META order by name")),
             (QStringList{"Groups_VERSION|0", "Words_VERSION|0"}));
}

void TestSensitiveWord::wordsOfGroupsInUse()
{
    fillFixture();
    QStringList words = list->getAllWords();
    words.sort();
    // Of the eight rows two are blank, one belongs to the disabled group and one repeats a word,
    // which leaves four. A blank word must not get into the list: an empty string is contained in
    // any text.
    QCOMPARE(words, (QStringList{"Gavro", "敏感", "第三组", "词"}));

    // The list is read once per run.
    rawSql(file, QStringLiteral("insert into Words(groupId,word) values(1,'新加')"));
    QCOMPARE(list->getAllWords().size(), 4);
    QVERIFY(list->findSensitiveWord(QStringLiteral("新加")).isNull());
}

void TestSensitiveWord::findSensitiveWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // null when none

    QTest::newRow("inside a longer word") << "这段话有些敏感内容" << "敏感";
    QTest::newRow("Latin word") << "Gavro写作" << "Gavro";
    QTest::newRow("case counts") << "gavro写作" << QString();
    QTest::newRow("disabled group") << "一句禁语" << QString();
    QTest::newRow("nothing listed") << "平常的一句话" << QString();
    QTest::newRow("empty text") << "" << QString();
}

void TestSensitiveWord::findSensitiveWord()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    fillFixture();
    const QString word = list->findSensitiveWord(text);
    QCOMPARE(word, found);
    // QCOMPARE treats a null and an empty QString as equal, so the promise of a null result needs
    // its own check.
    QCOMPARE(word.isNull(), found.isNull());
}

void TestSensitiveWord::firstListedWordWins()
{
    fillFixture();
    // The order is taken from the manager itself, so the test does not depend on how the database
    // returns the rows.
    const QStringList words = list->getAllWords();
    const QString first = words.first();
    const QString last = words.last();
    // If one word contained the other, finding the longer one would also find the shorter, and the
    // result would prove nothing about order.
    QVERIFY(!first.contains(last) && !last.contains(first));
    // The last listed word stands earlier in the text, yet the first listed one is returned: the
    // order of the list decides, not the position in the text.
    QCOMPARE(list->findSensitiveWord(QStringLiteral("先是") + last + QStringLiteral("后是") + first), first);
}

void TestSensitiveWord::failedLoadIsNotRetried()
{
    fillFixture();
    // Loading needs Groups to tell which words are enabled, so without the table the load fails.
    rawSql(file, QStringLiteral("drop table Groups"));
    LogCapture log;
    QVERIFY(list->getAllWords().isEmpty());
    QVERIFY(list->findSensitiveWord(QStringLiteral("敏感")).isNull());
    // Two lookups but one critical line: the failed load counts as done, and the second lookup
    // works on the empty list. A retry would log twice.
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("SensitiveWordManager::getAllWords:")), 1);
}

void TestSensitiveWord::shippedList()
{
    const QString shipped = Constants::getSettingPath() + QStringLiteral("ssw.db");
    QVERIFY(QFileInfo::exists(shipped));
    const QByteArray before = fileBytes(shipped);

    // The shared instance is used here, not the manager that init made on a temporary file.
    const QStringList words = SensitiveWordManager::getInstance()->getAllWords();
    QVERIFY(words.contains(QStringLiteral("敏感词")));
    QCOMPARE(rawSql(shipped, QStringLiteral("select count(*) from Words where trim(word)=''")), QStringList{"0"});
    QVERIFY(rawSql(shipped, QStringLiteral("select count(*) from Groups where used=1")).value(0).toInt() >= 1);
    QCOMPARE(rawSql(shipped, QStringLiteral("select name,value from DB_META order by name")),
             (QStringList{"Groups_VERSION|0", "Words_VERSION|0"}));

    // The connection is closed before the bytes are compared, so that anything written on closing
    // would show up too.
    DBUtil::removeDatabase(shipped);
    QCOMPARE(fileBytes(shipped), before);
}

QTEST_MAIN(TestSensitiveWord)
#include "tst_sensitiveword.moc"
