/*
 * Tests the shell's message and input boxes, the loading and empty notes and the image cropping on
 * an 800 x 600 host window, which init() builds anew for each test and cleanup() deletes. Calls
 * that block until a dialog is answered are driven by a callback set up beforehand, through a zero
 * timer or ShellTest::whenModal(), which runs while the call waits. Other dialogs are only shown,
 * so the test goes on beside them. Parts are found by object name, so renaming one in a dialog
 * breaks the tests that look for it.
 */
#include "shelltest.h"

#include "shell/basedialog.h"
#include "shell/emptydialog.h"
#include "shell/imagecropdialog.h"
#include "shell/loadingdialog.h"
#include "shell/maskwidget.h"
#include "tests/widgets/textrecorder.h"
#include "widgets/imagecropview.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Searches all levels below parent, not just its direct children, and gives null when no object
// has both the type and the name.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// The share of the picture's strongly coloured pixels (the tinted icon; text and
// background are grey) that are nearer to want than to other; 0 when there are none.
double shareNearer(const QImage& image, const QColor& want, const QColor& other)
{
    int near = 0;
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as coloured when its largest and smallest channels are at least 60
            // apart: (120, 120, 120) has a spread of 0 and is skipped, (200, 40, 40) has 160 and
            // is counted.
            if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) < 60) {
                continue;
            }
            const auto distance = [&](const QColor& to) {
                return qAbs(c.red() - to.red()) + qAbs(c.green() - to.green()) + qAbs(c.blue() - to.blue());
            };
            ++coloured;
            // The distance is the sum of the channel differences. For (200, 40, 40) it is 55 + 40
            // + 40 = 135 to pure red and 200 + 40 + 215 = 455 to pure blue, so the pixel is nearer
            // to red. A tie does not count as near.
            near += distance(want) < distance(other) ? 1 : 0;
        }
    }
    // With no coloured pixel the result is 0, so a check for a high share fails when no icon was
    // painted at all.
    return coloured == 0 ? 0 : double(near) / coloured;
}

} // namespace

class TestStandardDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void baseDialogParts_data();
    void baseDialogParts();
    void baseDialogResults_data();
    void baseDialogResults();
    void confirmAnswers_data();
    void confirmAnswers();
    void minimumLength();
    void shortPresetTextOnlyDisablesSure();
    void maximumLength();
    void loadingDoesNotBlockAndFreesItself();
    void loadingElidesLongText();
    void emptyNote();
    void iconFollowsTheTextColour();
    void cropImage_data();
    void cropImage();
    void cropCancelledFileDialogBuildsNothing();
    void fileDialogListsImages();
    void cropControls_data();
    void cropControls();

private:
    // The host of the test that is running. confirmAnswers() may delete it early and then sets it
    // to null, which makes the delete in cleanup() do nothing.
    QWidget* window = nullptr;
};

void TestStandardDialogs::initTestCase()
{
    ShellTest::useFixedFont();
}

// Runs before every test function and every data row, so no row sees dialogs left by another.
void TestStandardDialogs::init()
{
    window = ShellTest::newHost(QSize(800, 600));
}

void TestStandardDialogs::cleanup()
{
    delete window;
}

void TestStandardDialogs::baseDialogParts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("sure");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("confirmation") << "confirm" << false << false << true << true;
    QTest::newRow("plain notice") << "notice" << false << false << true << false;
    QTest::newRow("named notice") << "named notice" << false << false << true << false;
    QTest::newRow("text input") << "input" << false << true << true << true;
    QTest::newRow("progress") << "progress" << true << false << false << false;
}

