// The book recycle bin on real ".del" book files of the signed-in user: what it lists,
// restoring, deleting for good and emptying the bin, with failures of the file system
// injected where root could not make them happen.
#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "bookshelf/bookrecycledialog.h"
#include "core/bus.h"
#include "core/logfile.h"
#include "core/ui/skinmanager.h"
#include "shell/emptydialog.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/catalogue/paneltest.h"
#include "widgets/svgpushbutton.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTest>

using namespace PanelTest;

namespace {

// Must differ from TEST_USER: binBook changes the owner of a book only when the two ids differ.
constexpr qint64 OTHER_USER = 8;
const QStringList NAMES{QStringLiteral("书一"), QStringLiteral("Tom & Jerry 上"), QStringLiteral("书三"), QStringLiteral("书四")};
// Runs parallel to NAMES: entry i describes the book in file a<i>. The null entries stand for the
// default group.
const QStringList GROUPS{QStringLiteral("甲"), QString(), QStringLiteral("乙"), QString()};
const QString BUSY = QStringLiteral("设备忙");

QString userFolder()
{
    return QFileInfo(BookManager::getCanNewBookPath(TEST_USER)).absolutePath();
}

// The file of the bin's i-th book: a0 .. a3 sort before the other user's "b0".
QString binFile(int i, const QString& suffix = QStringLiteral(".gvb.del"))
{
    // For example, binFile(2) ends in "a2.gvb.del", and binFile(2, ".gvb") in "a2.gvb", the name
    // that book has once restored.
    return QDir(userFolder()).filePath(QStringLiteral("a%1%2").arg(i).arg(suffix));
}

// A new book of the owner in the signed-in user's folder, moved to the bin under the name
// file; false when any step failed.
bool binBook(const QString& file, const QString& name, const QString& group, qint64 owner)
{
    // The book is made as TEST_USER's whoever the owner is, and another owner is set afterwards.
    // That is how a foreign book comes to lie in this user's folder.
    QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, TEST_USER, QImage(), group, false, 0, QString(), QString());
    if (!book || (owner != TEST_USER && !book->setUserId(owner))) {
        return false;
    }
    // The path is taken while the book is still at hand. The final rename starts from it, so
    // binBook also fails if deleteBook leaves the file under another name.
    const QString deleted = book->getFile()->fileName() + QStringLiteral(".del");
    if (!book->deleteBook()) {
        return false;
    }
    // Gives up this function's reference first, so that it does not hold the book while its file
    // is renamed.
    book.reset();
    // QFile::rename does not overwrite, so a leftover file of that name makes this return false.
    return QFile::rename(deleted, file);
}

// How the i-th book's file stands: "del" in the bin, "gvb" restored, "gone", or "both".
QString fileState(int i)
{
    const bool deleted = QFile::exists(binFile(i));
    const bool restored = QFile::exists(binFile(i, QStringLiteral(".gvb")));
    return deleted && restored ? QStringLiteral("both")
           : deleted           ? QStringLiteral("del")
           : restored          ? QStringLiteral("gvb")
                               : QStringLiteral("gone");
}

// A file that cannot be opened yields a text of its own instead of an empty array, so a comparison
// fails with a readable value.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

// Makes the call-th removal fail with BUSY; every other removal happens.
void failRemoval(int call)
{
    // The counter lives in the stored lambda, hence mutable. With call = 2, the first path is
    // really removed, the second returns BUSY with its file untouched, and the third is removed
    // again. The hook is static and stays in place until cleanup() resets it.
    BookRecycleDialog::removeFile = [call, calls = 0](const QString& path) mutable {
        return ++calls == call ? BUSY : BookRecycleDialog::removeWithQFile(path);
    };
}

// The group names of the EVENT_BOOK_LIST_CHANGED posts it received.
class BookListProbe : public QObject
{
    Q_OBJECT
public:
    // Posts are recorded from construction on, so a test creates the probe right before the action
    // it wants to observe.
    BookListProbe() { EventBus::getDefault()->subscribe(this, {EVENT_BOOK_LIST_CHANGED}); }
    ~BookListProbe() override { EventBus::getDefault()->unsubscribe(this, {}); }

    // One entry per post, in order of arrival. An empty string is a post for the default group,
    // while an empty list means that nothing was posted.
    QStringList groups;

public slots:
    void onEventBus(int, void* msg) { groups << *Bus::payload<EVENT_BOOK_LIST_CHANGED>(msg); }
};

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each starts
// with a fresh bin and host and may destroy files freely.
class TestBookRecycleDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void actions_data();
    void actions();
    void mouseOnTheRowButtons();
    void emptyBin();
    void followsTheSkin();

