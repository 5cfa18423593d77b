#include "bookshelf/booktransfer.h"

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/chapterdocxmaker.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "core/utils.h"
#include "store/dbutil.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A name or error from the book or the system inside the rich text of a result toast.
QString rich(const QString& text)
{
    return Utils::asTyped(text, Utils::ShownIn::RichText);
}

// One volume as its lists hold it when the export reaches it.
struct Volume {
    qint64 rowId = 0;
    QString name;
    QList<QPair<QString, QSharedPointer<OneChapter>>> chapters; // name, chapter
};

// The book's volume list (outline excluded), each with its chapters, read under the
// model lock.
QList<Volume> volumesOf(const QSharedPointer<OneBook>& book)
{
    book->getCacheSubs(false);
    QList<QSharedPointer<OneSubsection>> subs;
    {
        ModelLocker locker(book);
        subs = book->getCacheSubs(false);
    }
    QList<Volume> volumes;
    for (const QSharedPointer<OneSubsection>& sub : std::as_const(subs)) {
        sub->getCacheChapters(false);
        ModelLocker locker(book);
        Volume volume;
        volume.rowId = sub->id().toLongLong();
        volume.name = sub->name();
        for (const QSharedPointer<OneChapter>& chapter : sub->getCacheChapters(false)) {
            volume.chapters.append({chapter->name(), chapter});
        }
        volumes << volume;
    }
    return volumes;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Copies source to target, which must not exist yet (created exclusively, so an existing
// file is never replaced); a failed copy leaves no target. With toDisk the copy is on the
// disk, not only in the system's cache, when this returns. Empty on success, else the
// failing file's error text.
QString copyFile(const QString& source, const QString& target, bool toDisk = false)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return in.errorString();
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        return out.errorString();
    }
    QString error;
    bool complete = false;
#ifdef Q_OS_LINUX
    // The kernel copies between the files without passing the bytes through this process,
    // as cp does; when it cannot for these files (nothing copied yet), blocks do.
    qint64 copiedBytes = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, 1 << 30, 0);
        if (copied > 0) {
            copiedBytes += copied;
            continue;
        }
        complete = copied == 0;
        if (copied < 0 && copiedBytes > 0) {
            error = systemError(errno);
        }
        break;
    }
#endif
    QByteArray block(complete || !error.isEmpty() ? 0 : 1 << 20, Qt::Uninitialized);
    while (!complete && error.isEmpty()) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0) {
            error = in.errorString();
        } else if (read > 0 && out.write(block.constData(), read) != read) {
            error = out.errorString();
        }
        complete = read == 0;
    }
#ifdef Q_OS_LINUX
    if (toDisk && error.isEmpty() && ::fsync(out.handle()) != 0) {
        error = systemError(errno);
    }
#endif
    out.close();
    if (error.isEmpty() && out.error() != QFileDevice::NoError) {
        error = out.errorString();
    }
    if (!error.isEmpty()) {
        out.remove();
    }
    return error;
}

// Gives the file at part the name target unless a file has that name, also one that came
// meanwhile. Empty on success, else the system's error text.
QString placeNew(const QString& part, const QString& target)
{
#ifdef Q_OS_LINUX
    const QByteArray from = QFile::encodeName(part);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return QString();
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return systemError(errno);
    }
    // A file system that cannot rename without replacing (some network and FUSE ones) gets
    // a second name for the file instead; one without either gets a check before the rename.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return QString();
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) {
        return systemError(errno);
    }
    if (QFileInfo::exists(target)) {
        return systemError(EEXIST);
    }
    return ::rename(from.constData(), to.constData()) == 0 ? QString() : systemError(errno);
#else
    QFile file(part);
    return file.rename(target) ? QString() : file.errorString();
#endif
}

// Copies source to target, which must not exist yet, as a file beside it
// ("<target>.<random>.part") that gets the name target only once it is whole and on the
// disk: a copy cut by a failure leaves nothing, one cut by a kill leaves only that part
// file, never a file under the name target. Empty on success, else the error text.
QString copyWhole(const QString& source, const QString& target)
{
    const QString part = QStringLiteral("%1.%2.part")
                             .arg(target, QString::number(QRandomGenerator::global()->generate(), 16));
    QString error = copyFile(source, part, true);
    if (error.isEmpty()) {
        error = placeNew(part, target);
        if (!error.isEmpty()) {
            QFile::remove(part);
        }
    }
    return error;
}

