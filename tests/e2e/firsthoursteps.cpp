// Steps 1 to 3 of the first hour: the sign-up, a new book and the TXT import.

#include "firsthourwalk.h"
#include "storedbook.h"

#include "books/bookmanager.h"
#include "books/onechapter.h"
#include "bookshelf/booklistmodel.h"
#include "catalogue/cataloguelistmodel.h"
#include "core/gvsettings.h"
#include "editor/chapteredit.h"
#include "service/cloudutil.h"
#include "store/records/writerecordmanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringEncoder>
#include <QTest>
#include <QTextEdit>

namespace {

// Serves as the novel's first line, as the name of the TXT file and as the title looked for on the
// shelf, so the three have to stay the same.
const QString IMPORTED = QStringLiteral("山海旧事");

// The e-mail code the service printed last for that address.
QString emailCode(const QString& log, const QString& email)
{
    // The multiline option lets ^ and $ match at each line of the log instead of only at its two
    // ends. The address is escaped because a dot in it would otherwise stand for any character.
    const QRegularExpression line(QStringLiteral("^e-mail code for %1: (\\S+)$").arg(QRegularExpression::escape(email)),
                                  QRegularExpression::MultilineOption);
    QString code;
    // Each match replaces the one before, so after several mails the newest code is left. With no
    // match the code stays empty, which signUp() takes as "not mailed yet".
    for (auto it = line.globalMatch(log); it.hasNext();) {
        code = it.next().captured(1);
    }
    return code;
}

} // namespace

// Registers m_email, then signs in on the same widget, and ends with the main window up and the
// session's settings stored. The steps that follow work on that main window, so this one has to
// come first.
void FirstHourWalk::signUp(QWidget* login)
{
    click<QAbstractButton>(login, QStringLiteral("registerTab"));
    typeInto<QLineEdit>(login, QStringLiteral("registerEditEmail"), m_email);
    auto* send = find<QAbstractButton>(login, QStringLiteral("sendCaptchaButton"));
    if (!m_failure.isEmpty()) {
        return;
    }
    QTest::mouseClick(send, Qt::LeftButton);
    // A text such as "59s" shows that the button has begun its countdown. If it does not come, the
    // toasts collected so far go into the message, as they may hold the reason.
    waitFor([send] { return send->text().endsWith(QLatin1Char('s')); },
            QStringLiteral("the code button does not count down (toasts: %1)").arg(m_toasts.join(QLatin1Char('|'))));
    QString code;
    // The log is read afresh at each poll and the code is assigned inside the condition, so `code`
    // is filled exactly when the wait succeeds.
    waitFor([&] { return !(code = emailCode(serviceLog(), m_email)).isEmpty(); },
            QStringLiteral("the service mails no code"));
    typeInto<QLineEdit>(login, QStringLiteral("captchaEdit"), code);
    typeInto<QLineEdit>(login, QStringLiteral("registerEditPassword"), m_password);
    typeInto<QLineEdit>(login, QStringLiteral("registerEditPassword_2"), m_password);
    click<QAbstractButton>(login, QStringLiteral("registerButton"));
    if (!waitToast(QStringLiteral("注册成功"))) {
        return;
    }
    auto* email = find<QLineEdit>(login, QStringLiteral("editEmail"));
    // The address is not typed a second time: the application has to carry it over from the
    // registration to the password page, and only the password is entered there.
    if (!check(email && email->text() == m_email, QStringLiteral("the password page lacks the new address"))) {
        return;
    }
    typeInto<QLineEdit>(login, QStringLiteral("editPassword"), m_password);
    auto* autoLogin = find<QCheckBox>(login, QStringLiteral("autoLogin"));
    if (!m_failure.isEmpty()) {
        return;
    }
    // The box must be unticked before the key press, because the space key toggles it. On a box
    // already ticked the same key would switch the automatic sign-in off.
    check(autoLogin->text() == QStringLiteral("自动登录") && !autoLogin->isChecked(),
          QStringLiteral("\"自动登录\" is not offered unticked"));
    QTest::keyClick(autoLogin, Qt::Key_Space);
    check(autoLogin->isChecked(), QStringLiteral("\"自动登录\" does not tick"));
    click<QAbstractButton>(login, QStringLiteral("loginButton"));
    if (!waitFor([this] { return mainWindow() != nullptr; }, QStringLiteral("no main window after the sign-in"))) {
        return;
    }
    // A main window alone does not show that the choice was kept or that the session is complete,
    // so the stored setting, the membership and the token are read directly.
    check(GvSettings::getAppSetting(QStringLiteral("Login"), QStringLiteral("autoLogin")).toBool(),
          QStringLiteral("\"自动登录\" is not stored"));
    check(CloudUtil::isVip(), QStringLiteral("the new account of the demo service is no member"));
    check(!CloudUtil::getToken().isEmpty(), QStringLiteral("no token is stored"));
}