private:
    BookRecycleDialog* showBin(QWidget* parent);
    QListView* listOf(BookRecycleDialog* dialog) const;
    // The count label says the number of rows, and that is rows.
    void checkCount(BookRecycleDialog* dialog, int rows) const;
    QStringList rowNames(BookRecycleDialog* dialog) const;

    // Parent of the dialogs under test, so deleting it in cleanup() deletes any dialog a test left
    // open.
    QWidget* host = nullptr;
};

void TestBookRecycleDialog::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    useFixedFont();
    signIn(TEST_USER, false);
}

// Four books of the user in the bin, a0 .. a3 ("书一" .. "书四", groups "甲", "", "乙", ""),
// and one of another user in the same folder.
void TestBookRecycleDialog::init()
{
    QDir folder(userFolder());
    // A previous data row may have left restored or undeleted files. They would block the renames
    // in binBook and upset the exact folder listing in actions().
    for (const QString& name : folder.entryList(QDir::Files)) {
        QVERIFY(folder.remove(name));
    }
    for (int i = 0; i < NAMES.size(); ++i) {
        QVERIFY(binBook(binFile(i), NAMES.at(i), GROUPS.at(i), TEST_USER));
    }
    QVERIFY(binBook(folder.filePath(QStringLiteral("b0.gvb.del")), QStringLiteral("别人的书"), QString(), OTHER_USER));
    host = newHost(QSize(800, 600));
}

void TestBookRecycleDialog::cleanup()
{
    // The dialog goes with its host before the hooks are reset, and before the check below, which
    // would leave the function early on failure.
    delete host;
    host = nullptr;
    // The hooks are static members, so a failure injected for one data row would otherwise carry
    // over into the next.
    BookRecycleDialog::removeFile = &BookRecycleDialog::removeWithQFile;
    BookRecycleDialog::renameFile = &BookRecycleDialog::renameWithQFile;
    // Whatever a test did, emptying the bin included, the other user's book must still be there.
    QVERIFY(QFile::exists(QDir(userFolder()).filePath(QStringLiteral("b0.gvb.del"))));
}

BookRecycleDialog* TestBookRecycleDialog::showBin(QWidget* parent)
{
    auto* dialog = new BookRecycleDialog(parent);
    dialog->show();
    // The list is filled some time after show(). On a timeout the dialog is returned as it is,
    // without a model tester, and the caller's own row checks report the failure.
    if (!QTest::qWaitFor([dialog] { return dialog->isListed(); })) {
        return dialog;
    }
    // Attached once the rows are listed, it checks the model's signals and indexes through the
    // later removals and fails the running test on a violation. The dialog owns it.
    new QAbstractItemModelTester(listOf(dialog)->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 dialog);
    return dialog;
}

QListView* TestBookRecycleDialog::listOf(BookRecycleDialog* dialog) const
{
    return dialog->findChild<QListView*>(QStringLiteral("listView"));
}

void TestBookRecycleDialog::checkCount(BookRecycleDialog* dialog, int rows) const
{
    // A failing QCOMPARE leaves just this helper. The calling test is marked failed but runs on.
    QCOMPARE(listOf(dialog)->model()->rowCount(), rows);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("bookCountLabel"))->text(), QStringLiteral("共 %1 本").arg(rows));
}

QStringList TestBookRecycleDialog::rowNames(BookRecycleDialog* dialog) const
{
    QStringList names;
    const QAbstractItemModel* model = listOf(dialog)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // The model hands out the book itself under Qt::UserRole, so names are read from the books
        // and not from painted text.
        names << model->index(row, 0).data(Qt::UserRole).value<QSharedPointer<OneBook>>()->getBookName();
    }
    return names;
}

