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
{
}

QString ChapterDocxMaker::defaultTemplatePath()
{
    return Constants::getAppPath() + QStringLiteral("/res/docx/docx.data");
}

QString ChapterDocxMaker::errorMessage() const
{
    return error;
}

bool ChapterDocxMaker::make(const QString& title, const QString& content)
{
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
    unzFile source = unzOpen(QFile::encodeName(templatePath).constData());
    if (!source) {
        error = QStringLiteral("打开 docx.data 失败");
        zipClose(target, nullptr);
        QFile::remove(path);
        return false;
    }
    bool ok = copyEntries(source, target, title, content);
    unzClose(source);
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

bool ChapterDocxMaker::copyEntries(void* source, void* target, const QString& title, const QString& content)
{
    int next = unzGoToFirstFile(source);
    if (next != UNZ_OK) {
        error = QStringLiteral("调用 unzGoToFirstFile 失败");
        return false;
    }
    while (next == UNZ_OK) {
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
        // No file info: zero dates and attributes, no extra field, no comment.
        if (zipOpenNewFileInZip(target, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                Z_DEFAULT_COMPRESSION) != ZIP_OK) {
            unzCloseCurrentFile(source);
            error = QStringLiteral("创建zip内文件失败");
            return false;
        }
        bool ok = copyEntry(source, target, qstrcmp(name, DOCUMENT_ENTRY) == 0, title, content);
        // A damaged template entry shows here at the latest, as a checksum error.
        if (unzCloseCurrentFile(source) != UNZ_OK && ok) {
            error = QStringLiteral("读取 docx.data 失败");
            ok = false;
        }
        if (zipCloseFileInZip(target) != ZIP_OK && ok) {
            error = QStringLiteral("关闭zip内文件失败");
            ok = false;
        }
        if (!ok) {
            return false;
        }
        next = unzGoToNextFile(source);
    }
    if (next != UNZ_END_OF_LIST_OF_FILE) {
        error = QStringLiteral("调用 unzGoToNextFile 失败");
        return false;
    }
    return true;
}

bool ChapterDocxMaker::copyEntry(void* source, void* target, bool isDocument, const QString& title,
    const QString& content)
{
    QByteArray document;
    char buffer[8192];
    for (;;) {
        const int read = unzReadCurrentFile(source, buffer, sizeof buffer);
        if (read < 0) {
            error = QStringLiteral("读取 docx.data 失败");
            return false;
        }
        if (read == 0) {
            break;
        }
        if (isDocument) {
            document.append(buffer, read);
        } else if (!write(target, buffer, read)) {
            return false;
        }
    }
    if (!isDocument) {
        return true;
    }
    const QByteArray filled = fillDocument(document, title, content);
    return write(target, filled.constData(), filled.size());
}

bool ChapterDocxMaker::write(void* target, const char* data, qint64 size)
{
    if (zipWriteInFileInZip(target, data, unsigned(size)) != ZIP_OK) {
        error = QStringLiteral("写入zip内文件失败");
        return false;
    }
    return true;
}
