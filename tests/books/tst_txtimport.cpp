/*
 * Writes small text files, runs the TXT import on them through importTxt and compares the
 * resulting book, the finish message, the signals and the log. The cases cover how lines are split
 * into volumes and chapters, how the encoding is found, how overlong texts are cut, and what
 * remains after a failure. Expected books are written in the notation of dumpBook. Source files
 * stay in dir for the whole run, while cleanup removes the books after each test function and data
 * row. Tests that spoil the chapter key restore it before checking anything.
 */
#include "txttest.h"

#include "core/constants.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

// The mark at the start is written only when bom is set. The encoding is looked up by name because
// GB18030 is not among the values of QStringConverter's own enumeration.
QByteArray encoded(const char* encoding, const QString& text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

} // namespace

class TestTxtImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void headings_data();
    void headings();
    void encodings_data();
    void encodings();
    void fewDamagedBytes_data();
    void fewDamagedBytes();
    void overlongText_data();
    void overlongText();
    void bookName_data();
    void bookName();
    void signalsAndStatus();
    void progressIsThrottled();
    void unreadableFiles_data();
    void unreadableFiles();
    void failureKeepsWhatWasStored();
    void fullDiskMakesNoBook();
    void unfinishedImportShowsWhenOpened();

private:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

void TestTxtImport::initTestCase()
{
    useTestKey();
    QVERIFY(dir.isValid());
}

void TestTxtImport::cleanup()
{
    QDir(Constants::getBookDataPath()).removeRecursively();
}

