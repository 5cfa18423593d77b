#include "books/outputbooktxtthread.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"

#include <QDir>
#include <QSet>
#include <QTextStream>

namespace {

// The name as one path component that no earlier name of the same folder took in this
// run (compared ignoring case, as some file systems do): name, "name (2)", "name (3)", ...
QString freeComponent(const QString& name, QSet<QString>& taken)
{
    const QString base = BookManager::fixPathComponent(name);
    QString candidate = base;
    for (int n = 2; taken.contains(candidate.toCaseFolded()); ++n) {
        candidate = base + QStringLiteral(" (%1)").arg(n);
    }
    taken.insert(candidate.toCaseFolded());
    return candidate;
}

// Whether everything written through out reached the file.
bool written(QTextStream& out, const QFile& file)
{
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

} // namespace

OutputBookTxtThread::OutputBookTxtThread(const QString& path, const QSharedPointer<OneBook>& book, bool singleFile)
    : target(path)
    , book(book)
    , singleFile(singleFile)
{
}

void OutputBookTxtThread::run()
{
    if (singleFile) {
        writeSingleFile();
    } else {
        writePerChapter();
    }
}

QList<QSharedPointer<OneSubsection>> OutputBookTxtThread::volumes()
{
    QList<QSharedPointer<OneSubsection>> list;
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        list << outline;
    }
    book->getCacheSubs(false);
    ModelLocker locker(book);
    return list + book->getCacheSubs(false);
}

OutputBookTxtThread::Volume OutputBookTxtThread::takeVolume(const QSharedPointer<OneSubsection>& volume)
{
    volume->getCacheChapters(false);
    ModelLocker locker(book);
    Volume taken;
    taken.name = volume->name();
    for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(false)) {
        taken.chapters.append({chapter->name(), chapter});
    }
    return taken;
}

void OutputBookTxtThread::writeSingleFile()
{
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit onFinish(false, QStringLiteral("打开文件失败：") + target.errorString());
        return;
    }
    QTextStream out(&target);
    out << QStringLiteral("《") << book->getBookName() << QStringLiteral("》\n\n");
    for (const QSharedPointer<OneSubsection>& sub : volumes()) {
        const Volume volume = takeVolume(sub);
        out << volume.name << QStringLiteral("\n\n");
        const qsizetype count = volume.chapters.size();
        for (qsizetype j = 0; j < count; ++j) {
            const auto& [name, chapter] = volume.chapters.at(j);
            emit onProgress(float(j) / float(count), QStringLiteral("【") + volume.name + QStringLiteral("】") + name);
            out << name << QStringLiteral("\n\n") << chapter->getText() << QStringLiteral("\n\n");
        }
        if (!written(out, target)) {
            break;
        }
    }
    const bool ok = written(out, target);
    target.close();
    if (!ok || target.error() != QFileDevice::NoError) {
        emit onFinish(false, QStringLiteral("写入文件失败：") + target.errorString());
        return;
    }
    emit onFinish(true, QStringLiteral("完成"));
}

void OutputBookTxtThread::writePerChapter()
{
    const QString bookFolder = target.fileName() + QLatin1Char('/') + BookManager::fixPathComponent(book->getBookName());
    if (!QDir().mkpath(bookFolder)) {
        emit onFinish(false, QStringLiteral("创建文件夹[%1]失败！").arg(bookFolder));
        return;
    }
    QString errors;
    QSet<QString> volumeNames;
    for (const QSharedPointer<OneSubsection>& sub : volumes()) {
        const Volume volume = takeVolume(sub);
        const QString volumeFolder = bookFolder + QLatin1Char('/') + freeComponent(volume.name, volumeNames);
        if (!QDir().mkpath(volumeFolder)) {
            errors += QStringLiteral("创建文件夹[%1]失败！\n").arg(volumeFolder);
            continue;
        }
        QSet<QString> chapterNames;
        const qsizetype count = volume.chapters.size();
        for (qsizetype j = 0; j < count; ++j) {
            const auto& [name, chapter] = volume.chapters.at(j);
            QFile file(volumeFolder + QLatin1Char('/') + freeComponent(name, chapterNames) + QStringLiteral(".txt"));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                errors += QStringLiteral("打开文件[%1]失败！\n").arg(file.fileName());
                continue;
            }
            emit onProgress(float(j) / float(count), volume.name + QLatin1Char('/') + name);
            QTextStream out(&file);
            out << chapter->getText();
            const bool ok = written(out, file);
            file.close();
            if (!ok || file.error() != QFileDevice::NoError) {
                errors += QStringLiteral("写入文件[%1]失败：%2\n").arg(file.fileName(), file.errorString());
            }
        }
    }
    emit onFinish(errors.isEmpty(), errors);
}
