#include "bookshelf/booktransfer.h"

#include "books/bookmanager.h"
#include "books/chapterdocxmaker.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "store/dbutil.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {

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
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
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

QString copyBookFile(const QString& bookFile, const QString& target)
{
    return readLocked(bookFile, [&]() -> QString {
        // QFile::copy never replaces an existing target and names the reason.
        QFile source(bookFile);
        return source.copy(target) ? QString() : source.errorString();
    });
}

ImportResult importBackup(const QString& source, qint64 userId, const QString& group)
{
    const QString target = BookManager::getCanNewBookPath(userId);
    QFile file(source);
    if (!file.copy(target)) {
        return {false, QStringLiteral("导入GVB书籍失败，") + file.errorString()};
    }
    // The copy, not the chosen file, is checked: it is what the book model opens.
    const QSharedPointer<OneBook> book =
        BookManager::isSoundBookFile(target) ? BookManager::openOneBook(QFile(target)) : QSharedPointer<OneBook>();
    if (!book) {
        DBUtil::removeDatabase(target);
        QFile::remove(target);
        return {false, QStringLiteral("导入失败，错误的文件")};
    }
    const bool written = book->setUserId(userId) && book->setBookGroup(group);
    BookManager::closeBook(book);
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
    for (const Volume& volume : volumesOf(book)) {
        const QString volumeFolder = bookFolder + QLatin1Char('/') + BookManager::freePathComponent(volume.name, volumeNames);
        if (!QDir().mkpath(volumeFolder)) {
            errors += QStringLiteral("【%1】: 创建文件夹失败<br/>").arg(volume.name.toHtmlEscaped());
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
                ChapterDocxMaker maker(path, templatePath.isEmpty() ? ChapterDocxMaker::defaultTemplatePath()
                                                                     : templatePath);
                if (!maker.make(name, text)) {
                    error = maker.errorMessage();
                }
            }
            if (!error.isEmpty()) {
                errors += stepText(volume.name, name).toHtmlEscaped() + QStringLiteral(": ") + error.toHtmlEscaped()
                          + QStringLiteral("<br/>");
            }
        }
    }
    return errors;
}

QString exportEpub(const QSharedPointer<OneBook>& book, const QString& path, const EpubMaker::EpubInfo& info,
                   const QByteArray& coverPng, const Progress& step)
{
    EpubMaker maker(path, info);
    if (!maker.open()) {
        return maker.errorMessage().toHtmlEscaped();
    }
    if (!maker.addCover(coverPng)) {
        const QString error = maker.errorMessage().toHtmlEscaped();
        maker.close();
        return error;
    }
    QString errors;
    for (const Volume& volume : volumesOf(book)) {
        const QString subId = QStringLiteral("sub") + QString::number(volume.rowId);
        if (!maker.addSub(subId, volume.name, QString())) {
            errors += QStringLiteral("导出分卷【%1】失败: %2\n")
                          .arg(volume.name.toHtmlEscaped(), maker.errorMessage().toHtmlEscaped());
            continue;
        }
        const qsizetype count = volume.chapters.size();
        for (qsizetype k = 0; k < count; ++k) {
            const auto& [name, chapter] = volume.chapters.at(k);
            step(float(k) / float(count), stepText(volume.name, name));
            bool read = false;
            const QString text = chapter->getText(&read);
            if (!read || !maker.addChapter(name, text, subId)) {
                errors += QStringLiteral("导出章节【%1】失败: %2\n")
                              .arg(name.toHtmlEscaped(),
                                   read ? maker.errorMessage().toHtmlEscaped() : QStringLiteral("读取章节失败"));
            }
        }
    }
    if (!maker.close()) {
        errors += maker.errorMessage().toHtmlEscaped();
    }
    return errors;
}

} // namespace BookTransfer
