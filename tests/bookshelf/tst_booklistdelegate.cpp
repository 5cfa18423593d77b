// The bookshelf tile delegate and the group button: sizes, the badge icon rule, the cursor
// rule and the right-button release; tiles painted from real book files (cover veil of a
// busy book, badge only with a cloud id); and, with GV_SNAPSHOT_DIR set, a shelf of tiles
// in both skins written as PNG files for a person to look at.
#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistmodel.h"
#include "catalogue/cloudicon.h"
#include "core/ui/skinmanager.h"
#include "tests/books/booktest.h"
#include "tests/shell/shelltest.h"

#include <QDir>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(CloudIcon::Kind)

namespace {

const QColor COVER_RED(220, 20, 20);

// A book of the temporary folder with that name, chapters of that many words in total and
// a plain red cover.
QSharedPointer<OneBook> makeBook(FreshBookFile& files, const QString& name, int words)
{
    const QSharedPointer<OneBook> book = files.open();
    book->setBookName(name);
    QImage cover(120, 160, QImage::Format_RGB32);
    cover.fill(COVER_RED);
    book->setBookImage(cover);
    const qint64 sub = addSub(*book, QStringLiteral("第一卷"));
    const qint64 chapter = addChapter(*book, sub, QStringLiteral("第一章"));
    book->getMaster().execSql(QStringLiteral("update GvChapter set count=? where id=?"), {words, chapter});
    book->setProgress(QStringLiteral("第一章"));
    book->getAllWordCount(true);
    return book;
}

void makeBusy(const QSharedPointer<OneBook>& book, float progress, const QString& message)
{
    book->updateItemData([&](BookItemData& data) {
        data.busy = true;
        data.operation = QStringLiteral("上传云端");
        data.progress = progress;
        data.message = message;
    });
}

// Row 0 of the model painted as one tile on a white image, in dark text.
QImage paintTile(const BookListDelegate& delegate, const QModelIndex& index)
{
    QImage image(160, 230, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    option.palette.setColor(QPalette::Text, QColor(30, 30, 30));
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

bool isRed(const QColor& pixel)
{
    return pixel.red() > 180 && pixel.green() < 80 && pixel.blue() < 80;
}

} // namespace

class TestBookListDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sizeHint();
    void badgeIcon_data();
    void badgeIcon();
    void cursorFollowsHover();
    void groupButtonRightRelease();
    void busyVeilDarkensTheCover();
    void badgeOnlyWithCloudId();
    void coverChangeShows();
    void shelfSnapshots();

private:
    FreshBookFile files;
};

void TestBookListDelegate::initTestCase()
{
    useTestKey();
    ShellTest::useFixedFont();
}

void TestBookListDelegate::sizeHint()
{
    QList<QSharedPointer<OneBook>> books{files.open()};
    BookListModel model(&books);
    BookListDelegate delegate;
    QStyleOptionViewItem option;
    QCOMPARE(delegate.sizeHint(option, model.index(0)), QSize(160, 230));
    QCOMPARE(delegate.sizeHint(option, QModelIndex()), QStyledItemDelegate().sizeHint(option, QModelIndex()));
}

void TestBookListDelegate::badgeIcon_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<CloudIcon::Kind>("kind");
    QTest::newRow("both sides newer") << 7 << CloudIcon::Modified;
    QTest::newRow("both sides, no synced bit") << 6 << CloudIcon::Modified;
    QTest::newRow("local newer") << 3 << CloudIcon::Upload;
    QTest::newRow("cloud newer") << 5 << CloudIcon::Download;
    QTest::newRow("local newer, unpulled text") << 19 << CloudIcon::Upload;
    QTest::newRow("synced") << 1 << CloudIcon::Ready;
    QTest::newRow("synced, unpulled text") << 17 << CloudIcon::Error;
    QTest::newRow("no status") << 0 << CloudIcon::Error;
    QTest::newRow("failed") << 8 << CloudIcon::Error;
    QTest::newRow("synced and failed") << 9 << CloudIcon::Error;
    QTest::newRow("local newer and failed") << 10 << CloudIcon::Upload;
}

