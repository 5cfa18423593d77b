/*
 * Writes small books with EpubMaker, reads them back as zip entries and checks the package layout,
 * the chapter pages, the table of contents and the metadata. A book is made by open(), then any
 * cover, volumes and chapters, then close(); only after that is the file read. Ids tie the parts
 * together: the package file lists each page under an id, and the reading order and the table of
 * contents refer to the same ids. Failure rows carry small functions that drive a maker into an
 * error, after which the same maker must still produce a book. The last test hands a finished book
 * to the external epubcheck tool when it is installed.
 */
#include "books/epubmaker.h"
#include "zipentries.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Scenario = bool (*)(EpubMaker&);

// Leaves subject and type unset; bookInformation() fills in every field itself.
EpubMaker::EpubInfo sampleInfo()
{
    EpubMaker::EpubInfo info;
    info.title = QStringLiteral("星河");
    info.creator = QStringLiteral("作者甲");
    info.description = QStringLiteral("一本书。");
    info.contributor = QStringLiteral("Gavro写作PC端");
    info.publisher = QStringLiteral("https://example.invalid/");
    info.language = QStringLiteral("zh-CN");
    return info;
}

// The same pixels and settings give the same bytes on each call, so structure() can call this
// again to get the expected image. QImage, unlike QPixmap, works without a GUI application.
QByteArray coverPng()
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return png;
}

// Counter: volume sub1 takes 1, its chapters 2 and 3, the empty volume 4, the
// top-level chapter 5.
bool writeSampleBook(const QString& path, bool cover)
{
    // The chain stops at the first step that fails, so true means that the book was also closed
    // and can be read.
    EpubMaker maker(path, sampleInfo());
    return maker.open() && (!cover || maker.addCover(coverPng()))
        && maker.addSub(QStringLiteral("sub1"), QStringLiteral("第一卷"), QString())
        && maker.addChapter(QStringLiteral("第一章"), QStringLiteral("甲\n乙"), QStringLiteral("sub1"))
        && maker.addChapter(QStringLiteral("第二章"), QString(), QStringLiteral("sub1"))
        && maker.addSub(QStringLiteral("sub2"), QStringLiteral("空卷"), QString())
        && maker.addChapter(QStringLiteral("尾声"), QStringLiteral("完"), QString())
        && maker.close();
}

// "id playOrder src depth" for every navPoint of the table of contents.
QStringList navPoints(const QByteArray& ncx)
{
    QStringList points;
    // A stack of the navPoints around the current position; its size is the depth. With the sample
    // book, sub1 is met at size 1 and gives "sub1 2 text/ch2.html 1"; ch2 is then pushed inside it
    // and gives "ch2 2 text/ch2.html 2".
    QStringList open;
    QXmlStreamReader reader(ncx);
    // atEnd() also turns true after a parse error, so malformed input ends the loop with the
    // points found so far.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"navPoint") {
            open << reader.attributes().value("id").toString() + ' '
                    + reader.attributes().value("playOrder").toString();
        } else if (reader.isEndElement() && reader.name() == u"navPoint") {
            open.removeLast();
        } else if (reader.isStartElement() && reader.name() == u"content" && !open.isEmpty()) {
            // A point is recorded when its content element is met, not when it closes. Since that
            // element stands before the nested points, a volume is listed ahead of its chapters.
            points << open.last() + ' ' + reader.attributes().value("src").toString() + ' '
                    + QString::number(open.size());
        }
    }
    return points;
}

QString metaContent(const QByteArray& ncx, const QString& name)
{
    // Pairs names and contents by position, which needs both attributes on every meta element. For
    // an unknown name indexOf() gives -1 and value() then returns an empty string.
    const QStringList names = attributeValues(ncx, "meta", "name");
    return attributeValues(ncx, "meta", "content").value(names.indexOf(name));
}

} // namespace

// Lets the function pointer travel through the QVariant storage behind addColumn() and QFETCH. The
// macro has to stand outside any namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(Scenario)

class TestEpubMaker : public QObject
{
    Q_OBJECT
private slots:
    void structure();
    void tableOfContents();
    void chapterPage_data();
    void chapterPage();
    void bookInformation();
    void cover_data();
    void cover();
    void failures_data();
    void failures();
    void identifiersDiffer();
    void epubcheck_data();
    void epubcheck();

private:
    // Shared by all tests of the class, so file names must differ between tests and between rows;
    // the row tag or flag is worked into the name for that.
    QTemporaryDir dir;
};

