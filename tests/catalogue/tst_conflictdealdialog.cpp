/*
 * Drives the dialog in which a member decides, chapter by chapter, between the local and the cloud
 * text, with a service double answering the requests. Before each test init() makes a new book, a
 * cloud copy with matching ids, a login and an empty request log. Most tests then show the dialog,
 * wait until the left pane has the fetched text, press buttons and look at the chapter, its
 * history and the number of requests. The texts arrive through the event loop, hence the QTRY_
 * macros before a decision.
 */
#include "comparetest.h"

#include "catalogue/versions/conflictdealdialog.h"
#include "catalogue/versions/textcomparewidget.h"
#include "core/gvsettings.h"
#include "service/cloudmanager.h"
#include "shell/loadingdialog.h"
#include "tests/service/servicetest.h"
#include "widgets/svgpushbutton.h"

#include <QAbstractItemModelTester>
#include <QListView>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <optional>

namespace {

// Serves twice: faults are attached to this path, and textRequests() counts the requests that went
// to it.
const QString TEXT_PATH = QStringLiteral("cloud/action/getUserChapText");
// Differs from the cloud time in day and hour, so a stored time shows which side it came from.
const QDateTime LOCAL_TIME(QDate(2024, 5, 1), QTime(10, 0, 0));
const QDateTime CLOUD_TIME(QDate(2024, 5, 2), QTime(11, 30, 0));
// Handed to the dialog in the conflict's record and expected back unchanged in the chapter once a
// decision is made.
const QString CLOUD_MD5 = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");
constexpr qint64 CLOUD_BOOK = 500;
// Chapter ids count up from here by row: 700, 701 and 702.
constexpr qint64 FIRST_CLOUD_CHAPTER = 700;

// Gives an empty string when the encryption fails; the error text is dropped.
QString encoded(const QString& text)
{
    QString out;
    QString error;
    return CloudManager::encryptText(text, &out, &error) ? out : QString();
}

QStringList rows(ConflictDealDialog* dialog)
{
    // Relies on the list view having a QStringListModel: with another model the cast gives null.
    return qobject_cast<QStringListModel*>(dialog->findChild<QListView*>("dateListView")->model())->stringList();
}

// A real click in the middle of the row, so the dialog must be shown and the row visible.
void pressRow(ConflictDealDialog* dialog, int row)
{
    auto* view = dialog->findChild<QListView*>("dateListView");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(row, 0)).center());
}

void click(ConflictDealDialog* dialog, const char* button)
{
    QTest::mouseClick(dialog->findChild<SvgPushButton*>(button), Qt::LeftButton);
}

// As shown.
QString cloudTitle(ConflictDealDialog* dialog)
{
    // Goes through shownText, not text(), because this title can contain a message from the
    // service, and a test checks that markup in it appears literally.
    return ShellTest::shownText(*dialog->findChild<QLabel*>("leftTitleLabel"));
}

QString shownLabel(ConflictDealDialog* dialog, const char* name)
{
    return ShellTest::shownText(*dialog->findChild<QLabel*>(name));
}

TextCompareWidget* compare(ConflictDealDialog* dialog)
{
    return dialog->findChild<TextCompareWidget*>("compareWidget");
}

} // namespace

class TestConflictDealDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void decisions_data();
    void decisions();
    void threeConflictsOnePostponed();
    void fetchedOnceAcrossSelections();
    void keysMoveTheShownConflict();
    void fetchFailures_data();
    void fetchFailures();
    void retryAfterAFailedFetch();
    void emptyCloudChapter();
    void writeFailureKeepsTheConflict_data();
    void writeFailureKeepsTheConflict();
    void emptyList();
    void deletedWhileFetching();

