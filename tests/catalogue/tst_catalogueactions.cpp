/*
 * Tests creating, deleting, recycling and copying catalogue items, first by calling the actions on
 * list models, then by clicking through the real panel. A fixture book stands behind the models,
 * and a service double takes the cloud calls. Changes are checked in the lists in memory and again
 * in the file, so one that reached only one side shows up. A menu or dialog holds up the call that
 * opens it, so the click or the reading is arranged before that call. Several tests also lock the
 * file and expect a refusal that leaves lists and file as they were.
 */
#include "cataloguetest.h"
#include "paneltest.h"
#include "tests/service/servicetest.h"

#include "catalogue/catalogueactions.h"
#include "catalogue/catalogueobjects.h"
#include "catalogue/cataloguewidget.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "core/bus.h"
#include "shell/basedialog.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace PanelTest;
using Actions = CatalogueActions;

// Records EVENT_CATALOGUE_ITEM_DELETED: its payload, and whether the file still held the
// item as live when it arrived.
class DeletionRecorder : public QObject
{
    Q_OBJECT
public:
    DeletionRecorder() { EventBus::getDefault()->subscribe(this, {EVENT_CATALOGUE_ITEM_DELETED}); }
    ~DeletionRecorder() override { EventBus::getDefault()->unsubscribe(this, {}); }

    // Set by the test once it knows the table and id to look up. Left empty, it makes
    // liveWhenPosted record false, which deletionRefused can accept because it only counts the
    // items.
    std::function<bool()> itemLive;
    // Addresses kept for comparing identity and never dereferenced. Entry n here belongs to entry
    // n of liveWhenPosted.
    QList<const void*> items;
    QList<bool> liveWhenPosted;

public slots:
    void onEventBus(int event, void* msg)
    {
        // The payload type depends on the event id, so msg is read only after the id has matched.
        if (event == EVENT_CATALOGUE_ITEM_DELETED) {
            items << Bus::payload<EVENT_CATALOGUE_ITEM_DELETED>(msg);
            liveWhenPosted << (itemLive && itemLive());
        }
    }
};

namespace {

// The row's isDelete as the file holds it; -1 when the row is gone.
int storedDeleted(OneBook& book, const QString& table, const QVariant& id)
{
    // A placeholder can stand for a value but not for a table name, so the table goes into the
    // text and only the id is bound. Returning -1 keeps a purged row apart from a live one (0) and
    // one in the recycle list (1).
    QSqlQuery query = book.getMaster().execSql(QStringLiteral("select isDelete from %1 where id=?").arg(table), {id});
    return query.next() ? query.value(0).toInt() : -1;
}

int storedTexts(OneBook& book, const QVariant& chapterId)
{
    // A count query yields a row even when nothing matches, so a chapter without texts gives 0 and
    // -1 means the query itself gave nothing.
    QSqlQuery query = book.getMaster().execSql(QStringLiteral("select count(*) from GvText where chapId=?"), {chapterId});
    return query.next() ? query.value(0).toInt() : -1;
}

// The rows of the list whose volume or chapter has that name.
QModelIndexList rowsNamed(const QAbstractItemModel& model, const QString& name)
{
    QModelIndexList rows;
    // Only rows the model shows at the moment are looked at: a chapter in a collapsed volume is
    // not found, so callers expand its group first. The result is a list so that a caller can also
    // check that a name occurs once.
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant value = model.index(r, 0).data(Qt::UserRole);
        const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(value);
        const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(value);
        if ((volume ? volume->name() : chapter ? chapter->name() : QString()) == name) {
            rows << model.index(r, 0);
        }
    }
    return rows;
}

// The deletions the double received: "deleteUserChaps [{...}]", one per request.
QStringList cloudDeletions(const ServiceDouble& service)
{
    QStringList out;
    for (const DoubleRequest& request : service.requests) {
        // Only the last path segment is kept, so "cloud/action/deleteUserChaps" becomes
        // "deleteUserChaps". That segment also decides which form field carries the records.
        const QString path = request.path.section(QLatin1Char('/'), -1);
        const QString field = path == QLatin1String("deleteUserSubs") ? QStringLiteral("uploadSubsJson")
                                                                      : QStringLiteral("uploadChapsJson");
        if (path.startsWith(QLatin1String("deleteUser"))) {
            // Parsing and writing the JSON again makes the text independent of how the sender laid
            // it out: QJsonObject keeps its keys sorted, so chapId comes before subId in the
            // expected strings.
            const QJsonDocument records = QJsonDocument::fromJson(request.form().value(field).toUtf8());
            out << path + QLatin1Char(' ') + QString::fromUtf8(records.toJson(QJsonDocument::Compact));
        }
    }
    return out;
}

// The recycle list as its volumes hold it: "第1卷[第2章] 第2卷[第4章]".
QString recycled(RecycleListModel& model)
{
    QStringList out;
    for (const QSharedPointer<OneSubsection>& volume : model.getDeleteSubs()) {
        out << QStringLiteral("%1[%2]").arg(volume->name(), names(volume->getDeletedChapters(false)));
    }
    return out.join(QLatin1Char(' '));
}