// Returns null when m_failure holds a message, so callers have to test the result before they use
// the list.
QListView* FirstHourWalk::showShelf()
{
    click<QWidget>(mainWindow(), QStringLiteral("homeTab"));
    auto* list = find<QListView>(mainWindow(), QStringLiteral("bookListView"));
    waitFor([list] { return list && list->isVisible() && !loadingShown(); },
            QStringLiteral("the bookshelf does not show"));
    return m_failure.isEmpty() ? list : nullptr;
}

// Works in two stages: it finds the tile by its title and clicks it, then waits for the writing
// page that belongs to that title. The result is null when either stage fails, and callers give up
// on that.
QWidget* FirstHourWalk::openBook(const QString& name)
{
    QListView* list = showShelf();
    QModelIndex tile;
    // The whole title has to match, and the first such tile is taken. showShelf() may have
    // returned null, hence the test of `list` in the loop's condition.
    waitFor(
        [&] {
            for (int row = 0; list && row < list->model()->rowCount(); ++row) {
                if (list->model()->index(row, 0).data(BookListModel::NameRole).toString() == name) {
                    tile = list->model()->index(row, 0);
                    return true;
                }
            }
            return false;
        },
        QStringLiteral("the shelf shows no 《%1》").arg(name));
    if (!m_failure.isEmpty()) {
        return nullptr;
    }
    list->scrollTo(tile);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(tile).center());
    QWidget* page = nullptr;
    // There can be several widgets named "EditPage", hidden ones among them, so a page counts only
    // if it is visible and its title label names this book. `page` is cleared at each poll, so a
    // candidate from an earlier poll cannot linger after it has been hidden.
    waitFor(
        [&] {
            page = nullptr;
            const QList<QWidget*> pages = mainWindow()->findChildren<QWidget*>(QStringLiteral("EditPage"));
            for (QWidget* candidate : pages) {
                auto* bookName = candidate->findChild<QLabel*>(QStringLiteral("bookName"));
                if (candidate->isVisible() && bookName && bookName->text() == name) {
                    page = candidate;
                }
            }
            return page != nullptr;
        },
        QStringLiteral("the writing page of 《%1》 does not show").arg(name));
    return page;
}

// Polls until a row of that name is there, and so serves both as a lookup and as a plain wait. On
// failure the index is invalid. An index does not follow changes of the model, so it has to be
// fetched again after rows were added, opened or reloaded.
QModelIndex FirstHourWalk::catalogueRow(QWidget* page, const QString& name)
{
    auto* list = find<QListView>(page, QStringLiteral("chapterListView"));
    QModelIndex found;
    waitFor(
        [&] {
            for (int row = 0; list && list->model() && row < list->model()->rowCount(); ++row) {
                const QModelIndex index = list->model()->index(row, 0);
                if (index.data(CatalogueListModel::NameRole).toString() == name) {
                    found = index;
                    return true;
                }
            }
            return false;
        },
        QStringLiteral("the catalogue shows no \"%1\"").arg(name));
    return found;
}

// Opens the volume if needed, then the chapter, and hands over to currentEditor() to wait for its
// text. The chapter is sought by name alone across the catalogue, so with two equal titles on show
// the upper one is opened.
QTextEdit* FirstHourWalk::openChapter(QWidget* page, const QString& volume, const QString& name)
{
    auto* list = find<QListView>(page, QStringLiteral("chapterListView"));
    const QModelIndex group = catalogueRow(page, volume);
    if (!m_failure.isEmpty()) {
        return nullptr;
    }
    // A volume that is already open is left alone, since another click could fold it and hide the
    // chapter. This matters in newBook(), which opens two chapters of the same volume in turn.
    if (!group.data(CatalogueListModel::ExpandedRole).toBool()) {
        list->scrollTo(group);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(group).center());
    }
    // Looked up only after the volume is open, because opening it changes the rows. The wait
    // inside catalogueRow() gives the chapter's row time to appear.
    const QModelIndex row = catalogueRow(page, name);
    if (!m_failure.isEmpty()) {
        return nullptr;
    }
    list->scrollTo(row);
    // Taken after the scrolling, which moves the row within the viewport. The single and the
    // double click then use the same point.
    const QPoint at = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    return currentEditor(page, name);
}

