/*
 * Drives a chapter history dialog through its widgets and checks the lists, labels, panes, toasts
 * and stored text that result. Before each test, init() builds a book whose first chapter has
 * three dated versions and a newer current text; the tests open a dialog on it, click rows or the
 * restore button, then compare. Successful restores are checked on a reopened copy of the book, so
 * the results come from storage and not from objects in memory. A dialog must be gone before
 * cleanup() destroys the host widget that is its parent. The custom main() sets up the screen
 * before the application object exists.
 */
#include "comparetest.h"

#include "catalogue/versions/chapterhistorydialog.h"
#include "catalogue/versions/textcomparewidget.h"
#include "core/gvsettings.h"
#include "widgets/svgpushbutton.h"
#include "tests/widescreen.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Single-digit days, hours and seconds make the expected labels prove zero padding: T1 must show
// as 2024-03-01 08:00:01.
const QDateTime T1(QDate(2024, 3, 1), QTime(8, 0, 1));
const QDateTime T2(QDate(2024, 3, 2), QTime(9, 30, 2));
const QDateTime T3(QDate(2024, 3, 3), QTime(21, 15, 3));

// Stores a history version of the chapter saved at that time.
bool addVersion(OneChapter& chapter, const QString& text, const QDateTime& time)
{
    if (!chapter.saveHistory(text, QVariant(), 100)) {
        return false;
    }
    const QSharedPointer<GvText> newest = chapter.getAllHistory().value(0);
    return newest
           && chapter.getOneBook()->getMaster().execSql(QStringLiteral("update GvText set createdAt=? where id=?"),
                                                        {time, newest->id()}).numRowsAffected() == 1;
}

// visualRect() is in viewport coordinates, so the click goes to the viewport and not to the view
// itself. The row must exist and be scrolled into sight, or the centre misses it.
void pressRow(QListView* view, int row)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// The view's model has to be a QStringListModel itself; behind a proxy model the cast would give
// null.
QStringList rows(QListView* view)
{
    return qobject_cast<QStringListModel*>(view->model())->stringList();
}

} // namespace

class TestChapterHistoryDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsVersionsNewestFirst();
    void pressingTheShownRowKeepsThePanes();
    void chapterWithoutVersions();
    void restoreKeepsTheReplacedText();
    void restoreOfTheOldestWithAFullHistory();
    void restoreThatCannotWrite();
    void geometryStoredOnClose();

private:
    // The dialog has two owners: the returned pointer and its parent, host. Letting the pointer go
    // first is fine, because a destroyed child leaves its parent. If host went first, it would
    // delete the dialog and the pointer would delete it again.
    std::unique_ptr<ChapterHistoryDialog> openDialog(const QSharedPointer<OneChapter>& chapter);

    std::unique_ptr<QWidget> host;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneChapter> chapter;
};

void TestChapterHistoryDialog::init()
{
    book = makeFixtureBook();
    QVERIFY(book);
    chapter = fixtureChapter(book, 0);
    QVERIFY(chapter);
    // Versions go in from oldest to newest, so row 0 is 第三稿, row 1 第二稿 and row 2 第一稿. The current
    // text is set last, dated a day after T3, and does not count as a version.
    QVERIFY(addVersion(*chapter, "第一稿", T1));
    QVERIFY(addVersion(*chapter, "第二稿", T2));
    QVERIFY(addVersion(*chapter, "第三稿", T3));
    QVERIFY(chapter->setText("定稿", QVariant(), QDateTime(QDate(2024, 3, 4), QTime(7, 0))));
    host = newHost();
}

void TestChapterHistoryDialog::cleanup()
{
    host.reset();
    chapter.reset();
    book.reset();
}

std::unique_ptr<ChapterHistoryDialog> TestChapterHistoryDialog::openDialog(const QSharedPointer<OneChapter>& shown)
{
    // show() returns at once, unlike exec(), so the test can go on working with the open dialog.
    auto dialog = std::make_unique<ChapterHistoryDialog>(shown, host.get());
    dialog->show();
    return dialog;
}