// Clicks the entry with that text (in the submenus named first) of the popup menu, once
// one is up; closes the menu when it has no such entry.
void chooseInMenu(QObject* context, const QStringList& path, QMenu* expected = nullptr)
{
    // This only arranges the click and returns, so it must be called before the statement that
    // opens the menu. With no expected menu it takes whichever popup is up; for a submenu it waits
    // for that very menu, as the parent is still open too.
    whenShown(context, [expected]() -> QWidget* { return expected ? expected : popup(); }, [context, path](QWidget* shown) {
        auto* menu = static_cast<QMenu*>(shown);
        for (QAction* action : menu->actions()) {
            // A hidden entry counts as absent, since a user could not click it either.
            if (action->text() != path.first() || !action->isVisible()) {
                continue;
            }
            if (action->menu()) {
                // The Right key opens the submenu of the active entry, so the entry is made active
                // first. The rest of the path is then looked for in that submenu: {"复制", "标题"}
                // opens 复制 here and goes on with {"标题"}.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Right);
                chooseInMenu(context, path.mid(1), action->menu());
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            }
            // Triggering an entry can change or close the menu, so the loop ends with the first
            // match.
            return;
        }
        // Without this the call that opened the menu would go on waiting, and a missing entry
        // would hang the test instead of failing it.
        menu->close();
    });
}

// The visible entries of a menu, a submenu's in brackets.
QStringList visibleEntries(const QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible()) {
            continue;
        }
        // The text is added before the submenu is looked at, because the brackets are appended to
        // the last element. 复制 with its two entries becomes "复制[内容 标题]".
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->menu()) {
            out.last() += QStringLiteral("[%1]").arg(visibleEntries(action->menu()).join(QLatin1Char(' ')));
        }
    }
    return out;
}

} // namespace

// The service and its user are made once for the whole run, while the widgets and the sign-in are
// made anew for each data row. Tests that need cloud ids or a filled recycle list build their own
// book with the two helpers.
class TestCatalogueActions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menus_data();
    void menus();
    void create_data();
    void create();
    void deletion_data();
    void deletion();
    void deletionRefused();
    void recycle_data();
    void recycle();
    void recycleRefused();
    void copy();
    void panelHeaderButtons();
    void panelContextMenus();

private:
    // The book with cloud ids: 第1卷 3, its 第3章 5, the first outline entry 9.
    QSharedPointer<OneBook> cloudBook();
    // The recycle list after 第2章 of 第1卷 and the whole 第2卷 (holding 第4章) were deleted.
    QSharedPointer<OneBook> bookWithRecycled();

    // Outlives the single tests, so its request log and its faults have to be reset between them.
    ServiceDouble service;
    qint64 user = 0;
    // Handed to the models that the tests build themselves; the panel tests use the panel's own
    // views instead. Those models are locals of the test function, so they are gone before cleanup
    // deletes the view.
    QListView* listView = nullptr;
    // Parent of the panel and of the dialogs it opens, which is why panelContextMenus looks for
    // the confirmation among its children.
    QWidget* host = nullptr;
};

void TestCatalogueActions::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // The chapter pointer travels through a signal that panelContextMenus records with QSignalSpy,
    // and the spy can store an argument only if its type is known to the meta-object system.
    qRegisterMetaType<QSharedPointer<OneChapter>>();
    useTestKey();
    useFixedFont();
    // Set before the service starts and before anyone signs in, so that no request of the run goes
    // out under a different setting.
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", "3000");
    QVERIFY(startService(service));
    user = service.state().addUser(QStringLiteral("actions@gavro.test"), QStringLiteral("pw"));
}

void TestCatalogueActions::init()
{
    // Renewed for each row because the user is shared, and done before signing in so that the
    // session starts as a member's. The "not a member" row of deletion signs in again over it.
    service.state().setMembership(user, 600000);
    signIn(user, true, service.state().issueToken(user));
    listView = new QListView();
    host = newHost(QSize(300, 640));
    new QVBoxLayout(host);
    // Without this, cloudDeletions would also return the calls of earlier rows.
    service.requests.clear();
}

void TestCatalogueActions::cleanup()
{
    delete listView;
    // The panel was put into the host's layout, so it is a child of the host and goes with it.
    delete host;
    // A fault left over from one row would otherwise answer the requests of the next.
    service.clearFaults();
    CloudUtil::logout();
}

QSharedPointer<OneBook> TestCatalogueActions::cloudBook()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    // QVERIFY returns without a value and cannot be used in a function that returns one, so a null
    // book goes back and the caller's QVERIFY reports it.
    if (!book) {
        return book;
    }
    // Index 0 is the related material, so 第1卷 is at 1 and 第2卷 at 2. Its 第2章 gets no cloud id here,
    // which the "never uploaded" row of deletion depends on.
    const QSharedPointer<OneSubsection> first = volumesOf(book).at(1);
    first->setYunId(3);
    chaptersOf(first).at(2)->setYunId(5);
    chaptersOf(book->getOutlineSub()).at(0)->setYunId(9);
    return book;
}

QSharedPointer<OneBook> TestCatalogueActions::bookWithRecycled()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    if (!book) {
        return book;
    }
    const QSharedPointer<OneSubsection> first = volumesOf(book).at(1);
    const QSharedPointer<OneSubsection> second = volumesOf(book).at(2);
    const QSharedPointer<OneChapter> chapter = chaptersOf(first).at(1);
    // 第2卷 is empty in the fixture and would have nothing to show in the recycle list, so it gets a
    // chapter before it is deleted. Index -1 puts the chapter in front of the first one. The chain
    // stops at the first step that fails, and the caller then gets a null book.
    const bool made = second->insertChapterToNext(-1, QStringLiteral("第4章"), 0, QString(), {}, {})
                      && chapter->deleteThisChapter() && second->deleteThisSubsection();
    if (!made) {
        return {};
    }
    // As the chapter list does after a deletion.
    ModelLocker locker(book);
    // The deletions above are mirrored in the lists in memory by hand, as no list model is at work
    // here. What stays listed is 第1卷 with 序章 and 第3章, next to the untouched related material.
    first->getCacheChapters(false).removeOne(chapter);
    book->getCacheSubs(false).removeOne(second);
    return book;
}

