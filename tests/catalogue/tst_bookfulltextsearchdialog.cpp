/*
 * Drives the full-text search dialog of one book: searching, editing a hit in place, and replacing
 * in one chapter or in all. Every test gets a new book and host window from init, opens the dialog
 * through openDialog, and waits for it to settle before looking at results, since searches and
 * replacements go on after the call that starts them. The tests check both what the dialog shows
 * and what the chapters hold: text, history versions and change events. Expected counts rest on
 * the texts stored in init, so changing one of those changes many tests.
 */
#include "comparetest.h"

#include "catalogue/bookfulltextsearchdialog.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "editor/highlight/findreplaceedit.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "widgets/customtabbar.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

namespace {

// Holds the searched "他" twice, at 0 and 4; THIRD and OUTLINE hold it once each, which gives the 4
// matches in 3 chapters that the tests below wait for.
const QString PROLOGUE = QStringLiteral("他走了。他又来了。");
const QString THIRD = QStringLiteral("他说：“好。”");
const QString OUTLINE = QStringLiteral("大纲里的他。");

QStringList rowTitles(BookFullTextSearchDialog* dialog)
{
    QStringList titles;
    QAbstractItemModel* model = dialog->findChild<QListView*>("findResultListView")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        titles << model->index(row, 0).data(Qt::UserRole).value<FullTextFindItem>().title;
    }
    return titles;
}

// No search or replacement runs: no loading indicator is up.
bool idle(BookFullTextSearchDialog* dialog)
{
    // Looks for a visible one, because a hidden indicator may remain a child of the dialog.
    for (const LoadingDialog* loading : dialog->findChildren<LoadingDialog*>()) {
        if (loading->isVisible()) {
            return false;
        }
    }
    return true;
}

QString resultText(BookFullTextSearchDialog* dialog)
{
    return dialog->findChild<QLabel*>("resultLabel")->text();
}

} // namespace

class TestBookFullTextSearchDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsFoundChaptersInBookOrder();
    void textFoundNowhere();
    void stoppedSearchRunsAgain_data();
    void stoppedSearchRunsAgain();
    void enterFindsTheNextMatch_data();
    void enterFindsTheNextMatch();
    void searchWithoutMatchShowsTheToast();
    void replaceAllChapters();
    void replaceAllKeepsOtherCharacters();
    void replaceAllKeepsTheReplacedText_data();
    void replaceAllKeepsTheReplacedText();
    void replaceAllLeavesAnOverlongChapter();
    void replaceAllReportsAFailingChapter();
    void replaceAllGivesTheKeysBack_data();
    void replaceAllGivesTheKeysBack();
    void inPlaceEditStoresOneVersion_data();
    void inPlaceEditStoresOneVersion();

private:
    std::unique_ptr<BookFullTextSearchDialog> openDialog(const QString& text);
    void replaceAll(BookFullTextSearchDialog* dialog, const QString& replace);
    // The chapter's editor in a tab of a writing page on the host, loaded and following
    // the event bus.
    ChapterEdit* openInTab(const QSharedPointer<OneChapter>& chapter);

    // Parent of the dialog and of the writing page; resetting it deletes the page that openInTab
    // made.
    std::unique_ptr<QWidget> host;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneChapter> outline;
    QString outlineTitle;
};

