/*
 * Drives CreateBookDialog the way a user would: widgets are found by object name, filled and
 * clicked, and the outcome is read from the dialog's result, its error toasts and the values
 * stored in the book's file. A null book puts the dialog into create mode and an existing one into
 * modify mode, and both modes are tested for success and for failing writes. The picture files are
 * written once before the first test, while the host widget is made anew around every test
 * function and data row. Tests with a matching _data slot run once per row, and each row carries
 * its own expected outcome.
 */
#include "cataloguetest.h"
#include "paneltest.h"

#include "catalogue/createbookdialog.h"
#include "core/logfile.h"
#include "shell/imagecropdialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PanelTest;

namespace {

// The form's values the tests fill in.
struct Fields {
    // The tests fill this struct by position, as in {name, introduction, subName, chapName, 3000,
    // 12.5}, so moving or inserting a member changes what those lists mean.
    QString name;
    QString introduction;
    QString subName;
    QString chapName;
    int autoDivider = 0;
    double fee = 0;
};

// Searches all descendants for a child of type T with this object name. The result is null when
// either does not match, and callers dereference it at once, so renaming a widget in the form
// crashes the tests instead of failing a comparison.
template <typename T>
T* field(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QString::fromLatin1(name));
}

// Overwrites all six inputs, also with empty strings, so in modify mode nothing that the dialog
// loaded from the book is left in them. The spin boxes clamp to their own range, so a value
// outside it would not arrive as given.
void fill(CreateBookDialog* dialog, const Fields& fields)
{
    field<QLineEdit>(dialog, "bookNameEdit")->setText(fields.name);
    field<QPlainTextEdit>(dialog, "introductionEdit")->setPlainText(fields.introduction);
    field<QLineEdit>(dialog, "subName")->setText(fields.subName);
    field<QLineEdit>(dialog, "chapName")->setText(fields.chapName);
    field<QSpinBox>(dialog, "autoDividerSpinBox")->setValue(fields.autoDivider);
    field<QDoubleSpinBox>(dialog, "feeSpinBox")->setValue(fields.fee);
}

// Renders the icon at the button's own icon size, so two calls on the same button give images that
// can be compared pixel by pixel.
QImage iconImage(QWidget* dialog)
{
    auto* button = field<QPushButton>(dialog, "bookImage");
    return button->icon().pixmap(button->iconSize()).toImage();
}

} // namespace

class TestCreateBookDialog : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name and runs the tests in the order of declaration; a slot
    // ending in _data supplies the rows for the test named before that suffix.
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void create_data();
    void create();
    void modifyShowsTheBook();
    void modify_data();
    void modify();
    void failedWriteKeepsTheDialog_data();
    void failedWriteKeepsTheDialog();
    void fullDiskKeepsTheDialog_data();
    void fullDiskKeepsTheDialog();
    void cover();

private:
    // A new dialog over the host, shown.
    CreateBookDialog* showDialog(const QSharedPointer<OneBook>& book, const QString& group);
    // Picks the picture in the file dialog and confirms (or cancels) its crop.
    void pickCover(CreateBookDialog* dialog, const QString& path, bool confirm);

    QWidget* host = nullptr;
    // Holds the sample pictures for the whole run and removes them from disk when the test object
    // is destroyed.
    QTemporaryDir pictures;
};

void TestCreateBookDialog::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    useFixedFont();
    signIn(TEST_USER, false);
    // 300 by 400 has the same 3:4 shape as the 90 by 120 button and the 120 by 160 stored cover. A
    // single colour keeps the middle pixel predictable after cropping and scaling.
    QImage photo(300, 400, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    QVERIFY(photo.save(pictures.filePath(QStringLiteral("red.png"))));
    photo.fill(QColor(40, 40, 200));
    QVERIFY(photo.save(pictures.filePath(QStringLiteral("blue.png"))));
    // The fixed seed gives the same pixels on each run. Noise hardly compresses, so a cover made
    // from it stays large enough to push the book file over the size limit in the full disk test.
    QRandomGenerator noise(7);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, noise.generate());
        }
    }
    QVERIFY(photo.save(pictures.filePath(QStringLiteral("noise.png"))));
}

