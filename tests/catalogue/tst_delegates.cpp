/*
 * Tests the delegates that draw and edit the rows of the chapter and outline lists, together with
 * the choice of cloud icon for a given state. The list tests build their own Lists fixture, expand
 * the groups they need and address rows by position, so row numbers depend on which groups are
 * open. Editing tests pass a line edit to the delegate's setModelData, then compare the stored
 * table cell with the object in memory. Painting tests render one row on a transparent image and
 * judge it by its pixels, so no reference pictures are needed.
 */
#include "cataloguelists.h"

#include "catalogue/catalogueobjects.h"
#include "catalogue/chapterlistdelegate.h"
#include "catalogue/chapterlistmodel.h"
#include "shell/cloudicon.h"
#include "catalogue/outlinelistdelegate.h"
#include "catalogue/outlinelistmodel.h"
#include "catalogue/recyclelistmodel.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

// Lets a QVariant carry the enum, which addColumn and QFETCH need. It has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(CloudIcon::Kind)

namespace {

// One row painted by the delegate on a transparent image, in the given text colour.
QImage paintRow(const QStyledItemDelegate& delegate, const QModelIndex& index, const QColor& text)
{
    QImage image(240, 30, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without this fill isBlank and strongestAlpha would read
    // leftovers instead of what the delegate painted.
    image.fill(Qt::transparent);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled;
    // Without a colour group argument the colour goes into the active, inactive and disabled
    // groups alike, so the result does not hang on which group the delegate reads.
    option.palette.setColor(QPalette::Text, text);
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

// Whether a pixel inside area is near the colour and mostly opaque.
bool hasColour(const QImage& image, const QRect& area, const QColor& colour)
{
    // QRect::bottom() and right() are the last pixels inside, hence <=. For QRect(30, 7, 16, 16)
    // the loops visit x 30 to 45 and y 7 to 22.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // pixelColor returns the colour without premultiplied alpha, so a half-covered edge
            // keeps its hue; the alpha limit leaves such faint edges out. A tolerance of 40 per
            // channel still separates the test colours: 220 against 20 differs by 200.
            if (pixel.alpha() > 150 && qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40
                && qAbs(pixel.blue() - colour.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

bool isBlank(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Even the faintest trace of paint counts, so this relies on the image having been
            // filled with full transparency before painting.
            if (image.pixelColor(x, y).alpha() != 0) {
                return false;
            }
        }
    }
    return true;
}

// The largest alpha inside area.
int strongestAlpha(const QImage& image, const QRect& area)
{
    // Starting from 0 makes an untouched area report 0.
    int alpha = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            alpha = qMax(alpha, image.pixelColor(x, y).alpha());
        }
    }
    return alpha;
}

} // namespace

// Qt Test runs the private slots. A slot named with the suffix _data fills the table for the slot
// of the same name, which then runs once per row and reads its columns with QFETCH.
class TestDelegates : public QObject
{
    Q_OBJECT

private slots:
    void cloudIconChoice_data();
    void cloudIconChoice();
    void sizeHints();
    void editorGeometry_data();
    void editorGeometry();
    void retitle_data();
    void retitle();
    void refusedRetitleKeepsTheTitle_data();
    void refusedRetitleKeepsTheTitle();
    void iconsFollowTheTextColour();
    void cloudIconsOnlyWithACloudCopy();
};

// The same number can choose different icons by row type: 9 expects Error for a volume and an
// outline but Ready for a chapter, whose error case is 8. The rows with a state above 16 expect
// the faint opacity 0.3, whichever icon they choose; 24, for example, gives Ready for a chapter
// and Error for an outline.
void TestDelegates::cloudIconChoice_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("state");
    QTest::addColumn<CloudIcon::Kind>("kind");
    QTest::addColumn<qreal>("opacity");

