#include "editor/chapterbackup.h"

#include "books/bookmanager.h"
#include "core/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString ChapterBackup::path(qint64 userId, const QString& bookName, const QString& volumeName,
                            const QString& chapterName)
{
    return QStringLiteral("%1/%2/%3/%4/%5.txt")
        .arg(Constants::getBackupsPath(), QString::number(userId), BookManager::fixPathComponent(bookName),
             BookManager::fixPathComponent(volumeName), BookManager::fixPathComponent(chapterName));
}

bool ChapterBackup::write(const QString& path, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size() && file.commit();
}
