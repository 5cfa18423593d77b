#include "cataloguetest.h"
#include "paneltest.h"
#include "tests/service/servicetest.h"

#include "bookshelf/booklistmodel.h"
#include "catalogue/catalogueobjects.h"
#include "catalogue/cataloguewidget.h"
#include "catalogue/chapterlistmodel.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "catalogue/createbookdialog.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "core/bus.h"
#include "core/encryptutil.h"
#include "core/utils.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "service/cloudmanager.h"
#include "shell/basedialog.h"
#include "shell/emptydialog.h"
#include "shell/loadingdialog.h"

#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

using namespace PanelTest;

namespace {

const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0));

// Sets the book's status record and posts it, as a job does.
void postState(const QSharedPointer<OneBook>& book, bool busy, const QString& operation, const QString& message,
               const QString& error = QString(""))
{
    book->updateItemData([&](BookItemData& data) {
        data.busy = busy;
        data.operation = operation;
        data.message = message;
        data.errorText = error;
    });
    Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
}

} // namespace

class TestCatalogueWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstShowRestores_data();
    void firstShowRestores();
    void header();
    void saveUpdatesTheCounts();
    void membership_data();
    void membership();
    void clicks();
    void recyclePage();
    void openChapterEvent();
    void progress();
    void progressSharedByBooks();
    void refused_data();
    void refused();
    void uploadAndPullWithConflict();
    void uploadAfterCloudCopyDeleted_data();
    void uploadAfterCloudCopyDeleted();
    void panelGoneWhilePulling();
    void pullStoresTyping();
    void bookDetails();

private:
    // A panel in the host for the book, shown.
    CatalogueWidget* newPanel(const QSharedPointer<OneBook>& book);
    // The panel shows its book and has uploaded it through its own button's slot.
    bool uploaded(CatalogueWidget* panel, const QSharedPointer<OneBook>& book);
    // A book of the signed-in user with chapters (name, text) after "序章" in its first volume.
    QSharedPointer<OneBook> newBook(const QList<QPair<QString, QString>>& chapters);
    // Another device's text upload of the chapter, made in the double.
    void editInCloud(const QSharedPointer<OneBook>& book, const QSharedPointer<OneChapter>& chapter,
                     const QString& text, const QDateTime& time);

    ServiceDouble service;
    qint64 user = 0;
    QWidget* host = nullptr;
};

void TestCatalogueWidget::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    qRegisterMetaType<QSharedPointer<OneChapter>>();
    useTestKey();
    useFixedFont();
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", "3000");
    QVERIFY(startService(service));
    user = service.state().addUser(QStringLiteral("panel@gavro.test"), QStringLiteral("pw"));
}

void TestCatalogueWidget::init()
{
    service.state().setMembership(user, 600000);
    signIn(user, true, service.state().issueToken(user));
    host = newHost(QSize(300, 640));
    new QVBoxLayout(host);
    service.requests.clear();
}

void TestCatalogueWidget::cleanup()
{
    delete host;
    host = nullptr;
    service.clearFaults();
    CloudUtil::logout();
}

CatalogueWidget* TestCatalogueWidget::newPanel(const QSharedPointer<OneBook>& book)
{
    auto* panel = new CatalogueWidget(host, book);
    panel->setObjectName(QStringLiteral("catalogueWidget"));
    host->layout()->addWidget(panel);
    panel->show();
    return panel;
}

bool TestCatalogueWidget::uploaded(CatalogueWidget* panel, const QSharedPointer<OneBook>& book)
{
    if (!loaded(panel)) {
        return false;
    }
    panel->uploadBook();
    return QTest::qWaitFor([&] { return !book->getItemData().busy; }, 20000) && book->getYunId() > 0;
}

QSharedPointer<OneBook> TestCatalogueWidget::newBook(const QList<QPair<QString, QString>>& chapters)
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(QStringLiteral("云之书"), user, QImage(), QStringLiteral("默认"), false, 0, "", "");
    if (!book) {
        return book;
    }
    const QSharedPointer<OneSubsection> first = volumesOf(book).value(1);
    chaptersOf(first).first()->setText(QStringLiteral("序章的文字"), QVariant(), T0);
    for (const auto& [name, text] : chapters) {
        const QSharedPointer<OneChapter> chapter =
            first->insertChapterToNext(chaptersOf(first).size() - 1, name, 0, QString(), QDateTime(), QDateTime());
        chapter->setText(text, QVariant(), T0);
    }
    return book;
}