void TestBookListDelegate::badgeIcon()
{
    QFETCH(int, state);
    QFETCH(CloudIcon::Kind, kind);
    QCOMPARE(CloudIcon::forBook(CloudState::fromInt(state)), (CloudIcon{kind, 1.0}));
}

// The pointing hand only over a tile that is not busy; the tile that set it takes it back
// when painted without the pointer, other tiles leave it alone.
void TestBookListDelegate::cursorFollowsHover()
{
    QList<QSharedPointer<OneBook>> books{files.open(), files.open()};
    makeBusy(books.at(0), 0.5f, QStringLiteral("上传中"));
    BookListModel model(&books);
    BookListDelegate delegate;
    QWidget view;
    QImage image(160, 230, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const auto paintRow = [&](int row, bool hover) {
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.widget = &view;
        option.state = QStyle::State_Enabled | (hover ? QStyle::State_MouseOver : QStyle::State_None);
        delegate.paint(&painter, option, model.index(row));
        return view.cursor().shape();
    };

    QCOMPARE(paintRow(0, true), Qt::ArrowCursor);
    QCOMPARE(paintRow(1, true), Qt::PointingHandCursor);
    QCOMPARE(paintRow(0, false), Qt::PointingHandCursor);
    QCOMPARE(paintRow(1, false), Qt::ArrowCursor);
    QCOMPARE(paintRow(1, true), Qt::PointingHandCursor);
    // The book becomes busy under the pointer.
    makeBusy(books.at(1), 0.1f, QString());
    QVERIFY(model.refreshBook(books.at(1).data()));
    QCOMPARE(paintRow(1, true), Qt::ArrowCursor);
}

void TestBookListDelegate::groupButtonRightRelease()
{
    BookGroupButton button(QStringLiteral("默认"));
    button.setCheckable(true);
    button.resize(60, 24);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy menu(&button, &BookGroupButton::onShowContextMenu);
    QSignalSpy clicked(&button, &QPushButton::clicked);

    QTest::mouseClick(&button, Qt::RightButton);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.at(0).at(0).value<QAbstractButton*>(), &button);
    QVERIFY(!button.isChecked());
    QCOMPARE(clicked.size(), 0);

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(menu.size(), 1);
    QVERIFY(button.isChecked());
    QCOMPARE(clicked.size(), 1);
}

// The veil covers the whole cover at 0.8 black; the pie is white at its centre.
void TestBookListDelegate::busyVeilDarkensTheCover()
{
    QList<QSharedPointer<OneBook>> books{makeBook(files, QStringLiteral("书"), 100)};
    BookListModel model(&books);
    BookListDelegate delegate;
    const QPoint coverCorner(25, 60);
    const QPoint pieFilled(84, 75); // right of twelve o'clock, inside a pie of 0.3
    const QImage idle = paintTile(delegate, model.index(0));
    QVERIFY(isRed(idle.pixelColor(coverCorner)));

    makeBusy(books.at(0), 0.3f, QStringLiteral("正在上传章节"));
    QVERIFY(model.refreshBook(books.at(0).data()));
    const QImage busy = paintTile(delegate, model.index(0));
    const QColor veiled = busy.pixelColor(coverCorner);
    QVERIFY2(veiled.red() < 80 && veiled.green() < 30, qPrintable(veiled.name()));
    const QColor pie = busy.pixelColor(pieFilled);
    QVERIFY2(pie.green() > 150 && pie.blue() > 150, qPrintable(pie.name()));
    // Left of twelve o'clock the pie has not reached yet.
    const QColor empty = busy.pixelColor(74, 75);
    QVERIFY2(empty.green() < 80, qPrintable(empty.name()));
}