void TestEpubMaker::structure()
{
    const QString path = dir.filePath("structure.epub");
    QVERIFY(writeSampleBook(path, true));
    const QList<ZipEntry> entries = readZip(path);
    // Chapter files follow in the order they were added, and the cover page, table of contents and
    // package file come after the last one. Numbers 1 and 4 were used up by the two volumes, so no
    // ch1 or ch4 exists.
    QCOMPARE(entryNames(entries), QStringList({"mimetype", "META-INF/container.xml", "images/cover.png",
                                      "text/ch2.html", "text/ch3.html", "text/ch5.html", "text/cover.html",
                                      "toc.ncx", "content.opf"}));
    for (const ZipEntry& entry : entries) {
        // The EPUB container rules want mimetype first, uncompressed and without an extra field.
        // The media type then always starts at byte 38 of the file: 30 bytes of local header plus
        // the 8 letters of the name.
        QCOMPARE(entry.method, entry.name == "mimetype" ? 0 : Z_DEFLATED);
        QCOMPARE(entry.centralExtra, 0);
        QCOMPARE(entry.localExtra, 0);
        QCOMPARE(entry.comment, 0);
        QCOMPARE(entry.dosDate, 0u);
        QCOMPARE(entry.externalAttributes, 0u);
        // These two are plain text and an image; every other entry has to be well-formed XML.
        if (entry.name != "mimetype" && entry.name != "images/cover.png") {
            QVERIFY2(xmlError(entry.data).isEmpty(), qPrintable(entry.name + ": " + xmlError(entry.data)));
        }
    }
    QCOMPARE(entries[0].data, QByteArray("application/epub+zip"));
    QCOMPARE(entries[1].data,
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\" ?> <container version=\"1.0\" "
                   "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"> <rootfiles> <rootfile "
                   "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/> </rootfiles> "
                   "</container>"));
    QCOMPARE(entries[2].data, coverPng());
}

void TestEpubMaker::tableOfContents()
{
    const QString path = dir.filePath("toc.epub");
    QVERIFY(writeSampleBook(path, true));
    const QList<ZipEntry> entries = readZip(path);
    const QByteArray ncx = entryData(entries, "toc.ncx");
    const QByteArray opf = entryData(entries, "content.opf");
    // Play orders run 1..K over the pages in reading order; a volume shares its first
    // chapter's; the empty volume is left out.
    QCOMPARE(navPoints(ncx), QStringList({"coverPage 1 text/cover.html 1", "sub1 2 text/ch2.html 1",
                                 "ch2 2 text/ch2.html 2", "ch3 3 text/ch3.html 2", "ch5 4 text/ch5.html 1"}));
    // One text more than there are navPoints, because the first is the title of the whole book.
    // The empty volume's name must not appear.
    QCOMPARE(elementTexts(ncx, "text"), QStringList({"星河", "封面", "第一卷", "第一章", "第二章", "尾声"}));
    // Chapters inside a volume are the deepest level of the sample book: volume 1, chapter 2.
    QCOMPARE(metaContent(ncx, "dtb:depth"), QString("2"));
    // The reading order begins with the cover page, although its entry is written after the
    // chapters; the manifest checked next keeps the order of writing.
    QCOMPARE(attributeValues(opf, "itemref", "idref"), QStringList({"coverPage", "ch2", "ch3", "ch5"}));
    QCOMPARE(attributeValues(opf, "item", "id"), QStringList({"coverImg", "ch2", "ch3", "ch5", "coverPage", "ncx"}));
    QCOMPARE(attributeValues(opf, "item", "href"),
        QStringList({"images/cover.png", "text/ch2.html", "text/ch3.html", "text/ch5.html", "text/cover.html",
            "toc.ncx"}));
    // Ids, addresses and media types are compared as three parallel lists, so the same position in
    // each describes one manifest item.
    QCOMPARE(attributeValues(opf, "item", "media-type"),
        QStringList({"image/png", "application/xhtml+xml", "application/xhtml+xml", "application/xhtml+xml",
            "application/xhtml+xml", "application/x-dtbncx+xml"}));
    QCOMPARE(attributeValues(opf, "reference", "href"), QStringList({"text/cover.html"}));
}