void TestCatalogueWidget::editInCloud(const QSharedPointer<OneBook>& book, const QSharedPointer<OneChapter>& chapter,
                                      const QString& text, const QDateTime& time)
{
    CloudBookCopy& copy = service.state().cloud.books[book->getYunId()];
    for (CloudVolumeCopy& volume : copy.volumes) {
        for (CloudChapterCopy& stored : volume.chapters) {
            if (stored.id == chapter->row().yunId().toLongLong()) {
                QString error;
                QVERIFY(CloudManager::encryptText(text, &stored.text, &error));
                stored.md5 = md5Of(text);
                stored.length = OneChapter::getChineseCount(text);
                stored.textUpdatedAt = time.toMSecsSinceEpoch();
                return;
            }
        }
    }
    QFAIL("the chapter has no cloud copy");
}

void TestCatalogueWidget::firstShowRestores_data()
{
    QTest::addColumn<bool>("outline");
    QTest::newRow("chapter 36 of 第1卷") << false;
    QTest::newRow("outline 40") << true;
}

// The first show reads the lists on the pool, expands and scrolls to the chapter edited
// last and opens it once, on its page.
void TestCatalogueWidget::firstShowRestores()
{
    QFETCH(bool, outline);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneSubsection> first = volumesOf(book).at(1);
    for (int i = 4; i <= 40; ++i) {
        QVERIFY(first->insertChapterToNext(chaptersOf(first).size() - 1, QStringLiteral("第%1章").arg(i), 0, QString(),
                                           {}, {}));
    }
    const QSharedPointer<OneSubsection> outlines = book->getOutlineSub();
    for (int i = 11; i <= 40; ++i) {
        QVERIFY(outlines->insertChapterToNext(chaptersOf(outlines).size() - 1, QStringLiteral("大纲%1").arg(i), 0,
                                              QString(), {}, {}));
    }
    const QSharedPointer<OneChapter> selected = outline ? chaptersOf(outlines).at(39) : chaptersOf(first).at(35);
    QVERIFY(book->setSelectType(outline ? 1 : 0));
    QVERIFY(book->setSelectSub(first->sortId()));
    QVERIFY(book->setSelectChap(outline ? chaptersOf(first).at(1)->sortId() : selected->sortId()));
    QVERIFY(book->setSelectOutline(selected->sortId()));
    // Read anew from the file, as a book opened from the shelf.
    const QSharedPointer<OneBook> opened = BookManager::openOneBook(QFile(book->getFile()->fileName()));

    CatalogueWidget* panel = new CatalogueWidget(host, opened);
    QSignalSpy opens(panel, &CatalogueWidget::onOpenChapter);
    host->layout()->addWidget(panel);
    panel->show();
    // The lists come with the load's completion, behind the loading note.
    QCOMPARE(notesShown(host), 1);
    QVERIFY(!view(panel, "chapterListView")->model());
    QVERIFY(loaded(panel));

    QCOMPARE(opens.size(), 1);
    const auto opened1 = opens.first().first().value<QSharedPointer<OneChapter>>();
    QCOMPARE(opened1->sortId(), selected->sortId());
    QCOMPARE(part<QStackedWidget>(panel, "catalogueStackedWidget")->currentIndex(), outline ? 1 : 0);
    QCOMPARE(part<QPushButton>(panel, outline ? "outlines" : "chapters")->isChecked(), true);
    QListView* list = view(panel, outline ? "outlineListView" : "chapterListView");
    auto* chapters = static_cast<ChapterListModel*>(view(panel, "chapterListView")->model());
    QCOMPARE(chapters->isGroupExpand(1), !outline);
    const int row = outline ? 39 : chapters->realPosition(1, 35);
    QVERIFY(row > 20);
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))));

    // Shown again: the same models, the same expansion, nothing opened.
    panel->hide();
    panel->show();
    QVERIFY(loaded(panel));
    QCOMPARE(view(panel, "chapterListView")->model(), chapters);
    QCOMPARE(chapters->isGroupExpand(1), !outline);
    QCOMPARE(opens.size(), 1);
}