void TestBookListDelegate::badgeOnlyWithCloudId()
{
    QList<QSharedPointer<OneBook>> books{makeBook(files, QStringLiteral("本地书"), 100),
                                         makeBook(files, QStringLiteral("云端书"), 100)};
    books.at(1)->setYunId(12);
    books.at(1)->setCloudStatus(CloudFlag::InStep);
    BookListModel model(&books);
    BookListDelegate delegate;
    const QPoint badgeCorner(139, 31); // lower right of the badge, clear of its icon
    const QPoint idLabel(21, 25);      // lower left of the id label

    const QImage local = paintTile(delegate, model.index(0));
    QVERIFY(isRed(local.pixelColor(badgeCorner)));
    QVERIFY(isRed(local.pixelColor(idLabel)));
    const QImage cloud = paintTile(delegate, model.index(1));
    QVERIFY2(!isRed(cloud.pixelColor(badgeCorner)), qPrintable(cloud.pixelColor(badgeCorner).name()));
    QVERIFY2(!isRed(cloud.pixelColor(idLabel)), qPrintable(cloud.pixelColor(idLabel).name()));
}

// Covers are kept converted; a new cover of the book is painted once the model reads it.
void TestBookListDelegate::coverChangeShows()
{
    QList<QSharedPointer<OneBook>> books{makeBook(files, QStringLiteral("书"), 100)};
    BookListModel model(&books);
    BookListDelegate delegate;
    const QPoint coverCorner(25, 60);
    QVERIFY(isRed(paintTile(delegate, model.index(0)).pixelColor(coverCorner)));
    QImage blue(240, 320, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(books.at(0)->setBookImage(blue));
    QVERIFY(model.refreshBook(books.at(0).data()));
    const QColor pixel = paintTile(delegate, model.index(0)).pixelColor(coverCorner);
    QVERIFY2(pixel.blue() > 200 && pixel.red() < 50, qPrintable(pixel.name()));
}

// A shelf as the bookshelf page shows it, in both skins.
void TestBookListDelegate::shelfSnapshots()
{
    if (qEnvironmentVariableIsEmpty("GV_SNAPSHOT_DIR")) {
        QSKIP("Set GV_SNAPSHOT_DIR to write the bookshelf tiles' pictures.");
    }
    const QDir folder(qEnvironmentVariable("GV_SNAPSHOT_DIR"));
    QDir().mkpath(folder.path());

    QList<QSharedPointer<OneBook>> books{
        files.open(),
        makeBook(files, QStringLiteral("一部名字很长很长很长的长篇小说"), 1234567),
        makeBook(files, QStringLiteral("云端之书"), 35000),
        makeBook(files, QStringLiteral("同步中的书"), 88000),
        makeBook(files, QStringLiteral("失败的书"), 500),
    };
    books.at(2)->setYunId(12);
    books.at(2)->setCloudStatus(CloudFlag::InStep | CloudFlag::LocalNewer);
    books.at(3)->setYunId(4567);
    books.at(3)->setCloudStatus(CloudFlag::InStep);
    makeBusy(books.at(3), 0.3f,
             QStringLiteral("正在上传第二百三十一章 风起于青萍之末，浪成于微澜之间，一路向北直到世界尽头的那座城"));
    books.at(4)->setYunId(99);
    books.at(4)->setCloudStatus(CloudFlag::Failed);
    books.at(4)->setProgress(QString());

    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        QFrame host;
        host.setObjectName(QStringLiteral("shelfHost"));
        auto* view = new QListView(&host);
        view->setObjectName(QStringLiteral("bookListView"));
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        view->setResizeMode(QListView::Adjust);
        view->setSpacing(5);
        (new QVBoxLayout(&host))->addWidget(view);
        BookListModel model(&books);
        BookListDelegate delegate;
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        // The page's own background (its sheet styles the page class).
        Utils::SetWidgetStyleSheet(&host, {QStringLiteral(":/res/skin/main.qss"),
                                           QStringLiteral(":/res/skin/mainwindow/page/main/booklist.qss")});
        host.setStyleSheet(host.styleSheet()
                           + (skin.isEmpty() ? QStringLiteral("#shelfHost{background-color:rgb(252,253,255);}")
                                             : QStringLiteral("#shelfHost{background-color:rgb(40,41,45);}")));
        host.resize(560, 520);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        view->setCurrentIndex(model.index(1));
        QTest::qWait(50);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host.grab().save(folder.filePath(QStringLiteral("bookshelf-tiles-%1.png").arg(name))));
    }
    SkinManager::ChangeSkin(QString());
}

QTEST_MAIN(TestBookListDelegate)
#include "tst_booklistdelegate.moc"
