/*
 * Runs ChapterDocxMaker on files in temporary folders and inspects what it wrote by reading the
 * package back as a list of zip entries. The success tests go through make() with a title and a
 * text, then compare the paragraphs of the body, its raw markup, or the other entries with the
 * template's. The failure test swaps in a template or an output path that must stop make(), and
 * checks the start of errorMessage(). Row data comes from the _data functions, which Qt Test runs
 * before the test of the same name.
 */
#include "books/chapterdocxmaker.h"
#include "zipentries.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

namespace {

// The one entry make() may change; otherEntriesCopied() compares the content of the rest byte for
// byte with the template.
const QString DOCUMENT = QStringLiteral("word/document.xml");

// The text of every paragraph of the document body, the title's first.
QStringList paragraphs(const QByteArray& document)
{
    return elementTexts(document, "w:p");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is closed when this object leaves scope, so the bytes are on disk before a caller
    // hands the path to the maker.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The success tests share one folder, so each test, and each row of document(), needs a file name
// of its own; failures() makes a fresh folder per row.
class TestChapterDocxMaker : public QObject
{
    Q_OBJECT
private slots:
    void shippedTemplate();
    void document_data();
    void document();
    void otherEntriesCopied();
    void replacesExistingFile();
    void failures_data();
    void failures();

private:
    QTemporaryDir dir;
};

void TestChapterDocxMaker::shippedTemplate()
{
    const QList<ZipEntry> entries = readZip(ChapterDocxMaker::defaultTemplatePath());
    // Without this check an unreadable template would give an empty list, and the loop below would
    // pass without testing anything.
    QVERIFY(!entries.isEmpty());
    for (const ZipEntry& entry : entries) {
        QVERIFY2(xmlError(entry.data).isEmpty(), qPrintable(entry.name));
    }
    // Each placeholder is the whole text of one run, so word processors and the paragraph
    // markup see it as one piece; the content paragraph carries no formatting of its own,
    // so every paragraph made from it looks alike.
    const QByteArray document = entryData(entries, DOCUMENT);
    QCOMPARE(elementTexts(document, "w:t"), QStringList({"{title}", "{content}"}));
    QVERIFY(document.contains("<w:p><w:r><w:t xml:space=\"preserve\">{content}</w:t></w:r></w:p>"));
    QVERIFY(document.contains("<w:t xml:space=\"preserve\">{title}</w:t>"));
    const QByteArray styles = entryData(entries, "word/styles.xml");
    // The content paragraph has no formatting of its own, so its first-line indent has to come
    // from the style sheet.
    QVERIFY(styles.contains("w:firstLineChars=\"200\""));
    QVERIFY(styles.contains("w:eastAsia=\""));
}

void TestChapterDocxMaker::document_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one line") << "第一章" << "正文" << QStringList({"第一章", "正文"});
    // Each line feed ends a paragraph, even the last one: four line feeds give five paragraphs,
    // two of them empty, after the title's.
    QTest::newRow("lines") << "t" << "a\nb\n\nc\n" << QStringList({"t", "a", "b", "", "c", ""});
    // Empty content still yields one empty paragraph, so the body never has fewer than two.
    QTest::newRow("empty") << "" << "" << QStringList({"", ""});
    QTest::newRow("leading blanks kept") << " t" << "  甲\n\t乙" << QStringList({" t", "  甲", "\t乙"});
    QTest::newRow("markup characters") << "A&B<C>\"D" << "x<y & \"z\" >" << QStringList({"A&B<C>\"D", "x<y & \"z\" >"});
    // The forbidden characters vanish without a substitute. 0xD800 is half of a surrogate pair and
    // goes too, because the letter after it does not complete the pair.
    QTest::newRow("characters XML forbids") << QString("a") + QChar(0x08) + "b"
                                            << QString("c") + QChar(0x0C) + QChar(0xFFFF) + QChar(0xD800) + "d"
                                            << QStringList({"ab", "cd"});
    // Inserted text must not be searched for placeholders again: a title reading {content} stays
    // as typed instead of being filled with the chapter.
    QTest::newRow("placeholders as text") << "{content}" << "{title}\n{content}"
                                          << QStringList({"{content}", "{title}", "{content}"});
}

void TestChapterDocxMaker::document()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QStringList, expected);
    const QString path = dir.filePath(QString("%1.docx").arg(QTest::currentDataTag()));
    ChapterDocxMaker maker(path);
    QVERIFY2(maker.make(title, content), qPrintable(maker.errorMessage()));
    const QByteArray document = entryData(readZip(path), DOCUMENT);
    QVERIFY2(xmlError(document).isEmpty(), qPrintable(xmlError(document)));
    // Compared as parsed text, so escaped markup characters count as the characters they stand
    // for; the raw markup is checked separately below.
    QCOMPARE(paragraphs(document), expected);
    // Every paragraph but the title's looks the same: no own formatting, spaces kept.
    QCOMPARE(document.count("<w:p><w:r><w:t xml:space=\"preserve\">"), expected.size() - 1);
}