void TestCatalogueWidget::header()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    QVERIFY(chaptersOf(volumesOf(book).at(1)).at(1)->setText(QStringLiteral("字").repeated(123), QVariant(), T0));
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    QCOMPARE(part<QLabel>(panel, "bookName")->text(), QStringLiteral("测试书"));
    QCOMPARE(part<QLabel>(panel, "bookMsg")->text(), QStringLiteral("123字"));
    QVERIFY(part<QLabel>(panel, "bookYunId")->isHidden());

    // Hidden and shown again, the header follows the book.
    panel->hide();
    QVERIFY(book->setBookName(QStringLiteral("新名字")));
    QVERIFY(book->setYunId(42));
    QVERIFY(chaptersOf(volumesOf(book).at(1)).at(2)->setText(QStringLiteral("文").repeated(7), QVariant(), T0));
    panel->show();
    QVERIFY(loaded(panel));
    QCOMPARE(part<QLabel>(panel, "bookName")->text(), QStringLiteral("新名字"));
    QCOMPARE(part<QLabel>(panel, "bookMsg")->text(), QStringLiteral("130字"));
    QVERIFY(part<QLabel>(panel, "bookYunId")->isVisible());
    QCOMPARE(part<QLabel>(panel, "bookYunId")->text(), QStringLiteral("ID 42"));

    CatalogueWidget* empty = newPanel(QSharedPointer<OneBook>());
    QCOMPARE(part<QLabel>(empty, "bookName")->text(), QStringLiteral("未打开书籍"));
    QCOMPARE(part<QLabel>(empty, "bookMsg")->text(), QStringLiteral("0字"));
    QCOMPARE(notesShown(host), 0);
}

// A stored save (EVENT_CHAPTER_TEXT_CHANGED, as the chapter editor posts it) shows in the
// header's and the rows' word counts with nothing else to repaint them; a chapter of
// another book changes nothing.
void TestCatalogueWidget::saveUpdatesTheCounts()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    auto* chapters = static_cast<ChapterListModel*>(view(panel, "chapterListView")->model());
    QAbstractItemModelTester tester(chapters);
    chapters->setGroupExpend(1, true);
    const QModelIndex volumeRow = chapters->index(chapters->realPosition(1, -1));
    const QModelIndex chapterRow = chapters->index(chapters->realPosition(1, 1));
    QCOMPARE(part<QLabel>(panel, "bookMsg")->text(), QStringLiteral("0字"));
    QCOMPARE(chapterRow.data(CatalogueListModel::WordsRole).toLongLong(), 0);
    QSignalSpy changed(chapters, &QAbstractItemModel::dataChanged);

    const QSharedPointer<OneChapter> chapter = chaptersOf(volumesOf(book).at(1)).at(1);
    QVERIFY(chapter->setText(QStringLiteral("字").repeated(500), QVariant(), T0));
    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
    QTRY_COMPARE(part<QLabel>(panel, "bookMsg")->text(), QStringLiteral("500字"));
    QCOMPARE(chapterRow.data(CatalogueListModel::WordsRole).toLongLong(), 500);
    QCOMPARE(volumeRow.data(CatalogueListModel::WordsRole).toLongLong(), 500);
    QList<int> rows;
    for (const QList<QVariant>& args : qAsConst(changed)) {
        QCOMPARE(args.at(0).toModelIndex(), args.at(1).toModelIndex());
        rows << args.at(0).toModelIndex().row();
    }
    QCOMPARE(rows, (QList<int>{volumeRow.row(), chapterRow.row()}));

    const QSharedPointer<OneBook> other = makeFixtureBook();
    const QSharedPointer<OneChapter> stranger = chaptersOf(volumesOf(other).at(1)).at(1);
    QVERIFY(stranger->setText(QStringLiteral("文").repeated(7), QVariant(), T0));
    changed.clear();
    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(stranger.data());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    QCOMPARE(part<QLabel>(panel, "bookMsg")->text(), QStringLiteral("500字"));
}

void TestCatalogueWidget::membership_data()
{
    QTest::addColumn<bool>("member");
    QTest::newRow("member") << true;
    QTest::newRow("not a member") << false;
}

void TestCatalogueWidget::membership()
{
    QFETCH(bool, member);
    signIn(user, member);
    CatalogueWidget* panel = newPanel(makeFixtureBook());
    QVERIFY(loaded(panel));
    QCOMPARE(part<QPushButton>(panel, "uploadBook")->isEnabled(), member);
    QCOMPARE(part<QToolButton>(panel, "downloadBook")->isEnabled(), member);
    QVERIFY(part<QWidget>(panel, "sort")->isHidden());
    QStringList menu;
    for (QAction* action : part<QToolButton>(panel, "downloadBook")->menu()->actions()) {
        menu << action->text();
    }
    QCOMPARE(menu, (QStringList{QStringLiteral("快速拉取(默认)"), QStringLiteral("全量拉取(较慢)")}));
}