// In the expected books "|" ends each stored line, the last one included, even if the file has no
// line feed there. 默认卷 with 默认章节 comes first in every book and takes the lines before the first
// heading; it stays, empty, when there are none.
void TestTxtImport::headings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("book");
    QTest::newRow("no headings") << "甲\n乙\n\n丙" << "默认卷{默认章节=甲|乙||丙|}";
    // An empty file still counts as one empty line, hence the single "|". The rows where 默认章节 has
    // nothing behind the "=" begin with a heading instead.
    QTest::newRow("empty file") << "" << "默认卷{默认章节=|}";
    // Blanks around a heading are removed and runs inside it shrink to one space. 前言 is no heading
    // and stays text.
    QTest::newRow("blanks in a heading") << "前言\n  第三章   初见  \n正文"
                                         << "默认卷{默认章节=前言|,第三章 初见=正文|}";
    QTest::newRow("chapter forms") << "楔子\n甲\n第十节\n第2话 乙\n序章 起"
                                   << "默认卷{默认章节=,楔子=甲|,第十节=,第2话 乙=,序章 起=}";
    // The number form is found anywhere in a line, and the whole line becomes the chapter's name.
    QTest::newRow("chapter heading inside a line") << "他说第三章很好\n甲"
                                                   << "默认卷{默认章节=,他说第三章很好=甲|}";
    // Unlike the number form, 序章 and 楔子 count only as the very first characters: a leading blank
    // is enough to make the line text, and that blank is kept.
    QTest::newRow("序章 only at the start") << " 序章\n楔子在后\n前面的楔子"
                                          << "默认卷{默认章节= 序章|,楔子在后=前面的楔子|}";
    // The limit is on the length of the line: 第一章 has 3 characters, so 3 + 48 = 51 is text and, in
    // the next row, 3 + 47 = 50 is still a heading.
    QTest::newRow("51 characters are text") << "第一章" + QString(48, u'字') + "\n第二章"
                                            << "默认卷{默认章节=第一章" + QString(48, u'字') + "|,第二章=}";
    QTest::newRow("50 characters are a heading") << "第一章" + QString(47, u'字')
                                                 << "默认卷{默认章节=,第一章" + QString(47, u'字') + "=}";
    // A volume whose first line is a chapter heading gets no 默认章节 of its own; only 默认卷 has one
    // regardless.
    QTest::newRow("volumes and chapters")
        << "第一卷 风起\n第一章 甲\n一\n第二章 乙\n二\n第二卷   云涌\n第三章 丙\n三"
        << "默认卷{默认章节=} 第一卷 风起{第一章 甲=一|,第二章 乙=二|} 第二卷 云涌{第三章 丙=三|}";
    // The second 第一卷 opens no new volume and does not rename the first. It does close 第一章, so 卷内
    // goes to a 默认章节 in the same volume and not to the end of 第一章.
    QTest::newRow("repeated volume number ends the chapter")
        << "第一卷 风起\n第一章 甲\n一\n第一卷\n卷内\n第二章 乙\n二"
        << "默认卷{默认章节=} 第一卷 风起{第一章 甲=一|,默认章节=卷内|,第二章 乙=二|}";
    // One line can open both a volume and a chapter; each gets the whole line as its name.
    QTest::newRow("volume and chapter in one line") << "第一卷\n第一章\n一\n第二卷 第五章\n五"
                                                    << "默认卷{默认章节=} 第一卷{第一章=一|} 第二卷 第五章{第二卷 第五章=五|}";
    // Text between a volume heading and its first chapter goes to a 默认章节 of that volume, with its
    // empty line kept.
    QTest::newRow("volume introduction is kept") << "第一卷 风起\n这是卷首语\n\n第一章 开始\n正文"
                                                 << "默认卷{默认章节=} 第一卷 风起{默认章节=这是卷首语||,第一章 开始=正文|}";
    // If those lines hold nothing but blanks, no chapter is made for them.
    QTest::newRow("blank volume introduction is dropped") << "第一卷\n\n \n第一章\n正文"
                                                          << "默认卷{默认章节=} 第一卷{第一章=正文|}";
    QTest::newRow("introduction of the last volume") << "第一章\n一\n第二卷\n完"
                                                     << "默认卷{默认章节=,第一章=一|} 第二卷{默认章节=完|}";
    // Lines are split at the line feed, so the carriage return stays in the text, while a heading
    // loses it along with its other blanks at the end. The line feed at the end of the file leaves
    // an empty last line, which gives the second "|".
    QTest::newRow("CRLF lines") << "第一卷 甲\r\n第一章 乙\r\n正文\r\n"
                                << "默认卷{默认章节=} 第一卷 甲{第一章 乙=正文\\r||}";
    QTest::newRow("text ends with a heading") << "甲\n第一章" << "默认卷{默认章节=甲|,第一章=}";
    QTest::newRow("CR lines") << "第一卷 甲\r第一章 乙\r正文\r\r二\r"
                              << "默认卷{默认章节=} 第一卷 甲{第一章 乙=正文||二||}";
    // A carriage return on its own ends a line; one in front of a line feed is kept as part of the
    // text. The four lines are therefore 甲, 乙 with its carriage return, 丙 and 丁.
    QTest::newRow("CR, CRLF and LF mixed") << "甲\r乙\r\n丙\n丁" << "默认卷{默认章节=甲|乙\\r|丙|丁|}";
}

void TestTxtImport::headings()
{
    QFETCH(QString, text);
    QFETCH(QString, book);
    writeBytes(file("书.txt"), text.toUtf8());
    ImportResult result;
    importTxt(file("书.txt"), result);
    QVERIFY(result.ok);
    QCOMPARE(result.message, "完成");
    QCOMPARE(dumpBook(result.book), book);
}

