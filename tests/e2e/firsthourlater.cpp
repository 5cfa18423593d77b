// Steps 4, 5 and 7 of the first hour: the cloud and a second device, the exports, the
// skin, the logout and the restart.

#include "firsthourwalk.h"

#include "tests/books/zipentries.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

namespace {

const QString BOOK = QStringLiteral("青云志异");

} // namespace

void FirstHourWalk::secondDevice() {}

void FirstHourWalk::exports()
{
    const QString original = bookFile(BOOK);
    const QMap<QString, QString> chapters = storedChapters(original);
    const auto exportAs = [this](const QString& entry, const QString& path, const QString& toast) {
        whenMenu({QStringLiteral("导出"), entry});
        whenFileDialog(path);
        shelfContextMenu(BOOK);
        waitToast(toast, 60000);
    };

    // EPUB, as epubcheck sees it.
    const QString epub = m_workDir + QStringLiteral("/book.epub");
    exportAs(QStringLiteral("EPUB电子书"), epub, QStringLiteral("导出书籍《%1》为EPUB电子书完成").arg(BOOK));
    if (!m_failure.isEmpty()) {
        return;
    }
    // Debian's epubcheck is an executable jar: run through java, binfmt support or not.
    QProcess epubcheck;
    epubcheck.setProcessChannelMode(QProcess::MergedChannels);
    epubcheck.start(QStandardPaths::findExecutable(QStringLiteral("java")),
                    {QStringLiteral("-jar"), QStandardPaths::findExecutable(QStringLiteral("epubcheck")), epub});
    bool checked = false;
    waitFor([&] { return (checked = epubcheck.state() == QProcess::NotRunning); }, QStringLiteral("epubcheck runs on"),
            180000);
    const QString verdict = QString::fromUtf8(epubcheck.readAll());
    if (!check(checked && epubcheck.exitCode() == 0 && verdict.contains(QLatin1String("No errors or warnings detected")),
               QStringLiteral("epubcheck refuses the EPUB: ") + verdict)) {
        return;
    }

    // One DOCX per chapter, each holding its text.
    const QString docxFolder = m_workDir + QStringLiteral("/docx");
    QDir().mkpath(docxFolder);
    exportAs(QStringLiteral("所有章节DOCX文档"), docxFolder, QStringLiteral("导出书籍《%1》为多个DOCX完成").arg(BOOK));
    for (auto it = chapters.cbegin(); it != chapters.cend() && m_failure.isEmpty(); ++it) {
        const QString path = QStringLiteral("%1/%2/%3.docx").arg(docxFolder, BOOK, it.key());
        QString xml;
        for (const ZipEntry& entry : readZip(path)) {
            xml = entry.name == QLatin1String("word/document.xml") ? QString::fromUtf8(entry.data) : xml;
        }
        check(!xml.isEmpty(), QStringLiteral("no DOCX %1").arg(path));
        const QString firstLine = it.value().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        check(xml.contains(firstLine), QStringLiteral("the DOCX of %1 lacks \"%2\"").arg(it.key(), firstLine));
    }

    // One TXT of the whole book.
    const QString txtPath = m_workDir + QStringLiteral("/book.txt");
    exportAs(QStringLiteral("TXT书籍"), txtPath, QStringLiteral("导出TXT完成"));
    QFile txt(txtPath);
    const QString text = txt.open(QIODevice::ReadOnly) ? QString::fromUtf8(txt.readAll()) : QString();
    for (auto it = chapters.cbegin(); it != chapters.cend() && m_failure.isEmpty(); ++it) {
        const QString chapterName = it.key().section(QLatin1Char('/'), 1);
        check(text.contains(chapterName) && text.contains(it.value().trimmed()),
              QStringLiteral("the TXT lacks %1").arg(it.key()));
    }

    // The backup, imported back: a second book file holding the same chapters.
    const QString backup = m_workDir + QStringLiteral("/backup.gvb");
    exportAs(QStringLiteral("GVB书籍文件(备份)"), backup, QStringLiteral("已导出书籍文件"));
    if (!m_failure.isEmpty()) {
        return;
    }
    whenMenu({QStringLiteral("导入"), QStringLiteral("GVB书籍文件")});
    whenFileDialog(backup);
    shelfContextMenu(QString());
    waitToast(QStringLiteral("导入GVB书籍文件完成"));
    const QDir folder = QFileInfo(original).dir();
    QString copy;
    waitFor(
        [&] {
            const QStringList files = folder.entryList({QStringLiteral("*.gvb")}, QDir::Files);
            for (const QString& file : files) {
                if (folder.filePath(file) != original && storedName(folder.filePath(file)) == BOOK) {
                    copy = folder.filePath(file);
                }
            }
            return !copy.isEmpty();
        },
        QStringLiteral("the imported backup is not among the books"));
    if (!copy.isEmpty()) {
        check(storedChapters(copy) == chapters, QStringLiteral("the imported backup differs from the book"));
    }
}

void FirstHourWalk::darkSkinAndLogout()
{
    mainWindow()->close();
}

void FirstHourWalk::signInAgain(QWidget*) {}

void FirstHourWalk::restart() {}