// Each overload shows exactly the asked parts; a button is enabled exactly when shown.
void TestStandardDialogs::baseDialogParts()
{
    QFETCH(QString, kind);
    QFETCH(bool, progress);
    QFETCH(bool, edit);
    QFETCH(bool, sure);
    QFETCH(bool, cancel);
    const QString title = QStringLiteral("标题");
    const QString content = QStringLiteral("内容文字");
    BaseDialog* dialog = nullptr;
    // The kind picks the overload through the argument types: flags for the confirmation and the
    // notice, a preset text with two lengths for the input, a float for the progress. The
    // confirmation and the plain notice differ only in the second flag, which decides whether
    // "cancel" is shown.
    if (kind == "confirm") {
        dialog = BaseDialog::showDialog(window, title, content, true, true, false, 0, false, "", 1, 100);
    } else if (kind == "notice") {
        dialog = BaseDialog::showDialog(window, title, content, true, false, false, 0, false, "", 1, 100);
    } else if (kind == "named notice") {
        dialog = BaseDialog::notice(window, title, content);
    } else if (kind == "input") {
        dialog = BaseDialog::showDialog(window, title, content, true, "默认", 1, 10);
    } else {
        dialog = BaseDialog::showDialog(window, title, content, 42.7f);
    }
    // showDialog() only builds the dialog; the caller has to show() or exec() it.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(child<QLabel>(dialog, "titleLabel")->text(), title);
    QCOMPARE(child<QLabel>(dialog, "content")->text(), content);
    // The dialog is not shown yet, so isVisible() would be false for every part; isHidden() tells
    // which parts were hidden on purpose.
    QCOMPARE(!child<QProgressBar>(dialog, "progress")->isHidden(), progress);
    QCOMPARE(!child<QLineEdit>(dialog, "editText")->isHidden(), edit);
    QCOMPARE(!child<QPushButton>(dialog, "sure")->isHidden(), sure);
    QCOMPARE(child<QPushButton>(dialog, "sure")->isEnabled(), sure);
    QCOMPARE(!child<QPushButton>(dialog, "cancel")->isHidden(), cancel);
    QCOMPARE(child<QPushButton>(dialog, "cancel")->isEnabled(), cancel);
    if (kind == "progress") {
        // 42.7 is cut to 42, not rounded to 43.
        QCOMPARE(child<QProgressBar>(dialog, "progress")->value(), 42);
    }
    if (kind == "input") {
        QCOMPARE(dialog->getEditText(), QStringLiteral("默认"));
    }

    dialog->show();
    QVERIFY(qobject_cast<MaskWidget*>(dialog->parentWidget())->isVisible());
    QVERIFY(dialog->width() <= 322);
    // Centred in the 800 x 600 host with whole-number division: widths of 322 and 321 both give x
    // = 239.
    QCOMPARE(dialog->pos(), QPoint((800 - dialog->width()) / 2, (600 - dialog->height()) / 2));
    dialog->reject();
}

void TestStandardDialogs::baseDialogResults_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("确定") << "sure" << 1;
    QTest::newRow("Return") << "return" << 1;
    QTest::newRow("取消") << "cancel" << 0;
}

void TestStandardDialogs::baseDialogResults()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    QVERIFY(QTest::qWaitForWindowActive(window));
    BaseDialog* dialog = BaseDialog::showDialog(window, "退出", "确定退出？", true, true, false, 0, false, "", 1, 100);
    // Fires once exec() below runs its event loop. Capturing by reference works because exec()
    // keeps this function, and so its locals, alive until the dialog is answered.
    QTimer::singleShot(0, this, [&] {
        if (action == "sure") {
            QTest::mouseClick(child<QPushButton>(dialog, "sure"), Qt::LeftButton);
        } else if (action == "cancel") {
            QTest::mouseClick(child<QPushButton>(dialog, "cancel"), Qt::LeftButton);
        } else {
            // The key goes to the host window and not to the dialog; it must still answer like
            // "sure".
            QTest::keyClick(window, Qt::Key_Return);
        }
    });
    QCOMPARE(dialog->exec(), result);
}

void TestStandardDialogs::confirmAnswers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("answer");
    QTest::newRow("确定") << "sure" << true;
    QTest::newRow("取消") << "cancel" << false;
    QTest::newRow("closed") << "close" << false;
    QTest::newRow("window gone") << "window" << false;
}