void TestCatalogueActions::menus_data()
{
    QTest::addColumn<QString>("row"); // the selected row of the chapter list; "outline ..." the outline list
    // The words are the ones menus() builds from the menu's flags, led by the text of the open
    // entry. An empty string means that the menu has no part for a selected row.
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing selected") << "" << "";
    QTest::newRow("related material, collapsed") << "作品相关" << "展开 copy title";
    QTest::newRow("related material, expanded") << "作品相关 open" << "收缩 copy title";
    QTest::newRow("volume, expanded") << "第1卷" << "收缩 delete rename copy title";
    QTest::newRow("chapter") << "第2章" << "打开 delete rename copy content title history docx";
    QTest::newRow("related chapter") << "相关一" << "打开 delete rename copy content title history docx";
    QTest::newRow("outline, nothing selected") << "outline" << "";
    QTest::newRow("outline entry") << "outline 0" << "打开 delete rename copy content title history";
}

// Which entries the context menus show for the selected row.
void TestCatalogueActions::menus()
{
    QFETCH(QString, row);
    QFETCH(QString, expected);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    ChapterListModel model(book, listView);
    OutlineListModel outlines(book->getOutlineSub(), listView);
    // Whether group 0 is open decides between 展开 and 收缩 for 作品相关, and 相关一 has a row only while it
    // is open. Group 1 stays open so that 第2章 has one as well.
    model.setGroupExpend(0, row.endsWith(QLatin1String(" open")) || row == QStringLiteral("相关一"));
    model.setGroupExpend(1, true);
    QModelIndexList selected;
    Actions::ItemMenu menu;
    if (row.startsWith(QLatin1String("outline"))) {
        if (row.contains(QLatin1Char(' '))) {
            // The number after the space is the row in the outline list: "outline 0" selects its
            // first entry.
            selected << outlines.index(row.section(QLatin1Char(' '), 1).toInt());
        }
        menu = Actions::outlineMenu(selected);
    } else {
        if (!row.isEmpty()) {
            // Drops the " open" suffix, which only steers the expansion above and is no part of
            // the name.
            selected = rowsNamed(model, row.section(QLatin1Char(' '), 0, 0));
        }
        // Makes sure the name found its one row. Otherwise a typing error in the table would test
        // the menu for an empty selection.
        QCOMPARE(selected.size(), row.isEmpty() ? 0 : 1);
        menu = Actions::chapterMenu(&model, selected);
    }
    QStringList shown;
    if (menu.selected) {
        shown << menu.openText;
        // One flag governs both deleting and renaming, which is why the related material, whose
        // row can do neither, lacks the two together.
        if (menu.rename) {
            shown << "delete" << "rename";
        }
        shown << "copy";
        if (menu.content) {
            shown << "content";
        }
        shown << "title";
        if (menu.history) {
            shown << "history";
        }
        if (menu.exportDocx) {
            shown << "docx";
        }
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), expected);
}

void TestCatalogueActions::create_data()
{
    QTest::addColumn<QString>("selected"); // the row's name; empty for none
    QTest::addColumn<QString>("expected");
    // 第2卷 is the last volume and has no chapters, so its new one is called 第1章 although 第1卷
    // already has a 第3章: the numbers run within a volume.
    QTest::newRow("nothing selected: the last volume")
        << "" << "作品相关[相关一 相关二] 第1卷[序章 第2章 第3章] 第2卷[第1章]";
    // Related material is not numbered, so a new chapter there gets a plain title.
    QTest::newRow("a related chapter") << "相关一" << "作品相关[相关一 相关二 新建章节] 第1卷[序章 第2章 第3章] 第2卷[]";
    QTest::newRow("a volume") << "第1卷" << "作品相关[相关一 相关二] 第1卷[序章 第2章 第3章 第4章] 第2卷[]";
    // "volume" names no row; create() takes it as the sign to add a volume instead of a chapter.
    QTest::newRow("new volume") << "volume" << "作品相关[相关一 相关二] 第1卷[序章 第2章 第3章] 第2卷[] 第3卷[]";
}

// New chapters go to the selected row's volume (else the last), numbered by the book; a
// new volume goes last. The file holds them as listed.
void TestCatalogueActions::create()
{
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    ChapterListModel model(book, listView);
    // Watches the model's signals while rows are added and turns any inconsistency, such as a row
    // count that does not fit the announced insertion, into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Only the related material is opened, since 相关一 must be found. 第1卷 stays closed, so its row
    // also shows that a new chapter gets a valid index in a volume that was collapsed.
    model.setGroupExpend(0, true);
    const QModelIndexList rows = rowsNamed(model, selected);
    const QModelIndex index =
        selected == QLatin1String("volume") ? Actions::newSubsection(&model) : Actions::newChapter(&model, rows);
    QVERIFY(index.isValid());
    QCOMPARE(listedOrder(book), expected);
    // The first comparison reads the lists in memory, this one what the file gives when the book
    // is opened again.
    QCOMPARE(reopenedOrder(book), expected);
    // The new row is the new item, the only one of its name.
    const QVariant value = index.data(Qt::UserRole);
    const QString name = CatalogueObjects::volumeOf(value) ? CatalogueObjects::volumeOf(value)->name()
                                                           : CatalogueObjects::chapterOf(value)->name();
    QCOMPARE(rowsNamed(model, name), QModelIndexList{index});

    // A locked file refuses: no row, nothing listed.
    WriteLockHolder lock(book->getFile()->fileName());
    // If the lock had not been obtained, the refusals below would prove nothing.
    QVERIFY(lock.locked);
    QVERIFY(!Actions::newChapter(&model, rows).isValid());
    QVERIFY(!Actions::newSubsection(&model).isValid());
    QCOMPARE(listedOrder(book), expected);
}