void TestCreateBookDialog::init()
{
    host = newHost(QSize(800, 600));
}

void TestCreateBookDialog::cleanup()
{
    delete host;
    host = nullptr;
}

CreateBookDialog* TestCreateBookDialog::showDialog(const QSharedPointer<OneBook>& book, const QString& group)
{
    auto* dialog = new CreateBookDialog(host, book, group);
    // show() instead of exec() returns to the test at once, so the test itself can fill the form
    // and click; result() still tells how the dialog ended.
    dialog->show();
    return dialog;
}

void TestCreateBookDialog::pickCover(CreateBookDialog* dialog, const QString& path, bool confirm)
{
    // Each handler is set up before the step that opens its dialog: this one before the click at
    // the end, the crop one before the file dialog is accepted. The click returns only after the
    // button's handler has run, so setting them up afterwards would be too late.
    whenModal<QFileDialog>(this, [path, confirm, this](QFileDialog* files) {
        // An empty path stands for cancelling the file dialog; no crop follows then, and confirm
        // has no effect.
        if (path.isEmpty()) {
            files->reject();
            return;
        }
        files->selectFile(path);
        whenModal<ImageCropDialog>(this, [confirm](ImageCropDialog* crop) {
            if (confirm) {
                QTest::mouseClick(crop->findChild<QPushButton*>(QStringLiteral("finish")), Qt::LeftButton);
            } else {
                crop->close();
            }
        });
        // accept() is protected in QFileDialog but public in QDialog, so the cast makes the call
        // possible. The function is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseClick(field<QPushButton>(dialog, "bookImage"), Qt::LeftButton);
}

void TestCreateBookDialog::form()
{
    CreateBookDialog* dialog = showDialog(QSharedPointer<OneBook>(), QString());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("新建书籍"));
    QCOMPARE(field<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("新建书籍"));
    QCOMPARE(dialog->minimumSize(), QSize(400, 330));
    QCOMPARE(field<QLineEdit>(dialog, "bookNameEdit")->maxLength(), 30);
    QCOMPARE(field<QLineEdit>(dialog, "bookNameEdit")->placeholderText(), QStringLiteral("书籍名称 (最多30字)"));
    QCOMPARE(field<QLineEdit>(dialog, "subName")->placeholderText(), QStringLiteral("第%n卷"));
    QCOMPARE(field<QLineEdit>(dialog, "chapName")->placeholderText(), QStringLiteral("第%n章"));
    QCOMPARE(field<QPushButton>(dialog, "bookImage")->size(), QSize(90, 120));
    // The placeholders take the text colour at half opacity.
    const QPalette palette = field<QLineEdit>(dialog, "bookNameEdit")->palette();
    // Half of 255 is 127.5, which rounds to 128.
    QCOMPARE(palette.color(QPalette::PlaceholderText).alpha(), 128);
    // rgb() leaves the alpha out, so this compares the colours alone.
    QCOMPARE(palette.color(QPalette::PlaceholderText).rgb(), palette.color(QPalette::Text).rgb());
    // Auto-divide steps by 100 up to 50000; the fee stops at 999.99.
    auto* divider = field<QSpinBox>(dialog, "autoDividerSpinBox");
    // One step from 49950 would give 50050, which is clamped to 50000; the second step stays there
    // and does not wrap round to the minimum.
    divider->setValue(49950);
    divider->stepUp();
    QCOMPARE(divider->value(), 50000);
    divider->stepUp();
    QCOMPARE(divider->value(), 50000);
    divider->setValue(0);
    divider->stepUp();
    QCOMPARE(divider->value(), 100);
    auto* fee = field<QDoubleSpinBox>(dialog, "feeSpinBox");
    fee->setValue(2000);
    QCOMPARE(fee->value(), 999.99);
    // Cancel closes without a book.
    field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    // Rejected is also the result of a dialog that has not been closed yet, so the visibility
    // check is what proves that Cancel closed it.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->getOneBook());
}

void TestCreateBookDialog::create_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("introductionLength");
    QTest::addColumn<QString>("subName");
    QTest::addColumn<QString>("chapName");
    // The toast expected on OK; an empty text means that the book must be created.
    QTest::addColumn<QString>("refusal");

    QTest::newRow("empty name") << "" << 0 << "" << "" << "书名不能为空";
    // 501 and 500 sit on either side of the limit, so together the two rows pin it as inclusive.
    QTest::newRow("501 characters of introduction") << "长夜" << 501 << "" << "" << "简介字数不能大于500字";
    QTest::newRow("500 characters of introduction") << "长夜" << 500 << "" << "" << "";
    // Only a truly empty name is refused: two blanks pass and are stored as they are, without
    // trimming.
    QTest::newRow("blanks as name") << "  " << 0 << "" << "" << "";
    QTest::newRow("both patterns") << "长夜" << 3 << "卷%N" << "第%n回" << "";
    QTest::newRow("volume pattern only") << "长夜" << 0 << "部%n" << "" << "";
}

