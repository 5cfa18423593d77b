/*
 * Builds an EPUB 2 book in a single pass over a zip: pages go into the archive as they arrive,
 * while the volume tree and the manifest stay in memory until the end. open() has to come first,
 * then covers, volumes and chapters, then close(). close() adds the cover page and turns the tree
 * into the table of contents and the package document, in that order, because each step uses what
 * the one before it left in the shared members. Zip output goes through a QSaveFile, so the target
 * path changes only at the final commit. A failed write sets a flag that makes later writes fail
 * too.
 */
#include "books/epubmaker.h"

#include "books/templatetext.h"

#include "books/zipdevice.h"
#include "books/zipentry.h"

#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <zip.h>

using TemplateText::fill;
using TemplateText::xmlEscaped;

namespace {

const QString MEDIA_XHTML = QStringLiteral("application/xhtml+xml");

// The full-path must match the entry name that createContentOpf() writes, at the root of the zip;
// reading systems find the package through it.
const QByteArray CONTAINER_XML = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?> <container version=\"1.0\" "
    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"> <rootfiles> <rootfile "
    "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/> </rootfiles> </container>");

// Every page is XHTML 1.1, as EPUB 2 reading systems and checkers expect.
const QString XHTML_HEAD = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
    "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">");

// The content placeholder sits directly in the body and takes finished markup, so its text has to
// be escaped beforehand, as chapterContent() does.
const QString CHAPTER_PAGE = XHTML_HEAD + QStringLiteral(
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">    <head>        <title>{title}</title>    </head>"
    "    <body>        <h3>{title}</h3>        {content}    </body></html>");

const QString COVER_PAGE = XHTML_HEAD + QStringLiteral(
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"> <head> <title>书籍信息</title> </head> <body> {image}"
    "<h1 style=\"text-align:center\">《{title}》</h1> <h2 style=\"text-align:center\">作者: {creator}</h2> "
    "<p>简介: {description}</p> <ul> <li class=\"copyright\">本电子书由 {contributor} 生成</li> "
    "<li class=\"copyright\">{contributor} - {publisher}</li> </ul> </body> </html>");

// The source is relative to text/cover.html, so it resolves to images/cover.png, the entry
// addCover() writes. Moving either file means changing this path.
const QString COVER_IMAGE = QStringLiteral(
    "<p style=\"text-align:center\"><img alt=\"cover\" src=\"../images/cover.png\" width=\"120\" height=\"160\"/></p> ");

const QString TOC_NCX = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
    "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\"><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
    "version=\"2005-1\"> <head> <meta name=\"dtb:uid\" content=\"{uuid}\"/> <meta name=\"dtb:depth\" "
    "content=\"{depth}\"/> <meta name=\"dtb:totalPageCount\" content=\"0\"/> <meta name=\"dtb:maxPageNumber\" "
    "content=\"0\"/> </head> <docTitle> <text>{title}</text> </docTitle> <navMap> {navPoints} </navMap></ncx>");

// Three references here have to stay in step with the code: the spine's toc attribute names the
// manifest id "ncx" set in createTocNcx(), the guide points at the page from createCoverPage(),
// and unique-identifier names the dc:identifier that carries the same uuid as the table of
// contents.
const QString CONTENT_OPF = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><package xmlns=\"http://www.idpf.org/2007/opf\" "
    "unique-identifier=\"BookID\" version=\"2.0\"><metadata xmlns:opf=\"http://www.idpf.org/2007/opf\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"> <dc:identifier id=\"BookID\" opf:scheme=\"UUID\">{uuid}"
    "</dc:identifier> <dc:title>{title}</dc:title> <dc:creator opf:role=\"aut\">{creator}</dc:creator> "
    "<dc:contributor opf:role=\"bkp\">{contributor}</dc:contributor> <dc:publisher>{publisher}</dc:publisher> "
    "<dc:date>{date}</dc:date> <dc:subject>{subject}</dc:subject> <dc:language>{language}</dc:language> "
    "<dc:description>{description}</dc:description> <dc:type>{type}</dc:type> {coverMeta}</metadata> "
    "<manifest> {items} </manifest> <spine toc=\"ncx\"> {itemrefs} </spine><guide><reference "
    "href=\"text/cover.html\" title=\"封面\" type=\"cover\"/></guide></package>");

// Searches depth first, so a volume that holds only an empty volume and then a chapter yields that
// chapter. Null means there is no page at any depth.
const EpubMaker::NavPoint* firstPage(const std::list<EpubMaker::NavPoint>& list)
{
    for (const EpubMaker::NavPoint& point : list) {
        const EpubMaker::NavPoint* page = point.directory ? firstPage(point.children) : &point;
        if (page) {
            return page;
        }
    }
    return nullptr;
}