// The question asks with both buttons at the given place, waits for the answer and is gone
// afterwards; its window going meanwhile answers no.
void TestStandardDialogs::confirmAnswers()
{
    QFETCH(QString, action);
    QFETCH(bool, answer);
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Turns null by itself when the dialog is deleted, which is how the last check knows that
    // confirm() left nothing behind.
    QPointer<BaseDialog> asked;
    QPoint shownAt;
    bool bothButtons = false;
    QTimer::singleShot(0, this, [&] {
        asked = window->findChild<BaseDialog*>();
        if (!asked) {
            return;
        }
        // Noted while the question is open, since the dialog no longer exists once confirm() has
        // returned.
        shownAt = asked->pos();
        bothButtons = asked->isVisible() && !child<QPushButton>(asked, "sure")->isHidden()
                      && !child<QPushButton>(asked, "cancel")->isHidden();
        if (action == "sure") {
            QTest::mouseClick(child<QPushButton>(asked, "sure"), Qt::LeftButton);
        } else if (action == "cancel") {
            QTest::mouseClick(child<QPushButton>(asked, "cancel"), Qt::LeftButton);
        } else if (action == "close") {
            asked->close();
        } else {
            // The window goes while confirm() is still waiting further down the stack, so
            // confirm() must get through the loss of its own parent. Null keeps cleanup() from
            // deleting it again.
            delete window;
            window = nullptr;
        }
    });
    QCOMPARE(BaseDialog::confirm(window, QStringLiteral("删除"), QStringLiteral("确定删除？"), QPoint(30, 40)), answer);
    QVERIFY(bothButtons);
    QCOMPARE(shownAt, QPoint(30, 40));
    QVERIFY(asked.isNull());
}

