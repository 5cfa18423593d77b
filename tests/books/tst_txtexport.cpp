/*
 * Runs the TXT export on its own thread through exportTxt and checks the written bytes, the finish
 * message and the progress reports. It covers both forms of the export: one file for the whole
 * book, and a folder per volume with a file per chapter. The books live in the book data folder,
 * which cleanup empties after each test function and data row. The export targets under dir stay
 * until the test object goes, so the functions use different names there. A test that changes the
 * chapter key has to put the test key back before its first check.
 */
#include "txttest.h"

#include "core/constants.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The index passed is that of the current last volume, so the new one goes behind it and calls in
// sequence give the book's order.
QSharedPointer<OneSubsection> appendVolume(const QSharedPointer<OneBook>& book, const QString& name)
{
    return book->insertSubsectionToNext(book->getCacheSubs(false).size() - 1, name, 0, QDateTime());
}

// A volume without chapters passes -1 as the index, and the chapter becomes its first. QVERIFY
// returns from this helper only: on a failure the test is marked failed, but the calling function
// runs on.
void appendChapter(const QSharedPointer<OneSubsection>& volume, const QString& name, const QString& text)
{
    const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
        volume->getCacheChapters(false).size() - 1, name, 0, QString(), QDateTime(), QDateTime());
    QVERIFY(chapter);
    QVERIFY(chapter->setText(text, QVariant(), QDateTime()));
}

// Every folder ("path/") and file ("path=content") under root, sorted.
QStringList tree(const QString& root)
{
    QStringList entries;
    // Hidden entries are listed too, so a stray dot file left by the export would show up in the
    // comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // The slash keeps an empty folder ("a/") apart from an empty file ("a=").
        entries << (it.fileInfo().isDir() ? relative + '/' : relative + '=' + QString::fromUtf8(fileBytes(path)));
    }
    // QDirIterator promises no order, so the lists to compare are sorted by character code.
    entries.sort();
    return entries;
}

} // namespace

class TestTxtExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void singleFileOfNewBook();
    void perChapterTree();
    void singleFileFailures_data();
    void singleFileFailures();
    void perChapterFailures();
    void unreadableChapterFailsTheExport_data();
    void unreadableChapterFailsTheExport();

private:
    QSharedPointer<OneBook> smallBook();
    QTemporaryDir dir;
};

void TestTxtExport::initTestCase()
{
    useTestKey();
    QVERIFY(dir.isValid());
}

void TestTxtExport::cleanup()
{
    // Runs after every data row as well, so no row sees the books of the one before.
    QDir(Constants::getBookDataPath()).removeRecursively();
}

// "书": 作品相关 with 相关, 第一卷 with 甲, 第二卷 with 乙.
QSharedPointer<OneBook> TestTxtExport::smallBook()
{
    // With true as the fifth argument the book starts without the 第1卷 and 序章 that
    // singleFileOfNewBook gets with false, so the volumes added here are the only ones beside 作品相关
    // and 默认大纲.
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook("书", 42, QImage(), QString(), true, 0, QString(), QString());
    appendChapter(book->getRelateSub(), "相关", "相关的字");
    appendChapter(appendVolume(book, "第一卷"), "甲", "甲的字");
    appendChapter(appendVolume(book, "第二卷"), "乙", "乙的字");
    return book;
}

void TestTxtExport::singleFileOfNewBook()
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook("名", 42, QImage(), QString(), false, 0, QString(), QString());
    QVERIFY(book);
    const QSharedPointer<OneChapter> prologue = book->checkSelectChapter();
    QCOMPARE(prologue->name(), "序章");
    QVERIFY(prologue->setText("第一行\r\n\n第二行", QVariant(), QDateTime()));
    const QString path = dir.filePath("名.txt");
    writeBytes(path, QByteArray(5000, 'x')); // an older, longer file is replaced

    ExportResult result;
    exportTxt(path, book, true, result);
    QVERIFY(result.ok);
    QCOMPARE(result.message, "完成");
    // Each volume name, chapter name and text is followed by an empty line. An outline has no text
    // yet, so its name is followed by two such pairs, four line feeds in all. 作品相关 has no chapters
    // and leaves only its name. The CRLF inside the prologue must come out unchanged.
    QByteArray expected = "《名》\n\n默认大纲\n\n";
    for (const QString& outline : BookManager::OUTLINES) {
        expected += outline.toUtf8() + "\n\n\n\n";
    }
    expected += "作品相关\n\n第1卷\n\n序章\n\n第一行\r\n\n第二行\n\n";
    QCOMPARE(fileBytes(path), expected);

    QStringList expectedTexts;
    QList<float> expectedFractions;
    for (int j = 0; j < BookManager::OUTLINES.size(); ++j) {
        expectedTexts << "【默认大纲】" + BookManager::OUTLINES.at(j);
        // The fraction is the chapter's index divided by the chapters of its own volume: it starts
        // again at 0 with each volume and does not reach 1. The only chapter of 第1卷 therefore
        // reports 0.
        expectedFractions << float(j) / float(BookManager::OUTLINES.size());
    }
    expectedTexts << "【第1卷】序章";
    expectedFractions << 0.f;
    QCOMPARE(result.texts, expectedTexts);
    QCOMPARE(result.fractions, expectedFractions);
}

