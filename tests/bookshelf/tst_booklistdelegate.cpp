// The bookshelf tile delegate and the group button: sizes, the badge icon rule, the cursor
// rule and the right-button release; tiles painted from real book files (cover veil of a
// busy book, badge only with a cloud id or a failed job).
#include "bookshelf/bookgroupbutton.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistmodel.h"
#include "shell/cloudicon.h"
#include "core/ui/skinmanager.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/shell/shelltest.h"

#include <QDir>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(CloudIcon::Kind)

using namespace ShelfTest;

namespace {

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
                                         makeBook(files, QStringLiteral("云端书"), 100),
                                         makeBook(files, QStringLiteral("未上传的失败书"), 100)};
    books.at(1)->setYunId(12);
    books.at(1)->setCloudStatus(CloudFlag::InStep);
    // A book the whole-list sync left out says so on its tile, cloud copy or not.
    books.at(2)->updateItemData([](BookItemData& data) { data.errorText = QStringLiteral("● 导入TXT未完成"); });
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
    const QImage failed = paintTile(delegate, model.index(2));
    QVERIFY2(!isRed(failed.pixelColor(badgeCorner)), qPrintable(failed.pixelColor(badgeCorner).name()));
    QVERIFY(isRed(failed.pixelColor(idLabel)));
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

QTEST_MAIN(TestBookListDelegate)
#include "tst_booklistdelegate.moc"
