#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/bookrecycledialog.h"
#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

using namespace ShelfTest;

namespace {

const QString SETTINGS_GROUP = QStringLiteral("BookListView");

// A button's or menu entry's text as drawn: "&&" draws one ampersand, a single "&" marks
// the shortcut and is not drawn.
QString drawnText(const QString& text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            drawn += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            drawn += text.at(++i);
        }
    }
    return drawn;
}

QStringList buttonTexts(const BookListWidget& page)
{
    QStringList texts;
    for (const BookGroupButton* button : page.findChildren<BookGroupButton*>()) {
        if (!button->isHidden()) {
            texts << drawnText(button->text()) + (button->isChecked() ? QStringLiteral("*") : QString());
        }
    }
    return texts;
}

// The group entries of the tile menu's "移动至分组", as drawn (filled when the menu opens).
QStringList moveEntries(BookListWidget* page)
{
    QTimer::singleShot(0, page->getMenu(), &QMenu::close);
    page->showContextMenu(QPoint(-1, -1));
    QStringList texts;
    const QList<QAction*> actions = page->getMoveMenu()->actions();
    for (qsizetype i = 3; i < actions.size(); ++i) {
        texts << drawnText(actions.at(i)->text());
    }
    return texts;
}

// Answers the next in-window BaseDialog over host: accepted with text (when not null), or
// rejected.
void answerDialog(QObject* context, QWidget* host, bool accept, const QString& text = QString())
{
    QTimer::singleShot(0, context, [host, accept, text] {
        QTRY_VERIFY(host->findChild<BaseDialog*>() && host->findChild<BaseDialog*>()->isVisible());
        auto* ask = host->findChild<BaseDialog*>();
        if (!text.isNull()) {
            ask->findChild<QLineEdit*>()->setText(text);
        }
        accept ? ask->accept() : ask->reject();
    });
}

} // namespace

class TestBookListWidget : public QObject
{
    Q_OBJECT

private:
    QWidget* host = nullptr;
    // The books as the fixture made them; every test function starts from them.
    QTemporaryDir saved;
    QString folder;