void TestTxtImport::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result"); // the book, or the refusal
    // The character 𠀀 takes two UTF-16 units and four bytes in UTF-8, so a decoder that handles
    // only short forms would spoil the text.
    const QString text = "第一章 开始\n你好，𠀀世界";
    const QString book = "默认卷{默认章节=,第一章 开始=你好，𠀀世界|}";
    QTest::newRow("UTF-8") << text.toUtf8() << true << book;
    QTest::newRow("UTF-8 with BOM") << encoded("UTF-8", text, true) << true << book;
    QTest::newRow("UTF-16LE") << encoded("UTF-16LE", text, true) << true << book;
    QTest::newRow("UTF-16BE") << encoded("UTF-16BE", text, true) << true << book;
    QTest::newRow("UTF-32LE") << encoded("UTF-32LE", text, true) << true << book;
    QTest::newRow("UTF-32BE") << encoded("UTF-32BE", text, true) << true << book;
    QTest::newRow("GB18030") << encoded("GB18030", text, false) << true << book;
    // A NUL after 70000 letters does not make the file binary, unlike the one at the eighth byte
    // of the "binary" row. The text is also long enough to be cut: 60000 letters, then 10000 with
    // the NUL.
    QTest::newRow("NUL late in a big file")
        << QByteArray(70000, 'a') + QByteArray(1, '\0') << true
        << "默认卷{默认章节=" + QString(60000, 'a') + ",默认章节（2）=" + QString(10000, 'a') + QChar(0) + "|}";
    QTest::newRow("undecodable") << QByteArray("abc\xff\x80") << false << "文件编码无法识别";
    // A mark alone does not settle the encoding; the bytes after it have to decode as well.
    QTest::newRow("bad UTF-8 after a BOM") << QByteArray("\xef\xbb\xbf\xff\xff") << false << "文件编码无法识别";
    // The NULs are added as a separate array because a QByteArray made from a literal ends at the
    // first NUL.
    QTest::newRow("binary") << QByteArray("GIF89a\x01") + QByteArray(3, '\0') + "text" << false << "不是文本文件";
}

void TestTxtImport::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    writeBytes(file("enc.txt"), bytes);
    // Set up before the import starts, so that the warning logged on the import's thread is
    // caught.
    const LogCapture log;
    ImportResult imported;
    importTxt(file("enc.txt"), imported);
    QCOMPARE(imported.ok, ok);
    if (ok) {
        QCOMPARE(imported.message, "完成");
        QCOMPARE(dumpBook(imported.book), result);
    } else {
        QCOMPARE(imported.message, result);
        QVERIFY(!imported.book);
        // A refused file is turned down before a book exists: no signal announces one and user 42,
        // the default of importTxt, has no book file.
        QCOMPARE(imported.created, 0);
        QVERIFY(BookManager::getAllBookFile(42).isEmpty());
        // Also when nobody sees the shelf's toast (the program ends with the import).
        QCOMPARE(log.captured(QtWarningMsg),
                 QStringList{"CreateBookFromTxtThread::run: no book made from " + file("enc.txt") + ": " + result});
    }
}

void TestTxtImport::overlongText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("sizes"); // of the chapter texts in order
    const QString line = QString(99, u'字') + '\n';
    // 1300 lines of 100 characters make 130000, and the empty line after the last line feed adds
    // one more: 60000 + 60000 + 10001.
    QTest::newRow("lines") << line.repeated(1300) << QList<int>{60000, 60000, 10001};
    QTest::newRow("one long line") << QString(130000, u'字') << QList<int>{60000, 60000, 10001};
    QString pairs = QString(59999, 'a') + QString::fromUtf8("\xF0\xA0\x80\x80") + "b";
    // The pair would occupy units 60000 and 60001, and a cut at 60000 would split it. The cut
    // moves one unit forward, leaving 59999, and the rest is the pair, "b" and the line feed, 4
    // units.
    QTest::newRow("surrogate pair at the cut") << pairs << QList<int>{59999, 4};
    // With its line feed the text is exactly 60000 long and must not be followed by an empty
    // second chapter.
    QTest::newRow("exactly one chapter") << QString(59999, 'a') << QList<int>{60000};
}