void TestBookRecycleDialog::actions_data()
{
    QTest::addColumn<int>("button"); // 0 restore, 1 delete for good, -1 "清空回收站"
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("failingRemoval"); // 0: none fails
    QTest::addColumn<bool>("restoredExists"); // "a<row>.gvb" is there before the restore
    QTest::addColumn<QString>("toast");       // a failure's toast only begins with it
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("files"); // fileState of a0 .. a3 afterwards
    QTest::addColumn<QStringList>("events");
    const int info = ToastDialog::Info;
    const int error = ToastDialog::Error;
    const QString del = QStringLiteral("del");
    const QString gone = QStringLiteral("gone");

    QTest::newRow("restore a book of a group")
        << 0 << 0 << 0 << false << QStringLiteral("已恢复书籍《书一》") << info
        << QStringList{QStringLiteral("gvb"), del, del, del} << QStringList{QStringLiteral("甲")};
    // A restore into the default group is announced too: the expected list holds one empty name,
    // which differs from the empty list of the cases without a post. The "&" has to reach the
    // toast unchanged.
    QTest::newRow("restore a book of the default group")
        << 0 << 1 << 0 << false << QStringLiteral("已恢复书籍《Tom & Jerry 上》") << info
        << QStringList{del, QStringLiteral("gvb"), del, del} << QStringList{QString()};
    // The target name is taken, so the restore has to fail, keep both files and post nothing.
    QTest::newRow("restore where the book file exists")
        << 0 << 1 << 0 << true << QStringLiteral("恢复书籍《Tom & Jerry 上》失败, ") << error
        << QStringList{del, QStringLiteral("both"), del, del} << QStringList();
    QTest::newRow("delete for good") << 1 << 2 << 0 << false << QStringLiteral("书籍《书三》已彻底删除") << info
                                     << QStringList{del, del, gone, del} << QStringList();
    QTest::newRow("delete for good fails") << 1 << 2 << 1 << false << QStringLiteral("删除书籍《书三》失败, 设备忙")
                                           << error << QStringList{del, del, del, del} << QStringList();
    QTest::newRow("empty the bin") << -1 << -1 << 0 << false << QStringLiteral("已清空回收站") << info
                                   << QStringList{gone, gone, gone, gone} << QStringList();
    // The second removal is that of a1. The failure must not stop the run: a2 and a3 are still
    // removed, and the toast names the one book that stayed.
    QTest::newRow("empty the bin, the second removal fails")
        << -1 << -1 << 2 << false << QStringLiteral("删除部分书籍失败：\n\n删除书籍【Tom & Jerry 上】失败, 设备忙") << error
        << QStringList{gone, del, gone, gone} << QStringList();
}