QTextEdit* FirstHourWalk::currentEditor(QWidget* page, const QString& chapterName)
{
    auto* stack = find<QStackedWidget>(page, QStringLiteral("editStackedWidget"));
    ChapterEdit* editor = nullptr;
    const auto shownName = [&editor] {
        return editor && editor->getChapter() ? editor->getChapter()->name() : QString();
    };
    // The stack may show a widget that is no ChapterEdit, for which the cast gives null. The
    // editor of the chapter opened before may also still be on top, so being visible is not enough
    // and the chapter's name is compared as well.
    waitFor(
        [&] {
            editor = stack ? qobject_cast<ChapterEdit*>(stack->currentWidget()) : nullptr;
            return editor && editor->isVisible() && shownName() == chapterName;
        },
        QStringLiteral("no editor of \"%1\" (\"%2\" shown)").arg(chapterName, shownName()));
    return editor;
}

// Types into the chapter's editor and waits for the saved mark.
void FirstHourWalk::typeAndSave(QWidget* page, QTextEdit* editor, const QString& text)
{
    // The button doubles as the state mark: its text reads "未保存", "保存中" or "已保存", and the waits
    // below go by it.
    auto* save = find<QAbstractButton>(page, QStringLiteral("save"));
    if (!m_failure.isEmpty()) {
        return;
    }
    // The user clicks into the text, then goes to its end.
    editor->window()->activateWindow();
    // A widget has the keyboard focus only while its window is the active one, so without this
    // wait the focus test after the click could not succeed.
    waitFor([editor] { return QApplication::activeWindow() == editor->window(); },
            QStringLiteral("the window does not become active"));
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    waitFor([editor] { return editor->hasFocus(); }, QStringLiteral("the editor takes no focus"));
    // The click put the cursor near the top of the text. Ctrl+End moves it behind the last
    // character, so text is appended to a chapter that already has some, as pkContest() does with
    // the chapter from newBook().
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    // Phrase by phrase, as the input method commits them; each save counts its words.
    static const QRegularExpression phraseEnd(QStringLiteral("(?<=[，。！？])"));
    // The pattern matches the empty place behind a punctuation mark, so each mark stays with its
    // phrase. "云海翻涌，少年立于山巅，回望来路。" gives "云海翻涌，", "少年立于山巅，" and "回望来路。"; the empty part behind the
    // final mark is dropped.
    const QStringList phrases = text.split(phraseEnd, Qt::SkipEmptyParts);
    for (const QString& phrase : phrases) {
        typeText(editor, phrase);
        // The mark first has to leave "已保存". Otherwise the next wait would be satisfied at once by
        // the state left from the phrase before, and the following phrase would be typed before
        // this one was saved.
        waitFor([save] { return save->text() == QStringLiteral("未保存") || save->text() == QStringLiteral("保存中"); },
                QStringLiteral("the saved mark keeps reading \"%1\" after typing").arg(save->text()), 2000);
        waitFor([save] { return save->text() == QStringLiteral("已保存"); }, QStringLiteral("the text is never saved"));
    }
}