// Marks the snapshots of this process (BookTransfer::removeLeftSnapshots keeps them): new
// for every start of the program.
const QString& runTag()
{
    static const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    return tag;
}

// Run by copyBookFile between the book's lock and the copy to the target (tests).
std::function<void()> beforeTargetCopy;

QString stepText(const QString& volume, const QString& chapter)
{
    return QStringLiteral("【%1】%2").arg(volume, chapter);
}

} // namespace

namespace BookTransfer {

QString startName(const QString& bookName, const QDate& date)
{
    const QString name = BookManager::fixPathComponent(bookName);
    return date.isValid() ? name + date.toString(QStringLiteral("yyyyMMdd")) : name;
}

QString withSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty() || path.endsWith(suffix, Qt::CaseInsensitive)) {
        return path;
    }
    return path + suffix;
}

QString cutError(const QString& text)
{
    if (text.size() <= 200) {
        return text;
    }
    // A tag or an entity cut in half would break the rich text: it goes as a whole.
    QString cut = text.left(200);
    if (cut.lastIndexOf(QLatin1Char('<')) > cut.lastIndexOf(QLatin1Char('>'))) {
        cut.truncate(cut.lastIndexOf(QLatin1Char('<')));
    }
    if (cut.lastIndexOf(QLatin1Char('&')) > cut.lastIndexOf(QLatin1Char(';'))) {
        cut.truncate(cut.lastIndexOf(QLatin1Char('&')));
    }
    return cut + QStringLiteral("...");
}

QString readLocked(const QString& bookFile, const std::function<QString()>& work)
{
    // A deferred transaction holds SQLite's shared lock from its first read to its end:
    // writers of this and other processes wait to commit until the work is done.
    QSqlDatabase db = DBUtil::getDatabase(bookFile);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN"))) {
        return query.lastError().text();
    }
    if (!query.exec(QStringLiteral("SELECT 1 FROM GvBookMsg LIMIT 1"))) {
        const QString error = query.lastError().text();
        query.exec(QStringLiteral("ROLLBACK"));
        return error;
    }
    query.next();
    const QString error = work();
    query.finish();
    query.exec(QStringLiteral("COMMIT"));
    return error;
}

void setBeforeTargetCopy(std::function<void()> step)
{
    beforeTargetCopy = std::move(step);
}

QString copyBookFile(const QString& bookFile, const QString& target, const std::function<void()>& lockEnded)
{
    // An existing target fails before the book is read at all.
    if (QFileInfo::exists(target)) {
        if (lockEnded) {
            lockEnded();
        }
        return systemError(EEXIST);
    }
    // Only the copy within the book's own folder (one file system, a fast copy) is taken
    // under the lock: a slow target (a network share, a USB stick) never keeps writers of
    // the book waiting. The snapshot's name is new for every export, carries this run's tag
    // and is never a book's or a recycled book's, so one left behind by a killed process is
    // never taken for either and is known as left behind.
    static QAtomicInteger<quint64> exports;
    const QString snapshot = QStringLiteral("%1.%2-%3.snapshot").arg(bookFile, runTag(), QString::number(++exports));
    QString error = readLocked(bookFile, [&] { return copyFile(bookFile, snapshot); });
    if (lockEnded) {
        lockEnded();
    }
    if (error.isEmpty()) {
        if (beforeTargetCopy) {
            beforeTargetCopy();
        }
        error = copyWhole(snapshot, target);
    }
    QFile::remove(snapshot);
    return error;
}

void removeLeftSnapshots(qint64 userId)
{
    for (const QString& path : BookManager::listUserFiles(userId, QStringLiteral("snapshot"))) {
        if (!QFileInfo(path).fileName().contains(runTag())) {
            QFile::remove(path);
        }
    }
}