// A click on a volume row opens or closes it; a double click on a chapter or an outline
// asks for it to be opened; the page buttons switch the pages.
void TestCatalogueWidget::clicks()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QSignalSpy opens(panel, &CatalogueWidget::onOpenChapter);
    QVERIFY(loaded(panel));
    opens.clear();
    QListView* list = view(panel, "chapterListView");
    auto* chapters = static_cast<ChapterListModel*>(list->model());
    QAbstractItemModelTester tester(chapters);
    const bool wasOpen = chapters->isGroupExpand(1);
    const QModelIndex group = chapters->index(chapters->realPosition(1, -1));
    panel->onItemClicked(group);
    QCOMPARE(chapters->isGroupExpand(1), !wasOpen);
    panel->onItemClicked(group);
    QCOMPARE(chapters->isGroupExpand(1), wasOpen);
    chapters->setGroupExpend(1, true);
    panel->onChapterItemDoubleClicked(chapters->index(chapters->realPosition(1, 2)));
    panel->onChapterItemDoubleClicked(group);
    QCOMPARE(opens.size(), 1);
    QCOMPARE(opens.first().first().value<QSharedPointer<OneChapter>>(), chaptersOf(volumesOf(book).at(1)).at(2));

    QTest::mouseClick(part<QPushButton>(panel, "outlines"), Qt::LeftButton);
    QCOMPARE(part<QStackedWidget>(panel, "catalogueStackedWidget")->currentIndex(), 1);
    panel->onOutlineItemDoubleClicked(view(panel, "outlineListView")->model()->index(3, 0));
    QCOMPARE(opens.size(), 2);
    QCOMPARE(opens.last().first().value<QSharedPointer<OneChapter>>(), chaptersOf(book->getOutlineSub()).at(3));
    // On the outline page a click in the chapter list toggles nothing.
    panel->onItemClicked(group);
    QCOMPARE(chapters->isGroupExpand(1), true);
}

// The recycle page reads the recycle bin on every click into the same model: empty, it
// says so; after a deletion the note goes and the volume shows.
void TestCatalogueWidget::recyclePage()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    auto* recycles = part<QPushButton>(panel, "recycles");
    QWidget* page = part<QWidget>(panel, "recycleStatckedPage");
    QTest::mouseClick(recycles, Qt::LeftButton);
    QCOMPARE(part<QStackedWidget>(panel, "catalogueStackedWidget")->currentIndex(), 2);
    QTRY_VERIFY(view(panel, "recycleListView")->model() && notesShown(host) == 0);
    QCOMPARE(view(panel, "recycleListView")->model()->rowCount(), 0);
    // One model and one selection model for the panel's life.
    const QAbstractItemModel* model = view(panel, "recycleListView")->model();
    const QItemSelectionModel* selection = view(panel, "recycleListView")->selectionModel();
    QCOMPARE(page->findChildren<EmptyDialog*>().size(), 1);
    QVERIFY(page->findChild<EmptyDialog*>()->isVisible());

    auto* chapters = static_cast<ChapterListModel*>(view(panel, "chapterListView")->model());
    QVERIFY(chapters->deleteByPosition(1, 1));
    QTest::mouseClick(recycles, Qt::LeftButton);
    QTRY_VERIFY(view(panel, "recycleListView")->model() && notesShown(host) == 0);
    QTRY_COMPARE(page->findChildren<EmptyDialog*>().size(), 0);
    auto* recycle = static_cast<RecycleListModel*>(view(panel, "recycleListView")->model());
    QCOMPARE(recycle, model);
    QCOMPARE(view(panel, "recycleListView")->selectionModel(), selection);
    QCOMPARE(view(panel, "recycleListView")->findChildren<QItemSelectionModel*>().size(), 1);
    QAbstractItemModelTester tester(recycle);
    QCOMPARE(recycle->groupCount(), 1);
    QCOMPARE(recycle->rowCount(), recycle->isGroupExpand(0) ? 2 : 1);

    // The volume's flag is the chapter list's too: a click here changes both lists' rows,
    // announced to both.
    QAbstractItemModelTester chapterTester(chapters);
    const int chapterRows = chapters->rowCount();
    const bool open = recycle->isGroupExpand(0);
    panel->onItemClicked(recycle->index(0));
    QCOMPARE(recycle->isGroupExpand(0), !open);
    QCOMPARE(recycle->rowCount(), open ? 1 : 2);
    QVERIFY(chapters->rowCount() != chapterRows);
}