// Makes the book that pkContest() writes in later. Each text typed here is also put into
// m_written, and the checks at the end compare the catalogue and the book file with that map.
void FirstHourWalk::newBook()
{
    const QString coverPath = m_workDir + QStringLiteral("/cover.png");
    QImage cover(300, 400, QImage::Format_RGB32);
    // One plain colour over the whole picture survives cropping and scaling, so a single pixel is
    // enough to recognise the cover later.
    cover.fill(QColor(30, 110, 90));
    if (!check(cover.save(coverPath), QStringLiteral("cannot write the cover picture"))) {
        return;
    }
    // The handlers are nested in the order in which the dialogs appear, and each is registered
    // before the click that leads to it. The file choice and the crop dialog are therefore
    // prepared before the cover button is pressed.
    whenShown("CreateBookDialog", [this, coverPath](QWidget* dialog) {
        typeInto<QLineEdit>(dialog, QStringLiteral("bookNameEdit"), BOOK);
        typeInto<QPlainTextEdit>(dialog, QStringLiteral("introductionEdit"), QStringLiteral("少年下山，一路向东。"));
        whenFileDialog(coverPath);
        whenShown("ImageCropDialog", [this](QWidget* crop) {
            click<QAbstractButton>(crop, QStringLiteral("finish"));
        });
        click<QAbstractButton>(dialog, QStringLiteral("bookImage"));
        auto* buttons = find<QDialogButtonBox>(dialog, QStringLiteral("buttonBox"));
        if (buttons) {
            QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }
    });
    click<QAbstractButton>(mainWindow(), QStringLiteral("newBook"));
    if (!waitToast(QStringLiteral("创建书籍《%1》成功").arg(BOOK))) {
        return;
    }
    QWidget* page = openBook(BOOK);
    if (!page) {
        return;
    }
    // The cover shows in the catalogue's header.
    auto* coverLabel = find<QLabel>(page, QStringLiteral("bookImg"));
    // The middle pixel is compared, which stays clear of whatever the label does at the picture's
    // edges. A label without a picture gives a null image and the wait goes on.
    waitFor(
        [coverLabel] {
            const QImage shown = coverLabel->pixmap().toImage();
            return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2) == QColor(30, 110, 90);
        },
        QStringLiteral("the catalogue does not show the cover"));

    // A new volume with two chapters, titled as they are added.
    const auto addRow = [this, page](const char* button, const QString& title) {
        // The catalogue may still be loading after the row added before, so the button is pressed
        // only when no loading sign is left.
        waitFor([] { return !loadingShown(); }, QStringLiteral("the catalogue keeps loading"));
        click<QAbstractButton>(page, QString::fromLatin1(button));
        auto* list = find<QListView>(page, QStringLiteral("chapterListView"));
        QLineEdit* editor = nullptr;
        // The title is edited in a line edit that the view creates among its children. Hidden ones
        // may be left over, so only a visible one is taken, and `editor` is cleared at each poll.
        waitFor(
            [&] {
                const QList<QLineEdit*> editors = list ? list->findChildren<QLineEdit*>() : QList<QLineEdit*>();
                editor = nullptr;
                for (QLineEdit* shown : editors) {
                    editor = shown->isVisible() ? shown : editor;
                }
                return editor != nullptr;
            },
            QStringLiteral("no title to edit after \"%1\"").arg(QString::fromLatin1(button)));
        if (!editor) {
            return;
        }
        // The new row comes with a title to edit. Selecting it all lets the typed text replace it
        // instead of being added to it.
        editor->selectAll();
        typeText(editor, title);
        QTest::keyClick(editor, Qt::Key_Return);
        // The index is not used; the call waits until the catalogue shows the new title, so that
        // the next row is not added before this one is settled.
        catalogueRow(page, title);
    };
    // The volume goes first, because both chapters have to land in it: the book file is checked
    // below for the keys "第二卷 风起/第一章 山门" and "第二卷 风起/第二章 雨夜".
    addRow("newSubsection", QStringLiteral("第二卷 风起"));
    addRow("newChapter", QStringLiteral("第一章 山门"));
    addRow("newChapter", QStringLiteral("第二章 雨夜"));

    const QStringList chapters{QStringLiteral("第一章 山门"), QStringLiteral("第二章 雨夜")};
    const QStringList texts{QStringLiteral("云海翻涌，少年立于山巅，回望来路。"),
                            QStringLiteral("夜雨敲窗，灯下一卷旧书，墨迹未干。")};
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        QTextEdit* editor = openChapter(page, QStringLiteral("第二卷 风起"), chapters.at(i));
        if (!editor) {
            return;
        }
        typeAndSave(page, editor, texts.at(i));
        m_written.insert(chapters.at(i), texts.at(i));
    }
    auto* words = find<QLabel>(page, QStringLiteral("wordCount"));
    waitFor([words] { return words->text().toInt() > 0; },
            QStringLiteral("the word count stays at \"%1\"").arg(words ? words->text() : QString()));
    // Without punctuation each text has 4 + 6 + 4 = 14 characters, 28 in all, so the limit of 26
    // sits just below what was typed.
    check(words->text().toInt() >= 26, QStringLiteral("the word count reads %1").arg(words->text()));
    // records.db holds the words typed today, as the page counts them.
    const qint64 recorded = WriteRecordManager::getInstance()->getTodayWordCountAndTime(CloudUtil::getUserId()).first;
    check(recorded == words->text().toLongLong(),
          QStringLiteral("the writing records hold %1 words typed today, the page counts %2").arg(recorded).arg(words->text()));
    // The catalogue counts each chapter's words as stored.
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        const qint64 count = OneChapter::getChineseCount(it.value());
        QVariant shown;
        // The row is fetched anew at each poll, since the catalogue may renew its rows while it
        // updates the counts. The expected number comes from the application's own counting
        // function, so this compares the display with that function and not with a figure worked
        // out here.
        waitFor(
            [&] {
                shown = catalogueRow(page, it.key()).data(CatalogueListModel::WordsRole);
                return shown.toLongLong() == count;
            },
            QStringLiteral("the catalogue counts %1 words for %2, not %3").arg(shown.toString(), it.key()).arg(count));
    }
    // The picture of the window is taken only if a path was given for it.
    if (!m_shotPath.isEmpty()) {
        check(page->window()->grab().save(m_shotPath), QStringLiteral("cannot save %1").arg(m_shotPath));
    }
    // What is stored: the chapters' texts in the book file.
    const QMap<QString, QString> stored = StoredBook::read(bookFile(BOOK)).chapters;
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        const QString key = QStringLiteral("第二卷 风起/") + it.key();
        // A key missing in the file reads as an empty text and fails here, since none of the typed
        // texts is empty; the message then lists the keys that are there. White space around the
        // stored text is ignored.
        check(stored.value(key).trimmed() == it.value(),
              QStringLiteral("the book file holds \"%1\" for %2 (chapters: %3)")
                  .arg(stored.value(key), key, QStringList(stored.keys()).join(QLatin1Char(','))));
    }
}