void TestCatalogueActions::deletion_data()
{
    QTest::addColumn<QString>("item");  // "第3章", "第2章" (no cloud id), "第1卷", "outline"
    QTest::addColumn<QString>("fault"); // "", "error", "not a member", or the service's failure message
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("cloud");
    QTest::addColumn<QString>("failure"); // page: text
    QTest::addColumn<QString>("listed");

    const QString tail = QStringLiteral("\n删除后将会在本地回收站暂存到1个月。");
    // Part of the question only when the item has a cloud id. The sentence about the recycle list
    // follows in either case.
    const QString cloudAsk = QStringLiteral("并同时删除云端数据？");
    const QString withoutThird = QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第2章] 第2卷[]");
    const QString withoutSecond = QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第3章] 第2卷[]");
    const QString withoutVolume = QStringLiteral("作品相关[相关一 相关二] 第2卷[]");
    // Deleting an outline entry leaves volumes and chapters alone, so the outline rows expect the
    // full list.
    const QString all = QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第2章 第3章] 第2卷[]");
    // The ids are those cloudBook() gives to 第3章 and to its volume 第1卷.
    const QStringList chapterCall{QStringLiteral("deleteUserChaps [{\"chapId\":5,\"subId\":3}]")};

    QTest::newRow("chapter in the cloud")
        << "第3章" << "" << "您是否确认删除章节【第3章】？" + cloudAsk + tail << chapterCall << "" << withoutThird;
    QTest::newRow("chapter never uploaded")
        << "第2章" << "" << "您是否确认删除章节【第2章】？" + tail << QStringList() << "" << withoutSecond;
    QTest::newRow("chapter, service error") << "第3章" << "error" << "您是否确认删除章节【第3章】？" + cloudAsk + tail
                                            << chapterCall << "0: 删除【第3章】的云端数据失败，云端出错" << withoutThird;
    // The service's message holds markup and a right-to-left override, U+202E, which would turn
    // round the text after it. The expected text keeps the markup as plain characters and encloses
    // the message in the isolates U+2068 and U+2069, so the override ends with it. The ordinary
    // message 云端出错 gets no isolates.
    QTest::newRow("chapter, service error in markup")
        << "第3章" << "<b>A&B</b>\u202E乙" << "您是否确认删除章节【第3章】？" + cloudAsk + tail << chapterCall
        << "0: 删除【第3章】的云端数据失败，\u2068<b>A&B</b>\u202E乙\u2069" << withoutThird;
    // The question still speaks of the cloud because it goes by the item's cloud id, not by the
    // membership. The failure then comes without any request to the service.
    QTest::newRow("chapter, not a member") << "第3章" << "not a member"
                                           << "您是否确认删除章节【第3章】？" + cloudAsk + tail << QStringList()
                                           << "0: 删除【第3章】的云端数据失败，您不是会员" << withoutThird;
    // One call for the volume is all that goes out, even though its 第3章 has a cloud id of its own.
    QTest::newRow("volume in the cloud")
        << "第1卷" << "" << "您是否确认删除分卷【第1卷】？" + cloudAsk + tail
        << QStringList{QStringLiteral("deleteUserSubs [{\"subId\":3}]")} << "" << withoutVolume;
    QTest::newRow("volume, service error") << "第1卷" << "error" << "您是否确认删除分卷【第1卷】？" + cloudAsk + tail
                                           << QStringList{QStringLiteral("deleteUserSubs [{\"subId\":3}]")}
                                           << "0: 删除分卷【第1卷】的云端数据失败，云端出错" << withoutVolume;
    QTest::newRow("outline in the cloud")
        << "outline" << "" << "您是否确认删除大纲【" + BookManager::OUTLINES.at(0) + "】？" + cloudAsk + tail
        << QStringList{QStringLiteral("deleteUserChaps [{\"chapId\":9,\"subId\":-2}]")} << "" << all;
    // The leading number is the page that shows the failure: 1 for the outline list, 0 for the
    // chapter list.
    QTest::newRow("outline, service error")
        << "outline" << "error" << "您是否确认删除大纲【" + BookManager::OUTLINES.at(0) + "】？" + cloudAsk + tail
        << QStringList{QStringLiteral("deleteUserChaps [{\"chapId\":9,\"subId\":-2}]")}
        << "1: 删除【" + BookManager::OUTLINES.at(0) + "】的云端数据失败，云端出错" << all;
}