void TestStandardDialogs::minimumLength()
{
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The last two arguments are the shortest and the longest text allowed, here 6 and 10. Five
    // letters leave "sure" disabled and the sixth enables it.
    BaseDialog* dialog = BaseDialog::showDialog(window, "设置密码", "至少 6 位", true, "", 6, 10);
    auto* edit = child<QLineEdit>(dialog, "editText");
    auto* sure = child<QPushButton>(dialog, "sure");
    QTimer::singleShot(0, this, [&] {
        QTest::keyClicks(edit, QStringLiteral("abcde"));
        QVERIFY(!sure->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return); // a disabled "确定" ignores Return
        QVERIFY(dialog->isVisible());
        QTest::keyClicks(edit, QStringLiteral("f"));
        QVERIFY(sure->isEnabled());
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(dialog->exec(), 1);
    // Read after exec() has returned, so the dialog must outlive its answer and keep the text.
    QCOMPARE(dialog->getEditText(), QStringLiteral("abcdef"));
}

// A preset text below the minimum does not disable "sure" at the start. The length is judged on
// the click, which then disables the button and leaves the dialog open without a result.
void TestStandardDialogs::shortPresetTextOnlyDisablesSure()
{
    BaseDialog* dialog = BaseDialog::showDialog(window, "重命名", "至少 6 个字", true, "短", 6, 10);
    auto* sure = child<QPushButton>(dialog, "sure");
    dialog->show();
    QVERIFY(sure->isEnabled());
    QTest::mouseClick(sure, Qt::LeftButton);
    QVERIFY(!sure->isEnabled());
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->result(), 0);
}

void TestStandardDialogs::maximumLength()
{
    BaseDialog* dialog = BaseDialog::showDialog(window, "等级", "两位以内", true, "", 1, 2);
    dialog->show();
    auto* edit = child<QLineEdit>(dialog, "editText");
    // With a maximum of 2, the third and fourth letters are dropped.
    QTest::keyClicks(edit, QStringLiteral("abcd"));
    QCOMPARE(edit->text(), QStringLiteral("ab"));
    // A preset text longer than the maximum is cut too.
    QCOMPARE(BaseDialog::showDialog(window, "等级", "两位以内", true, "12345", 1, 2)->getEditText(), QStringLiteral("12"));
}

void TestStandardDialogs::loadingDoesNotBlockAndFreesItself()
{
    // Returns with the note already on screen and without waiting for it to close. Nothing here
    // deletes it, so the pointer has to turn null by itself after close().
    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(window, QStringLiteral("正在加载..."));
    QVERIFY(loading->isVisible());
    // Taken while the note lives, because the mask can be reached only through it.
    const QPointer<MaskWidget> mask = qobject_cast<MaskWidget*>(loading->parentWidget());
    QVERIFY(mask->isVisible());
    QVERIFY(mask->styleSheet().contains(QStringLiteral("none")));
    QCOMPARE(mask->geometry(), window->rect());
    // It sizes itself to its text (in a 14 px font) below a 32 px icon.
    QFont font = loading->font();
    font.setPixelSize(14);
    // The size and place settle in the event loop, hence the retrying checks. A text 100 px wide
    // gives a note of 130 x 76, placed at (400 - 65, 300 - 38) = (335, 262).
    QTRY_COMPARE(loading->size(), QSize(QFontMetrics(font).horizontalAdvance(QStringLiteral("正在加载...")) + 30, 76));
    QTRY_COMPARE(loading->pos(), QPoint(400 - loading->width() / 2, 300 - loading->height() / 2));
    loading->close();
    // The mask is hidden as soon as close() returns, but both objects are deleted later from the
    // event loop, so their end is waited for.
    QVERIFY(!mask->isVisible());
    QTRY_VERIFY(loading.isNull());
    QTRY_VERIFY(mask.isNull());
}

// The text is painted elided in the middle to the width less 20, below the icon.
void TestStandardDialogs::loadingElidesLongText()
{
    const QString text = QStringLiteral("正在上传《一部名字非常非常非常非常非常长的小说》的第一百二十三章");
    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(window, text);
    loading->setMaximumWidth(200);
    QTRY_COMPARE(loading->width(), 200);
    const QList<TextRecorder::Text> texts = TextRecorder::record(loading);
    QCOMPARE(texts.size(), 1);
    QFont font = loading->font();
    // Must match the font size the note paints with, or the text would be shortened at another
    // place.
    font.setPixelSize(14);
    // 180 is the width of 200 less the 20 kept free.
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideMiddle, 180);
    QCOMPARE(texts.first().text, elided);
    // The ellipsis proves that the text really was too long; otherwise the comparison above would
    // also hold for a text painted whole.
    QVERIFY(elided.contains(QChar(0x2026)));
    QVERIFY(elided.startsWith(QStringLiteral("正在上传")));
    loading->close();
}

void TestStandardDialogs::emptyNote()
{
    // The note gets a smaller parent than the host, so the position below shows that it centres on
    // its parent: (200, 150) is the middle of 400 x 300.
    auto* list = new QWidget(window);
    list->setGeometry(0, 0, 400, 300);
    list->show();
    EmptyDialog* note = EmptyDialog::showEmpty(list, QStringLiteral("还没有好友"), true);
    QVERIFY(note->isVisible());
    QCOMPARE(note->property("showBackground").toBool(), true);
    const QList<TextRecorder::Text> texts = TextRecorder::record(note);
    QCOMPARE(TextRecorder::strings(texts), QStringList{QStringLiteral("还没有好友")});
    QTRY_COMPARE(note->pos(), QPoint(200 - note->width() / 2, 150 - note->height() / 2));
    QCOMPARE(note->height(), 76);
}

// The loading and empty icons are tinted in the palette's text colour, again on the next
// paint after it changes (as a skin change does).
void TestStandardDialogs::iconFollowsTheTextColour()
{
    // No text and no background, so the icon is what gives the picture its strong colours.
    EmptyDialog* note = EmptyDialog::showEmpty(window, QString(), false);
    QPalette palette = note->palette();
    palette.setColor(QPalette::Text, Qt::red);
    note->setPalette(palette);
    QImage image = note->grab().toImage();
    QVERIFY(shareNearer(image, Qt::red, Qt::blue) > 0.9);

    palette.setColor(QPalette::Text, Qt::blue);
    note->setPalette(palette);
    // grab() paints the note again. A tint kept from the first paint would still be red and fail
    // here.
    image = note->grab().toImage();
    QVERIFY(shareNearer(image, Qt::blue, Qt::red) > 0.9);
}