// Play orders 1..K in reading order, one per page; a volume shares the order and the
// page of its first chapter, and a volume without any page keeps an empty source.
void numberNavPoints(std::list<EpubMaker::NavPoint>& list, qint64& order)
{
    for (EpubMaker::NavPoint& point : list) {
        if (!point.directory) {
            point.playOrder = ++order;
            continue;
        }
        // Children are numbered first, since the volume copies the order and source of its first
        // page. With the cover, then a volume of two chapters, then a volume of one, the orders
        // are 1, then 2 (2, 3), then 4 (4).
        numberNavPoints(point.children, order);
        const EpubMaker::NavPoint* first = firstPage(point.children);
        point.playOrder = first ? first->playOrder : 0;
        point.source = first ? first->source : QString();
    }
}

// Relies on numberNavPoints() having run: volumes have no source before that and would count as
// empty. A chapter at the top gives 1, a chapter inside a volume 2; volumes without pages add
// nothing, matching what makeDirNavPointContent() leaves out.
int navDepth(const std::list<EpubMaker::NavPoint>& list)
{
    int depth = 0;
    for (const EpubMaker::NavPoint& point : list) {
        if (!point.source.isEmpty()) {
            depth = qMax(depth, 1 + (point.directory ? navDepth(point.children) : 0));
        }
    }
    return depth;
}

// Each line becomes one paragraph, and a blank line an empty one, so the spacing of the text
// survives. Escaping keeps characters such as "<" from being read as markup.
QString chapterContent(const QString& content)
{
    QString out;
    // Each paragraph adds 8 characters of markup, so the extra eighth covers lines of about 64
    // characters; shorter lines just make the string grow.
    out.reserve(content.size() + content.size() / 8 + 16);
    for (const QStringView& part : QStringView(content).split(u'\n')) {
        out += QLatin1String("\n<p>");
        out += xmlEscaped(part);
        out += QLatin1String("</p>");
    }
    return out;
}

} // namespace

// Touches nothing on disk; the file is first created in open().
EpubMaker::EpubMaker(const QString& path, const EpubInfo& info)
    : path(path)
    , info(info)
    , packer(std::make_unique<EntryPacker>())
{
}

// Drops a book that was not closed successfully. After a successful close() both handles are
// already null and nothing happens.
EpubMaker::~EpubMaker()
{
    discardZip();
}

// Calling it again while the zip is open changes nothing and succeeds. After a failed write it
// refuses, and the first error message stays.
bool EpubMaker::open()
{
    if (zip) {
        return true;
    }
    if (broken) {
        return false;
    }
    // Written beside the path, unbuffered so that a write fails at once with its reason.
    file = std::make_unique<QSaveFile>(path);
    // The zip reads and writes through the QSaveFile, so that object has to outlive the zip
    // handle.
    zlib_filefunc64_def functions = zipDeviceFunctions(file.get());
    zip = file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)
              ? zipOpen2_64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE, nullptr, &functions)
              : nullptr;
    if (!zip) {
        error = QStringLiteral("创建文件失败");
        discardZip();
        return false;
    }
    // The container format wants this entry first and uncompressed, so that the type can be
    // recognised at a fixed place near the start of the file.
    if (!addZipFile(QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip"), false)) {
        // Replaces the message addZipFile() left with one naming the step; the system's reason is
        // still there in the reason member. The discard matters when packing failed, as
        // addZipFile() then leaves the zip open.
        error = withReason(QStringLiteral("创建mimetype失败"));
        discardZip();
        return false;
    }
    if (!addZipFile(QStringLiteral("META-INF/container.xml"), CONTAINER_XML, true)) {
        error = withReason(QStringLiteral("创建container.xml失败"));
        discardZip();
        return false;
    }
    return true;
}

// Has to run before discardZip(), which destroys the file and its error with it. Without a file
// error the reason is emptied, so no older one is shown.
void EpubMaker::noteReason()
{
    reason = file && file->error() != QFileDevice::NoError ? file->errorString() : QString();
}

QString EpubMaker::withReason(const QString& message) const
{
    return reason.isEmpty() ? message : message + QStringLiteral("（") + reason + QStringLiteral("）");
}

// The zip is closed first because closing still writes through the file; cancelWriting() then
// makes sure none of it reaches the path. Calling it twice is harmless, as both handles are
// cleared.
void EpubMaker::discardZip()
{
    if (zip) {
        zipClose(zip, nullptr);
        zip = nullptr;
    }
    if (file) {
        file->cancelWriting();
        file.reset();
    }
}