private:
    // Logs the member in with a membership ending at now plus ms.
    void login(qint64 membershipMs);
    // The cloud copy of the fixture book's first volume, its chapters' encoded texts given.
    void seedCloud(const QStringList& texts);
    // The conflict of the fixture chapter at that row, with its cloud record (no text).
    ConflictItem conflict(int row);
    int textRequests() const;
    std::unique_ptr<ConflictDealDialog> shown(const QList<ConflictItem>& conflicts);

    // One double for all tests. Its faults, its request log and its cloud copy outlive a test, so
    // cleanup() and init() reset them.
    ServiceDouble service;
    qint64 member = 0;
    // Parent of the dialogs. Each dialog is a local of its test and so is destroyed before
    // cleanup() resets this.
    std::unique_ptr<QWidget> host;
    QSharedPointer<OneBook> book;
};

void TestConflictDealDialog::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // Comes before anything is encoded: init() encrypts the cloud texts for each test.
    useTestKey();
    QVERIFY(startService(service));
    // The user is added once, and the id is used for each login and as the owner of the cloud
    // book.
    member = service.state().addUser("writer@gavro.test", "pw");
}

void TestConflictDealDialog::init()
{
    // The service and the client each keep the end of the membership, here ten minutes away. Both
    // are set again for each test, since one test logs in with an ended membership.
    service.state().setMembership(member, 600000);
    login(600000);
    book = makeFixtureBook();
    QVERIFY(book);
    // The first local text has six characters, as many as the first cloud text, so both decisions
    // end with the count 6.
    const QStringList local = {"本地的新写法", "本地第二章", "本地第三章"};
    for (int row = 0; row < 3; ++row) {
        const QSharedPointer<OneChapter> chapter = fixtureChapter(book, row);
        // The link between the two sides: seedCloud() and conflict() use the same id for the same
        // row.
        chapter->setYunId(FIRST_CLOUD_CHAPTER + row);
        QVERIFY(chapter->setText(local.at(row), QVariant(), LOCAL_TIME));
    }
    // After the chapters, whose names it copies into the cloud volume.
    seedCloud({encoded("云端的新写法"), encoded("云端第二章"), encoded("云端第三章")});
    host = newHost();
    // Last, so that a test's request counts start from 0.
    service.requests.clear();
}

void TestConflictDealDialog::cleanup()
{
    // A fault stays attached to its path, so it has to go before the next test asks for a text.
    service.clearFaults();
    host.reset();
    book.reset();
    CloudUtil::logout();
}

void TestConflictDealDialog::login(qint64 membershipMs)
{
    // The client learns about the membership from this object. A negative length puts its end in
    // the past: -1000 is one second ago.
    CloudUtil::setToken(service.state().issueToken(member),
                        QJsonObject{{"id", member}, {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + membershipMs}});
}

void TestConflictDealDialog::seedCloud(const QStringList& texts)
{
    CloudVolumeCopy volume{600, "第1卷", CLOUD_TIME.toMSecsSinceEpoch(), {}};
    for (int row = 0; row < texts.size(); ++row) {
        // The 6 and the 3 are also the length and the selection that conflict() puts in its
        // record, so both descriptions of a chapter agree.
        volume.chapters.append(CloudChapterCopy{FIRST_CLOUD_CHAPTER + row, fixtureChapter(book, row)->name(), 6, "",
                                                3, CLOUD_TIME.toMSecsSinceEpoch(), CLOUD_TIME.toMSecsSinceEpoch(),
                                                texts.at(row)});
    }
    CloudBookCopy copy;
    copy.id = CLOUD_BOOK;
    copy.userId = member;
    copy.name = "测试书";
    copy.volumes = {volume};
    // Uses a fixed id, so a second call replaces the copy of the first; the test with an
    // undecryptable text depends on that.
    service.state().cloud.books.insert(CLOUD_BOOK, copy);
}

ConflictItem TestConflictDealDialog::conflict(int row)
{
    // Filled from the same constants as the seeded copy. As it has no text, the dialog must ask
    // the service for it.
    UploadChap cloud;
    cloud.setChapId(FIRST_CLOUD_CHAPTER + row);
    cloud.setChapLength(6);
    cloud.setSelection(3);
    cloud.setTextUpdatedAt(CLOUD_TIME);
    cloud.setMd5(CLOUD_MD5);
    return ConflictItem{fixtureChapter(book, row), cloud};
}