void TestStandardDialogs::cropImage_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("确认裁剪") << true;
    QTest::newRow("closed") << false;
}

void TestStandardDialogs::cropImage()
{
    QFETCH(bool, confirm);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QImage photo(400, 300, QImage::Format_RGB32);
    // One colour all over, so the pixel checked later does not depend on where the crop area lies.
    // PNG loses nothing, which allows an exact comparison.
    photo.fill(QColor(30, 120, 200));
    QVERIFY(photo.save(path));

    // Set up before cropImage(), which does not return until the dialog has closed.
    ShellTest::whenModal<ImageCropDialog>(this, [confirm](ImageCropDialog* dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("图片裁剪"));
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("titleBar"))->isHidden());
        if (confirm) {
            QTest::mouseClick(child<QPushButton>(dialog, "finish"), Qt::LeftButton);
        } else {
            dialog->close();
        }
    });
    // With a path given, the crop dialog opens directly. Finishing gives a picture of exactly the
    // size asked for, whatever the size of the photo; closing gives a null pixmap.
    const QPixmap cropped = ImageCropDialog::cropImage(window, 120, 160, path);
    if (confirm) {
        QCOMPARE(cropped.size(), QSize(120, 160));
        QCOMPARE(cropped.toImage().pixelColor(60, 80), QColor(30, 120, 200));
    } else {
        QVERIFY(cropped.isNull());
    }
    // The dialog must already be deleted when cropImage() returns, not just hidden.
    QVERIFY(window->findChildren<ImageCropDialog*>().isEmpty());
}

void TestStandardDialogs::cropCancelledFileDialogBuildsNothing()
{
    bool asked = false;
    ShellTest::whenModal<QFileDialog>(this, [&](QFileDialog* files) {
        asked = true;
        QCOMPARE(files->windowTitle(), QStringLiteral("选择图片"));
        // The crop dialog may be built only after a file has been chosen, so none exists while the
        // file dialog is open.
        QVERIFY(window->findChildren<ImageCropDialog*>().isEmpty());
        files->reject();
    });
    QVERIFY(ImageCropDialog::cropImage(window, 120, 160, QString()).isNull());
    // Without this, the test would pass even if no file dialog came up, as the checks in the
    // callback would never run.
    QVERIFY(asked);
    QVERIFY(window->findChildren<ImageCropDialog*>().isEmpty());
}