    QTest::newRow("volume none") << "volume" << 0 << CloudIcon::None << 1.0;
    QTest::newRow("volume ready") << "volume" << 1 << CloudIcon::Ready << 1.0;
    QTest::newRow("volume upload") << "volume" << 3 << CloudIcon::Upload << 1.0;
    QTest::newRow("volume download") << "volume" << 5 << CloudIcon::Download << 1.0;
    QTest::newRow("volume modified") << "volume" << 7 << CloudIcon::Modified << 1.0;
    QTest::newRow("volume error") << "volume" << 9 << CloudIcon::Error << 1.0;
    QTest::newRow("volume upload over error") << "volume" << 10 << CloudIcon::Upload << 1.0;
    QTest::newRow("chapter none") << "chapter" << 0 << CloudIcon::None << 1.0;
    QTest::newRow("chapter error") << "chapter" << 8 << CloudIcon::Error << 1.0;
    QTest::newRow("chapter 9 is no error") << "chapter" << 9 << CloudIcon::Ready << 1.0;
    QTest::newRow("chapter upload") << "chapter" << 10 << CloudIcon::Upload << 1.0;
    QTest::newRow("chapter never pulled") << "chapter" << 21 << CloudIcon::Download << 0.3;
    QTest::newRow("chapter modified, not pulled") << "chapter" << 22 << CloudIcon::Modified << 0.3;
    QTest::newRow("chapter error with 16") << "chapter" << 24 << CloudIcon::Ready << 0.3;
    QTest::newRow("outline error") << "outline" << 9 << CloudIcon::Error << 1.0;
    QTest::newRow("outline error, not pulled") << "outline" << 24 << CloudIcon::Error << 0.3;
    QTest::newRow("outline never pulled") << "outline" << 21 << CloudIcon::Download << 0.3;
}

void TestDelegates::cloudIconChoice()
{
    QFETCH(QString, row);
    QFETCH(int, state);
    QFETCH(CloudIcon::Kind, kind);
    QFETCH(qreal, opacity);
    const CloudState flags = CloudState::fromInt(state);
    // A word other than "volume" or "chapter" falls through to the outline choice, so a misspelt
    // row name would test forOutline without complaint.
    const CloudIcon icon = row == "volume"    ? CloudIcon::forVolume(flags)
                           : row == "chapter" ? CloudIcon::forChapter(flags)
                                              : CloudIcon::forOutline(flags);
    QCOMPARE(icon.kind, kind);
    QCOMPARE(icon.opacity, opacity);
}

void TestDelegates::sizeHints()
{
    Lists lists;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 30);
    // No group has been expanded here, so row 1 is the second group's own row and not a chapter.
    const QModelIndex volume = lists.chapters->index(1);
    const QModelIndex outline = lists.outlines->index(0);
    QStyledItemDelegate plain;
    // The expected width is taken from a plain QStyledItemDelegate, which keeps the test
    // independent of font and style. The chapter list must come out 10 narrower, the outline list
    // equally wide, and both exactly 30 high.
    QCOMPARE(lists.chapterDelegate->sizeHint(option, volume),
             QSize(plain.sizeHint(option, volume).width() - 10, 30));
    QCOMPARE(lists.outlineDelegate->sizeHint(option, outline), QSize(plain.sizeHint(option, outline).width(), 30));
}

// The three editors end at x 194, five pixels short of the row's right edge, and span y 32 to 57,
// two pixels inside the row above and below. They differ in their left edge: 40 + 155 - 1, 45 +
// 150 - 1 and 25 + 170 - 1 all give 194.
void TestDelegates::editorGeometry_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QRect>("geometry");

    // The row's rectangle is (0, 30) 200 x 30: right 199, bottom 59.
    QTest::newRow("volume") << "chapters" << 1 << QRect(40, 32, 155, 26);
    QTest::newRow("chapter") << "chapters" << 2 << QRect(45, 32, 150, 26);
    QTest::newRow("outline") << "outlines" << 0 << QRect(25, 32, 170, 26);
}