// Counts since the log was last cleared, which init() does at its end.
int TestConflictDealDialog::textRequests() const
{
    int count = 0;
    for (const DoubleRequest& request : service.requests) {
        count += request.path == TEXT_PATH ? 1 : 0;
    }
    return count;
}

std::unique_ptr<ConflictDealDialog> TestConflictDealDialog::shown(const QList<ConflictItem>& conflicts)
{
    // Has a parent and an owning pointer. That works because the pointer destroys the dialog
    // first, which takes it off the parent's list of children.
    auto dialog = std::make_unique<ConflictDealDialog>(conflicts, host.get());
    // Uses show(), not exec(), so the test goes on and runs the event loop itself while it waits.
    dialog->show();
    return dialog;
}

void TestConflictDealDialog::decisions_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QDateTime>("textTime");
    QTest::addColumn<QDateTime>("seenCloudTime");
    QTest::addColumn<QString>("seenCloudMd5");
    QTest::addColumn<QStringList>("history");
    // How many text changes are announced: one when the chapter gets another text, none when it
    // keeps its own.
    QTest::addColumn<int>("events");
    // The dialog's result code: 1 after the last conflict is decided, 0 when it is closed with a
    // conflict left.
    QTest::addColumn<int>("result");

    // Either decision leaves the chapter in step with its cloud copy as far as sync knows.
    QTest::newRow("应用云端") << "applyLeftButton" << "云端的新写法" << qint64(6) << CLOUD_TIME << CLOUD_TIME
                          << CLOUD_MD5 << QStringList{"本地的新写法"} << 1 << 1;
    // The local text and its time stay, so nothing is announced. The rejected cloud text goes into
    // the history, and the cloud's time and md5 are noted as seen.
    QTest::newRow("应用本地") << "applyRightButton" << "本地的新写法" << qint64(6) << LOCAL_TIME << CLOUD_TIME
                          << CLOUD_MD5 << QStringList{"云端的新写法"} << 0 << 1;
    // Postponing leaves no trace: no seen time, no md5 and no history entry.
    QTest::newRow("暂不解决") << "cancelButton" << "本地的新写法" << qint64(6) << LOCAL_TIME << QDateTime()
                          << QString() << QStringList() << 0 << 0;
}

void TestConflictDealDialog::decisions()
{
    QFETCH(QString, button);
    // The check at the end works on a reopened file with objects of its own, so the chapter is
    // found again by id.
    const qint64 id = fixtureChapter(book, 0)->id().toLongLong();
    const auto dialog = shown({conflict(0)});
    QCOMPARE(rows(dialog.get()), QStringList{"《测试书》【第1卷】序章"});
    // Waits for the reply; the labels checked after it depend on the fetched text being there.
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    QCOMPARE(cloudTitle(dialog.get()), QString("云端版本(2024-05-02 11:30:00)"));
    QCOMPARE(dialog->findChild<QLabel*>("rightTitleLabel")->text(), QString("本地版本(2024-05-01 10:00:00)"));
    QCOMPARE(compare(dialog.get())->getRightText(), QString("本地的新写法"));
    QCOMPARE(dialog->findChild<QLabel*>("chapterNameLabel")->text(), QString("《测试书》【第1卷】"));
    QCOMPARE(dialog->findChild<QLabel*>("chapterDateLabel")->text(), QString("序章"));
    QCOMPARE(textRequests(), 1);
    QCOMPARE(service.requests.last().form().value("chapId"), QString::number(FIRST_CLOUD_CHAPTER));

    // Starts counting just before the click, so what it collects comes from the decision.
    TextChangedCounter events;
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    click(dialog.get(), qPrintable(button));
    // With its single conflict dealt with, the dialog closes within the click, without a further
    // wait.
    QCOMPARE(finished.size(), 1);
    QTEST(finished.first().first().toInt(), "result");
    QTEST(int(events.payloads.size()), "events");

    // Reads the file anew, so the expected values must have been stored and not just be held in
    // memory.
    const QSharedPointer<OneBook> file = reopened(book);
    const QSharedPointer<OneChapter> stored = chapterById(file, id);
    QVERIFY(stored);
    QTEST(stored->getText(), "text");
    QTEST(stored->count().toLongLong(), "count");
    QTEST(stored->textUpdatedAt(), "textTime");
    QTEST(stored->yunTextUpdatedAt(), "seenCloudTime");
    QTEST(stored->yunMd5(), "seenCloudMd5");
    QTEST(historyTexts(*stored), "history");
    // The selection travels with the cloud text: 3 is what conflict() put in the record.
    if (button == "applyLeftButton") {
        QCOMPARE(stored->selection().toInt(), 3);
    }
    // The window geometry is saved on each of the three ways out, postponing included.
    QVERIFY(!GvSettings::getAppSetting("ConflictDealDialog", "windowGeometry").toByteArray().isEmpty());
}