void TestBookFullTextSearchDialog::init()
{
    book = makeFixtureBook();
    QVERIFY(book);
    QVERIFY(book->setBookMsg("bookName", "测试书"));
    QVERIFY(fixtureChapter(book, 0)->setText(PROLOGUE, QVariant(), QDateTime()));
    // Neither this text nor "无关。" below holds "他", so both chapters must be missing from the
    // results.
    QVERIFY(fixtureChapter(book, 1)->setText("没有。", QVariant(), QDateTime()));
    QVERIFY(fixtureChapter(book, 2)->setText(THIRD, QVariant(), QDateTime()));
    QVERIFY(book->getCacheSubs(false).value(0)->getCacheChapters(false).value(0)->setText("无关。", QVariant(),
                                                                                           QDateTime()));
    // The outline is searched too. Its title is put together here in the results' form,
    // "【volume】chapter", from the names the book gave the entry.
    const QSharedPointer<OneSubsection> outlines = book->getOutlineSub();
    outline = outlines->getCacheChapters(false).value(0);
    QVERIFY(outline && outline->setText(OUTLINE, QVariant(), QDateTime()));
    outlineTitle = QStringLiteral("【%1】%2").arg(outlines->name(), outline->name());

    // In "第2卷": a chapter pulled from the cloud whose text never arrived, and one in the
    // recycle bin; both hold the text searched for.
    const QSharedPointer<OneSubsection> second = book->getCacheSubs(false).value(2);
    const QSharedPointer<OneChapter> cloud =
        second->insertChapterToNext(-1, "云端章", 5, QString(), QDateTime::currentDateTime(), QDateTime::currentDateTime());
    QVERIFY(cloud);
    QVERIFY(cloud->setText("他在云端。", QVariant(), QDateTime()));
    // The null text time marks the text as never pulled. The text is stored first, so that the
    // chapter holds a match which only this mark keeps out.
    cloud->setTextUpdatedAt(QDateTime());
    // Deleted only after its text is stored, so the bin really holds a match.
    const QSharedPointer<OneChapter> deleted = second->insertChapterToNext(0, "删章", 0, QString(), {}, {});
    QVERIFY(deleted && deleted->setText("他被删了。", QVariant(), QDateTime()));
    QVERIFY(deleted->deleteThisChapter());
    host = newHost();
}

void TestBookFullTextSearchDialog::cleanup()
{
    // The host goes first, with any page and editors still open in it, while the book they show is
    // still alive.
    host.reset();
    outline.reset();
    book.reset();
}

// The dialog comes back while its search may still run, so callers wait before they touch the
// results. With an empty text the search starts once the test types one.
std::unique_ptr<BookFullTextSearchDialog> TestBookFullTextSearchDialog::openDialog(const QString& text)
{
    auto dialog = std::make_unique<BookFullTextSearchDialog>(book, text, host.get());
    dialog->show();
    return dialog;
}

// Answers the question with yes. replaceAllChapter waits inside for the answer, so the answering
// lambda is queued before the call and runs in the question's event loop. Returning does not mean
// that the replacement is finished: callers wait for the toast or the text.
void TestBookFullTextSearchDialog::replaceAll(BookFullTextSearchDialog* dialog, const QString& replace)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    dialog->findChild<QLineEdit*>("replaceEdit")->setText(replace);
    bool asked = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(dialog->findChild<BaseDialog*>() && dialog->findChild<BaseDialog*>()->isVisible());
        asked = true;
        dialog->findChild<BaseDialog*>()->accept();
    });
    dialog->replaceAllChapter();
    // Fails when the replacement went ahead without asking.
    QVERIFY(asked);
}

// The page belongs to the host. The wait sits in a lambda because QTRY_VERIFY leaves with a plain
// return, which a method with a result cannot do.
ChapterEdit* TestBookFullTextSearchDialog::openInTab(const QSharedPointer<OneChapter>& chapter)
{
    auto* page = new EditPage(book, host.get());
    page->setGeometry(0, 0, 1000, 700);
    page->show();
    EditWidget* tabs = page->openChapterNewEditWidget(chapter);
    ChapterEdit* editor = tabs->editorAt(tabs->hasChapter(chapter));
    // Bound to its tab bar once the page set itself up, subscriptions included.
    [&] { QTRY_VERIFY(editor->isVisible() && tabs->findChild<CustomTabBar*>()->count() == 1); }();
    return editor;
}

void TestBookFullTextSearchDialog::listsFoundChaptersInBookOrder()
{
    const auto dialog = openDialog("他");
    QVERIFY(dialog->isWindow());
    QTRY_VERIFY(idle(dialog.get()));
    // Volumes in order, then the outline. The cloud chapter and the deleted one in "第2卷" hold "他"
    // too and must not be listed.
    QCOMPARE(rowTitles(dialog.get()).join(" "), QStringList({"【第1卷】序章", "【第1卷】第3章", outlineTitle}).join(" "));
    QCOMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QCOMPARE(dialog->windowTitle(), QString("全书检索 - 《测试书》"));
    auto* edit = dialog->findChild<FindReplaceEdit*>("chapEdit");
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->toPlainText(), PROLOGUE);
    QTRY_COMPARE(dialog->findChild<QLabel*>("chapTitleLabel")->text(), QString("【第1卷】序章 - (2)"));
    const auto first =
        dialog->findChild<QListView*>("findResultListView")->model()->index(0, 0).data(Qt::UserRole).value<FullTextFindItem>();
    QCOMPARE(first.snippet, QString("他走了。..."));
    // Offsets count from the start of the chapter's text; the second "他" follows the four
    // characters "他走了。".
    QCOMPARE(first.offsets, QList<int>({0, 4}));
}