    BookListWidget* newShelf() { return ShelfTest::newShelf(host); }
    static bool reloaded(BookListWidget* page, const EventRecorder& events, int before)
    {
        return QTest::qWaitFor([&] { return events.count.value(EVENT_RECENT_BOOK_CHANGED) > before; })
               && QTest::qWaitFor([page] { return !page->findChild<LoadingDialog*>(); });
    }

private slots:
    void initTestCase()
    {
        useTestKey();
        PanelTest::signIn(USER, true);
        // Groups come in the order of the file names: "", "A", "B", "A", "默认".
        QVERIFY(!makeBook("a0", "甲", "", 30, 1).isEmpty());
        QVERIFY(!makeBook("a1", "乙", "A", 10, 4).isEmpty());
        QVERIFY(!makeBook("a2", "丙", "B", 20, 3).isEmpty());
        QVERIFY(!makeBook("a3", "丁", "A", 40, 2).isEmpty());
        QVERIFY(!makeBook("a4", "戊", "默认", 5, 5).isEmpty());
        folder = QFileInfo(BookManager::getCanNewBookPath(USER)).absolutePath();
        for (const QString& name : QDir(folder).entryList({"*.gvb"})) {
            QVERIFY(QFile::copy(QDir(folder).filePath(name), saved.filePath(name)));
        }
    }
    void init() { host = PanelTest::newHost(QSize(900, 700)); }
    void cleanup()
    {
        delete host;
        for (const QString& name : QDir(saved.path()).entryList({"*.gvb"})) {
            const QString path = QDir(folder).filePath(name);
            QVERIFY(BookWork::closeWhenIdle(path));
            QFile::remove(path);
            QVERIFY(QFile::copy(saved.filePath(name), path));
        }
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), QString());
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("sortType"), 0);
    }

    // Groups in the order met, the stored selection (else the default group) shown in the
    // stored order; the latest book over all groups goes out with every rebuild.
    void loadShowsGroupsInOrder_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("sortType");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("checkedSort");
        QTest::newRow("default group") << "" << 0 << QStringList{"默认*", "A", "B", "默认"} << QStringList{"甲"} << 0;
        QTest::newRow("unknown group shows the default")
            << "Z" << 0 << QStringList{"默认*", "A", "B", "默认"} << QStringList{"甲"} << 0;
        QTest::newRow("updated, newest first") << "A" << 0 << QStringList{"默认", "A*", "B", "默认"} << QStringList{"丁", "乙"} << 0;
        QTest::newRow("created, newest first") << "A" << 1 << QStringList{"默认", "A*", "B", "默认"} << QStringList{"乙", "丁"} << 1;
        QTest::newRow("updated, oldest first") << "A" << 2 << QStringList{"默认", "A*", "B", "默认"} << QStringList{"乙", "丁"} << 2;
        QTest::newRow("created, oldest first") << "A" << 3 << QStringList{"默认", "A*", "B", "默认"} << QStringList{"丁", "乙"} << 3;
        QTest::newRow("unknown sort sorts as 0") << "A" << 7 << QStringList{"默认", "A*", "B", "默认"} << QStringList{"丁", "乙"} << 0;
        QTest::newRow("the literal 默认 is a group of its own")
            << "默认" << 0 << QStringList{"默认", "A", "B", "默认*"} << QStringList{"戊"} << 0;
    }
    void loadShowsGroupsInOrder()
    {
        QFETCH(QString, selected);
        QFETCH(int, sortType);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, names);
        QFETCH(int, checkedSort);
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), selected);
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("sortType"), sortType);
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});

        BookListWidget* page = newShelf();
        QVERIFY(page);
        QTRY_COMPARE(buttonTexts(*page), buttons);
        QCOMPARE(shownNames(*page), names);
        QVERIFY(page->getSortMenu()->actions().at(checkedSort)->isChecked());
        QCOMPARE(events.count.value(EVENT_RECENT_BOOK_CHANGED), 1);
        QCOMPARE(events.lastBook.value(EVENT_RECENT_BOOK_CHANGED)->getBookName(), QStringLiteral("丁"));
    }

    // The shown books' figures come from the load: a rebuild (a sort) reads the cache, the
    // next reload counts anew.
    void figuresComeFromTheLoad()
    {
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = page->getGroups().at(0).books.constFirst();
        const qint64 words = book->getAllWordCount(false);
        book->getMaster().execSql(QStringLiteral("update GvChapter set count = count + 100"));
        page->updateBookGroup();
        QCOMPARE(book->getAllWordCount(false), words);
        const int before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        page->updateBook();
        QVERIFY(reloaded(page, events, before));
        QVERIFY(book->getAllWordCount(false) > words);
        book->getMaster().execSql(QStringLiteral("update GvChapter set count = count - 100"));
    }

    // A group click stores the group and reloads; a click on the checked group does nothing.
    void groupClickSelectsAndStores()
    {
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const int before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        QTest::mouseClick(page->findChildren<BookGroupButton*>().at(0), Qt::LeftButton);
        QTest::qWait(10);
        QCOMPARE(events.count.value(EVENT_RECENT_BOOK_CHANGED), before);

        QTest::mouseClick(page->findChildren<BookGroupButton*>().at(2), Qt::LeftButton);
        QVERIFY(reloaded(page, events, before));
        QCOMPARE(GvSettings::getAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), QString()).toString(),
                 QStringLiteral("B"));
        QCOMPARE(shownNames(*page), QStringList{"丙"});
    }

    // A sort choice stores the order, rebuilds without reloading and says so.
    void sortChoiceRebuilds()
    {
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), QStringLiteral("A"));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        QCOMPARE(shownNames(*page), (QStringList{"丁", "乙"}));
        page->getSortMenu()->actions().at(2)->trigger();
        QCOMPARE(shownNames(*page), (QStringList{"乙", "丁"}));
        QVERIFY(!page->findChild<LoadingDialog*>());
        QCOMPARE(GvSettings::getAppSetting(SETTINGS_GROUP, QStringLiteral("sortType"), 0).toInt(), 2);
        QCOMPARE(toastTexts(*page, ToastDialog::Info), QStringList{"已更改排序方式为[修改时间(↑)]"});
    }

    // Rename, dissolve and move write every book's group; a cancelled question changes
    // nothing and does not reload.
    void groupOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("toast");
        QTest::newRow("rename A to C") << "rename" << true << "C" << QStringList{"默认", "C*", "B", "默认"}
                                       << "已重命名分组【A】为【C】";
        QTest::newRow("rename into B joins the groups")
            << "rename" << true << "B" << QStringList{"默认", "B*", "默认"} << "已重命名分组【A】为【B】";
        QTest::newRow("rename to a name with & and markup")
            << "rename" << true << "甲&<乙>" << QStringList{"默认", "甲&<乙>*", "B", "默认"} << "已重命名分组【A】为【甲&<乙>】";
        QTest::newRow("rename cancelled") << "rename" << false << "C" << QStringList{"默认", "A*", "B", "默认"} << "";
        QTest::newRow("dissolve A") << "dissolve" << true << QString() << QStringList{"默认*", "B", "默认"}
                                    << "已解散分组【A】";
        QTest::newRow("move to a new group") << "new group" << true << "新组" << QStringList{"默认", "A", "B", "新组*", "默认"}
                                             << "已将书籍《丁》移动至分组【新组】";
        QTest::newRow("new group cancelled") << "new group" << false << "新组" << QStringList{"默认", "A*", "B", "默认"} << "";
        QTest::newRow("move to the default group") << "move 0" << true << QString() << QStringList{"默认*", "A", "B", "默认"}
                                                   << "已将书籍《丁》移动至分组【默认】";
        QTest::newRow("move into its own group") << "move 3" << true << QString() << QStringList{"默认", "A*", "B", "默认"}
                                                 << "已将书籍《丁》移动至分组【A】";
    }
    void groupOperations()
    {
        QFETCH(QString, operation);
        QFETCH(bool, accept);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        QFETCH(QString, toast);
        GvSettings::setAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), QStringLiteral("A"));
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const int before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        QSharedPointer<OneBook> moved = page->getGroups().at(1).books.constFirst(); // 丁
        const QDateTime stamped = moved->getUpdatedAt();

        if (operation == "rename" || operation == "dissolve") {
            answerDialog(this, host, accept, text);
        }
        if (operation == "rename") {
            page->renameGroup(1);
        } else if (operation == "dissolve") {
            page->dissolveGroup(1);
        } else {
            // Opening the menu on the tile fills in the group entries; it is closed at once.
            auto* view = page->findChild<QListView*>(QStringLiteral("bookListView"));
            select(page, 0);
            QTimer::singleShot(0, page->getMenu(), &QMenu::close);
            page->showContextMenu(view->visualRect(view->model()->index(0, 0)).center());
            const int entry = operation == "new group" ? 1 : operation.right(1).toInt();
            select(page, 0);
            if (entry == 1) {
                answerDialog(this, host, accept, text);
            }
            page->onChangeBookGroupTriggered(page->getMoveMenu()->actions().at(entry));
        }
        if (toast.isEmpty()) {
            QTest::qWait(20);
            QCOMPARE(events.count.value(EVENT_RECENT_BOOK_CHANGED), before);
        } else {
            QVERIFY(reloaded(page, events, before));
            QCOMPARE(toastTexts(*page, ToastDialog::Info), QStringList{toast});
        }
        QTRY_COMPARE(buttonTexts(*page), buttons);
        QStringList groupNames = buttons.mid(1);
        groupNames.replaceInStrings(QStringLiteral("*"), QString());
        QCOMPARE(moveEntries(page), groupNames);
        if (operation.startsWith("move") || (operation == "new group" && accept)) {
            QVERIFY(moved->getUpdatedAt() > stamped);
        }
        // The next start shows the group shown now.
        QString shownGroup = buttons.filter(QStringLiteral("*")).value(0).chopped(1);
        if (shownGroup == QStringLiteral("默认")) {
            shownGroup.clear();
        }
        QCOMPARE(GvSettings::getAppSetting(SETTINGS_GROUP, QStringLiteral("selectBookGroup"), QString()).toString(),
                 shownGroup);
    }

    // A busy book is neither opened nor edited, and the window may not close meanwhile (after
    // a notice, or, when the end was asked from outside the program, with a toast on the
    // window that the end comes once the book is done, shown once however often the end is
    // asked); an idle book opens in its writing page.
    void busyGuardAndCloseVeto()
    {
        EventRecorder events({EVENT_OPEN_BOOK});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = page->getGroups().at(0).books.constFirst();
        select(page, 0);
        page->onOpenBook();
        QCOMPARE(events.lastBook.value(EVENT_OPEN_BOOK), book);
        QVERIFY(page->requireClose());

        book->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("导出EPUB电子书");
        });
        select(page, 0);
        page->onOpenBook();
        QCOMPARE(events.count.value(EVENT_OPEN_BOOK), 1);
        QCOMPARE(toastTexts(*page, ToastDialog::Error), QStringList{"书籍《甲》正在导出EPUB电子书，请稍后"});
        bool asked = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(host->findChild<BaseDialog*>() && host->findChild<BaseDialog*>()->isVisible());
            asked = host->findChild<BaseDialog*>()->findChildren<QLabel*>().size() > 0;
            host->findChild<BaseDialog*>()->accept();
        });
        QVERIFY(!page->requireClose());
        QVERIFY(asked);
        // Asked from outside the program (a signal), it waits for no notice: the busy toast.
        qDeleteAll(page->findChildren<ToastDialog*>());
        {
            const CloseCheck::Unasked fromOutside;
            QObject answering;
            bool noticed = false;
            QTimer::singleShot(0, &answering, [&] {
                if (auto* notice = host->findChild<BaseDialog*>(); notice && notice->isVisible()) {
                    noticed = true;
                    notice->accept();
                }
            });
            QVERIFY(!page->requireClose());
            QVERIFY(!noticed);
            // Asked again (a second signal), the end is held for the same book: no second toast.
            QVERIFY(!page->requireClose());
        }
        QVERIFY(CloseCheck::endHeld());
        QCOMPARE(toastTexts(*page, ToastDialog::Error), QStringList());
        QCOMPARE(toastTexts(*page->window(), ToastDialog::Info), QStringList{"书籍《甲》正在导出EPUB电子书，完成后程序将自动退出"});
        // The job ends: the end held for it is asked again (no window here to close).
        book->updateItemData([](BookItemData& data) { data.busy = false; });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        QTRY_VERIFY(!CloseCheck::endHeld());
    }

    // The end of a job on a shelf book: an error gives the error state and a sticky toast on
    // the window showing the names as they are; a clean end recomputes the state. Pointers of books
    // not on the shelf are left alone.
    void jobEndOnTheTile()
    {
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> book = page->getGroups().at(0).books.constFirst();
        QVERIFY(book->setBookName(QStringLiteral("甲&乙")));
        book->updateItemData([](BookItemData& data) {
            data.busy = false;
            data.operation = QStringLiteral("拉取云端");
            data.errorText = QStringLiteral("x\n<i>y</i>");
        });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        QCOMPARE(book->getCloudStatus(false), 8);
        QCOMPARE(toastTexts(*host, ToastDialog::Error),
                 QStringList{"书籍《甲&乙》拉取云端失败\nx\n<i>y</i>"});

        book->updateItemData([](BookItemData& data) { data.errorText.clear(); });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        QCOMPARE(book->getCloudStatus(false), 0);

        FreshBookFile files;
        const QSharedPointer<OneBook> stranger = files.open();
        stranger->updateItemData([](BookItemData& data) { data.errorText = QStringLiteral("e"); });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(stranger.data());
        QCOMPARE(stranger->getItemData().cloudStatus, 0);
        QCOMPARE(toastTexts(*host, ToastDialog::Error).size(), 1);
    }

    // EVENT_BOOK_LIST_CHANGED reloads only for the shown group.
    void listChangeOfTheShownGroupReloads()
    {
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const int before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        QString other = QStringLiteral("A");
        Bus::post<EVENT_BOOK_LIST_CHANGED>(other);
        QTest::qWait(20);
        QCOMPARE(events.count.value(EVENT_RECENT_BOOK_CHANGED), before);
        QString shownGroup;
        Bus::post<EVENT_BOOK_LIST_CHANGED>(shownGroup);
        QVERIFY(reloaded(page, events, before));
    }

    // A book sent to the recycle bin leaves the shelf; restored from the bin opened through
    // the menu, it comes back at once when it belongs to the shown group.
    void recycleAndRestoreRoundTrip()
    {
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        QVERIFY(page);
        QCOMPARE(shownNames(*page), QStringList{"甲"});
        QVERIFY(page->getGroups().at(0).books.constFirst()->deleteBook());
        int before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        page->updateBook();
        QVERIFY(reloaded(page, events, before));
        QCOMPARE(shownNames(*page), QStringList());

        before = events.count.value(EVENT_RECENT_BOOK_CHANGED);
        bool restored = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(host->findChild<BookRecycleDialog*>() && host->findChild<BookRecycleDialog*>()->isVisible());
            auto* bin = host->findChild<BookRecycleDialog*>();
            auto* view = bin->findChild<QListView*>(QStringLiteral("listView"));
            QTRY_COMPARE(view->model() ? view->model()->rowCount() : -1, 1);
            bin->onButtonClicked(view->model()->index(0, 0), 0);
            restored = true;
            bin->close();
        });
        const QList<QAction*> entries = page->getMenu()->actions();
        entries.at(entries.size() - 1)->trigger();
        QVERIFY(restored);
        QVERIFY(reloaded(page, events, before));
        QCOMPARE(shownNames(*page), QStringList{"甲"});
    }

    // With no book at all: one checked "默认", the empty state and a null latest book.
    void emptyShelf()
    {
        PanelTest::signIn(USER + 1, true);
        EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
        BookListWidget* page = newShelf();
        PanelTest::signIn(USER, true);
        QVERIFY(page);
        QTRY_COMPARE(buttonTexts(*page), QStringList{"默认*"});
        QCOMPARE(shownNames(*page), QStringList());
        QCOMPARE(events.count.value(EVENT_RECENT_BOOK_CHANGED), 1);
        QVERIFY(!events.lastBook.value(EVENT_RECENT_BOOK_CHANGED));
    }
};

QTEST_MAIN(TestBookListWidget)
#include "tst_booklistwidget.moc"