void TestTxtImport::overlongText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, sizes);
    writeBytes(file("长.txt"), ("第一章 长\n" + text).toUtf8());
    ImportResult result;
    importTxt(file("长.txt"), result);
    QVERIFY(result.ok);
    QSharedPointer<OneSubsection> volume = result.book->getSubs().last();
    // The heading is the first line, so everything is in 默认卷, and the chapter skipped here is its
    // empty 默认章节.
    const QList<QSharedPointer<OneChapter>> chapters = volume->getChapters().mid(1);
    QStringList names;
    QList<int> stored;
    QString joined;
    for (const QSharedPointer<OneChapter>& chapter : chapters) {
        names << chapter->name();
        stored << chapter->getText().size();
        joined += chapter->getText();
    }
    QStringList expected{"第一章 长"};
    // The first part keeps the plain name and numbering starts at 2 with the second.
    for (int i = 2; i <= sizes.size(); ++i) {
        expected << QString("第一章 长（%1）").arg(i);
    }
    QCOMPARE(names, expected);
    QCOMPARE(stored, sizes);
    // Cutting loses and adds nothing; the extra line feed is the one that the import puts behind
    // the last line.
    QCOMPARE(joined, text + '\n');
}

void TestTxtImport::fewDamagedBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // the finish message, or the refusal
    QTest::addColumn<QString>("book");
    // 100 characters with the line feed, which makes the share of damaged ones easy to count.
    const QByteArray line = QString(99, u'字').toUtf8() + '\n';
    const QString text = QString(99, u'字') + '|';
    // Two damaged bytes among some 300 characters are below one in 100. Each is replaced where it
    // stood, here at the start of the second and third lines.
    QTest::newRow("two damaged bytes")
        << line + "\xff" + line + "\xfe" + line << "完成，2个无法识别的字符已替换为“\uFFFD”"
        << "默认卷{默认章节=" + text + "\uFFFD" + text + "\uFFFD" + text + "|}";
    // The book shows two replacement characters, but only the one made from a damaged byte is
    // counted in the message.
    QTest::newRow("a U+FFFD of the file's own is no damage")
        << line + "\xEF\xBF\xBD" + line + "\xff" << "完成，1个无法识别的字符已替换为“\uFFFD”"
        << "默认卷{默认章节=" + text + "\uFFFD" + text + "\uFFFD|}";
    // One damaged byte after 100 good characters is 1 in 101, just within the limit.
    QTest::newRow("damaged after a UTF-8 mark") << "\xEF\xBB\xBF" + line + "\xff"
                                                << "完成，1个无法识别的字符已替换为“\uFFFD”"
                                                << "默认卷{默认章节=" + text + "\uFFFD|}";
    // Two damaged of five characters are too many. The empty book column tells the test to expect
    // a refusal.
    QTest::newRow("more than one in 100") << QByteArray("甲\xff乙\xfe丙") << "文件编码无法识别" << QString();
}

void TestTxtImport::fewDamagedBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QString, book);
    writeBytes(file("损.txt"), bytes);
    ImportResult result;
    importTxt(file("损.txt"), result);
    QCOMPARE(result.message, message);
    QCOMPARE(result.ok, !book.isEmpty());
    if (result.ok) {
        QCOMPARE(dumpBook(result.book), book);
    }
}

void TestTxtImport::bookName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("bookName");
    // The suffix is removed repeatedly, but only in lower case: 书.TXT.txt loses its last part and
    // keeps ".TXT".
    QTest::newRow("suffix twice") << "书.txt.txt" << "书";
    QTest::newRow("dot inside") << "a.b.txt" << "a.b";
    QTest::newRow("suffix case") << "书.TXT.txt" << "书.TXT";
    QTest::newRow("no suffix") << "无后缀" << "无后缀";
    // If nothing usable is left of the file name, the book is called 未命名. The next row gets there
    // because question marks are dropped from book names, so it needs a file system that accepts
    // them.
    QTest::newRow("only the suffix") << ".txt" << "未命名";
    QTest::newRow("only rejected characters") << "??.txt" << "未命名";
}

void TestTxtImport::bookName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, bookName);
    writeBytes(file(fileName), "正文");
    ImportResult result;
    importTxt(file(fileName), result);
    QVERIFY(result.ok);
    QCOMPARE(result.book->getBookName(), bookName);
}