void TestBookFullTextSearchDialog::textFoundNowhere()
{
    const auto dialog = openDialog("不存在");
    QTRY_VERIFY(idle(dialog.get()));
    QTRY_COMPARE(resultText(dialog.get()), QString("未找到包含指定文本的章节"));
    QVERIFY(rowTitles(dialog.get()).isEmpty());
    QVERIFY(!dialog->findChild<FindReplaceEdit*>("chapEdit")->isEnabled());
}

void TestBookFullTextSearchDialog::stoppedSearchRunsAgain_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("summary");
    // Ends on the text the first search was started with, so the dialog must not take the stopped
    // search for a finished one.
    QTest::newRow("back to the searched text")
        << QStringList{"他", "他说", "他"} << QStringList{"【第1卷】序章", "【第1卷】第3章", outlineTitle}
        << "共在 3 个章节中，找到 4 处";
    QTest::newRow("a longer text") << QStringList{"他", "他说"} << QStringList{"【第1卷】第3章"}
                                   << "共在 1 个章节中，找到 1 处";
}

void TestBookFullTextSearchDialog::stoppedSearchRunsAgain()
{
    QFETCH(QStringList, typed);
    // Opened without a text, so that the first typed one starts the first search.
    const auto dialog = openDialog(QString());
    auto* find = dialog->findChild<QLineEdit*>("findEdit");
    // No event is handled between the texts: every text after the first finds the search
    // running and only stops it.
    for (const QString& text : typed) {
        find->setText(text);
    }
    QFETCH(QString, summary);
    QTRY_COMPARE(resultText(dialog.get()), summary);
    QTRY_VERIFY(idle(dialog.get()));
    QTEST(rowTitles(dialog.get()), "titles");
    // Checked again once idle: a late result of a stopped search must not replace the summary.
    QCOMPARE(resultText(dialog.get()), summary);
}

void TestBookFullTextSearchDialog::enterFindsTheNextMatch_data()
{
    QTest::addColumn<QString>("replace");
    QTest::newRow("empty replace field") << QString();
    QTest::newRow("filled replace field") << QStringLiteral("她");
}