// Deleting a volume, a chapter or an outline entry: the question, event 8 before the
// deletion (none for an outline), the file after reopening, then the cloud deletion only
// for an item with a cloud id, whose failure keeps the local deletion.
void TestCatalogueActions::deletion()
{
    QFETCH(QString, item);
    QFETCH(QString, fault);
    QFETCH(QString, content);
    QFETCH(QStringList, cloud);
    QFETCH(QString, failure);
    QFETCH(QString, listed);

    const QSharedPointer<OneBook> book = cloudBook();
    QVERIFY(book);
    if (fault == QLatin1String("not a member")) {
        signIn(user, false);
    } else if (!fault.isEmpty()) {
        const QString message = fault == QLatin1String("error") ? QStringLiteral("云端出错") : fault;
        service.addFault(QString(), Fault::answer(DoubleReply::failure(message, 500)));
    }
    ChapterListModel chapters(book, listView);
    OutlineListModel outlines(book->getOutlineSub(), listView);
    QAbstractItemModelTester chapterTester(&chapters, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester outlineTester(&outlines, QAbstractItemModelTester::FailureReportingMode::QtTest);
    chapters.setGroupExpend(1, true);
    const bool outline = item == QLatin1String("outline");
    const bool volume = item == QStringLiteral("第1卷");
    // Group 0 is collapsed, so 作品相关 is row 0 and 第1卷 row 1. Its chapters follow: realPosition(1,
    // 1) is row 3 for 第2章 and realPosition(1, 2) is row 4 for 第3章.
    const int row = outline ? 0 : volume ? 1 : chapters.realPosition(1, item == QStringLiteral("第2章") ? 1 : 2);
    // Only describes what would be deleted and changes nothing yet. It holds the item itself, so
    // title, question and id can still be read after the row has left the list.
    const Actions::Deletion deletion =
        outline ? Actions::outlineDeletion(&outlines, row) : Actions::chapterDeletion(&chapters, row);
    QVERIFY(deletion.isValid());
    QCOMPARE(deletion.title(), outline ? QStringLiteral("删除大纲") : volume ? QStringLiteral("删除分卷") : QStringLiteral("删除章节"));
    QCOMPARE(deletion.content(), content);

    const QString table = volume ? QStringLiteral("GvSub") : QStringLiteral("GvChapter");
    const QVariant id = volume ? deletion.volume->id() : deletion.chapter->id();
    DeletionRecorder recorder;
    // Runs inside the deletion, at the moment the event arrives. It refers to locals of this
    // function, which is fine because the recorder is a local declared after them and is destroyed
    // first.
    recorder.itemLive = [&] { return storedDeleted(*book, table, id) == 0; };
    Actions actions;
    // Set up before the deletion, so that a failure reported straight away is recorded too.
    QSignalSpy failed(&actions, &Actions::failed);
    QVERIFY(outline ? actions.deleteOutline(&outlines, deletion) : actions.deleteChapterItem(&chapters, deletion));

    if (outline) {
        QVERIFY(recorder.items.isEmpty());
    } else {
        // The payload is the very object the list holds, not a copy, so the addresses are
        // compared.
        QCOMPARE(recorder.items, QList<const void*>{volume ? static_cast<const void*>(deletion.volume.data())
                                                           : static_cast<const void*>(deletion.chapter.data())});
        // Listeners must still find the item live, as the editors save an open tab on this event
        // and that has to happen before the row is marked deleted.
        QCOMPARE(recorder.liveWhenPosted, QList<bool>{true});
    }
    // The row is marked, not removed; that is what lets the recycle list bring it back.
    QCOMPARE(storedDeleted(*book, table, id), 1);
    QCOMPARE(reopenedOrder(book), listed);
    QCOMPARE(listedOrder(book), listed);
    if (outline) {
        QCOMPARE(names(chaptersOf(book->getOutlineSub())), BookManager::OUTLINES.mid(1).join(QLatin1Char(' ')));
    }
    if (!failure.isEmpty()) {
        // The cloud's answer needs the event loop, so this waits for it, whereas the local results
        // above are checked at once. The page and the text are joined as in the table, for example
        // "0: 删除【第3章】的云端数据失败，云端出错".
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(QStringLiteral("%1: %2").arg(failed.first().at(0).toInt()).arg(failed.first().at(1).toString()), failure);
    }
    QTRY_COMPARE(cloudDeletions(service), cloud);
    QCOMPARE(failed.size(), failure.isEmpty() ? 0 : 1);
    // The local deletion stays, whatever the cloud said.
    QCOMPARE(storedDeleted(*book, table, id), 1);
}

// A locked file refuses the deletion: event 8 went out (the editors saved and closed the
// tab), nothing changed in the file or the lists, no cloud call.
void TestCatalogueActions::deletionRefused()
{
    const QSharedPointer<OneBook> book = cloudBook();
    QVERIFY(book);
    ChapterListModel chapters(book, listView);
    OutlineListModel outlines(book->getOutlineSub(), listView);
    chapters.setGroupExpend(1, true);
    const Actions::Deletion chapter = Actions::chapterDeletion(&chapters, chapters.realPosition(1, 2));
    const Actions::Deletion entry = Actions::outlineDeletion(&outlines, 0);
    // The related material and nothing at all are never asked about.
    QVERIFY(!Actions::chapterDeletion(&chapters, 0).isValid());
    // rowCount() is one past the last row and stands for a position with no item.
    QVERIFY(!Actions::chapterDeletion(&chapters, chapters.rowCount()).isValid());

    DeletionRecorder recorder;
    Actions actions;
    QSignalSpy failed(&actions, &Actions::failed);
    const QString before = listedOrder(book);
    {
        // The lock is confined to this block, because the deletion at the end of the test has to
        // succeed.
        WriteLockHolder lock(book->getFile()->fileName());
        QVERIFY(lock.locked);
        QVERIFY(!actions.deleteChapterItem(&chapters, chapter));
        QVERIFY(!actions.deleteOutline(&outlines, entry));
    }
    // One event for two refused deletions: the chapter's was sent before the write was tried, and
    // outline entries send none.
    QCOMPARE(recorder.items.size(), 1);
    QCOMPARE(failed.size(), 2);
    // These local failures are there without waiting, unlike those from the cloud, and their
    // wording does not mention the cloud.
    QCOMPARE(failed.at(0), (QVariantList{0, QStringLiteral("删除【第3章】失败")}));
    QCOMPARE(failed.at(1), (QVariantList{1, QStringLiteral("删除大纲失败")}));
    QCOMPARE(listedOrder(book), before);
    QCOMPARE(reopenedOrder(book), before);
    QCOMPARE(outlines.rowCount(), BookManager::OUTLINES.size());
    QCOMPARE(storedDeleted(*book, QStringLiteral("GvChapter"), chapter.chapter->id()), 0);

    // An item the list no longer shows (deleted meanwhile) is left alone.
    QVERIFY(actions.deleteChapterItem(&chapters, chapter));
    // The same description is used a second time. The chapter is no longer in the list, so the
    // call returns false and sends no event: the two recorded ones come from the refused attempt
    // and the successful one.
    QVERIFY(!actions.deleteChapterItem(&chapters, chapter));
    QCOMPARE(recorder.items.size(), 2);
    // The successful deletion accounts for the single call; the refused ones sent nothing.
    QTRY_COMPARE(cloudDeletions(service).size(), 1);
}

void TestCatalogueActions::recycle_data()
{
    QTest::addColumn<QString>("name"); // the row's volume or chapter
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("recycled");

    const QString start = QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第3章]");
    // chopped(1) takes off the closing bracket so that the chapter can be added inside it: "第1卷[序章
    // 第3章]" becomes "第1卷[序章 第3章 第2章]". A restored chapter goes to the end, not back to its old
    // place between the two.
    QTest::newRow("restore a chapter") << "第2章" << true << start.chopped(1) + " 第2章]" << "第2卷[第4章]";
    QTest::newRow("purge a chapter") << "第2章" << false << start << "第2卷[第4章]";
    // The volume was deleted as well, so restoring its chapter has to bring the volume back with
    // it.
    QTest::newRow("restore the only chapter of a deleted volume")
        << "第4章" << true << start + " 第2卷[第4章]" << "第1卷[第2章]";
    QTest::newRow("purge the only chapter of a deleted volume") << "第4章" << false << start << "第1卷[第2章]";
    // 第1卷 was never deleted and is in the recycle list only to group its deleted chapter.
    // Restoring it means restoring that chapter, so the result equals the first row's.
    QTest::newRow("restore a live volume") << "第1卷" << true << start.chopped(1) + " 第2章]" << "第2卷[第4章]";
    QTest::newRow("restore a deleted volume") << "第2卷" << true << start + " 第2卷[第4章]" << "第1卷[第2章]";
    QTest::newRow("purge a deleted volume") << "第2卷" << false << start << "第1卷[第2章]";
}