// Differs from findBookFile() in that a missing book is recorded as a failure. The path is still
// returned then, but empty.
QString FirstHourWalk::bookFile(const QString& name)
{
    const QString path = findBookFile(name);
    check(!path.isEmpty(), QStringLiteral("no book file of 《%1》").arg(name));
    return path;
}

QString FirstHourWalk::findBookFile(const QString& name)
{
    // The path meant for a new book is used only for its folder, which is where the user's book
    // files are searched.
    const QDir folder = QFileInfo(BookManager::getCanNewBookPath(CloudUtil::getUserId())).dir();
    // Sorting by time puts the newest file first, and the reversal turns that round. Of two books
    // with the same title the one whose file was changed longest ago is found.
    const QStringList files = folder.entryList({QStringLiteral("*.gvb")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QString& file : files) {
        // The title is read from inside each file, because the file's own name is not relied on.
        // The search stops at the first match.
        if (StoredBook::read(folder.filePath(file)).name == name) {
            return folder.filePath(file);
        }
    }
    return QString();
}

// Writes a novel, imports it through the shelf's menu, then replaces a word throughout the book.
// After both the import and the replacement the book file is read again, so the checks do not rest
// on the display alone.
void FirstHourWalk::importTxt()
{
    // A novel as many authors keep it: GB18030, volume and chapter headings.
    QString novel = QStringLiteral("%1\n\n").arg(IMPORTED);
    for (int volume = 1; volume <= 2; ++volume) {
        novel += QStringLiteral("第%1卷 %2\n").arg(volume == 1 ? QStringLiteral("一") : QStringLiteral("二"),
                                                  volume == 1 ? QStringLiteral("出海") : QStringLiteral("归途"));
        // The chapter number runs on through the volumes while the night starts again: volume 2,
        // chapter 1 gives (2 - 1) * 3 + 1 = 4, so "第4章 第1夜". The keeper is named once in each of
        // the six chapters, which the search below relies on.
        for (int chapter = 1; chapter <= 3; ++chapter) {
            novel += QStringLiteral("第%1章 第%2夜\n").arg((volume - 1) * 3 + chapter).arg(chapter);
            novel += QStringLiteral("　　渔船在风浪里起伏，老水手说起海上的灯塔。\n　　灯塔下住着一位守夜人。\n\n");
        }
    }
    const QString txtPath = m_workDir + QStringLiteral("/") + IMPORTED + QStringLiteral(".txt");
    QFile txt(txtPath);
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(novel);
    // A QStringEncoder made by name is invalid if Qt has no converter for that encoding, so this
    // is asked before anything is written. Comparing the sizes also catches a write that was cut
    // short.
    if (!check(encoder.isValid() && txt.open(QIODevice::WriteOnly) && txt.write(bytes) == bytes.size(),
               QStringLiteral("cannot write the GB18030 novel"))) {
        return;
    }
    // QFile buffers what is written. Closing it puts the whole text on the disk before the
    // application opens the file.
    txt.close();
    // The menu path and the file choice are prepared first, because the context menu sets off the
    // whole chain. The empty title passed to shelfContextMenu() asks for the menu of the shelf
    // itself and not that of a book.
    whenMenu({QStringLiteral("导入"), QStringLiteral("TXT书籍")});
    whenFileDialog(txtPath);
    shelfContextMenu(QString());
    if (!waitToast(QStringLiteral("导入TXT完成！"), 60000)) {
        return;
    }
    QWidget* page = openBook(IMPORTED);
    if (!page) {
        return;
    }
    const QMap<QString, QString> imported = StoredBook::read(bookFile(IMPORTED)).chapters;
    // Two volumes of three chapters make six. It is a lower limit, so an additional chapter, say
    // one for the title line above the first volume, does no harm.
    check(imported.size() >= 6, QStringLiteral("the import made %1 chapters").arg(imported.size()));
    // The key holds the volume as well as the chapter, so this also fails when the chapter was put
    // under another volume.
    check(imported.value(QStringLiteral("第一卷 出海/第2章 第2夜")).contains(QStringLiteral("灯塔")),
          QStringLiteral("the chapters lost their text: %1").arg(QStringList(imported.keys()).join(',')));

    // Whole-book search for the keeper, replaced in every chapter.
    click<QAbstractButton>(page, QStringLiteral("functions"));
    whenShown("BookFullTextSearchDialog", [this](QWidget* dialog) {
        typeInto<QLineEdit>(dialog, QStringLiteral("findEdit"), QStringLiteral("守夜人"));
        auto* result = find<QLabel>(dialog, QStringLiteral("resultLabel"));
        // The keeper stands once in each of the six chapters, so 6 is the figure to expect whether
        // hits or chapters are counted.
        waitFor([result] { return result->text().contains(QLatin1String("6")); },
                QStringLiteral("the search finds no 6 chapters (\"%1\")").arg(result ? result->text() : QString()));
        click<QAbstractButton>(dialog, QStringLiteral("openReplaceButton"));
        typeInto<QLineEdit>(dialog, QStringLiteral("replaceEdit"), QStringLiteral("看灯人"));
        // Prepared before the click, as replacing in all chapters asks for confirmation first.
        whenConfirm();
        click<QAbstractButton>(dialog, QStringLiteral("replaceAllChapterButton"));
        waitToast(QStringLiteral("全部替换完成"));
        dialog->close();
    });
    click<QAbstractButton>(page, QStringLiteral("text:全书检索"));
    const QMap<QString, QString> replaced = StoredBook::read(bookFile(IMPORTED)).chapters;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        // The six chapter titles contain "夜" and the volume titles do not, so other entries the
        // import may have made are left out.
        if (it.key().contains(QLatin1String("夜"))) {
            // Both halves are needed: the old word would also be gone from a chapter that had lost
            // its text.
            check(!it.value().contains(QStringLiteral("守夜人")) && it.value().contains(QStringLiteral("看灯人")),
                  QStringLiteral("%1 was not replaced: %2").arg(it.key(), it.value()));
        }
    }
    // The open chapter shows the replaced text.
    QTextEdit* editor = openChapter(page, QStringLiteral("第一卷 出海"), QStringLiteral("第2章 第2夜"));
    // The file can be right while an editor still holds the text it loaded before the replacement,
    // so the display is checked as well.
    if (editor) {
        waitFor([editor] { return editor->toPlainText().contains(QStringLiteral("看灯人")); },
                QStringLiteral("the open chapter does not show the replacement"));
    }
}

// Opens the menu of the named book, or that of the shelf when the name is empty. Whoever calls it
// has to register the menu's handler beforehand.
void FirstHourWalk::shelfContextMenu(const QString& bookName)
{
    QListView* list = showShelf();
    if (!list) {
        return;
    }
    // A point 5 pixels inside the lower right corner stands for the free space of the shelf, so no
    // tile may reach that far. It also stays in use when a title is given that no tile bears.
    QPoint at(list->viewport()->width() - 5, list->viewport()->height() - 5);
    for (int row = 0; !bookName.isEmpty() && row < list->model()->rowCount(); ++row) {
        const QModelIndex tile = list->model()->index(row, 0);
        if (tile.data(BookListModel::NameRole).toString() == bookName) {
            // The tile is not scrolled in, so it has to be in view already for the click to reach
            // it.
            at = list->visualRect(tile).center();
        }
    }
    // The right button selects the tile under it, then asks for the menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    // The simulated click does not bring a context menu event with it, so one is sent by hand. It
    // takes the point twice, in the viewport's coordinates to find the tile and in the screen's to
    // place the menu. sendEvent() returns only after the event has been handled.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &event);
}