// OK in create mode: a refusal keeps the dialog open with nothing written; otherwise a new
// book file of the user in the group holds the values, patterns only when given.
void TestCreateBookDialog::create()
{
    QFETCH(QString, name);
    QFETCH(int, introductionLength);
    QFETCH(QString, subName);
    QFETCH(QString, chapName);
    QFETCH(QString, refusal);

    // Taken before the dialog exists, so a refusal can be checked as an unchanged list and a
    // success as exactly one more file.
    const QStringList before = BookManager::getAllBookFile(TEST_USER);
    CreateBookDialog* dialog = showDialog(QSharedPointer<OneBook>(), QStringLiteral("玄幻"));
    // The repeated character takes one QChar, so the text length equals introductionLength.
    const QString introduction = QStringLiteral("简").repeated(introductionLength);
    fill(dialog, {name, introduction, subName, chapName, 3000, 12.5});
    field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();

    if (!refusal.isEmpty()) {
        QCOMPARE(toastTexts(*dialog, ToastDialog::Error), QStringList{refusal});
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->getOneBook());
        QCOMPARE(BookManager::getAllBookFile(TEST_USER), before);
        return;
    }
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    const QSharedPointer<OneBook> book = dialog->getOneBook();
    QVERIFY(book);
    QCOMPARE(BookManager::getAllBookFile(TEST_USER).size(), before.size() + 1);
    QVERIFY(BookManager::getAllBookFile(TEST_USER).contains(book->getFile()->fileName()));
    QCOMPARE(storedMsg(*book, "bookName").toString(), name);
    QCOMPARE(storedMsg(*book, "bookGroup").toString(), QStringLiteral("玄幻"));
    QCOMPARE(storedMsg(*book, "introduction").toString(), introduction);
    QCOMPARE(storedMsg(*book, "autoDivider").toInt(), 3000);
    // 12.5 has an exact binary form, so the value passes through float without rounding; a fee
    // such as 0.1 would need more care when compared with a double.
    QCOMPARE(storedMsg(*book, "feePrice").toFloat(), 12.5f);
    QCOMPARE(storedMsg(*book, "yunId").toLongLong(), 0);
    // An empty pattern must leave no stored value at all, which reads back as an invalid QVariant
    // and not as an empty string. The getters checked below then supply the default pattern.
    QCOMPARE(storedMsg(*book, "subNamePrefix"), subName.isEmpty() ? QVariant() : QVariant(subName));
    QCOMPARE(storedMsg(*book, "chapNamePrefix"), chapName.isEmpty() ? QVariant() : QVariant(chapName));
    QCOMPARE(book->getSubNamePrefix(), subName.isEmpty() ? QStringLiteral("第%n卷") : subName);
    QCOMPARE(book->getChapNamePrefix(), chapName.isEmpty() ? QStringLiteral("第%n章") : chapName);
    QVERIFY(!storedMsg(*book, "bookImage").isValid());
    delete dialog;
}