void TestChapterHistoryDialog::listsVersionsNewestFirst()
{
    const auto dialog = openDialog(chapter);
    QCOMPARE(dialog->windowTitle(), QString("章节历史"));
    QVERIFY(dialog->isWindow());
    QCOMPARE(rows(dialog->findChild<QListView*>("dateListView")),
             QStringList({"2024-03-03 21:15:03", "2024-03-02 09:30:02", "2024-03-01 08:00:01"}));
    QCOMPARE(dialog->findChild<QLabel*>("chapterNameLabel")->text(), QString("【第1卷】序章"));
    QCOMPARE(dialog->findChild<QLabel*>("chapterDateLabel")->text(), QString("最新版本：2024-03-04 07:00:00"));

    // The newest version is shown at once, beside the current text.
    auto* compare = dialog->findChild<TextCompareWidget*>("compareWidget");
    QCOMPARE(compare->getLeftText(), QString("第三稿"));
    QCOMPARE(compare->getRightText(), QString("定稿"));
    QCOMPARE(dialog->findChild<QLabel*>("leftTitleLabel")->text(), QString("2024-03-03 21:15:03"));
    QCOMPARE(dialog->findChild<QLabel*>("rightTitleLabel")->text(), QString("本地版本"));
    // The editor may receive its text later than the getter reports it, so this check keeps the
    // event loop running and retries until it matches or times out.
    QTRY_COMPARE(compare->rightEdit()->toPlainText(), QString("定稿"));
    QVERIFY(dialog->findChild<SvgPushButton*>("restoreButton")->isEnabled());
}

void TestChapterHistoryDialog::pressingTheShownRowKeepsThePanes()
{
    const auto dialog = openDialog(chapter);
    auto* view = dialog->findChild<QListView*>("dateListView");
    auto* compare = dialog->findChild<TextCompareWidget*>("compareWidget");
    // Changes the text behind the open dialog. From here 定稿 in the right pane means that it was
    // kept, and 又改过 that it was read again.
    QVERIFY(chapter->setText("又改过", QVariant(), QDateTime()));

    pressRow(view, 0);
    QCOMPARE(compare->getRightText(), QString("定稿"));

    // Another row reads the current text anew.
    pressRow(view, 2);
    QCOMPARE(compare->getLeftText(), QString("第一稿"));
    QCOMPARE(compare->getRightText(), QString("又改过"));

    // Enter in the list restores nothing.
    view->setFocus();
    // Return in a QDialog can trigger a push button even while another widget has the focus. An
    // unwanted restore would change the text or add a fourth version.
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(chapter->getText(), QString("又改过"));
    QCOMPARE(historyTexts(*chapter).size(), 3);
}

void TestChapterHistoryDialog::chapterWithoutVersions()
{
    // The second chapter gets a text but no saved version, so the dialog has no row to select and
    // nothing to restore.
    const QSharedPointer<OneChapter> bare = fixtureChapter(book, 1);
    QVERIFY(bare->setText("第二章的内容", QVariant(), QDateTime()));
    const auto dialog = openDialog(bare);
    QVERIFY(rows(dialog->findChild<QListView*>("dateListView")).isEmpty());
    auto* compare = dialog->findChild<TextCompareWidget*>("compareWidget");
    QCOMPARE(dialog->findChild<QLabel*>("leftTitleLabel")->text(), QString("暂无"));
    QCOMPARE(compare->getLeftText(), QString(""));
    QCOMPARE(compare->getRightText(), QString("第二章的内容"));
    QVERIFY(!dialog->findChild<SvgPushButton*>("restoreButton")->isEnabled());
}