void TestTxtImport::signalsAndStatus()
{
    writeBytes(file("书.txt"), "第一卷 风起\n第一章 甲\n一\n\n第二章 乙\n二");
    ImportResult result;
    // User and group differ from the defaults of importTxt, so a value not passed on would be
    // noticed below.
    importTxt(file("书.txt"), result, 77, "都市");
    QVERIFY(result.ok);
    QCOMPARE(result.created, 1);
    // One report per line; a heading's own report repeats its line's (unless the throttle
    // drops it).
    QStringList reports;
    for (qsizetype i = 0; i < result.fractions.size(); ++i) {
        // The file has six lines, so the fraction times 6 gives back the index of the line, from 0
        // to 5.
        const QString report = QString("%1 %2").arg(result.fractions.at(i) * 6).arg(result.lines.at(i));
        if (reports.isEmpty() || reports.last() != report) {
            reports << report;
        }
    }
    QCOMPARE(reports, (QStringList{"0 第一卷 风起", "1 第一章 甲", "2 一", "3 ", "4 第二章 乙", "5 二"}));

    const BookItemData status = result.book->getItemData();
    QCOMPARE(status.operation, "导入TXT");
    QVERIFY(status.busy);
    // The status kept in the book follows the headings, not every line: it stays at 第二章 乙, index 4
    // of 6, although 二 was reported after it. It is also still busy once the import has finished.
    QCOMPARE(status.message, "第二章 乙");
    QCOMPARE(status.progress, 4 / 6.f);

    const QStringList files = BookManager::getAllBookFile(77);
    QCOMPARE(files, QStringList{result.book->getFile()->fileName()});
    QCOMPARE(result.book->getUserId(), 77);
    QCOMPARE(result.book->getBookGroup(), "都市");
    // Only 一 and 二 count as words; headings and the empty line do not.
    QCOMPARE(result.book->getAllWordCount(true), 2);
    // The chain of links is stored as the lists order it.
    QCOMPARE(storedSubs(*result.book), "作品相关 默认卷 第一卷 风起");
}

void TestTxtImport::progressIsThrottled()
{
    const int lines = 20000;
    QString text;
    for (int i = 0; i < lines; ++i) {
        // Every hundredth line is a chapter heading, 第1章 to 第200章; the 行 lines between them are
        // text.
        text += i % 100 == 0 ? QString("第%1章\n").arg(i / 100 + 1) : QString("第%1行\n").arg(i);
    }
    writeBytes(file("多.txt"), text.toUtf8());
    QElapsedTimer timer;
    timer.start();
    ImportResult result;
    importTxt(file("多.txt"), result);
    const qint64 millis = timer.elapsed();
    QVERIFY(result.ok);
    QCOMPARE(result.fractions.first(), 0.f);
    // The line feed after the last line adds an empty line, so there are 20001 in all and the last
    // one has index 20000.
    QCOMPARE(result.fractions.last(), float(lines) / float(lines + 1));
    QVERIFY(std::is_sorted(result.fractions.cbegin(), result.fractions.cend()));
    // At most one report per 0.5 % of the lines and one per 50 ms besides.
    QVERIFY2(result.fractions.size() <= 202 + millis / 50, qPrintable(QString::number(result.fractions.size())));
    // The 200 headings and the 默认章节 that comes before them.
    QCOMPARE(result.book->getSubs().last()->getChapters().size(), 201);
}

void TestTxtImport::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "没有.txt" << "文件不存在";
    // The path exists, so this fails later than the missing file, on opening. The system's reason
    // follows the colon, which is why only the start of the message is compared.
    QTest::newRow("folder") << "文件夹.txt" << "文件打开失败：";
}

void TestTxtImport::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QDir(dir.path()).mkdir("文件夹.txt");
    const LogCapture log;
    ImportResult result;
    importTxt(file(name), result);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.startsWith(message), qPrintable(result.message));
    QVERIFY(!result.book);
    QCOMPARE(result.created, 0);
    QCOMPARE(log.captured(QtWarningMsg),
             QStringList{"CreateBookFromTxtThread::run: no book made from " + file(name) + ": " + result.message});
}

