/*
 * Builds a docx file by replaying the entries of a template archive into a new zip, with the
 * document entry filled with a title and a text on the way. The first make() loads the template
 * into memory through readTemplate() and readEntries(); later calls reuse that list and go
 * straight to writeEntries(). Entries other than the document are packed once at load time, while
 * the document entry is kept unpacked and is filled and packed again for each output. The helpers
 * store their failure text in one shared error member, and make() logs it and removes the partial
 * output.
 */
#include "books/chapterdocxmaker.h"

#include "books/templatetext.h"
#include "core/constants.h"

#include <QFile>

#include <unzip.h>
#include <zip.h>

namespace {

const char DOCUMENT_ENTRY[] = "word/document.xml";

// Closes the current paragraph and opens the next; paragraph and run formatting come
// from the template's styles, so the new paragraph needs none of its own.
const QString PARAGRAPH_BREAK = QStringLiteral("</w:t></w:r></w:p><w:p><w:r><w:t xml:space=\"preserve\">");

// The content is escaped before the breaks go in, since escaping afterwards would turn the break's
// own tags into visible text. A content of "a", line feed, "b" gives two paragraphs, and two line
// feeds in a row leave an empty one between them.
QByteArray fillDocument(const QByteArray& document, const QString& title, const QString& content)
{
    QString body = TemplateText::xmlEscaped(content);
    body.replace(QLatin1Char('\n'), PARAGRAPH_BREAK);
    return TemplateText::fill(QString::fromUtf8(document), {
        {QStringLiteral("{title}"), TemplateText::xmlEscaped(title)},
        {QStringLiteral("{content}"), body},
    }).toUtf8();
}

} // namespace

ChapterDocxMaker::ChapterDocxMaker(const QString& path, const QString& templatePath)
    : path(path)
    , templatePath(templatePath)
    , packer(std::make_unique<EntryPacker>())
{
}

ChapterDocxMaker::~ChapterDocxMaker() = default;

void ChapterDocxMaker::setPath(const QString& path)
{
    this->path = path;
}

QString ChapterDocxMaker::defaultTemplatePath()
{
    return Constants::getAppPath() + QStringLiteral("/res/docx/docx.data");
}

// Holds the latest failure; a later success does not clear it, so it counts only after make()
// returned false.
QString ChapterDocxMaker::errorMessage() const
{
    return error;
}

bool ChapterDocxMaker::make(const QString& title, const QString& content)
{
    // An empty list means the template is not loaded yet. Loading comes before the old file is
    // removed, so an unreadable template leaves an existing document in place.
    if (entries.isEmpty() && !readTemplate()) {
        qCritical("ChapterDocxMaker::make: %s", qUtf8Printable(error));
        return false;
    }
    QFile existing(path);
    if (existing.exists() && !existing.remove()) {
        error = QStringLiteral("删除现有文件失败, ") + existing.errorString();
        return false;
    }
    zipFile target = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!target) {
        error = QStringLiteral("创建docx文件失败");
        return false;
    }
    bool ok = writeEntries(target, title, content);
    // zipClose stands first in the condition so that the archive is closed even when an entry
    // failed; testing ok second keeps that entry's message from being overwritten.
    if (zipClose(target, nullptr) != ZIP_OK && ok) {
        error = QStringLiteral("写入docx文件失败");
        ok = false;
    }
    if (!ok) {
        qCritical("ChapterDocxMaker::make: %s", qUtf8Printable(error));
        QFile::remove(path);
    }
    return ok;
}

bool ChapterDocxMaker::readTemplate()
{
    unzFile source = unzOpen(QFile::encodeName(templatePath).constData());
    if (!source) {
        error = QStringLiteral("打开 docx.data 失败");
        return false;
    }
    const bool ok = readEntries(source);
    unzClose(source);
    if (!ok) {
        // A partly read list would pass for a loaded template in the next make() and give
        // documents with entries left out.
        entries.clear();
    }
    return ok;
}

bool ChapterDocxMaker::readEntries(void* source)
{
    int next = unzGoToFirstFile(source);
    if (next != UNZ_OK) {
        error = QStringLiteral("调用 unzGoToFirstFile 失败");
        return false;
    }
    while (next == UNZ_OK) {
        // Zero-filled and offered one byte short, so a name of 255 bytes or more still ends in a
        // NUL.
        char name[256] = {};
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(source, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = QStringLiteral("调用 unzGetCurrentFileInfo64 失败");
            return false;
        }
        if (unzOpenCurrentFile(source) != UNZ_OK) {
            error = QStringLiteral("调用 unzOpenCurrentFile 失败");
            return false;
        }
        QByteArray bytes;
        char buffer[8192];
        int read = 0;
        // Zero ends the entry and a negative result is an error, looked at only after the entry
        // has been closed.
        while ((read = unzReadCurrentFile(source, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, read);
        }
        // A damaged template entry shows here at the latest, as a checksum error.
        if (unzCloseCurrentFile(source) != UNZ_OK || read < 0) {
            error = QStringLiteral("读取 docx.data 失败");
            return false;
        }
        TemplateEntry entry;
        entry.name = QString::fromLocal8Bit(name);
        entry.isDocument = qstrcmp(name, DOCUMENT_ENTRY) == 0;
        if (entry.isDocument) {
            document = bytes;
        } else if (!packer->pack(bytes, true, entry.packed)) {
            error = QStringLiteral("写入zip内文件失败");
            return false;
        }
        entries.append(entry);
        next = unzGoToNextFile(source);
    }
    // The loop stops at any result but UNZ_OK, and only the end of the list means that every entry
    // was read.
    if (next != UNZ_END_OF_LIST_OF_FILE) {
        error = QStringLiteral("调用 unzGoToNextFile 失败");
        return false;
    }
    return true;
}

bool ChapterDocxMaker::writeEntries(void* target, const QString& title, const QString& content)
{
    PackedEntry filled;
    for (const TemplateEntry& entry : std::as_const(entries)) {
        if (entry.isDocument && !packer->pack(fillDocument(document, title, content), true, filled)) {
            error = QStringLiteral("写入zip内文件失败");
            return false;
        }
        switch (writePackedEntry(target, entry.name, entry.isDocument ? filled : entry.packed)) {
        case EntryFailure::None:
            break;
        case EntryFailure::Open:
            error = QStringLiteral("创建zip内文件失败");
            return false;
        case EntryFailure::Write:
            error = QStringLiteral("写入zip内文件失败");
            return false;
        case EntryFailure::Close:
            error = QStringLiteral("关闭zip内文件失败");
            return false;
        }
    }
    return true;
}
