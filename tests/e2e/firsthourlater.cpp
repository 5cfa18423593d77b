// Steps 4, 5 and 7 of the first hour: the cloud and a second device, the exports, the
// skin, the logout and the restart.

#include "firsthourwalk.h"
#include "storedbook.h"

#include "core/ui/skinmanager.h"
#include "service/cloudutil.h"
#include "tests/books/zipentries.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>

// Uploads the book, lets another instance change one chapter in the cloud, changes the same
// chapter here and downloads. The one conflict is settled in favour of the cloud, after which the
// chapter, its history and the open editor are checked.
void FirstHourWalk::secondDevice()
{
    // Volume and chapter name joined by a slash, the same form as the keys of StoredBook's
    // chapters.
    const QString chapterKey = QStringLiteral("第二卷 风起/第一章 山门");
    const QString there = QStringLiteral("远处钟声响起。");
    const QString here = QStringLiteral("山风吹动衣角。");
    QWidget* page = openBook(BOOK);
    if (!page) {
        return;
    }
    click<QAbstractButton>(page, QStringLiteral("uploadBook"));
    waitToast(QStringLiteral("上传云端完成"), 60000);
    // The book file keeps the cloud's id (the header shows it from the next show on).
    check(StoredBook::read(bookFile(BOOK)).cloudId > 0, QStringLiteral("the book file has no cloud id after the upload"));

    // The second device: a fresh home folder, the same account.
    QJsonObject expected;
    const QMap<QString, QString> chapters = StoredBook::read(bookFile(BOOK)).chapters;
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) {
        expected.insert(it.key(), it.value());
    }
    const QString expectedPath = m_workDir + QStringLiteral("/expected.json");
    QFile file(expectedPath);
    if (!check(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(expected).toJson()) > 0,
               QStringLiteral("cannot write %1").arg(expectedPath))) {
        return;
    }
    // Closed before the other process reads it, so that no part of the text is still in this one's
    // buffer.
    file.close();
    // Returns after the instance has ended, so its upload is already in the cloud when the chapter
    // is changed here. The order of the arguments is the one runAsDevice() reads.
    if (!runDevice(m_workDir + QStringLiteral("/device2"),
                   {QStringLiteral("second"), m_email, m_password, expectedPath, chapterKey, there})) {
        return;
    }

    // The same chapter changed here meanwhile meets the cloud's in the conflict dialog.
    QTextEdit* editor = openChapter(page, chapterKey.section(QLatin1Char('/'), 0, 0), chapterKey.section(QLatin1Char('/'), 1));
    if (!editor) {
        return;
    }
    typeAndSave(page, editor, here);
    // The chapter's whole text, not only the sentence typed: the history check below compares
    // complete versions.
    const QString local = editor->toPlainText();
    bool decided = false;
    // Registered before the click on downloadBook, because the dialog is dealt with while that
    // click is still being carried out; decided is checked right behind it.
    whenShown("ConflictDealDialog", [this, &decided, there, local](QWidget* dialog) {
        auto* rows = find<QListView>(dialog, QStringLiteral("dateListView"));
        const QString row = rows && rows->model() ? rows->model()->index(0, 0).data().toString() : QString();
        // Exactly one row: the chapters that did not change on both sides must not be listed as
        // conflicts.
        check(rows && rows->model()->rowCount() == 1
                  && row == QStringLiteral("《%1》【第二卷 风起】第一章 山门").arg(BOOK),
              QStringLiteral("the conflict dialog lists \"%1\"").arg(row));
        auto* name = find<QLabel>(dialog, QStringLiteral("chapterDateLabel"));
        waitFor([name] { return name->text() == QStringLiteral("第一章 山门"); },
                QStringLiteral("the conflict dialog shows \"%1\"").arg(name ? name->text() : QString()));
        // Both texts side by side: the cloud's on the left, this one's on the right.
        const auto shows = [dialog](const QString& text) {
            const QList<QTextEdit*> panes = dialog->findChildren<QTextEdit*>();
            for (const QTextEdit* pane : panes) {
                if (pane->isVisible() && pane->toPlainText() .contains(text)) {
                    return true;
                }
            }
            return false;
        };
        // The new sentence is enough to recognise the cloud's version, since only that one has it.
        // The text from here is looked for whole, without the blanks at its ends.
        waitFor([&] { return !loadingShown() && shows(there) && shows(local.trimmed()); },
                QStringLiteral("the conflict dialog does not show both texts"));
        click<QAbstractButton>(dialog, QStringLiteral("applyLeftButton"));
        decided = waitFor([dialog] { return !dialog->isVisible(); },
                          QStringLiteral("the conflict dialog stays after \"应用云端\""));
    });
    click<QAbstractButton>(page, QStringLiteral("downloadBook"));
    check(decided, QStringLiteral("no conflict was decided"));
    // The cloud's text is the chapter's now and shows; the text written here is a history version.
    const StoredBook stored = StoredBook::read(bookFile(BOOK));
    const QString current = stored.chapters.value(chapterKey);
    const QStringList history = stored.history.value(chapterKey);
    // Both halves are needed: a chapter that merged the two texts would hold the cloud's sentence
    // as well.
    check(current.contains(there) && !current.contains(here),
          QStringLiteral("the chapter holds \"%1\" after taking the cloud's text (versions: %2; toasts: %3)")
              .arg(current, history.join(QStringLiteral(" | ")), m_toasts.join(QStringLiteral(" | "))));
    // contains() on a string list compares whole entries, so a version that holds only part of the
    // text does not count.
    check(history.contains(local), QStringLiteral("the text written here is no history version (versions: %1)")
                                       .arg(history.join(QStringLiteral(" | "))));
    waitFor([editor, there] { return editor->toPlainText().contains(there); },
            QStringLiteral("the editor does not show the cloud's text but \"%1\"").arg(editor->toPlainText()));
}

