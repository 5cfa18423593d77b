#pragma once

#include <QString>
#include <QtGlobal>

// The plain-text copy of a chapter that every save leaves in the documents folder:
// "<backups folder>/<user id>/<book>/<volume>/<chapter>.txt", each name made one safe path
// component by the book model's sanitiser (BookManager::fixPathComponent), so no name can
// lead out of its folder. Any thread.
class ChapterBackup
{
public:
    ChapterBackup() = delete;

    static QString path(qint64 userId, const QString& bookName, const QString& volumeName, const QString& chapterName);
    // Writes the whole text as UTF-8 through a temporary file that replaces the old copy
    // only once it is complete, creating the folders first. The folders from the backups
    // folder down are the user's own (0700), the file too (0600). False when any step
    // failed; the old copy then stays as it was.
    static bool write(const QString& path, const QString& text);
};