void TestCreateBookDialog::modifyShowsTheBook()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    QVERIFY(book->setIntroduction(QStringLiteral("一段简介")));
    // Only the volume pattern is set, so the chapter field further down must show the default 第%n章
    // instead of a stored value.
    QVERIFY(book->setSubNamePrefix(QStringLiteral("卷%N")));
    QVERIFY(book->setAutoDivider(4000));
    QVERIFY(book->setFeePrice(8.5f));
    CreateBookDialog* dialog = showDialog(book, QString());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改书籍"));
    QCOMPARE(field<QLabel>(dialog, "titleLabel")->text(), QStringLiteral("修改书籍"));
    QCOMPARE(field<QLineEdit>(dialog, "bookNameEdit")->text(), QStringLiteral("测试书"));
    QCOMPARE(field<QPlainTextEdit>(dialog, "introductionEdit")->toPlainText(), QStringLiteral("一段简介"));
    QCOMPARE(field<QLineEdit>(dialog, "subName")->text(), QStringLiteral("卷%N"));
    QCOMPARE(field<QLineEdit>(dialog, "chapName")->text(), QStringLiteral("第%n章"));
    QCOMPARE(field<QSpinBox>(dialog, "autoDividerSpinBox")->value(), 4000);
    QCOMPARE(field<QDoubleSpinBox>(dialog, "feeSpinBox")->value(), 8.5);
    // The very same book object is expected, and it is available in modify mode before OK is
    // clicked.
    QCOMPARE(dialog->getOneBook(), book);
    delete dialog;
}

void TestCreateBookDialog::modify_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("introduction");
    QTest::addColumn<QString>("subName");
    QTest::addColumn<QString>("chapName");
    QTest::addColumn<bool>("touched"); // the update time moves

    // The test still moves auto-divide from 100 to 2500 and the fee from 1 to 30.25 in this row,
    // so false also states that those two do not count as an update.
    QTest::newRow("nothing changed") << "测试书" << "旧简介" << "卷%N" << "章%n" << false;
    // Emptied patterns are not a way to clear them: the stored 卷%N and 章%n must survive.
    QTest::newRow("patterns emptied") << "测试书" << "旧简介" << "" << "" << false;
    QTest::newRow("new name") << "新书名" << "旧简介" << "卷%N" << "章%n" << true;
    QTest::newRow("new introduction") << "测试书" << "新简介" << "" << "回%n" << true;
}

// OK in modify mode: name and introduction only when changed (with the update time), the
// patterns only when given, auto-divide and fee every time.
void TestCreateBookDialog::modify()
{
    QFETCH(QString, name);
    QFETCH(QString, introduction);
    QFETCH(QString, subName);
    QFETCH(QString, chapName);
    QFETCH(bool, touched);

    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    // Three days back is far enough from the present that a kept time and a renewed one cannot be
    // confused.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QVERIFY(book->setIntroduction(QStringLiteral("旧简介")));
    QVERIFY(book->setSubNamePrefix(QStringLiteral("卷%N")));
    QVERIFY(book->setChapNamePrefix(QStringLiteral("章%n")));
    QVERIFY(book->setAutoDivider(100));
    QVERIFY(book->setFeePrice(1));
    // Comes after the other setters, so whatever they do to the update time, the dialog starts
    // from the old one.
    QVERIFY(book->setUpdatedAt(old));

    CreateBookDialog* dialog = showDialog(book, QString());
    fill(dialog, {name, introduction, subName, chapName, 2500, 30.25});
    field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());

    QCOMPARE(storedMsg(*book, "bookName").toString(), name);
    QCOMPARE(storedMsg(*book, "introduction").toString(), introduction);
    QCOMPARE(storedMsg(*book, "subNamePrefix").toString(), subName.isEmpty() ? QStringLiteral("卷%N") : subName);
    QCOMPARE(storedMsg(*book, "chapNamePrefix").toString(), chapName.isEmpty() ? QStringLiteral("章%n") : chapName);
    QCOMPARE(storedMsg(*book, "autoDivider").toInt(), 2500);
    QCOMPARE(storedMsg(*book, "feePrice").toFloat(), 30.25f);
    // The comparison is exact, so an untouched book must give back the very time that was set,
    // milliseconds included.
    QCOMPARE(book->getUpdatedAt() != old, touched);
    // Applies to the touched rows only: the new time must lie less than a minute back, not merely
    // differ from the old one.
    QVERIFY(!touched || book->getUpdatedAt().secsTo(QDateTime::currentDateTime()) < 60);
    QVERIFY(!storedMsg(*book, "bookImage").isValid());
    delete dialog;
}