void TestConflictDealDialog::threeConflictsOnePostponed()
{
    ConflictDealDialog dialog({conflict(0), conflict(1), conflict(2)}, host.get());
    QStringList shownChapters;
    // exec() blocks until the dialog closes, so the steps are queued here and run inside its event
    // loop.
    QTimer::singleShot(0, &dialog, [&] {
        QAbstractItemModelTester tester(dialog.findChild<QListView*>("dateListView")->model(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        QTRY_COMPARE(compare(&dialog)->getLeftText(), QString("云端的新写法"));
        click(&dialog, "applyLeftButton");
        // The decided row is gone, and the two left keep their order.
        QCOMPARE(rows(&dialog), QStringList({"《测试书》【第1卷】第2章", "《测试书》【第1卷】第3章"}));
        // Of the two rows left this is the last one, 第3章, so the next decision removes the end of
        // the list.
        pressRow(&dialog, 1);
        QTRY_COMPARE(compare(&dialog)->getLeftText(), QString("云端第三章"));
        click(&dialog, "applyRightButton");
        // The last row went: the new last row shows.
        QTRY_COMPARE(compare(&dialog)->getLeftText(), QString("云端第二章"));
        // Noted here and compared after exec(), to show which chapter was left to postpone.
        shownChapters << dialog.findChild<QLabel*>("chapterDateLabel")->text();
        click(&dialog, "cancelButton");
    });
    // Two decisions were made, but the last conflict was postponed, so the result is 0. The
    // decisions stay stored all the same.
    QCOMPARE(dialog.exec(), 0);
    QCOMPARE(shownChapters, QStringList{"第2章"});
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("云端的新写法"));
    QCOMPARE(fixtureChapter(book, 1)->getText(), QString("本地第二章"));
    // The postponed chapter has no seen cloud time, so it still counts as a conflict, unlike the
    // third, which kept its text but has the time.
    QCOMPARE(fixtureChapter(book, 1)->yunTextUpdatedAt(), QDateTime());
    QCOMPARE(fixtureChapter(book, 2)->yunTextUpdatedAt(), CLOUD_TIME);
}

void TestConflictDealDialog::fetchedOnceAcrossSelections()
{
    const auto dialog = shown({conflict(0), conflict(1)});
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    // Pressing the shown row rebuilds nothing.
    pressRow(dialog.get(), 0);
    // The second text has not been asked for until its row is selected.
    pressRow(dialog.get(), 1);
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端第二章"));
    pressRow(dialog.get(), 0);
    // Compared at once, without waiting: the text fetched before must be shown straight from
    // memory.
    QCOMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    // Gives a surplus request the chance to go out before the count: two conflicts, two requests.
    QCoreApplication::processEvents();
    QCOMPARE(textRequests(), 2);
}

// The panes follow the current row however it moves, and a decision acts on the chapter
// the panes show.
void TestConflictDealDialog::keysMoveTheShownConflict()
{
    const auto dialog = shown({conflict(0), conflict(1)});
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    auto* view = dialog->findChild<QListView*>("dateListView");
    // Key events need the list to have the focus, as for a user who leaves the mouse alone.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    // The key moves the current row without any click, and the panes must follow that.
    QCOMPARE(view->currentIndex().row(), 1);
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端第二章"));
    QCOMPARE(compare(dialog.get())->getRightText(), QString("本地第二章"));
    QCOMPARE(dialog->findChild<QLabel*>("chapterDateLabel")->text(), QString("第2章"));
    // Enter in the list applies neither text.
    QTest::keyClick(view, Qt::Key_Return);
    // In a QDialog the Enter key can press a default button, so the unchanged text and both rows
    // show that none was triggered.
    QCOMPARE(fixtureChapter(book, 1)->getText(), QString("本地第二章"));
    QCOMPARE(rows(dialog.get()).size(), 2);

    // Acts on row 1, the one reached by key, and must leave the chapter of row 0 alone.
    click(dialog.get(), "applyLeftButton");
    QCOMPARE(fixtureChapter(book, 1)->getText(), QString("云端第二章"));
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("本地的新写法"));
    QCOMPARE(rows(dialog.get()), QStringList{"《测试书》【第1卷】序章"});
    QCOMPARE(dialog->findChild<QLabel*>("chapterDateLabel")->text(), QString("序章"));
    // The remaining conflict shows immediately, with its text from the first fetch.
    QCOMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));

    // Up and down again on one row: still that row, and the decision takes it.
    QTest::keyClick(view, Qt::Key_Up);
    click(dialog.get(), "applyRightButton");
    // That was the last conflict, so the dialog has closed.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("本地的新写法"));
    QCOMPARE(fixtureChapter(book, 0)->yunTextUpdatedAt(), CLOUD_TIME);
}

