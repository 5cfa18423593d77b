/*
 * Stores a chapter's text as a plain file in a tree of per-user, book and volume folders. Writing
 * first creates the folders or narrows their permissions, and stops there if one of them fails,
 * before any text reaches the disk.
 */
#include "editor/chapterbackup.h"

#include "books/bookmanager.h"
#include "core/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString ChapterBackup::path(qint64 userId, const QString& bookName, const QString& volumeName,
                            const QString& chapterName)
{
    // One arg() call fills all places in a single pass, so a "%1" inside a book's name stays as it
    // is.
    return QStringLiteral("%1/%2/%3/%4/%5.txt")
        .arg(Constants::getBackupsPath(), QString::number(userId), BookManager::fixPathComponent(bookName),
             BookManager::fixPathComponent(volumeName), BookManager::fixPathComponent(chapterName));
}

namespace {

constexpr QFileDevice::Permissions OWNER_FOLDER =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions OWNER_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes the folder and those between it and the backups folder (that one included) the
// user's own: the texts in them are the book's, which the book file keeps encrypted.
bool makePrivateFolders(const QString& folder)
{
    const QString root = QDir::cleanPath(Constants::getBackupsPath());
    const QString relative = QDir(root).relativeFilePath(folder);
    QStringList folders{folder};
    // For <root>/7/Book/Vol the list becomes <root>, <root>/7, <root>/7/Book and
    // <root>/7/Book/Vol, parents first, so each level is made and restricted before the next. A
    // folder outside the root is handled alone, its parents' permissions untouched.
    if (!relative.startsWith(QLatin1String(".."))) {
        folders = {root};
        QString current = root;
        for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            current += QLatin1Char('/') + part;
            folders << current;
        }
    }
    for (const QString& each : std::as_const(folders)) {
        // Folders that already exist are restricted again on every save.
        if (QFileInfo(each).isDir() ? !QFile::setPermissions(each, OWNER_FOLDER)
                                    : !QDir().mkpath(each) || !QFile::setPermissions(each, OWNER_FOLDER)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ChapterBackup::write(const QString& path, const QString& text)
{
    if (!makePrivateFolders(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(OWNER_FILE);
    const QByteArray bytes = text.toUtf8();
    // After a short write commit() is not reached, and QSaveFile discards its temporary file when
    // destroyed.
    return file.write(bytes) == bytes.size() && file.commit();
}