void TestCreateBookDialog::failedWriteKeepsTheDialog_data()
{
    QTest::addColumn<bool>("locked"); // else the fee's write is refused after the others went
    QTest::newRow("book file locked") << true;
    QTest::newRow("last write refused") << false;
}

// A write that fails keeps the dialog open with an error toast, and nothing of the values
// stays, in the file or in what the book remembers; the next OK stores them all.
void TestCreateBookDialog::failedWriteKeepsTheDialog()
{
    QFETCH(bool, locked);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    QVERIFY(book->setUpdatedAt(old));
    QVERIFY(book->setAutoDivider(100));
    QVERIFY(book->setFeePrice(1));
    CreateBookDialog* dialog = showDialog(book, QString());
    // The empty chapter pattern is not written; the other five values all differ from what the
    // book holds, so a partly stored attempt would show.
    fill(dialog, {"新书名", "新简介", "卷%N", "", 2500, 30.25});
    QPushButton* ok = field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    if (locked) {
        // The lock lives only inside these braces, so the file is free again for the checks and
        // for the second OK. Checking lock.locked makes sure that the row really tests a locked
        // file.
        const WriteLockHolder lock(book->getFile()->fileName());
        QVERIFY(lock.locked);
        ok->click();
    } else {
        // A temp trigger is visible only to the connection that created it, so this relies on
        // getDatabase giving the connection that the dialog writes through. It fires on updates,
        // not inserts, which is why the fee was set to 1 beforehand. In SQLite, raise(abort)
        // undoes just the failing statement and leaves the transaction open, so earlier writes
        // vanish only if the saving code rolls back.
        const QString trigger = QStringLiteral("create temp trigger refuseFee before update on GvBookMsg "
                                               "when new.name = 'feePrice' begin select raise(abort, 'refused'); end");
        QVERIFY(QSqlQuery(DBUtil::getDatabase(book->getFile()->fileName())).exec(trigger));
        ok->click();
        // Must go before the second OK, which would otherwise be refused in the same way.
        QVERIFY(QSqlQuery(DBUtil::getDatabase(book->getFile()->fileName())).exec("drop trigger temp.refuseFee"));
    }
    QVERIFY(dialog->isVisible());
    QCOMPARE(toastTexts(*dialog, ToastDialog::Error), QStringList{"书籍信息保存失败，请稍后重试"});
    QCOMPARE(storedMsg(*book, "bookName").toString(), QStringLiteral("测试书"));
    // The fixture book has no introduction, so a full undo means no stored value, not an empty
    // one.
    QCOMPARE(storedMsg(*book, "introduction"), QVariant());
    QCOMPARE(storedMsg(*book, "autoDivider").toInt(), 100);
    // The getters are checked as well as the file, because values kept in the object could stay
    // changed after the database has been rolled back.
    QCOMPARE(book->getBookName(), QStringLiteral("测试书"));
    QCOMPARE(book->getIntroduction(), QString());
    QCOMPARE(book->getSubNamePrefix(), QStringLiteral("第%n卷"));
    QCOMPARE(book->getAutoDivider(), 100);
    QCOMPARE(book->getUpdatedAt(), old);

    // Clicked without filling the form again, so it also proves that the inputs survived the
    // failure.
    ok->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(book->getBookName(), QStringLiteral("新书名"));
    QCOMPARE(storedMsg(*book, "feePrice").toFloat(), 30.25f);
    delete dialog;
}

void TestCreateBookDialog::fullDiskKeepsTheDialog_data()
{
    QTest::addColumn<qint64>("limit"); // the largest file
    QTest::addColumn<bool>("cover"); // a cover that takes pages of its own
    // The limit chooses the stage that fails: with 0 bytes nothing can be written, 61440 is too
    // small for the tables, and 65536 has room for the tables but not for the noise cover. A
    // change to the size of the tables can move these stages, and the numbers then need adjusting.
    QTest::newRow("no table can be made") << qint64(0) << false;
    QTest::newRow("the tables are refused at their commit") << qint64(61440) << false;
    QTest::newRow("the book with its cover is refused at its commit") << qint64(65536) << true;
}