void TestBookRecycleDialog::actions()
{
    QFETCH(int, button);
    QFETCH(int, row);
    QFETCH(int, failingRemoval);
    QFETCH(bool, restoredExists);
    QFETCH(QString, toast);
    QFETCH(int, type);
    QFETCH(QStringList, files);
    QFETCH(QStringList, events);
    // Deliberately not a valid book. Reading the same bytes back later shows that the refused
    // restore did not overwrite the file.
    const QByteArray existing("an existing book file");
    if (restoredExists) {
        QFile file(binFile(row, QStringLiteral(".gvb")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(existing) == existing.size());
    }
    if (failingRemoval > 0) {
        failRemoval(failingRemoval);
    }
    BookRecycleDialog* dialog = showBin(host);
    // Checks the order by file name, and also that the other user's b0 is not listed.
    QCOMPARE(rowNames(dialog), NAMES);
    checkCount(dialog, 4);

    BookListProbe probe;
    // Nothing is waited for after either call, so the files, rows and toasts must be settled when
    // it returns.
    if (button < 0) {
        dialog->deleteAll();
    } else {
        dialog->onButtonClicked(listOf(dialog)->model()->index(row, 0), button);
    }

    QStringList states;
    for (int i = 0; i < NAMES.size(); ++i) {
        states << fileState(i);
    }
    QCOMPARE(states, files);
    // Nothing else is left behind (no journal of a closed book, no copy).
    QStringList present{QStringLiteral("b0.gvb.del")};
    // The expected listing is built from the book files that exist, then compared with the whole
    // folder, so any file with another name fails the test.
    for (int i = 0; i < NAMES.size(); ++i) {
        for (const QString& suffix : {QStringLiteral(".gvb"), QStringLiteral(".gvb.del")}) {
            if (QFile::exists(binFile(i, suffix))) {
                present << QFileInfo(binFile(i, suffix)).fileName();
            }
        }
    }
    // "b0" was put in first. Sorting moves it behind the a files, as QDir::Name lists them.
    present.sort();
    QCOMPARE(QDir(userFolder()).entryList(QDir::Files, QDir::Name), present);
    QCOMPARE(probe.groups, events);
    if (restoredExists) {
        QCOMPARE(readAll(binFile(row, QStringLiteral(".gvb"))), existing);
    }
    QStringList left;
    for (int i = 0; i < NAMES.size(); ++i) {
        // "both" counts as still in the bin. It also keeps the next branch from opening the
        // planted a<row>.gvb, which is no book.
        if (states.at(i) == QLatin1String("del") || states.at(i) == QLatin1String("both")) {
            left << NAMES.at(i);
        } else if (states.at(i) == QLatin1String("gvb")) {
            const QSharedPointer<OneBook> restored = BookManager::openOneBook(QFile(binFile(i, QStringLiteral(".gvb"))));
            QVERIFY(restored);
            QCOMPARE(restored->getBookName(), NAMES.at(i));
        }
    }
    QCOMPARE(rowNames(dialog), left);
    checkCount(dialog, int(left.size()));

    const QStringList shown = toastTexts(*dialog, ToastDialog::Type(type));
    QCOMPARE(shown.size(), 1);
    QVERIFY2(type == ToastDialog::Error ? shown.first().startsWith(toast) : shown.first() == toast,
             qPrintable(shown.first()));
    QVERIFY(toastTexts(*dialog, type == ToastDialog::Error ? ToastDialog::Info : ToastDialog::Error).isEmpty());
    QCOMPARE(dialog->findChild<SvgPushButton*>(QStringLiteral("deleteAllButton"))->isEnabled(), !left.isEmpty());
    const QList<EmptyDialog*> notes = listOf(dialog)->findChildren<EmptyDialog*>();
    // The size test guards first() against an empty list. With books left, a hidden note passes as
    // well as none; with an empty bin there must be exactly one, visible.
    QCOMPARE(notes.size() == 1 && notes.first()->isVisible(), left.isEmpty());
}

// The buttons of a row answer the mouse where the row paints them.
void TestBookRecycleDialog::mouseOnTheRowButtons()
{
    BookRecycleDialog* dialog = showBin(host);
    QListView* view = listOf(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(host));
    const auto click = [view](int row, int button) {
        const QRect item = view->visualRect(view->model()->index(row, 0));
        QCOMPARE(item.size(), QSize(view->viewport()->width(), 80));
        // The point lies 49 pixels left of the row's last column and 24 (button 0) or 56 (button
        // 1) below its top. For a row 780 wide starting at x = 0, y = 80, button 1 is clicked at
        // (730, 136).
        const QPoint centre(item.right() - 9 - 40, item.top() + (button == 0 ? 10 : 42) + 14);
        // Moves the real cursor along, so code asking for the global cursor position sees the same
        // place as the synthetic click.
        QCursor::setPos(view->viewport()->mapToGlobal(centre));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    };
    // Row 1 goes first, so row 0 is still a0 for the second click.
    click(1, 1);
    QCOMPARE(fileState(1), QStringLiteral("gone"));
    click(0, 0);
    QCOMPARE(fileState(0), QStringLiteral("gvb"));
    QCOMPARE(rowNames(dialog), (QStringList{QStringLiteral("书三"), QStringLiteral("书四")}));
    checkCount(dialog, 2);
}

// An empty bin says so over the list and has nothing to empty.
void TestBookRecycleDialog::emptyBin()
{
    for (int i = 0; i < NAMES.size(); ++i) {
        QVERIFY(QFile::remove(binFile(i)));
    }
    BookRecycleDialog* dialog = showBin(host);
    // The other user's b0 is still in the folder, so this also shows that it is not counted.
    checkCount(dialog, 0);
    auto* deleteAll = dialog->findChild<SvgPushButton*>(QStringLiteral("deleteAllButton"));
    QVERIFY(!deleteAll->isEnabled());
    QListView* view = listOf(dialog);
    // Collected before the comparison note is made below, which is an EmptyDialog child of the
    // same view and would be counted too.
    const QList<EmptyDialog*> notes = view->findChildren<EmptyDialog*>();
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.first()->isVisible());
    // The note paints what a note saying "暂无书籍" in its place paints.
    auto* expected = new EmptyDialog(view);
    expected->setText(QStringLiteral("暂无书籍"));
    expected->setGeometry(notes.first()->geometry());
    expected->show();
    QCOMPARE(notes.first()->grab().toImage(), expected->grab().toImage());
    // The counter-check: with another text the images must differ, which proves that the
    // comparison above really depends on the text.
    expected->setText(QStringLiteral("暂无数据"));
    QVERIFY(notes.first()->grab().toImage() != expected->grab().toImage());
}

// An open bin takes the dark skin's sheet when the skin changes, and a closed one hears
// nothing more.
void TestBookRecycleDialog::followsTheSkin()
{
    BookRecycleDialog* dialog = showBin(host);
    const QString darkBackground = QStringLiteral("rgb(40, 41, 45)");
    // Without this check the one after the change would prove nothing, as the colour might have
    // been there from the start.
    QVERIFY(!dialog->styleSheet().contains(darkBackground));
    QVERIFY(SkinManager::ChangeSkin(QStringLiteral("dark")));
    QVERIFY(dialog->styleSheet().contains(darkBackground));
    dialog->close();
    delete dialog;
    // Changing the skin with the dialog gone would reach a subscription left behind, and it puts
    // the default skin back for whatever runs next.
    QVERIFY(SkinManager::ChangeSkin(QString()));
}

QTEST_MAIN(TestBookRecycleDialog)
#include "tst_bookrecycledialog.moc"