void TestChapterDocxMaker::otherEntriesCopied()
{
    const QString path = dir.filePath("copy.docx");
    ChapterDocxMaker maker(path);
    QVERIFY(maker.make("t", "a\r\nb"));
    const QList<ZipEntry> source = readZip(ChapterDocxMaker::defaultTemplatePath());
    const QList<ZipEntry> output = readZip(path);
    // Same names in the same order, which is what lets the loop pair the entries by index.
    QCOMPARE(entryNames(output), entryNames(source));
    for (qsizetype i = 0; i < output.size(); ++i) {
        // No time stamp, attributes or extra fields are carried into the output, so these values
        // hold whatever the template's own entries contain.
        QCOMPARE(output[i].method, Z_DEFLATED);
        QCOMPARE(output[i].centralExtra, 0);
        QCOMPARE(output[i].localExtra, 0);
        QCOMPARE(output[i].dosDate, 0u);
        QCOMPARE(output[i].externalAttributes, 0u);
        if (output[i].name != DOCUMENT) {
            QCOMPARE(output[i].data, source[i].data);
        }
    }
    // A carriage return stays in the paragraph its line feed ends.
    QVERIFY(entryData(output, DOCUMENT).contains("a\r</w:t></w:r></w:p>"));
}

void TestChapterDocxMaker::replacesExistingFile()
{
    const QString path = dir.filePath("existing.docx");
    // The old content is no zip package and is large, so the new one reads back correctly only if
    // it really took the old file's place.
    writeFile(path, QByteArray(100000, 'x'));
    ChapterDocxMaker maker(path);
    QVERIFY(maker.make("新", "文"));
    QCOMPARE(paragraphs(entryData(readZip(path), DOCUMENT)), QStringList({"新", "文"}));
}

// Each row breaks one thing and names the message expected for it. The damaged templates are
// derived from the shipped one or built by hand, so no broken files need to be kept beside the
// tests.
void TestChapterDocxMaker::failures_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("templateBytes");
    QTest::addColumn<QString>("message");

    QFile shipped(ChapterDocxMaker::defaultTemplatePath());
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray good = shipped.readAll();
    // The first entry's compressed data starts after its 30-byte local header and name.
    QByteArray damaged = good;
    // A zip local header stores the name length at offset 26 and the extra field length at 28,
    // both as little-endian 16-bit numbers. A 19-byte name without extra field would put the data
    // at 30 + 19 = 49.
    const int dataStart = 30 + qFromLittleEndian<quint16>(good.constData() + 26)
        + qFromLittleEndian<quint16>(good.constData() + 28);
    // XOR with a nonzero mask changes every byte it touches. Headers and directory stay intact, so
    // the entry is still found and the error appears only when its data is read.
    for (int i = dataStart; i < dataStart + 40; ++i) {
        damaged[i] = char(damaged[i] ^ 0x5A);
    }
    // An end record announcing one entry whose directory record is not there.
    const QByteArray brokenDirectory = QByteArray(46, '\0')
        + QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\x2e\0\0\0\0\0\0\0\0\0", 22);

    // Empty bytes tell failures() not to write a template at all.
    QTest::newRow("missing template") << "out.docx" << QByteArray() << "打开 docx.data 失败";
    // The end record places a 46-byte directory at offset 0, where there are only zeros, so
    // looking up the first entry fails.
    QTest::newRow("template without first entry") << "out.docx" << brokenDirectory << "调用 unzGoToFirstFile 失败";
    QTest::newRow("damaged template") << "out.docx" << damaged << "读取 docx.data 失败";
    QTest::newRow("no such folder") << "missing/out.docx" << good << "创建docx文件失败";
    // The path names a folder that is not empty, so it cannot be removed like an old file. The
    // message goes on after the comma, which is why failures() compares only its start.
    QTest::newRow("folder in the way") << "folder" << good << "删除现有文件失败, ";
}

void TestChapterDocxMaker::failures()
{
    QFETCH(QString, output);
    QFETCH(QByteArray, templateBytes);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString templatePath = work.filePath("docx.data");
    if (!templateBytes.isEmpty()) {
        writeFile(templatePath, templateBytes);
    }
    // Makes both levels: "folder" is the obstacle and "inside" keeps it from being empty.
    QVERIFY(QDir(work.path()).mkpath("folder/inside"));
    const QString path = work.filePath(output);
    ChapterDocxMaker maker(path, templatePath);
    QVERIFY(!maker.make("t", "c"));
    QVERIFY2(maker.errorMessage().startsWith(message), qPrintable(maker.errorMessage()));
    // A failure leaves no document behind (the folder in the way stays as it was).
    QCOMPARE(QFileInfo(path).isFile(), false);
}

QTEST_GUILESS_MAIN(TestChapterDocxMaker)
#include "tst_chapterdocxmaker.moc"