void TestConflictDealDialog::fetchFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    // Requests that reach the service, over the whole test.
    QTest::addColumn<int>("requests");
    // Whether the local text may still be applied after the failure; the retry button shows
    // exactly when it may not.
    QTest::addColumn<bool>("keepLocal");

    // The fetch failed, so nothing is known about the cloud text: neither side can be applied, and
    // a retry is offered.
    QTest::newRow("service failure") << "failure" << "云端版本(获取失败：云端数据读取失败)" << 1 << false;
    QTest::newRow("service failure in markup")
        << "markup" << "云端版本(获取失败：<b>粗体</b><img src='file:///etc/hostname'>)" << 1 << false;
    // No request goes out at all, as the client refuses by itself.
    QTest::newRow("membership ended") << "member" << "云端版本(获取失败：您不是会员)" << 0 << false;
    // The fetch worked, but the text cannot be read. Asking again would bring the same, so there
    // is no retry, and the local text may be kept.
    QTest::newRow("undecryptable") << "cipher" << "云端版本(云端内容无法解密)" << 1 << true;
}

void TestConflictDealDialog::fetchFailures()
{
    QFETCH(QString, kind);
    QFETCH(bool, keepLocal);
    if (kind == "failure") {
        service.addFault(TEXT_PATH, Fault::answer(DoubleReply::failure("云端数据读取失败", 500)));
    } else if (kind == "markup") {
        service.addFault(TEXT_PATH, Fault::answer(DoubleReply::failure("<b>粗体</b><img src='file:///etc/hostname'>", 500)));
        // Names show as they are too.
        fixtureChapter(book, 0)->getOneSubsection()->setName("<i>卷</i>");
        fixtureChapter(book, 0)->setName("&lt;序&gt;");
    } else if (kind == "member") {
        // Without membership the client answers at once, inside the call.
        login(-1000);
    } else {
        // Replaces the copy from init(). The first text does not come from encoded(), the other
        // two do. It must be in place before the dialog appears and fetches.
        seedCloud({"bm90IGEgY2lwaGVyIHRleHQ=", encoded("云端第二章"), encoded("云端第三章")});
    }
    const auto dialog = shown({conflict(0)});
    QFETCH(QString, title);
    QTRY_COMPARE(cloudTitle(dialog.get()), title);
    if (kind == "markup") {
        QCOMPARE(shownLabel(dialog.get(), "chapterNameLabel"), QString("《测试书》【<i>卷</i>】"));
        QCOMPARE(shownLabel(dialog.get(), "chapterDateLabel"), QString("&lt;序&gt;"));
    }
    // The loading display has to go after a failure too, or it would stay over the buttons.
    QTRY_VERIFY(dialog->findChildren<LoadingDialog*>().isEmpty());
    QCOMPARE(compare(dialog.get())->getLeftText(), QString(""));
    QVERIFY(!dialog->findChild<SvgPushButton*>("applyLeftButton")->isEnabled());
    QCOMPARE(dialog->findChild<SvgPushButton*>("applyRightButton")->isEnabled(), keepLocal);
    // Postponing stays possible in each case, so the member can always leave the dialog.
    QVERIFY(dialog->findChild<SvgPushButton*>("cancelButton")->isEnabled());
    QCOMPARE(dialog->findChild<SvgPushButton*>("retryButton")->isVisible(), !keepLocal);

    // Nothing asks again by itself: not the completion, not pressing the row.
    pressRow(dialog.get(), 0);
    // Lets a request that the click may have caused go out before the count is compared.
    QCoreApplication::processEvents();
    QTEST(textRequests(), "requests");

    // Taking the cloud text is refused; the chapter keeps its text.
    TextChangedCounter events;
    // Called directly, since the button is disabled and a click would not get this far.
    dialog->apply(ConflictDeal::TakeCloud);
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("本地的新写法"));
    QVERIFY(events.payloads.isEmpty());
    QCOMPARE(rows(dialog.get()).size(), 1);
    QVERIFY(dialog->isVisible());
    // The name is read from the chapter, because the markup case has renamed it.
    QCOMPARE(toastTexts(dialog.get()),
             QStringList{QString("处理章节【%1】的冲突失败，云端版本尚未获取，无法应用").arg(fixtureChapter(book, 0)->name())});
    // The refusal did not start a fetch either.
    QTEST(textRequests(), "requests");
}