// The file dialog's filter shows the image files of a folder and hides the rest.
void TestStandardDialogs::fileDialogListsImages()
{
    QTemporaryDir dir;
    // The files stay empty, so only their names can decide. "d.GIF" shows that the filter ignores
    // case, and "c.txt" is the one to be hidden.
    for (const char* name : {"a.jpg", "b.png", "c.txt", "d.GIF"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QStringList listed;
    ShellTest::whenModal<QFileDialog>(this, [&](QFileDialog* files) {
        QCOMPARE(files->nameFilters(), QStringList{ImageCropDialog::IMAGE_FILTER});
        files->setDirectory(dir.path());
        // "listView" is the name Qt's own file dialog gives its list, so this needs that dialog
        // and not the platform's native one.
        auto* view = files->findChild<QListView*>(QStringLiteral("listView"));
        // The dialog reads the folder in the background, so the rows arrive some time after
        // setDirectory(). Three are left of the four files.
        QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 3);
        for (int row = 0; row < 3; ++row) {
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        }
        files->reject();
    });
    ImageCropDialog::cropImage(window, 120, 160, QString());
    // The order in the dialog is not under test, so the names are sorted before comparing.
    listed.sort();
    // The extra parentheses keep the macro from taking the commas in the braces as separators of
    // its arguments.
    QCOMPARE(listed, (QStringList{"a.jpg", "b.png", "d.GIF"}));
}

// The slider, the zoom buttons and the turn buttons drive the view; the slider follows the
// view's zoom and its limits.
void TestStandardDialogs::cropControls_data()
{
    QTest::addColumn<QString>("turn");
    QTest::addColumn<QColor>("top");
    QTest::newRow("clockwise: the left half on top") << "clockwiseRotate" << QColor(Qt::red);
    QTest::newRow("counterclockwise: the right half on top") << "counterclockwiseRotate" << QColor(Qt::blue);
}

// The slider and the zoom buttons drive the view's zoom and the slider follows the view's
// zoom and limits; the turn buttons turn the picture.
void TestStandardDialogs::cropControls()
{
    QFETCH(QString, turn);
    QFETCH(QColor, top);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wide.png"));
    QImage photo(800, 300, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // The unnamed painter ends with this statement, so the drawing is complete before the picture
    // is saved.
    QPainter(&photo).fillRect(0, 0, 400, 300, Qt::red); // red left half, blue right half
    QVERIFY(photo.save(path));
    // Lives on the stack and so goes before cleanup() deletes its parent window.
    ImageCropDialog dialog(window, 120, 160, path);
    dialog.show();
    auto* view = child<ImageCropView>(&dialog, "imageCropView");
    auto* slider = child<QSlider>(&dialog, "zoomSlider");
    // The zoom is set only once the event loop has run; until then the limits are not worth
    // comparing.
    QTRY_VERIFY(view->getZoom() > 0);
    // The slider counts in hundredths of the zoom, cut to whole numbers: a zoom of 0.537 stands at
    // 53.
    QCOMPARE(slider->minimum(), int(view->getMinZoom() * 100));
    QCOMPARE(slider->maximum(), int(view->getMaxZoom() * 100));
    QCOMPARE(slider->value(), int(view->getZoom() * 100));

    const float before = view->getZoom();
    QTest::mouseClick(child<QToolButton>(&dialog, "increaseZoom"), Qt::LeftButton);
    QCOMPARE(view->getZoom(), before + 0.1f);
    QCOMPARE(slider->value(), int(view->getZoom() * 100));
    QTest::mouseClick(child<QToolButton>(&dialog, "reduceZoom"), Qt::LeftButton);
    // Repeats the view's two float steps instead of expecting the starting value, which rounding
    // may miss slightly.
    QCOMPARE(view->getZoom(), before + 0.1f - 0.1f);
    // Acts as a drag by the user: press, move, release. With a minimum of 53 the slider goes to 73
    // and the zoom becomes 0.73.
    slider->setSliderDown(true);
    slider->setSliderPosition(slider->minimum() + 20);
    slider->setSliderDown(false);
    QCOMPARE(view->getZoom(), float(slider->minimum() + 20) / 100);

    // Back to the smallest zoom, where the border between red and blue falls inside the 120 px
    // wide result, so x = 5 is red and x = 115 is blue.
    slider->setSliderDown(true);
    slider->setSliderPosition(slider->minimum());
    slider->setSliderDown(false);
    QImage cropped = dialog.getImage().toImage();
    QCOMPARE(cropped.pixelColor(5, 80), QColor(Qt::red));
    QCOMPARE(cropped.pixelColor(115, 80), QColor(Qt::blue));

    // The row gives the button's object name. A clockwise turn brings the left, red half to the
    // top and the other turn the blue one, which the pixel 5 px below the upper edge shows.
    QTest::mouseClick(child<QToolButton>(&dialog, turn.toLatin1().constData()), Qt::LeftButton);
    cropped = dialog.getImage().toImage();
    QCOMPARE(cropped.size(), QSize(120, 160));
    QCOMPARE(cropped.pixelColor(60, 5), top);
}

QTEST_MAIN(TestStandardDialogs)
#include "tst_standarddialogs.moc"