// OK on a full disk: the failure shows at once (no close waits behind the creation's own
// work, so no wait note covers the window) with the dialog kept open, and no file of the
// attempt stays in the user's folder.
void TestCreateBookDialog::fullDiskKeepsTheDialog()
{
    QFETCH(qint64, limit);
    QFETCH(bool, cover);
    // The path for a new book is asked for only to learn the user's folder.
    const QString folder = QFileInfo(BookManager::getCanNewBookPath(TEST_USER)).absolutePath();
    // Hidden entries and folders are listed too, so any side file left by the database counts as a
    // leftover, not just a book file.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    CreateBookDialog* dialog = showDialog(QSharedPointer<OneBook>(), QStringLiteral("玄幻"));
    fill(dialog, {QStringLiteral("满盘"), QStringLiteral("简介"), "", "", 3000, 12.5});
    if (cover) {
        // Done before the limit applies, so choosing and cropping the picture cannot be what
        // fails.
        pickCover(dialog, pictures.filePath(QStringLiteral("noise.png")), true);
    }
    // Both watchers start after the cover has been picked, so they observe only the work done by
    // OK.
    const LogCapture log;
    const WaitNoteWatch notes;
    {
        // File size limits of this kind hold for the whole process, so the braces end it right
        // after the click, before the checks run.
        const FileSizeLimit full{rlim_t(limit)};
        field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    }
    QVERIFY(!notes.shown);
    QCOMPARE(log.captured(QtWarningMsg).filter("not closed"), QStringList());
    QCOMPARE(toastTexts(*dialog, ToastDialog::Error), QStringList{"未知原因创建书籍失败"});
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->getOneBook());
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    delete dialog;
}

// A cropped picture shows on the button and is stored as the cover; a cancelled second
// choice keeps the picture on the button and leaves no cover to store.
void TestCreateBookDialog::cover()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    CreateBookDialog* dialog = showDialog(book, QString());
    // The button's look without a cover, against which the first change is detected.
    const QImage plain = iconImage(dialog);

    pickCover(dialog, pictures.filePath(QStringLiteral("red.png")), true);
    // Polls while events are processed, since the icon need not have changed yet when the click
    // returns.
    QTRY_VERIFY(iconImage(dialog) != plain);
    const QImage red = iconImage(dialog);
    QCOMPARE(red.pixelColor(red.width() / 2, red.height() / 2), QColor(200, 40, 40));

    pickCover(dialog, pictures.filePath(QStringLiteral("blue.png")), false);
    QCOMPARE(iconImage(dialog), red);
    // With an empty path the file dialog itself is cancelled, the other way to abandon a choice
    // besides closing the crop.
    pickCover(dialog, QString(), true);
    QCOMPARE(iconImage(dialog), red);
    field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    // The button still shows the red picture here, so what it displays does not tell whether OK
    // will store a cover.
    QVERIFY(!storedMsg(*book, "bookImage").isValid());
    delete dialog;

    dialog = showDialog(book, QString());
    pickCover(dialog, pictures.filePath(QStringLiteral("red.png")), true);
    field<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog->isVisible());
    QImage stored;
    // The image format is detected from the bytes themselves, and loading fails on an empty array,
    // so this also proves that a cover was stored.
    QVERIFY(stored.loadFromData(storedMsg(*book, "bookImage").toByteArray()));
    QCOMPARE(stored.size(), QSize(120, 160));
    const QColor middle = stored.pixelColor(60, 80);
    // Each channel may be off by up to 7, so red passes from 193 to 207; the icon above had to
    // match exactly.
    QVERIFY(qAbs(middle.red() - 200) < 8 && qAbs(middle.green() - 40) < 8 && qAbs(middle.blue() - 40) < 8);
    delete dialog;

    // Shown again, the stored cover is on the button.
    dialog = showDialog(book, QString());
    const QImage shown = iconImage(dialog);
    QVERIFY(qAbs(shown.pixelColor(shown.width() / 2, shown.height() / 2).red() - 200) < 8);
    delete dialog;
}

// Supplies main() with an application object and runs the slots. The moc output has to be included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestCreateBookDialog)
#include "tst_createbookdialog.moc"
