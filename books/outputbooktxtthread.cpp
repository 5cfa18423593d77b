/*
 * Exports a book's volumes as text, either into one file or into a folder tree. run() picks the
 * mode; both modes take the volumes from volumes() and a snapshot of each one's chapters from
 * takeVolume(), so this code holds no model lock while it reads text and writes files. Each output
 * goes through ExportFile: open, write, then commit or cancel. The single file ends at its first
 * failure, while the tree collects failures and goes on.
 */
#include "books/outputbooktxtthread.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

// One file of an export: written beside its place and put there only when complete, so
// a failed export leaves what stood there before. A target that exists and is no regular
// file (a device such as /dev/null) is written itself, never replaced.
//
// Writes go to the system at once (no buffer of the device's own), each retried after a
// short write: a failed write is then one the system refused, with its reason.
class ExportFile
{
public:
    // Both devices are constructed but only the chosen one is ever opened. A missing path, a
    // regular file and a directory all go to the QSaveFile, whose open refuses the directory.
    explicit ExportFile(const QString& path)
        : save(path)
        , direct(path)
    {
        const QFileInfo info(path);
        device = info.exists() && !info.isFile() && !info.isDir() ? static_cast<QFileDevice*>(&direct)
                                                                   : static_cast<QFileDevice*>(&save);
    }
    bool open() { return device->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered); }
    QString fileName() const { return device->fileName(); }
    // Why the file failed, as the system tells it.
    QString errorString() const { return device->errorString(); }
    // Empty text writes nothing and succeeds. If 4 of 10 bytes are taken, the next round offers
    // the remaining 6 from offset 4. A result of zero counts as failure, so the loop cannot spin
    // without progress.
    bool write(const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        for (qsizetype done = 0; done < bytes.size();) {
            const qint64 written = device->write(bytes.constData() + done, bytes.size() - done);
            if (written <= 0) {
                return false;
            }
            done += written;
        }
        return true;
    }
    // For a device there is nothing to take back: what was written to it stays written.
    void cancel()
    {
        if (device == &save) {
            save.cancelWriting();
        }
    }
    bool commit()
    {
        if (device == &save) {
            return save.commit();
        }
        // close() returns nothing, so its outcome has to be read from error() afterwards.
        direct.close();
        return direct.error() == QFileDevice::NoError;
    }

private:
    QSaveFile save;
    QFile direct;
    QFileDevice* device = nullptr;
};

QString unreadable(const QString& chapterName)
{
    return QStringLiteral("读取章节【%1】失败").arg(chapterName);
}

} // namespace

OutputBookTxtThread::OutputBookTxtThread(const QString& path, const QSharedPointer<OneBook>& book, bool singleFile)
    : target(path)
    , book(book)
    , singleFile(singleFile)
    , work(book)
{
}

// Both writers return normally after success and failure alike, with onFinish already emitted, so
// work.end() is reached in each case.
void OutputBookTxtThread::run()
{
    if (singleFile) {
        writeSingleFile();
    } else {
        writePerChapter();
    }
    work.end();
}

QList<QSharedPointer<OneSubsection>> OutputBookTxtThread::volumes()
{
    QList<QSharedPointer<OneSubsection>> list;
    if (const QSharedPointer<OneSubsection> outline = book->getOutlineSub()) {
        list << outline;
    }
    book->getCacheSubs(false);
    ModelLocker locker(book);
    // The sum is a new list built while the lock is held, so the caller can walk it after the lock
    // is released even if the book's own list changes.
    return list + book->getCacheSubs(false);
}

OutputBookTxtThread::Volume OutputBookTxtThread::takeVolume(const QSharedPointer<OneSubsection>& volume)
{
    // This first call does any loading before the lock is taken; loading under the model lock
    // would leave the stored links unwritten.
    volume->getCacheChapters(false);
    ModelLocker locker(book);
    Volume taken;
    taken.name = volume->name();
    // Names are copied under the lock, and the shared pointers keep the chapters alive until their
    // text is read.
    for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(false)) {
        taken.chapters.append({chapter->name(), chapter});
    }
    return taken;
}

