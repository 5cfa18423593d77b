#pragma once

#include <QByteArray>
#include <QString>

// Writes one chapter as a Word document by copying the shipped template
// (res/docx/docx.data beside the program) entry by entry and filling "{title}" and
// "{content}" in its word/document.xml; each line of the content becomes a paragraph.
// A failed make() returns false, leaves its message in errorMessage() and no file.
class ChapterDocxMaker
{
public:
    // The template path is the shipped one unless a test names another.
    explicit ChapterDocxMaker(const QString& path, const QString& templatePath = defaultTemplatePath());

    bool make(const QString& title, const QString& content);
    QString errorMessage() const;

    static QString defaultTemplatePath();

private:
    bool copyEntries(void* source, void* target, const QString& title, const QString& content);
    bool copyEntry(void* source, void* target, bool isDocument, const QString& title, const QString& content);
    bool write(void* target, const char* data, qint64 size);

    QString path;
    QString templatePath;
    QString error;
};