// Restoring and purging in the recycle list: the book's lists and file, and the rows
// that leave the recycle list (a volume's group row with its last chapter).
void TestCatalogueActions::recycle()
{
    QFETCH(QString, name);
    QFETCH(bool, restore);
    QFETCH(QString, listed);
    QFETCH(QString, recycled);

    const QSharedPointer<OneBook> book = bookWithRecycled();
    QVERIFY(book);
    QList<QSharedPointer<OneSubsection>> subs = book->getHasDeletedChaptersSubs();
    for (const QSharedPointer<OneSubsection>& volume : subs) {
        // The deleted chapters are fetched before the model is built; the later calls pass false
        // and work on what was fetched here.
        volume->getDeletedChapters(true);
    }
    RecycleListModel model(subs, listView);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The local variable of the same name hides the helper function, so the call needs the leading
    // colons.
    QCOMPARE(::recycled(model), QStringLiteral("第1卷[第2章] 第2卷[第4章]"));
    model.setGroupExpend(0, true);
    model.setGroupExpend(1, true);
    int row = -1;
    QVariant chapterId;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QVariant value = model.index(r).data(Qt::UserRole);
        if (const auto chapter = CatalogueObjects::chapterOf(value); chapter && chapter->name() == name) {
            row = r;
            chapterId = chapter->id();
        } else if (const auto volume = CatalogueObjects::volumeOf(value); volume && volume->name() == name) {
            row = r;
            // For a volume, the check in the file follows its deleted chapter. Each of the two
            // volumes has exactly one, so the first is the right one.
            chapterId = volume->getDeletedChapters(false).first()->id();
        }
    }
    QVERIFY(row >= 0);
    Actions actions;
    QSignalSpy failed(&actions, &Actions::failed);
    QVERIFY(actions.recycle(&model, row, restore ? Actions::RecycleAction::Restore : Actions::RecycleAction::Purge));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(::recycled(model), recycled);
    // Four rows were shown, two volumes with one chapter each. The action takes away a chapter
    // together with the volume row it leaves empty.
    QCOMPARE(model.rowCount(), 2); // the other volume, expanded
    QCOMPARE(listedOrder(book), listed);
    QCOMPARE(storedOrder(*book), listed);
    QCOMPARE(reopenedOrder(book), listed);
    // A restored chapter is live again (0), while a purged one has no row left (-1).
    QCOMPARE(storedDeleted(*book, QStringLiteral("GvChapter"), chapterId), restore ? 0 : -1);
    // Purging must take the text along with the chapter, or it would stay in the file with nothing
    // pointing to it.
    QCOMPARE(storedTexts(*book, chapterId), restore ? 1 : 0);
}

// A locked file: nothing comes back or goes, the failures name the items, the rows stay.
void TestCatalogueActions::recycleRefused()
{
    const QSharedPointer<OneBook> book = bookWithRecycled();
    QVERIFY(book);
    QList<QSharedPointer<OneSubsection>> subs = book->getHasDeletedChaptersSubs();
    for (const QSharedPointer<OneSubsection>& volume : subs) {
        volume->getDeletedChapters(true);
    }
    RecycleListModel model(subs, listView);
    // With only the first group open, the rows are 0 for 第1卷, 1 for 第2章 and 2 for 第2卷, which the
    // calls below count on.
    model.setGroupExpend(0, true);
    Actions actions;
    QSignalSpy failed(&actions, &Actions::failed);
    const QString before = listedOrder(book);
    {
        WriteLockHolder lock(book->getFile()->fileName());
        QVERIFY(lock.locked);
        QVERIFY(!actions.recycle(&model, 1, Actions::RecycleAction::Restore));
        QVERIFY(!actions.recycle(&model, 1, Actions::RecycleAction::Purge));
        QVERIFY(!actions.recycle(&model, 0, Actions::RecycleAction::Restore));
        QVERIFY(!actions.recycle(&model, 2, Actions::RecycleAction::Restore));
        QVERIFY(!actions.recycle(&model, 2, Actions::RecycleAction::Purge));
    }
    QStringList texts;
    for (const QList<QVariant>& signal : failed) {
        QCOMPARE(signal.at(0).toInt(), int(Actions::RecyclePage));
        texts << signal.at(1).toString();
    }
    // Five refused calls give five messages, in the order of the calls. Purging 第2卷 fails for the
    // volume and for its chapter, and both are put into one message so that the user sees a single
    // notice.
    QCOMPARE(texts, (QStringList{QStringLiteral("恢复章节【第2章】失败"), QStringLiteral("删除章节【第2章】失败"),
                                 QStringLiteral("恢复分卷【第1卷】失败"), QStringLiteral("恢复分卷【第2卷】失败"),
                                 QStringLiteral("删除分卷【第2卷】失败，删除章节【第4章】失败")}));
    QCOMPARE(::recycled(model), QStringLiteral("第1卷[第2章] 第2卷[第4章]"));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(listedOrder(book), before);
    QCOMPARE(reopenedOrder(book), before);
}