// EVENT_OPEN_CHAPTER of the book lays the lists out again (a chapter made elsewhere
// shows); of another book it changes nothing.
void TestCatalogueWidget::openChapterEvent()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    auto* chapters = static_cast<ChapterListModel*>(view(panel, "chapterListView")->model());
    chapters->setGroupExpend(2, true);
    const int rows = chapters->rowCount();
    QSignalSpy resets(chapters, &QAbstractItemModel::modelReset);

    const QSharedPointer<OneBook> other = makeFixtureBook();
    QSharedPointer<OneChapter> elsewhere = chaptersOf(volumesOf(other).at(1)).at(0);
    Bus::post<EVENT_OPEN_CHAPTER>(elsewhere);
    QCOMPARE(resets.size(), 0);

    const QSharedPointer<OneSubsection> second = volumesOf(book).at(2);
    QSharedPointer<OneChapter> made = second->insertChapterToNext(-1, QStringLiteral("新章"), 0, QString(), {}, {});
    QVERIFY(made);
    Bus::post<EVENT_OPEN_CHAPTER>(made);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(chapters->rowCount(), rows + 1);
    QCOMPARE(chapters->index(chapters->realPosition(2, 0)).data(Qt::UserRole).value<QSharedPointer<OneChapter>>(),
             made);
}

// EVENT_BOOK_CLOUD_MSG of the book: one progress note while busy, closed at the end with
// one "%1完成" toast at a time, none after a failure; another book's event is ignored.
void TestCatalogueWidget::progress()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    const QSharedPointer<OneBook> other = makeFixtureBook();
    QVERIFY(book && other);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));

    postState(other, true, QStringLiteral("上传云端"), QStringLiteral("别的书"));
    QCOMPARE(notesShown(host), 0);
    // A pointer the panel does not hold is never followed.
    Bus::post<EVENT_BOOK_CLOUD_MSG>(reinterpret_cast<OneBook*>(quintptr(0x10)));
    QCOMPARE(notesShown(host), 0);

    postState(book, true, QStringLiteral("上传云端"), QStringLiteral("正在获取"));
    QCOMPARE(notesShown(host), 1);
    QVERIFY(host->findChild<LoadingDialog*>()->maximumWidth() <= qMax(42, panel->width() - 20));
    postState(book, true, QStringLiteral("上传云端"), QStringLiteral("【第1卷】序章"));
    QCOMPARE(notesShown(host), 1);
    postState(book, false, QStringLiteral("上传云端"), QString());
    QCOMPARE(notesShown(host), 0);
    QCOMPARE(toastTexts(*panel, ToastDialog::Success), QStringList{QStringLiteral("上传云端完成")});

    // While that toast is open, another finished job adds none.
    postState(book, true, QStringLiteral("拉取云端"), QString());
    postState(book, false, QStringLiteral("拉取云端"), QString());
    QCOMPARE(notesShown(host), 0);
    QCOMPARE(toastTexts(*panel, ToastDialog::Success), QStringList{QStringLiteral("上传云端完成")});

    for (ToastDialog* toast : panel->findChildren<ToastDialog*>()) {
        toast->close();
    }
    QTRY_COMPARE(panel->findChildren<ToastDialog*>().size(), 0);
    postState(book, true, QStringLiteral("拉取云端"), QString());
    postState(book, false, QStringLiteral("拉取云端"), QString(), QStringLiteral("● 网络错误\n"));
    QCOMPARE(notesShown(host), 0);
    QCOMPARE(panel->findChildren<ToastDialog*>().size(), 0);
}

// Two books syncing at once share the one progress note; a panel that goes takes its note
// with it, and the other book shows a new one.
void TestCatalogueWidget::progressSharedByBooks()
{
    const QSharedPointer<OneBook> a = makeFixtureBook();
    const QSharedPointer<OneBook> b = makeFixtureBook();
    CatalogueWidget* panelA = newPanel(a);
    CatalogueWidget* panelB = newPanel(b);
    QVERIFY(loaded(panelA) && loaded(panelB));
    postState(a, true, QStringLiteral("上传云端"), QString());
    postState(b, true, QStringLiteral("拉取云端"), QString());
    QCOMPARE(notesShown(host), 1);
    postState(b, false, QStringLiteral("拉取云端"), QString());
    QCOMPARE(notesShown(host), 0);
    postState(a, true, QStringLiteral("上传云端"), QStringLiteral("还在传"));
    QCOMPARE(notesShown(host), 1);
    postState(b, true, QStringLiteral("拉取云端"), QString());
    delete panelA;
    QTRY_COMPARE(notesShown(host), 0);
    postState(b, true, QStringLiteral("拉取云端"), QStringLiteral("下一步"));
    QCOMPARE(notesShown(host), 1);
    postState(b, false, QStringLiteral("拉取云端"), QString());
    QCOMPARE(notesShown(host), 0);
}