void TestTxtImport::failureKeepsWhatWasStored()
{
    writeBytes(file("坏.txt"), "第一章 甲\n正文");
    qputenv("GAVRO_CHAPTER_KEY", "not a key"); // no text can be stored
    const LogCapture log;
    ImportResult result;
    importTxt(file("坏.txt"), result);
    // Put back before the first check, since a failing check returns and would leave later tests
    // without a usable key.
    useTestKey();
    QVERIFY(!result.ok);
    QCOMPARE(result.message, "创建失败：保存章节失败");
    // The failure comes after the book was made and announced, so the book is handed over, unlike
    // with a file that is refused.
    QVERIFY(result.book);
    QCOMPARE(log.count(QtCriticalMsg, "CreateBookFromTxtThread::run: \"保存章节失败\""), 1);
    // The open batch was rolled back, and the lists hold what the file kept.
    QCOMPARE(names(result.book->getCacheSubs(false)), "作品相关 默认卷");
    QCOMPARE(names(result.book->getCacheSubs(false).last()->getCacheChapters(false)), "默认章节");
    // Neither 第一章 甲 nor its text is left, only the volume and the empty chapter that every import
    // starts with.
    QCOMPARE(dumpBook(result.book), "默认卷{默认章节=}");
}

// On a full disk the import ends at once without a book: the new file is closed with no
// close refused behind the import's own work, and nothing of it stays.
void TestTxtImport::fullDiskMakesNoBook()
{
    // Written before the limit is set, as the limit would stop this write too.
    writeBytes(file("满.txt"), "第一章 甲\n正文");
    const LogCapture log;
    ImportResult result;
    {
        // Held in a block of its own so that it ends with the import and does not affect the
        // checks.
        const FileSizeLimit full(0);
        importTxt(file("满.txt"), result);
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.message, "创建失败：书籍文件创建失败");
    QVERIFY(!result.book);
    QCOMPARE(result.created, 0);
    QCOMPARE(log.captured(QtWarningMsg).filter("not closed"), QStringList());
    // Hidden entries are included so that any leftover of the new book counts. 42 is the default
    // user of importTxt.
    QCOMPARE(QDir(Constants::getBookDataPath() + "42").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The book is marked unfinished while the import runs: a completed import clears the mark,
// and a book whose import stopped half way (here by a failure, as by a crash) says so in
// its status when it is opened again.
void TestTxtImport::unfinishedImportShowsWhenOpened()
{
    writeBytes(file("好.txt"), "第一章 甲\n正文");
    ImportResult done;
    importTxt(file("好.txt"), done);
    QVERIFY(done.ok);
    writeBytes(file("坏.txt"), "第一章 甲\n正文");
    // Set only after the first import is done, so that just the second one fails.
    qputenv("GAVRO_CHAPTER_KEY", "not a key");
    ImportResult failed;
    importTxt(file("坏.txt"), failed);
    useTestKey();
    QVERIFY(!failed.ok);

    const QString donePath = done.book->getFile()->fileName();
    const QString failedPath = failed.book->getFile()->fileName();
    // The results hold the test's references to both books. They are dropped so that opening the
    // files below has to find the mark in what was stored.
    done.book.reset();
    failed.book.reset();
    const QSharedPointer<OneBook> complete = BookManager::openOneBook(QFile(donePath));
    const QSharedPointer<OneBook> partial = BookManager::openOneBook(QFile(failedPath));
    QVERIFY(complete->getItemData().errorText.isEmpty());
    QCOMPARE(partial->getItemData().operation, "导入TXT");
    QCOMPARE(partial->getItemData().errorText, "● 导入TXT未完成，书中内容可能不全\n");
    // Unfinished is shown as an error, not as work in progress, since no import is running on the
    // book any more.
    QVERIFY(!partial->getItemData().busy);
}

QTEST_MAIN(TestTxtImport)
#include "tst_txtimport.moc"