void TestBookFullTextSearchDialog::enterFindsTheNextMatch()
{
    // Created before the dialog, so that a change event sent while it opens would count as well.
    TextChangedCounter events;
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    QTest::mouseClick(dialog->findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    QFETCH(QString, replace);
    dialog->findChild<QLineEdit*>("replaceEdit")->setText(replace);
    auto* edit = dialog->findChild<FindReplaceEdit*>("chapEdit");
    // The search left the first match selected; Enter moves on to the second at 4.
    QCOMPARE(edit->textCursor().selectionStart(), 0);

    auto* find = dialog->findChild<QLineEdit*>("findEdit");
    find->setFocus();
    QTest::keyClick(find, Qt::Key_Return);
    QCOMPARE(edit->textCursor().selectionStart(), 4);
    QCOMPARE(edit->toPlainText(), PROLOGUE);
    // The Return key can also press a dialog's default button. The window must stay open, and no
    // text, version or event may come of the key.
    QVERIFY(dialog->isVisible());
    QCOMPARE(fixtureChapter(book, 0)->getText(), PROLOGUE);
    QVERIFY(historyTexts(*fixtureChapter(book, 0)).isEmpty());
    QCOMPARE(events.payloads.size(), 0);
}

// Once the shown chapter no longer holds the text, a search in it tells the author so.
void TestBookFullTextSearchDialog::searchWithoutMatchShowsTheToast()
{
    const auto dialog = openDialog("他");
    QTRY_VERIFY(idle(dialog.get()));
    auto* edit = dialog->findChild<FindReplaceEdit*>("chapEdit");
    QTest::mouseClick(dialog->findChild<QPushButton*>("searchDown"), Qt::LeftButton);
    QVERIFY(toastTexts(edit->parentWidget()).isEmpty());

    QTest::mouseClick(dialog->findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    dialog->findChild<QLineEdit*>("replaceEdit")->setText(QStringLiteral("她"));
    // This button replaces in the shown chapter only and asks nothing; "replaceAllChapterButton"
    // is the one for the whole book.
    QTest::mouseClick(dialog->findChild<QPushButton*>("replaceAllButton"), Qt::LeftButton);
    QCOMPARE(edit->toPlainText(), QStringLiteral("她走了。她又来了。"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("searchDown"), Qt::LeftButton);
    QCOMPARE(toastTexts(edit->parentWidget()), QStringList{QStringLiteral("无匹配文本")});
}

void TestBookFullTextSearchDialog::replaceAllChapters()
{
    TextChangedCounter events;
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    replaceAll(dialog.get(), "她");
    QTRY_COMPARE(toastTexts(dialog.get()), QStringList{"全部替换完成"});
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("她走了。她又来了。"));
    // Each changed chapter keeps the text it had before the replacement as one version.
    QCOMPARE(historyTexts(*fixtureChapter(book, 0)), QStringList{PROLOGUE});
    QCOMPARE(historyTexts(*fixtureChapter(book, 2)), QStringList{THIRD});
    QCOMPARE(outline->getText(), QString("大纲里的她。"));
    QCOMPARE(events.payloads.size(), 3);
    // Chapters the search skips are never changed.
    QCOMPARE(book->getCacheSubs(false).value(2)->getCacheChapters(false).value(0)->getText(), QString("他在云端。"));
    // The dialog searches again after the replacement, and "他" is now found nowhere.
    QTRY_COMPARE(resultText(dialog.get()), QString("未找到包含指定文本的章节"));
}

// "全部替换" in the shown chapter: replacing one word leaves no-break spaces, line
// separators, ideographic spaces, surrogate pairs and the last line feed as they were.
void TestBookFullTextSearchDialog::replaceAllKeepsOtherCharacters()
{
    // QTextDocument::toPlainText turns no-break spaces into spaces and line separators into line
    // feeds, so a text taken back from the editor that way would differ from the stored one. The
    // emoji takes two QChars that must stay together.
    const QString text = QStringLiteral("\u3000\u3000他\u00a0走了。\u2028他又来了\U0001F600。\n");
    const QSharedPointer<OneChapter> prologue = fixtureChapter(book, 0);
    QVERIFY(prologue->setText(text, QVariant(), QDateTime()));
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    QTRY_COMPARE(dialog->findChild<QLabel*>("chapTitleLabel")->text(), QString("【第1卷】序章 - (2)"));
    // Loading and marking the text must not store it back changed.
    QCOMPARE(prologue->getText(), text);
    QTest::mouseClick(dialog->findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    dialog->findChild<QLineEdit*>("replaceEdit")->setText("她");
    QTest::mouseClick(dialog->findChild<QPushButton*>("replaceAllButton"), Qt::LeftButton);
    QCOMPARE(prologue->getText(), QString(text).replace("他", "她"));
}

void TestBookFullTextSearchDialog::replaceAllKeepsTheReplacedText_data()
{
    // Steps: "find>replace" replaces in every chapter; "find+text" types text at the end of
    // the first chapter found.
    QTest::addColumn<QStringList>("steps");
    // The texts kept in the history, the current one not among them. In the last row the final
    // "她>" replaces with nothing and leaves "走了。又来了。ab", which is no version.
    QTest::addColumn<QStringList>("versions");
    const QString replaced = QStringLiteral("她走了。她又来了。");
    QTest::newRow("edit, then replace") << QStringList{"他+ab", "他>她"} << QStringList{PROLOGUE, PROLOGUE + "ab"};
    QTest::newRow("replace twice") << QStringList{"他>她", "她>它"} << QStringList{PROLOGUE, replaced};
    QTest::newRow("replace, edit, replace")
        << QStringList{"他>她", "她+ab", "她>"} << QStringList{PROLOGUE, replaced, replaced + "ab"};
}

void TestBookFullTextSearchDialog::replaceAllKeepsTheReplacedText()
{
    QFETCH(QStringList, steps);
    const auto dialog = openDialog(QString());
    auto* find = dialog->findChild<QLineEdit*>("findEdit");
    auto* edit = dialog->findChild<FindReplaceEdit*>("chapEdit");
    const QSharedPointer<OneChapter> prologue = fixtureChapter(book, 0);
    for (const QString& step : steps) {
        const bool typing = step.contains('+');
        // "她>" splits into "她" and an empty string, so parts.at(1) exists for a deletion too.
        const QStringList parts = step.split(typing ? '+' : '>');
        find->setText(parts.at(0));
        QTRY_VERIFY(idle(dialog.get()));
        // The editor must hold the current stored text before the step, or the keys would go into
        // an older one.
        QTRY_COMPARE(edit->toPlainText(), prologue->getText());
        if (typing) {
            edit->moveCursor(QTextCursor::End);
            QTest::keyClicks(edit, parts.at(1));
        } else {
            // Worked out before the replacement, as the chapter's text changes with it.
            const QString replaced = prologue->getText().replace(parts.at(0), parts.at(1));
            replaceAll(dialog.get(), parts.at(1));
            QTRY_COMPARE(prologue->getText(), replaced);
            QTRY_VERIFY(idle(dialog.get()));
        }
    }
    // Sorted on both sides, so the order of the versions is not checked, while a missing or
    // doubled one still fails.
    QStringList kept = historyTexts(*prologue);
    kept.sort();
    QFETCH(QStringList, versions);
    versions.sort();
    QCOMPARE(kept, versions);
}

void TestBookFullTextSearchDialog::replaceAllLeavesAnOverlongChapter()
{
    // One character below the limit. Replacing "他" by the three characters of "主人公" adds two: with
    // the limit of 60000 that the toast names, 59999 becomes 60001.
    const QString full = QString(OneChapter::MAX_CHAPTER_LENGTH - 2, QLatin1Char('x')) + "他";
    QVERIFY(fixtureChapter(book, 1)->setText(full, QVariant(), QDateTime()));
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 4 个章节中，找到 5 处"));
    QTRY_VERIFY(idle(dialog.get()));
    replaceAll(dialog.get(), "主人公");
    // The only toast: it takes the place of "全部替换完成" and names the chapter left out.
    QTRY_COMPARE(toastTexts(dialog.get()), QStringList{"替换后超过60000字，未替换：【【第1卷】第2章】"});
    QCOMPARE(fixtureChapter(book, 1)->getText(), full);
    QVERIFY(historyTexts(*fixtureChapter(book, 1)).isEmpty());
    QCOMPARE(fixtureChapter(book, 2)->getText(), QString("主人公说：“好。”"));
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 1 个章节中，找到 1 处"));
}

void TestBookFullTextSearchDialog::replaceAllReportsAFailingChapter()
{
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    // Every write of the third chapter's text rows fails from now on.
    const QSharedPointer<OneChapter> third = fixtureChapter(book, 2);
    // Replacing first inserts the old text as a version row, and this trigger refuses inserts for
    // that chapter only. As the old text could not be kept, the new one must not be stored either.
    book->getMaster().execSql(QStringLiteral("create trigger refuseThird before insert on GvText when new.chapId=%1 "
                                             "begin select raise(abort, 'refused'); end")
                                  .arg(third->id().toLongLong()));
    replaceAll(dialog.get(), "她");
    // The driver adds its own words to the trigger's.
    QTRY_COMPARE(toastTexts(dialog.get()).size(), 1);
    QVERIFY2(toastTexts(dialog.get()).first().startsWith("替换失败：【【第1卷】第3章】，保存历史版本失败，refused"),
             qPrintable(toastTexts(dialog.get()).first()));
    // The failure stops only its own chapter: the prologue before it and the outline entry after
    // it are replaced.
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("她走了。她又来了。"));
    QCOMPARE(outline->getText(), QString("大纲里的她。"));
    QVERIFY(historyTexts(*third).isEmpty());
    QCOMPARE(third->getText(), THIRD);
    QCOMPARE(historyTexts(*fixtureChapter(book, 0)), QStringList{PROLOGUE});
}

void TestBookFullTextSearchDialog::replaceAllGivesTheKeysBack_data()
{
    QTest::addColumn<bool>("sure");
    QTest::newRow("replaced") << true;
    QTest::newRow("question cancelled") << false;
}

// "替换全部章节" clicked, its question answered: the keys go back to the search field, so
// a Space typed next lands there and asks nothing.
void TestBookFullTextSearchDialog::replaceAllGivesTheKeysBack()
{
    QFETCH(bool, sure);
    const auto dialog = openDialog("他");
    // QApplication::focusWidget reports the dialog's widget only while its window is active.
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    QTest::mouseClick(dialog->findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    dialog->findChild<QLineEdit*>("replaceEdit")->setText("她");
    auto* button = dialog->findChild<QPushButton*>("replaceAllChapterButton");
    // Puts the keys on the button whether or not the platform's click does it, so the check below
    // shows that they were moved away.
    button->setFocus(Qt::MouseFocusReason);
    int asked = 0;
    // Polls instead of firing once, and runs to the end of the test: a second question would be
    // answered and counted as well, not left to block.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        for (BaseDialog* ask : dialog->findChildren<BaseDialog*>()) {
            // The mark keeps a question that is still visible at the next tick from being counted
            // twice.
            if (ask->isVisible() && !ask->property("answered").toBool()) {
                ask->setProperty("answered", true);
                ++asked;
                sure ? ask->accept() : ask->reject();
            }
        }
    });
    answer.start(10);
    QTest::mouseClick(button, Qt::LeftButton);
    if (sure) {
        QTRY_COMPARE(toastTexts(dialog.get()), QStringList{"全部替换完成"});
        QTRY_COMPARE(resultText(dialog.get()), QString("未找到包含指定文本的章节"));
    }
    QTRY_VERIFY(idle(dialog.get()));
    QCOMPARE(asked, 1);
    auto* findEdit = dialog->findChild<QLineEdit*>("findEdit");
    QCOMPARE(QApplication::focusWidget(), findEdit);

    // Were the button still focused, Space would press it and ask again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(findEdit->text(), QString("他 "));
    QCOMPARE(asked, 1);
    QCOMPARE(fixtureChapter(book, 0)->getText(), sure ? QString("她走了。她又来了。") : PROLOGUE);
}