void TestCatalogueWidget::refused_data()
{
    QTest::addColumn<QString>("action"); // "upload", "pull", "full pull"
    QTest::addColumn<bool>("busy");
    QTest::addColumn<qint64>("cloudId");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("info");

    const QString busyText = QStringLiteral("书籍《测试书》正在上传云端，请稍后");
    QTest::newRow("upload while busy") << "upload" << true << qint64(42) << true << busyText << "";
    QTest::newRow("pull while busy") << "pull" << true << qint64(42) << true << busyText << "";
    QTest::newRow("full pull while busy") << "full pull" << true << qint64(42) << true << busyText << "";
    QTest::newRow("pull without cloud copy") << "pull" << false << qint64(0) << true << "" << "当前书籍未上传云端";
    QTest::newRow("full pull cancelled") << "full pull" << false << qint64(42) << false << "" << "";
}

// Refused actions send nothing to the service.
void TestCatalogueWidget::refused()
{
    QFETCH(QString, action);
    QFETCH(bool, busy);
    QFETCH(qint64, cloudId);
    QFETCH(bool, confirm);
    QFETCH(QString, error);
    QFETCH(QString, info);

    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book && book->setYunId(cloudId));
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    book->updateItemData([busy](BookItemData& data) {
        data.busy = busy;
        data.operation = QStringLiteral("上传云端");
    });
    bool asked = false;
    if (action == "full pull") {
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(host->findChild<BaseDialog*>() && host->findChild<BaseDialog*>()->isVisible());
            auto* ask = host->findChild<BaseDialog*>();
            asked = true;
            QVERIFY(ask->findChildren<QLabel*>().size() > 0);
            confirm ? ask->accept() : ask->reject();
        });
        panel->downloadBook(true);
        QVERIFY(asked);
    } else if (action == "pull") {
        QTest::mouseClick(part<QToolButton>(panel, "downloadBook"), Qt::LeftButton);
    } else {
        QTest::mouseClick(part<QPushButton>(panel, "uploadBook"), Qt::LeftButton);
    }
    QCOMPARE(toastTexts(*panel, ToastDialog::Error), error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(toastTexts(*panel, ToastDialog::Info), info.isEmpty() ? QStringList() : QStringList{info});
    QCOMPARE(book->getItemData().busy, busy);
    QTest::qWait(0);
    QCOMPARE(service.requests.size(), 0);
}