void TestConflictDealDialog::retryAfterAFailedFetch()
{
    Fault once = Fault::answer(DoubleReply::failure("云端数据读取失败", 500));
    // Limits the fault to the first request, so the retry gets the seeded text.
    once.times = 1;
    service.addFault(TEXT_PATH, once);
    const auto dialog = shown({conflict(0)});
    QTRY_COMPARE(cloudTitle(dialog.get()), QString("云端版本(获取失败：云端数据读取失败)"));
    click(dialog.get(), "retryButton");
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    // The failed request and the retry, with no automatic attempt between them.
    QCOMPARE(textRequests(), 2);
    QVERIFY(!dialog->findChild<SvgPushButton*>("retryButton")->isVisible());
    QVERIFY(dialog->findChild<SvgPushButton*>("applyLeftButton")->isEnabled());
}

void TestConflictDealDialog::emptyCloudChapter()
{
    // A reply whose text is empty (or no text at all) is an empty cloud chapter: it may be
    // taken, and the local text stays as a version.
    service.addFault(TEXT_PATH, Fault::editEnvelope([](QJsonObject& envelope) { envelope["data"] = 5; }));
    const auto dialog = shown({conflict(0)});
    // Waits for the title with the time, since the left pane is empty before the reply as well as
    // after it.
    QTRY_COMPARE(cloudTitle(dialog.get()), QString("云端版本(2024-05-02 11:30:00)"));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    click(dialog.get(), "applyLeftButton");
    QCOMPARE(finished.size(), 1);
    const QSharedPointer<OneBook> file = reopened(book);
    const QSharedPointer<OneChapter> stored = chapterById(file, fixtureChapter(book, 0)->id().toLongLong());
    QCOMPARE(stored->getText(), QString());
    // Taking an empty text is where the most would be lost, so the local text must be found in the
    // history.
    QCOMPARE(historyTexts(*stored), QStringList{"本地的新写法"});
}

void TestConflictDealDialog::writeFailureKeepsTheConflict_data()
{
    QTest::addColumn<bool>("locked"); // the file locked, else only the text's store fails
    QTest::newRow("the file locked") << true;
    // The replaced text was kept as a version before: it goes with the failed store.
    QTest::newRow("the text's store fails") << false;
}