ImportResult importBackup(const QString& source, qint64 userId, const QString& group)
{
    const QString target = BookManager::getCanNewBookPath(userId);
    // The import is work on the new file from before it exists: a shelf load that meets the
    // file meanwhile closes nothing the import uses, nor the import what the load reads.
    BookWork importing(target);
    if (const QString error = copyFile(source, target); !error.isEmpty()) {
        return {false, QStringLiteral("导入GVB书籍失败，") + error};
    }
    // The copy, not the chosen file, is checked: it is what the book model opens.
    QSharedPointer<OneBook> book =
        BookManager::isSoundBookFile(target) ? BookManager::openOneBook(QFile(target)) : QSharedPointer<OneBook>();
    if (!book) {
        // Its connections close with the import's work, unless a load still reads the file.
        importing.end();
        QFile::remove(target);
        return {false, QStringLiteral("导入失败，错误的文件")};
    }
    const bool written = book->setUserId(userId) && book->setBookGroup(group);
    book.reset();
    importing.end();
    if (!written) {
        QFile::remove(target);
        return {false, QStringLiteral("导入失败，无法写入数据")};
    }
    return {true, QStringLiteral("导入GVB书籍文件完成")};
}

QString exportDocx(const QSharedPointer<OneBook>& book, const QString& folder, const Progress& step,
                   const QString& templatePath)
{
    const QString bookFolder = folder + QLatin1Char('/') + BookManager::fixPathComponent(book->getBookName());
    QString errors;
    QSet<QString> volumeNames;
    // One maker for the whole book: the template is read once.
    ChapterDocxMaker maker(QString(), templatePath.isEmpty() ? ChapterDocxMaker::defaultTemplatePath() : templatePath);
    for (const Volume& volume : volumesOf(book)) {
        const QString volumeFolder = bookFolder + QLatin1Char('/') + BookManager::freePathComponent(volume.name, volumeNames);
        if (!QDir().mkpath(volumeFolder)) {
            errors += QStringLiteral("【%1】: 创建文件夹失败<br/>").arg(rich(volume.name));
            continue;
        }
        QSet<QString> chapterNames;
        const qsizetype count = volume.chapters.size();
        for (qsizetype k = 0; k < count; ++k) {
            const auto& [name, chapter] = volume.chapters.at(k);
            step(float(k) / float(count), stepText(volume.name, name));
            const QString path = volumeFolder + QLatin1Char('/') + BookManager::freePathComponent(name, chapterNames)
                                 + QStringLiteral(".docx");
            bool read = false;
            const QString text = chapter->getText(&read);
            QString error;
            if (!read) {
                // An unreadable chapter gets no file rather than an empty one.
                error = QStringLiteral("读取章节失败");
            } else {
                maker.setPath(path);
                if (!maker.make(name, text)) {
                    error = maker.errorMessage();
                }
            }
            if (!error.isEmpty()) {
                errors += stepText(rich(volume.name), rich(name)) + QStringLiteral(": ") + rich(error)
                          + QStringLiteral("<br/>");
            }
        }
    }
    return errors;
}

QString exportEpub(const QSharedPointer<OneBook>& book, const QString& path, const EpubMaker::EpubInfo& info,
                   const QByteArray& coverPng, const Progress& step)
{
    // The maker puts the book at path only when close() succeeds: returning early leaves
    // the path as it was and no partial file beside it.
    EpubMaker maker(path, info);
    if (!maker.open() || !maker.addCover(coverPng)) {
        return rich(maker.errorMessage());
    }
    for (const Volume& volume : volumesOf(book)) {
        const QString subId = QStringLiteral("sub") + QString::number(volume.rowId);
        if (!maker.addSub(subId, volume.name, QString())) {
            return QStringLiteral("导出分卷【%1】失败: %2\n")
                .arg(rich(volume.name), rich(maker.errorMessage()));
        }
        const qsizetype count = volume.chapters.size();
        for (qsizetype k = 0; k < count; ++k) {
            const auto& [name, chapter] = volume.chapters.at(k);
            step(float(k) / float(count), stepText(volume.name, name));
            bool read = false;
            const QString text = chapter->getText(&read);
            if (!read || !maker.addChapter(name, text, subId)) {
                return QStringLiteral("导出章节【%1】失败: %2\n")
                    .arg(rich(name),
                         read ? rich(maker.errorMessage()) : QStringLiteral("读取章节失败"));
            }
        }
    }
    return maker.close() ? QString() : rich(maker.errorMessage());
}

} // namespace BookTransfer