// Packing happens before anything is written, so a packing failure leaves the zip usable. A failed
// write may leave half an entry behind, and therefore ends the whole book.
bool EpubMaker::addZipFile(const QString& name, const QByteArray& bytes, bool deflated)
{
    if (broken) {
        return false; // the first failure's message stands
    }
    if (!zip) {
        error = QStringLiteral("Epub未打开");
        return false;
    }
    PackedEntry entry;
    if (!packer->pack(bytes, deflated, entry)) {
        error = QStringLiteral("写入ZIP内文件数据失败:") + name;
        return false;
    }
    const EntryFailure failure = writePackedEntry(zip, name, entry);
    if (failure == EntryFailure::None) {
        return true;
    }
    // Indexed by the numeric value of EntryFailure: the order has to match the enum, and a new
    // enumerator needs a text here or the lookup runs past the end.
    const QString messages[] = {QString(), QStringLiteral("创建ZIP内文件失败: "), QStringLiteral("写入ZIP内文件数据失败:"),
                                QStringLiteral("关闭ZIP内文件失败:")};
    noteReason();
    error = withReason(messages[int(failure)] + name);
    // What is written is no book any more: nothing of it reaches the path.
    broken = true;
    discardZip();
    return false;
}

// The manifest lists a file only once it is in the zip. Entries that do not belong in the
// manifest, such as the mimetype, go through addZipFile() directly.
bool EpubMaker::addFile(const QString& id, const QString& href, const QByteArray& bytes, const QString& mediaType)
{
    if (!addZipFile(href, bytes, true)) {
        return false;
    }
    manifest.append({id, href, mediaType});
    return true;
}

bool EpubMaker::addCover(const QByteArray& png)
{
    if (!addFile(QStringLiteral("coverImg"), QStringLiteral("images/cover.png"), png, QStringLiteral("image/png"))) {
        return false;
    }
    // Read during close(), where it decides whether the cover page shows the image and the package
    // names it, so the cover has to be added before that.
    hasCover = true;
    return true;
}

// Only records the volume in memory; nothing is written until close(). A parent has to be added
// before its children, and an empty parent id puts the volume at the top level.
bool EpubMaker::addSub(const QString& subId, const QString& title, const QString& parentSubId)
{
    if (subs.contains(subId)) {
        error = QStringLiteral("分卷重复: subId=") + subId;
        return false;
    }
    NavPoint* parent = parentSubId.isEmpty() ? nullptr : subs.value(parentSubId);
    if (!parentSubId.isEmpty() && !parent) {
        error = QStringLiteral("未找到分卷: subId=") + subId;
        return false;
    }
    std::list<NavPoint>& list = parent ? parent->children : navPoints;
    list.push_back({true, subId, playOrder++, title, QString(), {}});
    // The pointer stays valid because std::list never moves its elements, even when close() puts
    // the cover page in front.
    subs.insert(subId, &list.back());
    return true;
}

bool EpubMaker::addChapter(const QString& title, const QString& content, const QString& subId)
{
    // Volumes and chapters draw from the same counter, which serves here to make ids and file
    // names unique: a volume taking 1 makes its first chapter ch2. Gaps left by volumes or failed
    // calls do not matter, since numberNavPoints() assigns the final play orders.
    const qint64 order = playOrder++;
    const QString number = QString::number(order);
    const QString id = QStringLiteral("ch") + number;
    const QString source = QStringLiteral("text/ch") + number + QStringLiteral(".html");
    NavPoint* parent = subId.isEmpty() ? nullptr : subs.value(subId);
    if (!subId.isEmpty() && !parent) {
        error = QStringLiteral("未找到分卷: subId=") + subId;
        return false;
    }
    const QString page = fill(CHAPTER_PAGE, {{QStringLiteral("{title}"), xmlEscaped(title)},
                                                {QStringLiteral("{content}"), chapterContent(content)}});
    // The entry goes into the table of contents only once its page is in the book.
    if (!addFile(id, source, page.toUtf8(), MEDIA_XHTML)) {
        return false;
    }
    std::list<NavPoint>& list = parent ? parent->children : navPoints;
    list.push_back({false, id, order, title, source, {}});
    return true;
}

// The spine is collected while the table of contents is built and then handed to the package
// document, which also needs the finished manifest and so comes last.
bool EpubMaker::close()
{
    if (!createCoverPage()) {
        return false;
    }
    QString spine;
    if (!createTocNcx(spine) || !createContentOpf(spine)) {
        return false;
    }
    // zipClose() writes the zip's central directory through the file, so it has to precede
    // commit(), which puts the finished file at the path. The handle is cleared at once so that
    // discardZip() cannot close it a second time.
    const int closed = zipClose(zip, nullptr);
    zip = nullptr;
    if (closed != ZIP_OK || !file->commit()) {
        noteReason();
        error = withReason(QStringLiteral("关闭文件失败"));
        broken = true;
        discardZip();
        return false;
    }
    file.reset();
    return true;
}

QString EpubMaker::errorMessage() const
{
    return error;
}