// The text or the title of a row; a chapter whose text never came from the cloud copies empty,
// one whose text cannot be read copies nothing.
void TestCatalogueActions::copy()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneSubsection> first = volumesOf(book).at(1);
    QVERIFY(chaptersOf(first).at(1)->setText(QStringLiteral("第二章的文字"), QVariant(), QDateTime()));
    // The chapter goes in after index 2, which is 第3章, and is therefore found at index 3 below. No
    // text is ever set for it.
    QVERIFY(first->insertChapterToNext(2, QStringLiteral("云端章"), 8, QStringLiteral("ABC"),
                                       QDateTime::currentDateTime(), QDateTime::currentDateTime()));
    ChapterListModel model(book, listView);
    model.setGroupExpend(1, true);
    QCOMPARE(Actions::copyText(&model, model.realPosition(1, 1), true), QStringLiteral("第二章的文字"));
    QCOMPARE(Actions::copyText(&model, model.realPosition(1, 1), false), QStringLiteral("第2章"));
    // An empty text is still a value, unlike the missing one that an unreadable text gives further
    // down.
    QCOMPARE(Actions::copyText(&model, model.realPosition(1, 3), true), QString());
    // Index -1 stands for the volume's own row, just above its first chapter.
    QCOMPARE(Actions::copyText(&model, model.realPosition(1, -1), false), QStringLiteral("第1卷"));

    // Writes bytes straight into the table, past setText, so that the stored text can no longer be
    // read. The title does not depend on it and must still be copied.
    book->getMaster().execSql(QStringLiteral("update GvText set text = ? where id = (select textId from GvChapter where id = ?)"),
                              {QByteArray::fromHex("00112233445566778899aabbccddeeff"), chaptersOf(first).at(1)->id()});
    QVERIFY(!Actions::copyText(&model, model.realPosition(1, 1), true));
    QCOMPARE(Actions::copyText(&model, model.realPosition(1, 1), false), QStringLiteral("第2章"));
}

// The header buttons: "新建章节" adds an outline on every page but the chapter page, and
// a chapter there; "新建分卷" shows the chapter page. Each new row is being retitled.
void TestCatalogueActions::panelHeaderButtons()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    auto* panel = new CatalogueWidget(host, book);
    host->layout()->addWidget(panel);
    panel->show();
    // The panel fills its lists after it is shown, so the clicks wait until that is done.
    QVERIFY(loaded(panel));
    auto* stack = part<QStackedWidget>(panel, "catalogueStackedWidget");
    // An item view creates its line edit as a child when editing begins. Returning an empty string
    // when there is none, or a hidden one, lets the callers wait for the expected title.
    const auto editing = [panel](const char* list) {
        const QLineEdit* editor = view(panel, list)->findChild<QLineEdit*>();
        return editor && editor->isVisible() ? editor->text() : QString();
    };

    QTest::mouseClick(part<QPushButton>(panel, "outlines"), Qt::LeftButton);
    QTest::mouseClick(part<QPushButton>(panel, "newChapter"), Qt::LeftButton);
    QTRY_COMPARE(editing("outlineListView"), QStringLiteral("新建大纲"));
    QCOMPARE(names(chaptersOf(book->getOutlineSub())).split(QLatin1Char(' ')).last(), QStringLiteral("新建大纲"));
    // The new entry comes after the existing ones, whose rows run from 0 to size() - 1, and it is
    // also the current row.
    QCOMPARE(view(panel, "outlineListView")->currentIndex().row(), BookManager::OUTLINES.size());

    QTest::mouseClick(part<QPushButton>(panel, "newSubsection"), Qt::LeftButton);
    // The click came from the outline page, so this shows that the button itself changed to the
    // chapter page.
    QCOMPARE(stack->currentIndex(), 0);
    QTRY_COMPARE(editing("chapterListView"), QStringLiteral("第3卷"));
    // Leaves the editor without a change, so the volume keeps the name 第3卷 that the final
    // comparison expects.
    QTest::keyClick(view(panel, "chapterListView")->findChild<QLineEdit*>(), Qt::Key_Escape);

    // The new volume is selected: the new chapter goes into it.
    QTest::mouseClick(part<QPushButton>(panel, "newChapter"), Qt::LeftButton);
    QTRY_COMPARE(editing("chapterListView"), QStringLiteral("第1章"));
    QCOMPARE(reopenedOrder(book),
             QStringLiteral("作品相关[相关一 相关二] 第1卷[序章 第2章 第3章] 第2卷[] 第3卷[第1章]"));
}