void TestDelegates::editorGeometry()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(QRect, geometry);
    Lists lists;
    // Opening group 1 puts its chapters below it, so row 1 is the volume and row 2 its first
    // chapter.
    lists.chapters->setGroupExpend(1, true);
    QListView* view = list == "chapters" ? lists.chapterView : lists.outlineView;
    const QModelIndex index = view->model()->index(row, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 30, 200, 30);
    QAbstractItemDelegate* delegate = view->itemDelegate();
    // The editor is created directly and not through the view, so the test owns it. It is declared
    // after lists and therefore destroyed first, while its parent viewport still exists.
    std::unique_ptr<QWidget> editor(delegate->createEditor(view->viewport(), option, index));
    auto* edit = qobject_cast<QLineEdit*>(editor.get());
    QVERIFY(edit);
    delegate->updateEditorGeometry(edit, option, index);
    QCOMPARE(edit->geometry(), geometry);
    QCOMPARE(edit->maxLength(), 30);
    delegate->setEditorData(edit, index);
    // The row number alone tells the three cases apart: 1 is the volume, 2 the chapter and 0 the
    // outline.
    QCOMPARE(edit->text(), row == 1 ? QStringLiteral("第1卷") : row == 2 ? QStringLiteral("序章") : QStringLiteral("主线"));
}

void TestDelegates::retitle_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // the name in the file afterwards
    QTest::addColumn<bool>("written");

    // Chapter list rows: 0 作品相关, 1 相关一, 2 相关二, 3 第1卷, 4 序章, ...
    QTest::newRow("volume") << "chapters" << 3 << "风起" << "风起" << true;
    QTest::newRow("volume keeps a slash") << "chapters" << 3 << "上/下" << "上/下" << true;
    QTest::newRow("volume unchanged") << "chapters" << 3 << "第1卷" << "第1卷" << false;
    QTest::newRow("volume emptied") << "chapters" << 3 << "" << "第1卷" << false;
    QTest::newRow("chapter") << "chapters" << 4 << "开端" << "开端" << true;
    // Cleaning applies to chapter titles and not to volume titles, which keep their slash. The
    // comparison with the old title comes after cleaning: "序/章" becomes "序章", the title already
    // there, so nothing is written, and "///" becomes empty, which keeps the old title.
    QTest::newRow("chapter loses file characters") << "chapters" << 4 << "a/b:c" << "abc" << true;
    QTest::newRow("chapter unchanged after cleaning") << "chapters" << 4 << "序/章" << "序章" << false;
    QTest::newRow("chapter of nothing but file characters") << "chapters" << 4 << "///" << "序章" << false;
    QTest::newRow("chapter of the related material") << "chapters" << 1 << "设定" << "设定" << true;
    QTest::newRow("outline") << "outlines" << 0 << "故事主线" << "故事主线" << true;
    QTest::newRow("outline emptied") << "outlines" << 0 << "" << "主线" << false;
}

void TestDelegates::retitle()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(bool, written);
    Lists lists;
    // Both groups must be open for the row numbers in the table to hold: the two chapters of group
    // 0 push volume 1 down to row 3. The calls take group numbers, not rows, so opening one does
    // not shift the other.
    lists.chapters->setGroupExpend(1, true);
    lists.chapters->setGroupExpend(0, true);
    QListView* view = list == "chapters" ? lists.chapterView : lists.outlineView;
    const QModelIndex index = view->model()->index(row, 0);
    const QVariant item = index.data(Qt::UserRole);
    // A row that yields no volume is taken as a chapter. Outline rows go this way too, which is
    // why their titles are looked up in GvChapter.
    const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(item);
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(item);
    const QString table = volume ? QStringLiteral("GvSub") : QStringLiteral("GvChapter");
    const qint64 id = volume ? volume->sortId() : chapter->sortId();
    // Read before the edit, because a changed stamp is the evidence that a write took place.
    const QString stampBefore = cell(*lists.book, table, "updatedAt", id);

    // The viewport is the parent and deletes the line edit, so the test must not.
    QLineEdit* edit = new QLineEdit(view->viewport());
    edit->setText(text);
    view->itemDelegate()->setModelData(edit, view->model(), index);
    // The table and the object in memory have to agree afterwards, also when the edit was ignored
    // and both keep the old title.
    QCOMPARE(cell(*lists.book, table, "name", id), stored);
    QCOMPARE(volume ? volume->name() : chapter->name(), stored);
    QCOMPARE(cell(*lists.book, table, "updatedAt", id) != stampBefore, written);
    QVERIFY(view->findChildren<ToastDialog*>().isEmpty());
}