void TestBookFullTextSearchDialog::inPlaceEditStoresOneVersion_data()
{
    QTest::addColumn<bool>("inTab");
    QTest::newRow("dialog only") << false;
    // The tab reloads at every change stored here, and a reload keeps no version of the text
    // the previous reload loaded.
    QTest::newRow("chapter open in a tab") << true;
}

void TestBookFullTextSearchDialog::inPlaceEditStoresOneVersion()
{
    QFETCH(bool, inTab);
    // Opened before the counter exists, so that its loading is not among the counted events.
    ChapterEdit* tab = inTab ? openInTab(fixtureChapter(book, 0)) : nullptr;
    TextChangedCounter events;
    const auto dialog = openDialog("他");
    QTRY_COMPARE(resultText(dialog.get()), QString("共在 3 个章节中，找到 4 处"));
    QTRY_VERIFY(idle(dialog.get()));
    auto* edit = dialog->findChild<FindReplaceEdit*>("chapEdit");
    QTRY_COMPARE(dialog->findChild<QLabel*>("chapTitleLabel")->text(), QString("【第1卷】序章 - (2)"));
    const QSharedPointer<OneChapter> prologue = fixtureChapter(book, 0);
    // Showing and marking the text stores nothing.
    QVERIFY(historyTexts(*prologue).isEmpty());
    QCOMPARE(events.payloads.size(), 0);

    edit->moveCursor(QTextCursor::End);
    // Each key stores the text and sends one event: two events, but one version, the text as it
    // was before the first key.
    QTest::keyClicks(edit, "ab");
    QCOMPARE(prologue->getText(), PROLOGUE + "ab");
    QCOMPARE(historyTexts(*prologue), QStringList{PROLOGUE});
    QCOMPARE(events.payloads, (QList<OneChapter*>{prologue.data(), prologue.data()}));
    // The chapter also keeps where the cursor stands: 9 characters and the 2 typed give 11.
    QCOMPARE(prologue->selection().toLongLong(), qint64(PROLOGUE.size() + 2));

    // Another row and back: nothing stored; a further edit adds no version.
    auto* view = dialog->findChild<QListView*>("findResultListView");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(1, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(view->model()->index(0, 0)).center());
    QCOMPARE(edit->toPlainText(), PROLOGUE + "ab");
    QCOMPARE(events.payloads.size(), 2);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, "c");
    QCOMPARE(prologue->getText(), PROLOGUE + "abc");
    if (tab) {
        QCOMPARE(tab->toPlainText(), PROLOGUE + "abc");
        // The tab's own saver and the jobs running in the pool are waited for, so that a late
        // store of an older text would show in the comparison that follows.
        QTRY_COMPARE(tab->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(prologue->getText(), PROLOGUE + "abc");
    }
    QCOMPARE(historyTexts(*prologue), QStringList{PROLOGUE});
}

QTEST_MAIN(TestBookFullTextSearchDialog)
#include "tst_bookfulltextsearchdialog.moc"