// Title and content take separate columns for what must be shown, since the page drops characters
// XML cannot hold and splits the content into one paragraph per line.
void TestEpubMaker::chapterPage_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::newRow("lines") << "第一章" << "甲\n乙" << "第一章" << QStringList({"甲", "乙"});
    QTest::newRow("empty text") << "空" << "" << "空" << QStringList({""});
    // An empty line becomes an empty paragraph, and so does the end after a final line feed: three
    // line feeds make four paragraphs.
    QTest::newRow("blank and final lines") << "t" << "a\n\nb\n" << "t" << QStringList({"a", "", "b", ""});
    QTest::newRow("markup characters") << "A&B<C>\"D'" << "x<y & \"z\" >" << "A&B<C>\"D'"
                                       << QStringList({"x<y & \"z\" >"});
    // The zero character sits in the middle of the content to prove that the text is not cut off
    // there: the "e" after it has to survive.
    QTest::newRow("characters XML forbids")
        << QString("a") + QChar(0x01) + "b" << QString("c") + QChar(0x0B) + "d" + QChar(0xFFFE) + QChar(0) + "e"
        << "ab" << QStringList({"cde"});
    // Only unpaired halves are dropped. The emoji is itself stored as the pair D83D DE00 and has
    // to stay whole, while the lone DC00 right behind it goes.
    QTest::newRow("surrogates") << QString("x") + QChar(0xD800) + "y" << QString("\U0001F600") + QChar(0xDC00)
                                << "xy" << QStringList({QString("\U0001F600")});
    // Text that looks like a placeholder must come out as typed, in the title as well as in the
    // content.
    QTest::newRow("placeholders as text") << "{content}" << "{title}" << "{content}" << QStringList({"{title}"});
}

void TestEpubMaker::chapterPage()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, shownTitle);
    QFETCH(QStringList, paragraphs);
    const QString path = dir.filePath(QString("page-%1.epub").arg(QTest::currentDataTag()));
    EpubMaker maker(path, sampleInfo());
    QVERIFY(maker.open());
    // An empty volume id puts the chapter at the top level. As the first addition it takes number
    // 1, hence text/ch1.html below.
    QVERIFY(maker.addChapter(title, content, QString()));
    QVERIFY(maker.close());
    const QList<ZipEntry> entries = readZip(path);
    const QByteArray page = entryData(entries, "text/ch1.html");
    QVERIFY2(xmlError(page).isEmpty(), qPrintable(xmlError(page)));
    // An XML declaration is only valid as the very first bytes of a document, so startsWith() is
    // used and not contains().
    QVERIFY(page.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE html PUBLIC"));
    QCOMPARE(elementTexts(page, "title"), QStringList({shownTitle}));
    QCOMPARE(elementTexts(page, "h3"), QStringList({shownTitle}));
    QCOMPARE(elementTexts(page, "p"), paragraphs);
    const QByteArray ncx = entryData(entries, "toc.ncx");
    QVERIFY(xmlError(ncx).isEmpty());
    // The book title and the cover's label come first in the table of contents, so the only
    // chapter is the last text.
    QCOMPARE(elementTexts(ncx, "text").last(), shownTitle);
}

void TestEpubMaker::bookInformation()
{
    EpubMaker::EpubInfo info;
    info.title = "T&<>\"";
    info.creator = "C&";
    // Ends in a control character XML forbids; the cover page and the package file are both
    // expected to show just "D<".
    info.description = QString("D<") + QChar(0x1F);
    info.contributor = "B>";
    info.publisher = "P\"";
    info.language = "zh-CN";
    info.subject = "S&";
    info.type = "Y<";
    const QString path = dir.filePath("info.epub");
    EpubMaker maker(path, info);
    QVERIFY(maker.open());
    // Nothing was added, so the book consists of its cover page alone; that page, the table of
    // contents and the package file are written even then.
    QVERIFY(maker.close());
    const QList<ZipEntry> entries = readZip(path);
    for (const char* name : {"text/cover.html", "toc.ncx", "content.opf"}) {
        QVERIFY2(xmlError(entryData(entries, name)).isEmpty(), name);
    }
    const QByteArray cover = entryData(entries, "text/cover.html");
    QCOMPARE(elementTexts(cover, "h1"), QStringList({"《T&<>\"》"}));
    QCOMPARE(elementTexts(cover, "h2"), QStringList({"作者: C&"}));
    QCOMPARE(elementTexts(cover, "p"), QStringList({"简介: D<"}));
    QCOMPARE(elementTexts(cover, "li"), QStringList({"本电子书由 B> 生成", "B> - P\""}));
    QCOMPARE(elementTexts(entryData(entries, "toc.ncx"), "text"), QStringList({"T&<>\"", "封面"}));
    const QByteArray opf = entryData(entries, "content.opf");
    const QStringList expected = {"T&<>\"", "C&", "B>", "P\"", QDate::currentDate().toString("yyyy-MM-dd"), "S&",
        "zh-CN", "D<", "Y<"};
    // Collected in the order of the names below, which must match the order of the expected
    // values. A missing or repeated element changes the list's length and so fails the comparison
    // as well.
    QStringList found;
    for (const char* name : {"dc:title", "dc:creator", "dc:contributor", "dc:publisher", "dc:date", "dc:subject",
             "dc:language", "dc:description", "dc:type"}) {
        found << elementTexts(opf, name);
    }
    QCOMPARE(found, expected);
}