void TestDelegates::refusedRetitleKeepsTheTitle_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("toast");

    // Only group 1 is opened in this test, so the volume and chapter are rows 1 and 2 here, not 3
    // and 4 as in retitle. The text is the start of the message; the database's own error follows
    // it.
    QTest::newRow("volume") << "chapters" << 1 << "修改分卷名称失败：";
    QTest::newRow("chapter") << "chapters" << 2 << "修改章节名称失败：";
    QTest::newRow("outline") << "outlines" << 0 << "修改大纲名称失败：";
}

void TestDelegates::refusedRetitleKeepsTheTitle()
{
    QFETCH(QString, list);
    QFETCH(int, row);
    QFETCH(QString, toast);
    Lists lists;
    lists.chapters->setGroupExpend(1, true);
    QListView* view = list == "chapters" ? lists.chapterView : lists.outlineView;
    const QModelIndex index = view->model()->index(row, 0);
    const QVariant item = index.data(Qt::UserRole);
    const QSharedPointer<OneSubsection> volume = CatalogueObjects::volumeOf(item);
    const QSharedPointer<OneChapter> chapter = CatalogueObjects::chapterOf(item);
    // Name and stamp are copied before the attempt, as the object itself is what must stay
    // unchanged.
    const QString name = volume ? volume->name() : chapter->name();
    const QDateTime stamp = volume ? volume->updatedAt() : chapter->updatedAt();

    QLineEdit* edit = new QLineEdit(view->viewport());
    edit->setText(QStringLiteral("新名字"));
    {
        // The lock lives only in this inner block, so it covers setModelData and is gone before
        // the checks. If it were not obtained, the write could succeed and the test would prove
        // nothing, hence the check on locked.
        const WriteLockHolder lock(lists.book->getFile()->fileName());
        QVERIFY(lock.locked);
        view->itemDelegate()->setModelData(edit, view->model(), index);
    }
    const QStringList toasts = toastTexts(*view, ToastDialog::Error);
    QCOMPARE(toasts.size(), 1);
    QVERIFY2(toasts.first().startsWith(toast), qPrintable(toasts.first()));
    // This is SQLite's own wording for a busy database and shows that the refusal came from the
    // lock and not from some other error.
    QVERIFY2(toasts.first().contains(QStringLiteral("database is locked")), qPrintable(toasts.first()));
    QCOMPARE(volume ? volume->name() : chapter->name(), name);
    QCOMPARE(volume ? volume->updatedAt() : chapter->updatedAt(), stamp);
    const QString table = volume ? QStringLiteral("GvSub") : QStringLiteral("GvChapter");
    QCOMPARE(cell(*lists.book, table, "name", volume ? volume->sortId() : chapter->sortId()), name);
}