// Exports the book in four forms from the shelf's context menu and checks three of them against
// the stored chapters. The EPUB is only written here; checkEpub() reads it later from the same
// path.
void FirstHourWalk::exports()
{
    const QString original = bookFile(BOOK);
    const QMap<QString, QString> chapters = StoredBook::read(original).chapters;
    // The answers for the menu and the file dialog are set up before shelfContextMenu(), which
    // brings them up. Waiting for the toast keeps the checks from reading a file that is still
    // being written.
    const auto exportAs = [this](const QString& entry, const QString& path, const QString& toast) {
        whenMenu({QStringLiteral("导出"), entry});
        whenFileDialog(path);
        shelfContextMenu(BOOK);
        waitToast(toast, 60000);
    };

    // An EPUB e-book (checked by epubcheck as the next step).
    const QString epub = m_workDir + QStringLiteral("/book.epub");
    exportAs(QStringLiteral("EPUB电子书"), epub, QStringLiteral("导出书籍《%1》为EPUB电子书完成").arg(BOOK));
    // Without the EPUB the later exports are not tried, so the first failure remains the one
    // reported.
    if (!m_failure.isEmpty()) {
        return;
    }
    // One DOCX per chapter, each holding its text.
    const QString docxFolder = m_workDir + QStringLiteral("/docx");
    QDir().mkpath(docxFolder);
    exportAs(QStringLiteral("所有章节DOCX文档"), docxFolder, QStringLiteral("导出书籍《%1》为多个DOCX完成").arg(BOOK));
    for (auto it = chapters.cbegin(); it != chapters.cend() && m_failure.isEmpty(); ++it) {
        // The slash in the key makes the volume a folder: a chapter lands in docx, then the book's
        // name, then "第二卷 风起", as "第一章 山门.docx".
        const QString path = QStringLiteral("%1/%2/%3.docx").arg(docxFolder, BOOK, it.key());
        QString xml;
        for (const ZipEntry& entry : readZip(path)) {
            // Keeps the document's main part; the other entries of the archive leave xml as it
            // was.
            xml = entry.name == QLatin1String("word/document.xml") ? QString::fromUtf8(entry.data) : xml;
        }
        check(!xml.isEmpty(), QStringLiteral("no DOCX %1").arg(path));
        // Paragraphs are separate elements in the XML, so a text of several lines would not be
        // found in one piece. The first line, without its indent, stands for the chapter. If a
        // chapter is empty, contains() finds the empty line anyway and only the file's presence is
        // tested.
        const QString firstLine = it.value().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
        check(xml.contains(firstLine), QStringLiteral("the DOCX of %1 lacks \"%2\"").arg(it.key(), firstLine));
    }

    // One TXT of the whole book.
    const QString txtPath = m_workDir + QStringLiteral("/book.txt");
    exportAs(QStringLiteral("TXT书籍"), txtPath, QStringLiteral("导出TXT完成"));
    QFile txt(txtPath);
    const QString text = txt.open(QIODevice::ReadOnly) ? QString::fromUtf8(txt.readAll()) : QString();
    for (auto it = chapters.cbegin(); it != chapters.cend() && m_failure.isEmpty(); ++it) {
        // In the TXT the chapter's name is looked for without its volume, so the part before the
        // slash is cut off.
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
                // The import makes a file of its own, whose name is not known here. It is
                // recognised by the book name stored inside, and the original is left out by its
                // path.
                if (folder.filePath(file) != original && StoredBook::read(folder.filePath(file)).name == BOOK) {
                    copy = folder.filePath(file);
                }
            }
            return !copy.isEmpty();
        },
        QStringLiteral("the imported backup is not among the books"));
    if (!copy.isEmpty()) {
        // Compares the whole maps, so a chapter that is missing, added or changed counts as a
        // difference.
        check(StoredBook::read(copy).chapters == chapters, QStringLiteral("the imported backup differs from the book"));
    }
}