void TestEpubMaker::cover_data()
{
    QTest::addColumn<bool>("withCover");
    QTest::newRow("with cover") << true;
    QTest::newRow("without cover") << false;
}

void TestEpubMaker::cover()
{
    QFETCH(bool, withCover);
    const QString path = dir.filePath(QString("cover-%1.epub").arg(withCover));
    QVERIFY(writeSampleBook(path, withCover));
    const QList<ZipEntry> entries = readZip(path);
    const QByteArray page = entryData(entries, "text/cover.html");
    const QByteArray opf = entryData(entries, "content.opf");
    QCOMPARE(entryNames(entries).contains("images/cover.png"), withCover);
    // The address is relative to the page, which lies in text/, so it has to climb one level to
    // reach images/.
    QCOMPARE(attributeValues(page, "img", "src"), withCover ? QStringList({"../images/cover.png"}) : QStringList());
    // The package's cover meta points to the image by its manifest id, so it may exist only
    // together with the coverImg item checked below.
    QCOMPARE(attributeValues(opf, "meta", "content"), withCover ? QStringList({"coverImg"}) : QStringList());
    QCOMPARE(attributeValues(opf, "item", "id").contains("coverImg"), withCover);
}

// A scenario returns true only if all its steps succeed, so each one here has to end in false. The
// last column tells failures() whether the output path can be created.
void TestEpubMaker::failures_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("writable");
    // The explicit conversion turns the captureless lambda into the function pointer type of the
    // column; Qt Test checks the type of each value against its column.
    QTest::newRow("duplicate volume") << Scenario([](EpubMaker& m) {
        return m.open() && m.addSub("sub1", "a", "") && m.addSub("sub1", "b", "");
    }) << "分卷重复: subId=sub1" << true;
    // The message carries the id of the volume being added, not that of the parent that was not
    // found.
    QTest::newRow("volume under unknown volume") << Scenario([](EpubMaker& m) {
        return m.open() && m.addSub("sub2", "a", "sub9");
    }) << "未找到分卷: subId=sub2" << true;
    QTest::newRow("chapter in unknown volume") << Scenario([](EpubMaker& m) {
        return m.open() && m.addChapter("t", "c", "sub9");
    }) << "未找到分卷: subId=sub9" << true;
    QTest::newRow("cover while closed") << Scenario([](EpubMaker& m) { return m.addCover("png"); })
                                        << "Epub未打开" << true;
    QTest::newRow("chapter while closed") << Scenario([](EpubMaker& m) {
        return m.addSub("sub1", "a", "") && m.addChapter("t", "c", "sub1");
    }) << "Epub未打开" << true;
    QTest::newRow("close while closed") << Scenario([](EpubMaker& m) { return m.close(); }) << "Epub未打开"
                                        << true;
    QTest::newRow("unwritable path") << Scenario([](EpubMaker& m) { return m.open(); }) << "创建文件失败"
                                     << false;
}

void TestEpubMaker::failures()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, message);
    QFETCH(bool, writable);
    // The unwritable path lies in folders that do not exist. This needs no change of permissions,
    // which would not stop a test run as root.
    const QString path = writable ? dir.filePath(QString("fail-%1.epub").arg(QTest::currentDataTag()))
                                  : dir.filePath("missing/folder/book.epub");
    EpubMaker maker(path, sampleInfo());
    QVERIFY(!scenario(maker));
    // A false result alone does not show which step failed; the exact message does.
    QCOMPARE(maker.errorMessage(), message);
    if (!writable) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    // The maker stays usable, and a failed addition leaves no page and no entry behind.
    QVERIFY(maker.open());
    // Scenarios that failed after a successful open() reach the reopening above with the maker
    // still open, the others with it closed. Both have to end in the same book, holding just the
    // cover page.
    QVERIFY(maker.close());
    const QList<ZipEntry> entries = readZip(path);
    QCOMPARE(entryNames(entries), QStringList({"mimetype", "META-INF/container.xml", "text/cover.html", "toc.ncx",
                                      "content.opf"}));
    QCOMPARE(navPoints(entryData(entries, "toc.ncx")), QStringList({"coverPage 1 text/cover.html 1"}));
    QCOMPARE(attributeValues(entryData(entries, "content.opf"), "itemref", "idref"), QStringList({"coverPage"}));
}