void OutputBookTxtThread::writeSingleFile()
{
    // Written beside the target and put in its place only when complete: a failed export
    // leaves the target as it was.
    ExportFile output(target.fileName());
    if (!output.open()) {
        emit onFinish(false, QStringLiteral("打开文件失败：") + output.errorString());
        return;
    }
    bool ok = output.write(QStringLiteral("《") + book->getBookName() + QStringLiteral("》\n\n"));
    for (const QSharedPointer<OneSubsection>& sub : volumes()) {
        const Volume volume = takeVolume(sub);
        ok = ok && output.write(volume.name + QStringLiteral("\n\n"));
        const qsizetype count = volume.chapters.size();
        for (qsizetype j = 0; ok && j < count; ++j) {
            const auto& [name, chapter] = volume.chapters.at(j);
            // The fraction counts chapters finished before this one and starts again with each
            // volume: four chapters report 0, 0.25, 0.5 and 0.75.
            emit onProgress(float(j) / float(count), QStringLiteral("【") + volume.name + QStringLiteral("】") + name);
            // The flag tells an unreadable chapter from one whose text is simply empty, which is
            // exported normally.
            bool read = false;
            const QString text = chapter->getText(&read);
            if (!read) {
                output.cancel();
                emit onFinish(false, unreadable(name));
                return;
            }
            ok = output.write(name + QStringLiteral("\n\n") + text + QStringLiteral("\n\n"));
        }
        if (!ok) {
            break;
        }
    }
    // commit() runs only when all writes succeeded. The error text is taken before cancel(),
    // because cancelling a QSaveFile that is still open replaces it with an error of its own.
    if (!ok || !output.commit()) {
        const QString error = output.errorString();
        output.cancel();
        emit onFinish(false, QStringLiteral("写入文件失败：") + error);
        return;
    }
    emit onFinish(true, QStringLiteral("完成"));
}

void OutputBookTxtThread::writePerChapter()
{
    // In this mode target names a folder and serves only as a path; the QFile is not opened.
    const QString bookFolder = target.fileName() + QLatin1Char('/') + BookManager::fixPathComponent(book->getBookName());
    if (!QDir().mkpath(bookFolder)) {
        emit onFinish(false, QStringLiteral("创建文件夹[%1]失败！").arg(bookFolder));
        return;
    }
    QString errors;
    QSet<QString> volumeNames;
    for (const QSharedPointer<OneSubsection>& sub : volumes()) {
        const Volume volume = takeVolume(sub);
        const QString volumeFolder = bookFolder + QLatin1Char('/') + BookManager::freePathComponent(volume.name, volumeNames);
        if (!QDir().mkpath(volumeFolder)) {
            errors += QStringLiteral("创建文件夹[%1]失败！\n").arg(volumeFolder);
            continue;
        }
        // A fresh set for each volume, since names need to differ only within one folder.
        QSet<QString> chapterNames;
        const qsizetype count = volume.chapters.size();
        for (qsizetype j = 0; j < count; ++j) {
            const auto& [name, chapter] = volume.chapters.at(j);
            // A chapter that cannot be read gets no file rather than an empty one.
            bool read = false;
            const QString text = chapter->getText(&read);
            // The name is claimed before the read result is checked, so an unreadable chapter
            // still uses up its name: of two chapters "A" with the first unreadable, the second is
            // still written as "A (2).txt". Constructing ExportFile creates nothing on disk.
            ExportFile output(volumeFolder + QLatin1Char('/') + BookManager::freePathComponent(name, chapterNames)
                              + QStringLiteral(".txt"));
            if (!read) {
                errors += unreadable(name) + QLatin1Char('\n');
                continue;
            }
            if (!output.open()) {
                errors += QStringLiteral("打开文件[%1]失败！\n").arg(output.fileName());
                continue;
            }
            emit onProgress(float(j) / float(count), volume.name + QLatin1Char('/') + name);
            // After a failed write the commit is skipped, and the message is built before cancel()
            // for the same reason as in the single file.
            if (!output.write(text) || !output.commit()) {
                errors += QStringLiteral("写入文件[%1]失败：%2\n").arg(output.fileName(), output.errorString());
                output.cancel();
            }
        }
    }
    emit onFinish(errors.isEmpty(), errors);
}
