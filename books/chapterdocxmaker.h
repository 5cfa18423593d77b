#pragma once

#include "books/zipentry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Writes one chapter as a Word document by copying the shipped template
// (res/docx/docx.data beside the program) entry by entry and filling "{title}" and
// "{content}" in its word/document.xml; each line of the content becomes a paragraph.
// A failed make() returns false, leaves its message in errorMessage() and no file.
//
// One maker may write many documents (setPath between them): it reads the template once
// and keeps its compression state, so a book of thousands of chapters does not make and
// free the same large buffers for every file.
class ChapterDocxMaker
{
public:
    // The template path is the shipped one unless a test names another.
    explicit ChapterDocxMaker(const QString& path, const QString& templatePath = defaultTemplatePath());
    ~ChapterDocxMaker();
    ChapterDocxMaker(const ChapterDocxMaker&) = delete;
    ChapterDocxMaker& operator=(const ChapterDocxMaker&) = delete;

    // The document the next make() writes.
    void setPath(const QString& path);
    bool make(const QString& title, const QString& content);
    QString errorMessage() const;

    static QString defaultTemplatePath();

private:
    // One entry of the template, packed as the output stores it; word/document.xml is
    // kept as text to fill instead.
    struct TemplateEntry {
        QString name;
        PackedEntry packed;
        bool isDocument = false;
    };

    bool readTemplate();
    bool readEntries(void* source);
    bool writeEntries(void* target, const QString& title, const QString& content);

    QString path;
    QString templatePath;
    QString error;
    QList<TemplateEntry> entries;
    QByteArray document;
    std::unique_ptr<EntryPacker> packer;
};