// Upload through the panel, then a pull that finds a chapter changed on both sides: the
// conflict dialog comes up once the progress note has closed. A pull without conflicts
// shows no dialog.
void TestCatalogueWidget::uploadAndPullWithConflict()
{
    const QSharedPointer<OneBook> book = newBook({{QStringLiteral("第一章"), QStringLiteral("原文")}});
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    QTest::mouseClick(part<QPushButton>(panel, "uploadBook"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
    QCOMPARE(book->getItemData().errorText, QString(""));
    QVERIFY(book->getYunId() > 0);
    // The status record turns idle on the pool; its event reaches the panel queued.
    QTRY_COMPARE(notesShown(host), 0);
    QTRY_COMPARE(toastTexts(*panel, ToastDialog::Success), QStringList{QStringLiteral("上传云端完成")});

    const QSharedPointer<OneChapter> chapter = chaptersOf(volumesOf(book).at(1)).at(1);
    QCOMPARE(chapter->row().name(), QStringLiteral("第一章"));
    chapter->setText(QStringLiteral("本地改"), QVariant(), T0.addSecs(30));
    editInCloud(book, chapter, QStringLiteral("云端改"), T0.addSecs(60));

    int dialogs = 0;
    int notesAtDialog = -1;
    QString firstRow;
    whenModal<ConflictDealDialog>(this, [&](ConflictDealDialog* dialog) {
        ++dialogs;
        notesAtDialog = notesShown(host);
        auto* list = dialog->findChild<QListView*>(QStringLiteral("dateListView"));
        firstRow = list->model()->index(0, 0).data().toString();
        // The cloud text is fetched first; then it is taken.
        auto* take = dialog->findChild<QAbstractButton*>(QStringLiteral("applyLeftButton"));
        QTRY_VERIFY_WITH_TIMEOUT(take->isEnabled(), 10000);
        take->click();
    });
    QTest::mouseClick(part<QToolButton>(panel, "downloadBook"), Qt::LeftButton);
    QCOMPARE(dialogs, 1);
    QCOMPARE(notesAtDialog, 0);
    QVERIFY2(firstRow.contains(QStringLiteral("第一章")), qPrintable(firstRow));
    QCOMPARE(chapter->getText(), QStringLiteral("云端改"));
    // The taken text is the cloud's: the row shows the chapter in step, not newer here.
    auto* rows = static_cast<ChapterListModel*>(view(panel, "chapterListView")->model());
    rows->setGroupExpend(1, true);
    const QModelIndex row = rows->index(rows->realPosition(1, 1));
    QCOMPARE(row.data(CatalogueListModel::NameRole).toString(), QStringLiteral("第一章"));
    QTRY_COMPARE(row.data(CatalogueListModel::CloudRole).value<CloudState>(), CloudState(CloudFlag::InStep));

    // Resolved: the next pull shows no dialog.
    bool shown = false;
    whenModal<ConflictDealDialog>(this, [&](ConflictDealDialog* dialog) {
        shown = true;
        dialog->apply(2);
    });
    service.requests.clear();
    QTest::mouseClick(part<QToolButton>(panel, "downloadBook"), Qt::LeftButton);
    QTRY_VERIFY(!book->getItemData().busy);
    QVERIFY(!service.requests.isEmpty());
    QCOMPARE(book->getItemData().errorText, QString(""));
    QTest::qWait(50);
    QVERIFY(!shown);
}

void TestCatalogueWidget::uploadAfterCloudCopyDeleted_data()
{
    QTest::addColumn<bool>("uploadAsNew");
    QTest::newRow("kept here") << false;
    QTest::newRow("uploaded as new") << true;
}

// The book's cloud copy was deleted elsewhere: the service refuses the upload, and the
// author is asked whether the book goes up as a new cloud book. The book's mark of an
// unfinished TXT import goes only with an upload that went through; that of an unfinished
// pull goes with the cloud copy it could not finish from.
void TestCatalogueWidget::uploadAfterCloudCopyDeleted()
{
    QFETCH(bool, uploadAsNew);
    const QSharedPointer<OneBook> book = newBook({{QStringLiteral("第一章"), QStringLiteral("原文")}});
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(uploaded(panel, book));
    const qint64 goneId = book->getYunId();
    QVERIFY(goneId > 0);
    service.state().cloud.books.remove(goneId);

    // The question comes up inside the upload's own waits: a timer answers it once shown.
    QString question;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* ask = host->findChild<BaseDialog*>();
        if (!ask || !ask->isVisible()) {
            return;
        }
        watch.stop();
        for (const QLabel* label : ask->findChildren<QLabel*>()) {
            question += label->text();
        }
        uploadAsNew ? ask->accept() : ask->reject();
    });
    watch.start(10);
    QVERIFY(book->setImportUnfinished(true) && book->setPullUnfinished(true));
    QTest::mouseClick(part<QPushButton>(panel, "uploadBook"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
    QCOMPARE(book->isImportUnfinished(), !uploadAsNew);
    QCOMPARE(book->isPullUnfinished(), !uploadAsNew);
    QVERIFY2(question.contains(QStringLiteral("云端书籍已被删除，是否作为新的云端书籍上传？")), qPrintable(question));
    // The book's tile on the shelf, after the shelf recomputed the book's figures.
    QList<QSharedPointer<OneBook>> shelf{book};
    BookListModel tiles(&shelf);
    book->getCloudStatus(true);
    const CloudState tile = tiles.index(0).data(BookListModel::CloudRole).value<CloudState>();
    if (uploadAsNew) {
        QCOMPARE(book->getItemData().errorText, QString());
        QVERIFY(book->getYunId() > 0 && book->getYunId() != goneId);
        QVERIFY(service.state().cloud.books.contains(book->getYunId()));
        QCOMPARE(tile.toInt(), int(CloudFlag::InStep));
    } else {
        // Kept here, not in the cloud: marked failed until the author uploads it.
        QCOMPARE(book->getItemData().errorText, QStringLiteral("云端书籍不存在"));
        QCOMPARE(book->getYunId(), goneId);
        QCOMPARE(tile.toInt(), int(CloudFlag::Failed));
    }
    // The header names the cloud book the book now belongs to.
    QTRY_COMPARE(part<QLabel>(panel, "bookYunId")->text(), QStringLiteral("ID %1").arg(book->getYunId()));
}

// The panel is destroyed while its pull waits: the flow ends quietly, no dialog shows.
void TestCatalogueWidget::panelGoneWhilePulling()
{
    const QSharedPointer<OneBook> book = newBook({{QStringLiteral("第一章"), QStringLiteral("原文")}});
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(uploaded(panel, book));
    const QSharedPointer<OneChapter> chapter = chaptersOf(volumesOf(book).at(1)).at(1);
    chapter->setText(QStringLiteral("本地改"), QVariant(), T0.addSecs(30));
    editInCloud(book, chapter, QStringLiteral("云端改"), T0.addSecs(60));

    service.addFault(QStringLiteral("cloud/action/getUserBook"), Fault::delay(300));
    QPointer<CatalogueWidget> guarded(panel);
    QTimer::singleShot(50, host, [panel] { delete panel; });
    guarded->downloadBook(false);
    QVERIFY(!guarded);
    QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
    QTest::qWait(50);
    QVERIFY(!qobject_cast<ConflictDealDialog*>(QApplication::activeModalWidget()));
    QTRY_COMPARE(notesShown(host), 0);
}

// Receives EVENT_BOOK_CLOUD_MSG and runs a check on each.
class CloudMsgProbe : public QObject
{
    Q_OBJECT
public:
    explicit CloudMsgProbe(std::function<void()> check)
        : check(std::move(check))
    {
        EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG});
    }
    ~CloudMsgProbe() override { EventBus::getDefault()->unsubscribe(this, {}); }

public slots:
    void onEventBus(int, void*) { check(); }

private:
    std::function<void()> check;
};