void TestTxtExport::perChapterTree()
{
    // Taken as a folder name, ".." would lead out of the target folder; the export has to use 未命名
    // instead.
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook("..", 42, QImage(), QString(), true, 0, QString(), QString());
    QVERIFY(book);
    const QSharedPointer<OneSubsection> first = appendVolume(book, "第一卷");
    appendChapter(first, "a/b", "甲");
    appendChapter(first, "同名", "乙");
    appendChapter(first, "同名", "丙");
    appendChapter(first, "", "丁");
    // Without the slash this is "AB", which differs from the earlier "ab" only in case. The two
    // would be one file where case is ignored, so this one gets " (2)".
    appendChapter(first, "A/B", "戊");
    appendChapter(appendVolume(book, "第一卷"), "章", "己");
    appendVolume(book, "..");
    appendChapter(appendVolume(book, "a/b"), "..", "庚");
    const QString target = dir.filePath("tree");
    QVERIFY(QDir().mkpath(target));

    ExportResult result;
    exportTxt(target, book, false, result);
    QVERIFY(result.ok);
    QCOMPARE(result.message, "");
    // Slashes are dropped from names, and names that are empty or ".." become 未命名. A name already
    // used in the same folder gets a number, for volumes as for chapters. Volumes without chapters
    // still get a folder. "第一卷 (2)/" sorts before "第一卷/" because a space has a lower code than a
    // slash.
    QCOMPARE(tree(target), (QStringList{
                               "未命名/",
                               "未命名/ab/",
                               "未命名/ab/未命名.txt=庚",
                               "未命名/作品相关/",
                               "未命名/未命名/",
                               "未命名/第一卷 (2)/",
                               "未命名/第一卷 (2)/章.txt=己",
                               "未命名/第一卷/",
                               "未命名/第一卷/AB (2).txt=戊",
                               "未命名/第一卷/ab.txt=甲",
                               "未命名/第一卷/同名 (2).txt=丙",
                               "未命名/第一卷/同名.txt=乙",
                               "未命名/第一卷/未命名.txt=丁",
                               "未命名/默认大纲/",
                           }));
    // Progress names the chapters as the book does, counting per volume.
    QCOMPARE(result.texts, (QStringList{"第一卷/a/b", "第一卷/同名", "第一卷/同名", "第一卷/", "第一卷/A/B",
                                        "第一卷/章", "a/b/.."}));
    // The first 第一卷 has five chapters, giving 0/5 to 4/5; the other two volumes have one chapter
    // each and report 0.
    QCOMPARE(result.fractions, (QList<float>{0.f, 0.2f, 0.4f, 0.6f, 0.8f, 0.f, 0.f}));
}

void TestTxtExport::singleFileFailures_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder in the way") << dir.filePath("folder") << "打开文件失败：";
    // This device can be opened, but every write to it fails for lack of space, which reaches the
    // error path behind a successful open.
    QTest::newRow("full disk") << "/dev/full" << "写入文件失败：";
}

void TestTxtExport::singleFileFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, message);
    // Made before the check for existence, so that the skip concerns only systems without
    // /dev/full. On the second row the folder is already there, which mkpath accepts.
    QDir().mkpath(dir.filePath("folder"));
    if (!QFileInfo::exists(target)) {
        QSKIP("no such target on this system");
    }
    ExportResult result;
    exportTxt(target, smallBook(), true, result);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    // The system's own reason follows the fixed part. Its wording varies, so the test only asks
    // that there is one.
    QVERIFY(result.message.size() > message.size());
}