void TestChapterHistoryDialog::restoreKeepsTheReplacedText()
{
    const auto dialog = openDialog(chapter);
    // Must exist before the restore, since it watches the model's signals while the list is
    // reloaded and aborts the test on an inconsistent change.
    QAbstractItemModelTester tester(dialog->findChild<QListView*>("dateListView")->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Created after the setup, so it sees just the change made by the restore: one event carrying
    // this very chapter object.
    TextChangedCounter events;
    pressRow(dialog->findChild<QListView*>("dateListView"), 1);
    QTest::mouseClick(dialog->findChild<SvgPushButton*>("restoreButton"), Qt::LeftButton);

    // In the file: the version is the text again, and the text it replaced is the newest version.
    const QSharedPointer<OneBook> file = reopened(book);
    const QSharedPointer<OneChapter> stored = chapterById(file, chapter->id().toLongLong());
    QVERIFY(stored);
    QCOMPARE(stored->getText(), QString("第二稿"));
    // Restoring copies the version instead of moving it: 第二稿 is now the current text and still in
    // the history, so three versions become four.
    QCOMPARE(historyTexts(*stored), QStringList({"定稿", "第三稿", "第二稿", "第一稿"}));
    QCOMPARE(events.payloads, QList<OneChapter*>{chapter.data()});
    QVERIFY(toastTexts(dialog.get()).contains("已恢复版本【2024-03-02 09:30:02】，原内容已保存为历史版本"));

    // The list is read again and shows the replaced text beside the restored one.
    QCOMPARE(rows(dialog->findChild<QListView*>("dateListView")).size(), 4);
    auto* compare = dialog->findChild<TextCompareWidget*>("compareWidget");
    QCOMPARE(compare->getLeftText(), QString("定稿"));
    QCOMPARE(compare->getRightText(), QString("第二稿"));
}

void TestChapterHistoryDialog::restoreOfTheOldestWithAFullHistory()
{
    // A non-member keeps eight text rows: the current one and seven versions.
    for (int i = 4; i <= 7; ++i) {
        QVERIFY(addVersion(*chapter, QStringLiteral("第%1稿").arg(i), T3.addDays(i)));
    }
    QCOMPARE(historyTexts(*chapter).size(), 7);
    const auto dialog = openDialog(chapter);
    // Row 6 is the last of seven, the oldest. Saving 定稿 as a version during the restore pushes
    // this one out, so its text must survive that step to become the current one.
    pressRow(dialog->findChild<QListView*>("dateListView"), 6);
    QCOMPARE(dialog->findChild<TextCompareWidget*>("compareWidget")->getLeftText(), QString("第一稿"));
    QTest::mouseClick(dialog->findChild<SvgPushButton*>("restoreButton"), Qt::LeftButton);

    // The oldest version leaves the history only as the current text.
    const QSharedPointer<OneBook> file = reopened(book);
    const QSharedPointer<OneChapter> stored = chapterById(file, chapter->id().toLongLong());
    QVERIFY(stored);
    QCOMPARE(stored->getText(), QString("第一稿"));
    QCOMPARE(historyTexts(*stored),
             QStringList({"定稿", "第7稿", "第6稿", "第5稿", "第4稿", "第三稿", "第二稿"}));
}

void TestChapterHistoryDialog::restoreThatCannotWrite()
{
    const auto dialog = openDialog(chapter);
    TextChangedCounter events;
    {
        // The lock lasts for this block alone and is released before the checks below read the
        // chapter. Checking that it was taken ties the failed restore to it.
        const WriteLockHolder lock(book->getFile()->fileName());
        QVERIFY(lock.locked);
        QTest::mouseClick(dialog->findChild<SvgPushButton*>("restoreButton"), Qt::LeftButton);
    }
    // A failed restore must leave nothing half done: the text stays, 定稿 is not added as a fourth
    // version and no change is announced.
    QCOMPARE(chapter->getText(), QString("定稿"));
    QCOMPARE(historyTexts(*chapter).size(), 3);
    QVERIFY(events.payloads.isEmpty());
    const QStringList toasts = toastTexts(dialog.get());
    QCOMPARE(toasts.size(), 1);
    // No row was pressed, so the toast names the version shown on opening, T3. Just the start is
    // compared, which leaves the reason after it free to vary.
    QVERIFY2(toasts.first().startsWith("恢复版本【2024-03-03 21:15:03】失败，"), qPrintable(toasts.first()));
}

void TestChapterHistoryDialog::geometryStoredOnClose()
{
    auto dialog = openDialog(chapter);
    dialog->resize(900, 640);
    dialog->close();
    // Read while the dialog still exists, which shows that closing it stores the geometry, not
    // destroying it.
    const QByteArray stored =
        GvSettings::getAppSetting("ChapterHistoryDialog", "windowGeometry").toByteArray();
    QVERIFY(!stored.isEmpty());
    dialog.reset();

    // The next dialog opens with it.
    const auto next = openDialog(chapter);
    QCOMPARE(next->size(), QSize(900, 640));
}

// The dialog's least size is about the default test screen's (800 x 600), and a window larger
// than its screen shrinks to it: this test runs on a larger screen, so a stored size above the
// least one fits.
int main(int argc, char* argv[])
{
    // Declared before the application so that it is destroyed after it, as the directory is
    // deleted with this object. The screen has to be chosen first too, because QApplication loads
    // its platform plugin when constructed.
    QTemporaryDir dir;
    if (!useWideOffscreenScreen(dir)) {
        return 1;
    }
    QApplication app(argc, argv);
    TestChapterHistoryDialog test;
    // QTEST_MAIN would normally do this; a hand-written main() has to record the source path
    // itself so that Qt Test can find test data.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chapterhistorydialog.moc"