// Typing not yet stored in an editor of the book is stored before the pull starts.
void TestCatalogueWidget::pullStoresTyping()
{
    const QSharedPointer<OneBook> book = newBook({{QStringLiteral("第一章"), QStringLiteral("原文")}});
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(uploaded(panel, book));
    const QSharedPointer<OneChapter> chapter = chaptersOf(volumesOf(book).at(1)).at(1);
    auto* editor = new ChapterEdit(chapter, host);
    host->layout()->addWidget(editor);
    editor->show();
    QTRY_COMPARE(editor->toPlainText(), QStringLiteral("原文"));
    editor->moveCursor(QTextCursor::End);
    QInputMethodEvent typing;
    typing.setCommitString(QStringLiteral("又写了几句"));
    QCoreApplication::sendEvent(editor, &typing);
    QCOMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Unsaved);

    QStringList storedAtStart;
    CloudMsgProbe probe([&] {
        if (book->getItemData().busy && storedAtStart.isEmpty()) {
            storedAtStart << chapter->getText();
        }
    });
    QTest::mouseClick(part<QToolButton>(panel, "downloadBook"), Qt::LeftButton);
    QTRY_VERIFY(!book->getItemData().busy);
    QCOMPARE(storedAtStart, QStringList{QStringLiteral("原文又写了几句")});
    QCOMPARE(editor->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    QCOMPARE(chapter->getText(), QStringLiteral("原文又写了几句"));
}

// "bookSetting" opens the book details dialog for the book; the header follows the change.
void TestCatalogueWidget::bookDetails()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CatalogueWidget* panel = newPanel(book);
    QVERIFY(loaded(panel));
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(host->findChild<CreateBookDialog*>() && host->findChild<CreateBookDialog*>()->isVisible());
        auto* dialog = host->findChild<CreateBookDialog*>();
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改书籍"));
        QCOMPARE(dialog->getOneBook(), book);
        dialog->findChild<QLineEdit*>(QStringLiteral("bookNameEdit"))->setText(QStringLiteral("改过的书名"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(part<QPushButton>(panel, "bookSetting"), Qt::LeftButton);
    QVERIFY(seen);
    QVERIFY(host->findChildren<CreateBookDialog*>().isEmpty());
    QCOMPARE(part<QLabel>(panel, "bookName")->text(), QStringLiteral("改过的书名"));
    QVERIFY(loaded(panel));
}

QTEST_MAIN(TestCatalogueWidget)
#include "tst_cataloguewidget.moc"