void TestEpubMaker::identifiersDiffer()
{
    QStringList ids;
    // Both books have the same content and information, so an identifier computed from these alone
    // would come out equal and fail the last check.
    for (const char* name : {"one.epub", "two.epub"}) {
        QVERIFY(writeSampleBook(dir.filePath(name), false));
        const QList<ZipEntry> entries = readZip(dir.filePath(name));
        const QString id = elementTexts(entryData(entries, "content.opf"), "dc:identifier").value(0);
        QVERIFY2(QRegularExpression("^urn:uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$").match(id).hasMatch(),
            qPrintable(id));
        // The table of contents has to repeat the package's identifier exactly, because reading
        // systems use it to match the two.
        QCOMPARE(metaContent(entryData(entries, "toc.ncx"), "dtb:uid"), id);
        ids << id;
    }
    QVERIFY(ids[0] != ids[1]);
}

void TestEpubMaker::epubcheck_data()
{
    // Reuses the rows with and without a cover, so the validator sees both forms of the cover page
    // and the manifest.
    cover_data();
}

void TestEpubMaker::epubcheck()
{
    QFETCH(bool, withCover);
    // Debian's epubcheck is an executable jar; run it through java, binfmt support or not.
    const QString tool = QStandardPaths::findExecutable("epubcheck");
    const QString java = QStandardPaths::findExecutable("java");
    // A missing tool skips the test instead of failing it, so the suite also runs on machines
    // without java or epubcheck.
    if (tool.isEmpty() || java.isEmpty()) {
        QSKIP("epubcheck is not installed");
    }
    const QString path = dir.filePath(QString("check-%1.epub").arg(withCover));
    EpubMaker::EpubInfo info = sampleInfo();
    // An empty description checks that a book lacking it still validates; the title below does the
    // same for markup characters in the metadata.
    info.description.clear();
    info.title = "A & B <C>";
    EpubMaker maker(path, info);
    QVERIFY(maker.open());
    QVERIFY(!withCover || maker.addCover(coverPng()));
    QVERIFY(maker.addSub("sub1", "第一卷 & <一>", ""));
    // Packs the awkward input into one page: quotes, an ampersand, a carriage return, an empty
    // line, leading blanks, angle brackets and a forbidden control character.
    QVERIFY(maker.addChapter("第一章 \"引\"", QString("甲 & 乙\r\n\n  <丙>") + QChar(0x0B), "sub1"));
    QVERIFY(maker.addSub("sub2", "空卷", ""));
    QVERIFY(maker.addSub("sub3", "第二卷", ""));
    // A volume inside a volume brings the table of contents to three levels: sub3, sub4 and the
    // second chapter. The third chapter then goes into sub3 directly, after its nested volume.
    QVERIFY(maker.addSub("sub4", "第二卷上", "sub3"));
    QVERIFY(maker.addChapter("第二章", "", "sub4"));
    QVERIFY(maker.addChapter("第三章", "末\n", "sub3"));
    QVERIFY(maker.addChapter("后记", "完", ""));
    QVERIFY(maker.close());
    QProcess check;
    // Puts the tool's normal and error output into one stream, so a failing check prints the whole
    // report.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(java, {"-jar", tool, path});
    // Waits up to three minutes instead of QProcess's default 30 seconds, as starting java and
    // checking the book can be slow. The result is also false if the process could not be started.
    QVERIFY(check.waitForFinished(180000));
    const QString output = QString::fromUtf8(check.readAll());
    // The exit code alone is not enough, since epubcheck may report warnings and still exit with
    // 0; the text has to confirm that there were none.
    QVERIFY2(check.exitCode() == 0 && output.contains("No errors or warnings detected"), qPrintable(output));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEpubMaker)
#include "tst_epubmaker.moc"