void TestConflictDealDialog::writeFailureKeepsTheConflict()
{
    QFETCH(bool, locked);
    const QSharedPointer<OneChapter> chapter = fixtureChapter(book, 0);
    const auto dialog = shown({conflict(0)});
    // The fetch must be over before the file is blocked, so that storing is the one step that
    // fails.
    QTRY_COMPARE(compare(dialog.get())->getLeftText(), QString("云端的新写法"));
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    {
        // Just one of the two is built, and both end with this block, after which the file can be
        // written again.
        std::optional<WriteLockHolder> lock;
        std::optional<TextStoreFault> fault;
        if (locked) {
            lock.emplace(book->getFile()->fileName());
            QVERIFY(lock->locked);
        } else {
            // Aims at the text of this one chapter, so other writes to the file still work.
            fault.emplace(book->getFile()->fileName(), chapter->textId().toLongLong());
        }
        click(dialog.get(), "applyLeftButton");
    }
    // The conflict must stay open: the dialog remains, with its row, the old text and no history
    // entry.
    QVERIFY(finished.isEmpty());
    QCOMPARE(rows(dialog.get()).size(), 1);
    QCOMPARE(chapter->getText(), QString("本地的新写法"));
    QCOMPARE(historyTexts(*chapter), QStringList());
    const QStringList toasts = toastTexts(dialog.get());
    QCOMPARE(toasts.size(), 1);
    // Compares the start alone, as the rest of the message depends on which of the two failures
    // occurred.
    QVERIFY2(toasts.first().startsWith("处理章节【序章】的冲突失败，"), qPrintable(toasts.first()));

    // Once the file can be written the same decision goes through, the text it replaces
    // kept once.
    click(dialog.get(), "applyLeftButton");
    // One entry in the history after two attempts shows that the failed one left none behind.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(chapter->getText(), QString("云端的新写法"));
    QCOMPARE(historyTexts(*chapter), QStringList{"本地的新写法"});
}

void TestConflictDealDialog::emptyList()
{
    const auto dialog = shown({});
    QCOMPARE(dialog->findChild<QLabel*>("chapterNameLabel")->text(), QString("------"));
    QCOMPARE(dialog->findChild<QLabel*>("chapterDateLabel")->text(), QString("------"));
    // All buttons are disabled at once through the widget that holds them.
    QVERIFY(!dialog->findChild<QWidget*>("buttonWidget")->isEnabled());
    QCOMPARE(cloudTitle(dialog.get()), QString("云端版本(暂无)"));
    QCOMPARE(dialog->findChild<QLabel*>("rightTitleLabel")->text(), QString("本地版本(暂无)"));
    // Without a conflict there is no chapter to ask for.
    QCOMPARE(textRequests(), 0);
}

void TestConflictDealDialog::deletedWhileFetching()
{
    // Holds the reply back for 300 ms, long enough to destroy the dialog while the request is
    // under way.
    service.addFault(TEXT_PATH, Fault::delay(300));
    auto dialog = shown({conflict(0)});
    // The request must have reached the service first; otherwise the dialog would be gone before
    // anything was pending.
    QTRY_COMPARE(textRequests(), 1);
    dialog.reset();
    // A later fetch of the same text ends after the first, whose completion found no dialog.
    auto done = std::make_shared<bool>(false);
    // The flag is shared with the callback by value, so it stays valid even if the test ends
    // before the reply.
    CloudUtil::getCloudChapterText(FIRST_CLOUD_CHAPTER, [done](const QString&, bool, const QString&) { *done = true; });
    QTRY_VERIFY(*done);
    // The late reply neither crashed nor changed the chapter.
    QCOMPARE(fixtureChapter(book, 0)->getText(), QString("本地的新写法"));
}

// The moc code of a class declared in a source file must be included in that file, below the
// class.
QTEST_MAIN(TestConflictDealDialog)
#include "tst_conflictdealdialog.moc"