void TestDelegates::iconsFollowTheTextColour()
{
    Lists lists;
    lists.chapters->setGroupExpend(1, true);
    const QModelIndex chapter = lists.chapters->index(2);
    const QRect icon(30, 7, 16, 16); // the chapter icon: 5 + 25 in, centred on the row
    // One delegate paints the same row in two colours. The last check on the blue image fails if
    // an icon tinted for the red painting were used again.
    const QImage red = paintRow(*lists.chapterDelegate, chapter, QColor(220, 20, 20));
    QVERIFY(hasColour(red, icon, QColor(220, 20, 20)));
    const QImage blue = paintRow(*lists.chapterDelegate, chapter, QColor(20, 20, 220));
    QVERIFY(hasColour(blue, icon, QColor(20, 20, 220)));
    QVERIFY(!hasColour(blue, icon, QColor(220, 20, 20)));

    // The outline icon starts at x 10 instead of 30; the vertical place is the same, (30 - 16) / 2
    // = 7.
    const QImage outline = paintRow(*lists.outlineDelegate, lists.outlines->index(0), QColor(20, 160, 20));
    QVERIFY(hasColour(outline, QRect(10, 7, 16, 16), QColor(20, 160, 20)));
}

void TestDelegates::cloudIconsOnlyWithACloudCopy()
{
    Lists lists;
    lists.chapters->setGroupExpend(1, true);
    // Position 0 is the group of related material, so the first volume is at 1. Its chapters 0 and
    // 1 are rows 2 and 3 of the list.
    const QSharedPointer<OneSubsection> first = lists.book->getCacheSubs(false).at(1);
    const QList<QSharedPointer<OneChapter>> chapters = first->getCacheChapters(false);
    linkToCloud(chapters.at(0), 501, 0, 0);
    linkToCloud(chapters.at(1), 502, 0, 1, false); // never pulled: faint
    const QRect cloud(10, 7, 16, 16);              // a chapter's cloud icon at x 10 of the view
    const QColor ink(30, 30, 30);

    // Without a cloud copy of the book no row shows a cloud icon.
    QVERIFY(isBlank(paintRow(*lists.chapterDelegate, lists.chapters->index(2), ink), cloud));
    QVERIFY(lists.book->setYunId(9001));
    // The rows show the cloud states once the figures are worked out anew (as the panel
    // does on the cloud-status event).
    lists.chapters->setFigures(ChapterListModel::figuresOf(lists.book));
    // Full opacity should reach an alpha near 255, and 0.3 of that is about 77. The limits below,
    // above 200 and between 40 and 110, leave room for smoothed edges yet keep the two apart.
    const int full = strongestAlpha(paintRow(*lists.chapterDelegate, lists.chapters->index(2), ink), cloud);
    const int faint = strongestAlpha(paintRow(*lists.chapterDelegate, lists.chapters->index(3), ink), cloud);
    QCOMPARE(chapters.at(1)->getCloudStatus(), CLOUD_TEXT_NOT_PULLED);
    QCOMPARE(lists.chapters->index(3).data(CatalogueListModel::CloudRole).value<CloudState>().toInt(),
             CLOUD_TEXT_NOT_PULLED.toInt());
    QVERIFY2(full > 200, qPrintable(QString::number(full)));
    QVERIFY2(faint > 40 && faint < 110, qPrintable(QString::number(faint)));

    // The recycle list shows no cloud state.
    QVERIFY(lists.chapters->deleteByPosition(1, 0));
    // The last group is opened before rowCount is read, since opening adds rows; the last row is
    // then expected to be the chapter just deleted, which the comparison of sortId confirms.
    RecycleListModel recycle(lists.book->getHasDeletedChaptersSubs(), lists.recycleView);
    recycle.setGroupExpend(recycle.groupCount() - 1, true);
    const QModelIndex deleted = recycle.index(recycle.rowCount() - 1);
    QCOMPARE(CatalogueObjects::chapterOf(deleted.data(Qt::UserRole))->sortId(), chapters.at(0)->sortId());
    QVERIFY(!deleted.data(CatalogueListModel::CloudRole).value<CloudState>());
    // The book still has its cloud copy and the same delegate paints, so the blank area must come
    // from the recycle row's empty cloud state.
    QVERIFY(isBlank(paintRow(*lists.chapterDelegate, deleted, ink), cloud));
}

// Creates a QApplication, which the views and line edits need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDelegates)
#include "tst_delegates.moc"