// The context menus in the running panel: the entries a row shows, deleting through the
// confirmation at the click with the cloud's failure on the chapter page, copying, and a
// restore in the recycle list that the chapter list shows at once.
void TestCatalogueActions::panelContextMenus()
{
    const QSharedPointer<OneBook> book = cloudBook();
    QVERIFY(book);
    // Limited to the one path, so that other requests the panel makes are still answered normally.
    service.addFault(QStringLiteral("cloud/action/deleteUserChaps"),
                     Fault::answer(DoubleReply::failure(QStringLiteral("云端出错"), 500)));
    // Gives 第3章 a known length of five characters, which is the amount the header must lose once
    // the chapter is deleted.
    QVERIFY(chaptersOf(volumesOf(book).at(1))
                .at(2)
                ->setText(QStringLiteral("字").repeated(5), QVariant(), QDateTime::currentDateTime()));
    // Taken after the text was set, so the total includes those five characters.
    const qint64 words = book->getAllWordCount(true);
    auto* panel = new CatalogueWidget(host, book);
    host->layout()->addWidget(panel);
    panel->show();
    QVERIFY(loaded(panel));
    auto* header = part<QLabel>(panel, "bookMsg");
    QCOMPARE(header->text(), QStringLiteral("%1字").arg(words));
    QListView* list = view(panel, "chapterListView");
    auto* model = static_cast<ChapterListModel*>(list->model());
    model->setGroupExpend(1, true);

    // Nothing selected: only the two new entries.
    QStringList entries;
    // As with chooseInMenu, this must come before the call that opens the menu. The entries are
    // read and the menu is closed during that call, so they are complete when it returns.
    const auto readEntries = [&] {
        whenShown(this, [] { return popup(); }, [&](QWidget* menu) {
            entries = visibleEntries(static_cast<QMenu*>(menu));
            menu->close();
        });
    };
    readEntries();
    // The point only says where the menu appears. The entries follow the list's selection, which
    // is why the same point gives a longer menu once 第3章 is current.
    panel->onChapterItemMenu(QPoint(5, 5));
    QCOMPARE(entries, (QStringList{"-", "新建章节", "新建分卷"}));

    const QModelIndex third = model->index(model->realPosition(1, 2));
    list->setCurrentIndex(third);
    readEntries();
    panel->onChapterItemMenu(QPoint(5, 5));
    QCOMPARE(entries, (QStringList{"打开", "删除", "重命名", "复制[内容 标题]", "章节历史", "导出DOCX", "-", "新建章节",
                                   "新建分卷"}));

    chooseInMenu(this, {QStringLiteral("复制"), QStringLiteral("标题")});
    panel->onChapterItemMenu(QPoint(5, 5));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("第3章"));

    QSignalSpy exports(panel, &CatalogueWidget::onOutPutDocx);
    chooseInMenu(this, {QStringLiteral("导出DOCX")});
    panel->onChapterItemMenu(QPoint(5, 5));
    QCOMPARE(exports.size(), 1);
    // The signal carries the chapter itself, so its name shows that the selected row was exported.
    QCOMPARE(exports.first().first().value<QSharedPointer<OneChapter>>()->name(), QStringLiteral("第3章"));

    QString asked;
    chooseInMenu(this, {QStringLiteral("删除")});
    // Two steps are arranged for one call: the menu entry is clicked first, and the confirmation
    // that follows is then found below the host. Its text is read before accept() closes it.
    whenShown(this, [this] { return host->findChild<BaseDialog*>(); }, [&](QWidget* dialog) {
        asked = dialog->findChild<QLabel*>(QStringLiteral("content"))->text();
        static_cast<BaseDialog*>(dialog)->accept();
    });
    panel->onChapterItemMenu(QPoint(5, 5));
    QCOMPARE(asked, QStringLiteral("您是否确认删除章节【第3章】？并同时删除云端数据？\n删除后将会在本地回收站暂存到1个月。"));
    // The toast belongs to the chapter page and comes only after the service has answered, hence
    // the wait.
    QTRY_COMPARE(toastTexts(*part<QWidget>(panel, "chapterStatckedPage"), ToastDialog::Error),
                 QStringList{QStringLiteral("删除【第3章】的云端数据失败，云端出错")});
    QCOMPARE(cloudDeletions(service), QStringList{QStringLiteral("deleteUserChaps [{\"chapId\":5,\"subId\":3}]")});
    // No neighbouring row may take over the selection, or the next menu command would act on a
    // chapter the user did not choose.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    // The book's word count loses the deleted chapter's words.
    QTRY_COMPARE(header->text(), QStringLiteral("%1字").arg(words - 5));

    // Restored from the recycle list, the chapter is back in the chapter list.
    QTest::mouseClick(part<QPushButton>(panel, "recycles"), Qt::LeftButton);
    QListView* bin = view(panel, "recycleListView");
    // The recycle list gets its model only when its page is opened, and notes may still be on
    // screen then, so both are waited for before the model is used.
    QTRY_VERIFY(bin->model() && notesShown(host) == 0);
    auto* recycle = static_cast<RecycleListModel*>(bin->model());
    recycle->setGroupExpend(0, true);
    // Row 0 is the group 第1卷 and row 1 its only deleted chapter, 第3章.
    bin->setCurrentIndex(recycle->index(1));
    chooseInMenu(this, {QStringLiteral("恢复")});
    panel->onRecycleItemMenu(QPoint(5, 5));
    // The chapter was the last in its group, so the group row goes too and the list is empty.
    QCOMPARE(recycle->rowCount(), 0);
    // The chapter list was not reloaded by the test: it is the same model as before the deletion,
    // so the restore must have told it about the chapter.
    QCOMPARE(model->childItemCount(1), 3);
    QCOMPARE(names(chaptersOf(volumesOf(book).at(1))), QStringLiteral("序章 第2章 第3章"));
}

// Widgets need a QApplication, which this macro creates before it runs the tests. The include
// below brings in the moc code, needed here because the classes with Q_OBJECT are defined in a
// source file and not in a header.
QTEST_MAIN(TestCatalogueActions)
#include "tst_catalogueactions.moc"