void TestTxtExport::perChapterFailures()
{
    const QSharedPointer<OneBook> book = smallBook();
    const QString target = dir.filePath("failures");
    const QString bookFolder = target + "/书";
    QVERIFY(QDir().mkpath(target));

    // Without the book's folder nothing can be written, so the export ends with this single
    // message, which has no line feed at its end.
    writeBytes(bookFolder, "a file where the book's folder belongs");
    ExportResult blocked;
    exportTxt(target, book, false, blocked);
    QVERIFY(!blocked.ok);
    QCOMPARE(blocked.message, "创建文件夹[" + bookFolder + "]失败！");

    QVERIFY(QFile::remove(bookFolder));
    // A folder stands where the chapter's file belongs, so opening that file fails. The existing
    // folders 书 and 作品相关 are used as they are; " (2)" is not added for what an earlier run left.
    QVERIFY(QDir().mkpath(bookFolder + "/作品相关/相关.txt"));
    writeBytes(bookFolder + "/第一卷", "a file where a volume's folder belongs");
    ExportResult partly;
    exportTxt(target, book, false, partly);
    QVERIFY(!partly.ok);
    // Past the book's folder, failures are collected, one line each, and the export goes on with
    // the next chapter or volume.
    QCOMPARE(partly.message, "打开文件[" + bookFolder + "/作品相关/相关.txt]失败！\n创建文件夹[" + bookFolder
                                 + "/第一卷]失败！\n");
    // The rest is written all the same.
    QCOMPARE(fileBytes(bookFolder + "/第二卷/乙.txt"), QByteArray("乙的字"));
    // 相关 could not be opened and 甲 was passed over with its volume; neither is reported as
    // progress.
    QCOMPARE(partly.texts, QStringList{"第二卷/乙"});
}

void TestTxtExport::unreadableChapterFailsTheExport_data()
{
    QTest::addColumn<bool>("singleFile");
    QTest::addColumn<bool>("wrongKey");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("files"); // what the export folder holds afterwards
    // A single file stops at the first unreadable chapter and names only that one: 甲 when just its
    // text is damaged, 相关 when no text can be read. The earlier file must keep its content.
    QTest::newRow("one file, damaged blob") << true << false << "读取章节【甲】失败" << QStringList{"书.txt=旧的内容"};
    QTest::newRow("one file, wrong key") << true << true << "读取章节【相关】失败" << QStringList{"书.txt=旧的内容"};
    QTest::newRow("per chapter, damaged blob")
        << false << false << "读取章节【甲】失败\n"
        << QStringList{"书/", "书/作品相关/", "书/作品相关/相关.txt=相关的字", "书/第一卷/", "书/第二卷/", "书/默认大纲/",
                       "书/第二卷/乙.txt=乙的字", "书.txt=旧的内容"};
    // Per chapter, each unreadable text adds a line to the message and gets no file, not even an
    // empty one, while the volume folders are made all the same.
    QTest::newRow("per chapter, wrong key")
        << false << true << "读取章节【相关】失败\n读取章节【甲】失败\n读取章节【乙】失败\n"
        << QStringList{"书/", "书/作品相关/", "书/第一卷/", "书/第二卷/", "书/默认大纲/", "书.txt=旧的内容"};
}

// A chapter that cannot be read is never exported as an empty one reported as done.
void TestTxtExport::unreadableChapterFailsTheExport()
{
    QFETCH(bool, singleFile);
    QFETCH(bool, wrongKey);
    QFETCH(QString, message);
    QFETCH(QStringList, files);
    const QSharedPointer<OneBook> book = smallBook();
    const QTemporaryDir target;
    writeBytes(target.filePath("书.txt"), "旧的内容");
    if (wrongKey) {
        // The texts were stored under the test key when smallBook ran, so changing the key only
        // now makes all three unreadable.
        qputenv("GAVRO_CHAPTER_KEY", QByteArray(32, 'k').toBase64());
    } else {
        // Replaces the stored text of 甲 alone with 48 random bytes, so the other chapters stay
        // readable. The row count proves that the chapter was found.
        QSqlQuery damaged = book->getMaster().execSql(
            "update GvText set text = randomblob(48) where id = (select textId from GvChapter where name = '甲')");
        QCOMPARE(damaged.numRowsAffected(), 1);
    }

    ExportResult result;
    exportTxt(singleFile ? target.filePath("书.txt") : target.path(), book, singleFile, result);
    // Restored before the checks: a failing one returns at once and would leave the wrong key to
    // the rows that follow.
    useTestKey();
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    // The rows list the files in reading order; tree returns them sorted.
    files.sort();
    QCOMPARE(tree(target.path()), files);
}

QTEST_MAIN(TestTxtExport)
#include "tst_txtexport.moc"