void FirstHourWalk::checkEpub()
{
    const QString epub = m_workDir + QStringLiteral("/book.epub");
    // Debian's epubcheck is an executable jar: run through java, binfmt support or not.
    QProcess epubcheck;
    epubcheck.setProcessChannelMode(QProcess::MergedChannels);
    startChild(epubcheck, QStandardPaths::findExecutable(QStringLiteral("java")),
               {QStringLiteral("-jar"), QStandardPaths::findExecutable(QStringLiteral("epubcheck")), epub});
    bool checked = false;
    // The assignment keeps the last state seen: if the time runs out, checked stays false and the
    // exit code below is not asked for.
    waitFor([&] { return (checked = epubcheck.state() == QProcess::NotRunning); }, QStringLiteral("epubcheck runs on"),
            180000);
    const QString verdict = QString::fromUtf8(epubcheck.readAll());
    // A process that never started is "not running" as well, so the sentence in the output is what
    // proves that the EPUB was examined.
    check(checked && epubcheck.exitCode() == 0 && verdict.contains(QLatin1String("No errors or warnings detected")),
          QStringLiteral("epubcheck refuses the EPUB: ") + verdict);
}

void FirstHourWalk::darkSkinAndLogout()
{
    click<QAbstractButton>(mainWindow(), QStringLiteral("settingButton"));
    QWidget* settings = nullptr;
    // The lambda stores the window it finds, so settings is set once the wait succeeds.
    waitFor([&settings] { return (settings = shownOf("SettingWindow")) != nullptr; },
            QStringLiteral("the settings window does not open"));
    click<QAbstractButton>(settings, QStringLiteral("skinTab"));
    click<QAbstractButton>(settings, QStringLiteral("text:夜间"));
    waitToast(QStringLiteral("修改夜间皮肤成功"));
    // Index 1 is the dark skin. It is still active when restart() passes the index to the next
    // instance.
    check(SkinManager::getSkinIndex() == 1, QStringLiteral("the dark skin is not stored"));
    click<QAbstractButton>(settings, QStringLiteral("userTab"));
    // The logout ends the event loop with 773: the login loop shows a new login window.
    m_loggedOut = true;
    click<QAbstractButton>(settings, QStringLiteral("logoutButton"));
}

void FirstHourWalk::signInAgain(QWidget* login)
{
    check(m_loggedOut, QStringLiteral("a second login window without a logout"));
    check(CloudUtil::getToken().isEmpty(), QStringLiteral("the token outlives the logout"));
    auto* email = find<QLineEdit>(login, QStringLiteral("editEmail"));
    auto* autoLogin = find<QCheckBox>(login, QStringLiteral("autoLogin"));
    // email and autoLogin are used without a null check from here on, so any failure up to this
    // point ends the step.
    if (!m_failure.isEmpty()) {
        return;
    }
    check(email->text() == m_email, QStringLiteral("the login window forgot the address: \"%1\"").arg(email->text()));
    check(autoLogin->isChecked(), QStringLiteral("\"自动登录\" is no longer ticked"));
    // With automatic login still ticked, the window must nevertheless wait for the user: no
    // loading display and no main window yet.
    check(!loadingShown() && !mainWindow(), QStringLiteral("the login window signs in by itself after a logout"));
    // The address is still filled in, so only the password is typed again. This sign-in comes
    // before the restart, which gets no password and has to manage without one.
    typeInto<QLineEdit>(login, QStringLiteral("editPassword"), m_password);
    click<QAbstractButton>(login, QStringLiteral("loginButton"));
    if (waitFor([this] { return mainWindow() != nullptr; }, QStringLiteral("no main window after signing in again"))) {
        // The user quits: the program ends with 0.
        mainWindow()->close();
    }
}

void FirstHourWalk::restart()
{
    step(QStringLiteral("7 restart signs in by itself"), [this] {
        // The home folder is this process's own, unlike the second device's, so the instance meets
        // the settings stored here. The skin index is read in this process and compared in the
        // other by signInByItself().
        runDevice(QDir::homePath(), {QStringLiteral("restart"), QString::number(SkinManager::getSkinIndex())});
    });
}