bool EpubMaker::createCoverPage()
{
    const QString page = fill(COVER_PAGE, {
        {QStringLiteral("{image}"), hasCover ? COVER_IMAGE : QString()},
        {QStringLiteral("{title}"), xmlEscaped(info.title)},
        {QStringLiteral("{creator}"), xmlEscaped(info.creator)},
        {QStringLiteral("{description}"), xmlEscaped(info.description)},
        {QStringLiteral("{contributor}"), xmlEscaped(info.contributor)},
        {QStringLiteral("{publisher}"), xmlEscaped(info.publisher)},
    });
    if (!addFile(QStringLiteral("coverPage"), QStringLiteral("text/cover.html"), page.toUtf8(), MEDIA_XHTML)) {
        return false;
    }
    // At the front, the cover gets play order 1 and becomes the first item of the spine.
    navPoints.push_front({false, QStringLiteral("coverPage"), 0, QStringLiteral("封面"),
        QStringLiteral("text/cover.html"), {}});
    return true;
}

bool EpubMaker::createTocNcx(QString& spine)
{
    qint64 order = 0;
    // Has to come before the depth and the entries are worked out, as both skip points without a
    // source and volumes receive theirs here.
    numberNavPoints(navPoints, order);
    // One identifier names the book in both the table of contents and the package.
    uuid = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString document = fill(TOC_NCX, {
        {QStringLiteral("{uuid}"), uuid},
        {QStringLiteral("{depth}"), QString::number(qMax(1, navDepth(navPoints)))},
        {QStringLiteral("{title}"), xmlEscaped(info.title)},
        {QStringLiteral("{navPoints}"), makeDirNavPointContent(navPoints, spine)},
    });
    if (!addZipFile(QStringLiteral("toc.ncx"), document.toUtf8(), true)) {
        return false;
    }
    // Added before createContentOpf() runs, which writes the manifest out.
    manifest.append({QStringLiteral("ncx"), QStringLiteral("toc.ncx"), QStringLiteral("application/x-dtbncx+xml")});
    return true;
}

// Returns the nested entries and, as a side effect, appends the pages to the spine in the same
// depth-first order, so reading order and table of contents agree.
QString EpubMaker::makeDirNavPointContent(const std::list<NavPoint>& list, QString& spine) const
{
    QString out;
    for (const NavPoint& point : list) {
        if (point.source.isEmpty()) {
            continue; // a volume without pages has nothing to point at
        }
        const QString children = point.directory ? makeDirNavPointContent(point.children, spine) : QString();
        out += QStringLiteral("<navPoint id=\"") + xmlEscaped(point.id) + QStringLiteral("\" playOrder=\"")
            + QString::number(point.playOrder) + QStringLiteral("\"><navLabel><text>") + xmlEscaped(point.label)
            + QStringLiteral("</text></navLabel><content src=\"") + point.source + QStringLiteral("\"/>")
            + children + QStringLiteral("</navPoint>\n");
        // A volume has no page of its own but points at its first chapter's, so an itemref for it
        // would have no manifest item to refer to.
        if (!point.directory) {
            spine += QStringLiteral("<itemref idref=\"") + point.id + QStringLiteral("\"/>");
        }
    }
    return out;
}

bool EpubMaker::createContentOpf(const QString& spine)
{
    if (!info.date.isValid()) {
        info.date = QDate::currentDate();
    }
    QString items;
    // Ids, paths and media types are all set by this class, so they are inserted without escaping,
    // unlike the caller's texts below.
    for (const ManifestItem& item : manifest) {
        items += QStringLiteral("<item id=\"") + item.id + QStringLiteral("\" href=\"") + item.href
            + QStringLiteral("\" media-type=\"") + item.mediaType + QStringLiteral("\"/>\n");
    }
    const QString document = fill(CONTENT_OPF, {
        {QStringLiteral("{uuid}"), uuid},
        {QStringLiteral("{title}"), xmlEscaped(info.title)},
        {QStringLiteral("{creator}"), xmlEscaped(info.creator)},
        {QStringLiteral("{contributor}"), xmlEscaped(info.contributor)},
        {QStringLiteral("{publisher}"), xmlEscaped(info.publisher)},
        {QStringLiteral("{date}"), info.date.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("{subject}"), xmlEscaped(info.subject)},
        {QStringLiteral("{language}"), xmlEscaped(info.language)},
        {QStringLiteral("{description}"), xmlEscaped(info.description)},
        {QStringLiteral("{type}"), xmlEscaped(info.type)},
        {QStringLiteral("{coverMeta}"), hasCover ? QStringLiteral("<meta name=\"cover\" content=\"coverImg\"/> ") : QString()},
        {QStringLiteral("{itemrefs}"), spine},
        {QStringLiteral("{items}"), items},
    });
    return addZipFile(QStringLiteral("content.opf"), document.toUtf8(), true);
}
