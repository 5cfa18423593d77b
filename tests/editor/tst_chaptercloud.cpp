// The chapter editor's pull of its chapter's cloud copy, against the service double.
#include "editortest.h"

#include "books/bookrow.h"
#include "catalogue/fulltextsearch.h"
#include "catalogue/versions/conflictdeal.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "service/cloudmanager.h"
#include "shell/loadingdialog.h"
#include "tests/service/servicetest.h"

#include <QPointer>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

const QString CHAPTER_PATH = QStringLiteral("cloud/action/getUserChap");
// EARLY, CLOUD_TIME and LATE are in rising order. A local text dated EARLY is older than the cloud
// copy, and one dated LATE is newer.
const QDateTime EARLY(QDate(2024, 5, 1), QTime(10, 0, 0));
const QDateTime CLOUD_TIME(QDate(2024, 5, 2), QTime(11, 30, 0));
const QDateTime LATE(QDate(2024, 5, 3), QTime(9, 0, 0));
const QString CLOUD_TEXT = QStringLiteral("　　云端的第一段。\n　　云端的第二段。");
// The tests check only that this value arrives unchanged in the yunMd5 column.
const QString CLOUD_MD5 = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
constexpr qint64 CLOUD_BOOK = 500;
constexpr qint64 CLOUD_CHAPTER = 700;
constexpr int CLOUD_SELECTION = 9999; // beyond the text: stored clamped

// The ways a text takes the chapter's place inside a transaction of their own making.
enum Take { EditorPull, TakeCloud, Restore, ReplaceAll };

// Produces the form in which the double serves chapter texts. A failed encryption gives an empty
// string, the same as a cloud chapter without text.
QString encoded(const QString& text)
{
    QString out;
    QString error;
    return CloudManager::encryptText(text, &out, &error) ? out : QString();
}

} // namespace

// QTest data columns travel as QVariant, so addColumn and QFETCH need Take to be a known metatype.
Q_DECLARE_METATYPE(Take)

class TestChapterCloud : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pull_data();
    void pull();
    void failureStandsBesideTheShelfNotice();
    void failedStoreKeepsNothing();
    void failedCommitLeavesTheChapterAsTheFile_data();
    void failedCommitLeavesTheChapterAsTheFile();
    void failureNamesWhatFailed_data();
    void failureNamesWhatFailed();
    void pendingTypingIsSavedFirst();
    void bookPullOverUnsavedTyping();
    void openingPullsAMissingText_data();
    void openingPullsAMissingText();

private:
    void login(bool member);
    // The double's copy of the chapter with that encoded text.
    void seedCloud(const QString& text, const QDateTime& time = CLOUD_TIME);
    // Runs take over the chapter; the message of its failure, or empty. stored receives the
    // text it stores.
    QString runTake(Take take, ChapterEdit* edit, QString* stored);
    // The columns in which the chapter object differs from its row in the file.
    QStringList differencesFromFile() const;
    ChapterEdit* open();
    int chapterRequests() const;
    QStringList notices() const { return toasts->texts; }

    ServiceDouble service;
    qint64 user = 0;
    // Parent of the editors and notices. It lives through all the tests, so cleanup has to take
    // away what a test leaves in it.
    QWidget window;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneChapter> chapter;
    qint64 chapterId = 0;
    // Becomes null when the editor is destroyed, so cleanup can delete it even after a test that
    // opened none.
    QPointer<ChapterEdit> editor;
    // Made anew for each test, so the counts from notices() start at zero.
    std::unique_ptr<ToastWatcher> toasts;
};

void TestChapterCloud::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    QVERIFY(startService(service));
    user = service.state().addUser("writer@gavro.test", "pw");
    // This is membership as the double sees it; login sets separately what the client believes.
    service.state().setMembership(user, 3600000);
    window.resize(800, 600);
    window.show();
}

void TestChapterCloud::init()
{
    login(true);
    book = makeFixtureBook();
    QVERIFY(book);
    chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    chapterId = chapter->id().toLongLong();
    // Ties the local chapter to the id under which seedCloud stores its cloud copy.
    chapter->setYunId(CLOUD_CHAPTER);
    // Dated EARLY, so by default the cloud copy is the newer one and a pull takes it.
    QVERIFY(chapter->setText(QStringLiteral("本地的文字"), QVariant(), EARLY));
    seedCloud(encoded(CLOUD_TEXT));
    // Drops whatever setup sent, so that chapterRequests counts only the test's own pulls.
    service.requests.clear();
    toasts = std::make_unique<ToastWatcher>();
}

void TestChapterCloud::cleanup()
{
    // Order matters from here: the editor goes first, then pool tasks end and posted events are
    // delivered while book and chapter are still held.
    delete editor;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    // Notices belong to the window and would outlive the editor, so leftovers would be found by
    // the next test's search for toasts.
    qDeleteAll(window.findChildren<ToastDialog*>());
    service.clearFaults();
    toasts.reset();
    chapter.reset();
    book.reset();
}

void TestChapterCloud::login(bool member)
{
    // The end date lies one hour ahead for a member and one second back for anyone else, so it has
    // already passed when the client checks it.
    CloudUtil::setToken(service.state().issueToken(user),
                        QJsonObject{{"id", user},
                                    {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + (member ? 3600000 : -1000)}});
}

void TestChapterCloud::seedCloud(const QString& text, const QDateTime& time)
{
    // The volume id 600 is the one bookPullOverUnsavedTyping gives the local volume to match the
    // two.
    CloudVolumeCopy volume{600, "第1卷", time.toMSecsSinceEpoch(), {}};
    // 18 is the length the cloud reports, and it is expected in the count column whatever text
    // accompanies it, even an empty one.
    volume.chapters.append(CloudChapterCopy{CLOUD_CHAPTER, "序章", 18, CLOUD_MD5, CLOUD_SELECTION,
                                            time.toMSecsSinceEpoch(), time.toMSecsSinceEpoch(), text});
    CloudBookCopy copy;
    copy.id = CLOUD_BOOK;
    copy.userId = user;
    copy.name = "测试书";
    copy.volumes = {volume};
    // The fixed key makes a second call replace the earlier copy, which lets a test change the
    // cloud between two pulls.
    service.state().cloud.books.insert(CLOUD_BOOK, copy);
}

ChapterEdit* TestChapterCloud::open()
{
    // The editor loads the chapter as it is now, so a test sets the chapter's text and times
    // before calling this.
    editor = new ChapterEdit(chapter, &window);
    editor->setGeometry(0, 0, 600, 400);
    editor->show();
    return editor;
}

int TestChapterCloud::chapterRequests() const
{
    int count = 0;
    // Matches the path exactly, so other traffic such as a whole book pull's requests is not
    // counted.
    for (const DoubleRequest& request : service.requests) {
        count += request.path == CHAPTER_PATH ? 1 : 0;
    }
    return count;
}

void TestChapterCloud::pull_data()
{
    // The notice column also selects the checks in pull(): an empty notice means a conflict dialog
    // is expected, the completion message means the cloud text was taken, and other messages mean
    // that nothing changed.
    QTest::addColumn<bool>("member");
    QTest::addColumn<QString>("localText");
    QTest::addColumn<QDateTime>("localTime");
    QTest::addColumn<QString>("cloudText"); // encoded
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("shown"); // the editor's text afterwards; empty: a conflict
    QTest::addColumn<QStringList>("versions"); // the chapter's history afterwards

    const QString local = QStringLiteral("本地的文字");
    const QString failed = QStringLiteral("<h4>拉取云端数据失败</h4>● 拉取章节【序章】失败，");
    QTest::newRow("not a member") << false << local << EARLY << encoded(CLOUD_TEXT) << false << "您不是会员" << local
                                  << QStringList{};
    // Equal times alone settle this case: the two texts differ, yet the local one stays and the
    // pull reports agreement.
    QTest::newRow("same time") << true << local << CLOUD_TIME << encoded(CLOUD_TEXT) << false
                               << "当前章节与云端内容一致" << local << QStringList{};
    // A text written here and not pushed, older than the cloud's: kept as a version.
    QTest::newRow("cloud newer") << true << local << EARLY << encoded(CLOUD_TEXT) << false << "拉取云端数据完成"
                                 << CLOUD_TEXT << QStringList{local};
    QTest::newRow("cloud text empty") << true << local << EARLY << "" << false << "拉取云端数据完成" << ""
                                      << QStringList{local};
    // Replacing a text by an identical one loses nothing, so no version is kept.
    QTest::newRow("cloud newer, the same text here") << true << CLOUD_TEXT << EARLY << encoded(CLOUD_TEXT) << false
                                                     << "拉取云端数据完成" << CLOUD_TEXT << QStringList{};
    // An empty local text is not worth a version either, so the history stays empty.
    QTest::newRow("cloud newer, nothing written here") << true << "" << EARLY << encoded(CLOUD_TEXT) << false
                                                       << "拉取云端数据完成" << CLOUD_TEXT << QStringList{};
    // The local text is newer, so the pull must ask instead of overwriting: a dialog opens, no
    // notice shows and the text stays.
    QTest::newRow("local newer") << true << local << LATE << encoded(CLOUD_TEXT) << false << "" << local
                                 << QStringList{};
    // The message in the service's failure reply must reach the notice as its reason.
    QTest::newRow("service failure") << true << local << EARLY << encoded(CLOUD_TEXT) << true
                                     << failed + "服务器维护中" << local << QStringList{};
    // This text does not decrypt. The request itself succeeds, so the failure arises only on the
    // client, after the answer.
    QTest::newRow("undecodable") << true << local << EARLY << "bm90IGEgY2lwaGVy" << false << failed + "解密数据失败"
                                 << local << QStringList{};
    // 60001 characters is one more than the 60000 the message names, so this is the shortest text
    // that is refused.
    QTest::newRow("longer than a chapter") << true << local << EARLY << encoded(QString(60001, QChar(0x5B57))) << false
                                           << failed + "章节超过60000字" << local << QStringList{};
}

void TestChapterCloud::pull()
{
    QFETCH(bool, member);
    QFETCH(QString, localText);
    QFETCH(QDateTime, localTime);
    QFETCH(QString, cloudText);
    QFETCH(bool, fails);
    QFETCH(QString, notice);
    QFETCH(QString, shown);
    login(member);
    seedCloud(cloudText);
    if (fails) {
        service.addFault(CHAPTER_PATH, Fault::answer(DoubleReply::failure(QStringLiteral("服务器维护中"), 500)));
    }
    QVERIFY(chapter->setText(localText, QVariant(), localTime));
    // A copy of the row from before the pull; the cases that take nothing must end with the same
    // times and cloud md5.
    const GvChapter before = chapter->row();
    ChapterEdit* edit = open();
    // Subscribes after the local text is set and the editor is open, so only announcements from
    // the pull are counted.
    const TextChangedCounter announced;

    edit->downloadCloud();
    // The refusal comes synchronously and before any request, so it is compared without waiting.
    if (!member) {
        QCOMPARE(notices(), QStringList{notice});
        QCOMPARE(chapterRequests(), 0);
        QCOMPARE(historyTexts(*chapter), QStringList{});
        return;
    }
    const bool conflict = notice.isEmpty();
    if (conflict) {
        QTRY_VERIFY(edit->findChild<ConflictDealDialog*>());
        QVERIFY(edit->findChild<ConflictDealDialog*>()->isVisible());
    } else {
        QTRY_COMPARE(notices(), QStringList{notice});
    }
    QCOMPARE(chapterRequests(), 1);
    // The loading dialog may be deleted or merely hidden; either counts as finished.
    QTRY_VERIFY(window.findChildren<LoadingDialog*>().isEmpty() || !window.findChild<LoadingDialog*>()->isVisible());
    QCOMPARE(edit->toPlainText(), shown);

    // Only a completed pull changes the stored text. In the other cases the file must still hold
    // localText.
    const bool taken = notice == QStringLiteral("拉取云端数据完成");
    QCOMPARE(storedText(book, chapterId), taken ? shown : localText);
    // A text taken is announced, so the catalogue's counts and marks follow.
    QCOMPARE(announced.payloads, taken ? QList<OneChapter*>{chapter.data()} : QList<OneChapter*>{});
    QTEST(historyTexts(*chapter), "versions");
    const GvChapter after = chapter->row();
    if (taken) {
        // Equal local and cloud times record that the chapter is in step with its cloud copy.
        QCOMPARE(chapterCell(book, "textUpdatedAt", chapterId), chapterCell(book, "yunTextUpdatedAt", chapterId));
        QCOMPARE(after.textUpdatedAt(), CLOUD_TIME);
        QCOMPARE(after.yunTextUpdatedAt(), CLOUD_TIME);
        QCOMPARE(chapterCell(book, "yunMd5", chapterId), CLOUD_MD5);
        // The cloud's position 9999 is cut to the text's length: 19 for CLOUD_TEXT with its line
        // break, 0 for the empty text.
        QCOMPARE(chapterCell(book, "selection", chapterId).toLongLong(), qint64(shown.size()));
        QCOMPARE(chapterCell(book, "count", chapterId), QStringLiteral("18"));
        QCOMPARE(edit->textCursor().position(), int(shown.size()));
        // The reload is no typing: the next save writes nothing and ends at 0.
        QTRY_COMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
        QCOMPARE(storedText(book, chapterId), shown);
    } else {
        QCOMPARE(after.textUpdatedAt(), before.textUpdatedAt());
        QCOMPARE(after.yunMd5(), before.yunMd5());
        QCOMPARE(after.yunTextUpdatedAt(), before.yunTextUpdatedAt());
        // No typing took place, so a refused or failed pull must not leave the editor looking
        // unsaved.
        QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    }
}

// The pull's failure lasts until closed; it stands beside the bookshelf's lasting notice
// in the window's corner, neither over nor under it.
void TestChapterCloud::failureStandsBesideTheShelfNotice()
{
    seedCloud(QStringLiteral("bm90IGEgY2lwaGVy"));
    ChapterEdit* edit = open();
    // The editor fills the window, so its corner and the window's corner are the same place and
    // the two notices compete for it.
    edit->setGeometry(window.rect());
    const QPointer<ToastDialog> shelf = ToastDialog::showToastDialog(
        &window, QStringLiteral("<h4>书籍《测试书》拉取云端失败</h4>● 拉取章节【序章】失败，解密数据失败"),
        ToastDialog::Error, ToastDialog::Bottom | ToastDialog::Right, 0, {}, Qt::RichText);
    edit->downloadCloud();
    // The watcher records the shelf's notice too, so the pull's failure is the second entry and a
    // repeated failure the third.
    QTRY_COMPARE(notices().size(), 2);
    ToastDialog* failure = nullptr;
    for (ToastDialog* toast : window.findChildren<ToastDialog*>()) {
        failure = toast != shelf && toast->isVisible() ? toast : failure;
    }
    QVERIFY(failure && shelf && shelf->isVisible());
    // Brings both notices into window coordinates, so their rectangles can be compared whatever
    // their parents are.
    const auto inWindow = [this](const QWidget* toast) {
        return QRect(toast->mapTo(&window, QPoint(0, 0)), toast->size());
    };
    QTRY_VERIFY2(!inWindow(failure).intersects(inWindow(shelf)), "the two notices still cover each other");

    // Failing again, the pull's notice takes the place of its earlier one, so copies never
    // fill the column and push the shelf's notice out; a pull that works takes it away.
    const auto editorNotices = [this, &shelf] {
        int shown = 0;
        for (const ToastDialog* toast : window.findChildren<ToastDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
            shown += toast != shelf && toast->isVisible() ? 1 : 0;
        }
        return shown;
    };
    // Guarded, because the replaced notice may be deleted rather than hidden; a null pointer
    // counts as gone.
    const QPointer<ToastDialog> first = failure;
    edit->downloadCloud();
    QTRY_COMPARE(notices().size(), 3);
    QTRY_VERIFY2(!first || !first->isVisible(), "the earlier failure notice still shows");
    QCOMPARE(editorNotices(), 1);
    // A readable cloud text makes the next pull succeed, which must remove the editor's failure
    // notice and leave the shelf's alone.
    seedCloud(encoded(CLOUD_TEXT));
    edit->downloadCloud();
    QTRY_VERIFY(notices().contains(QStringLiteral("拉取云端数据完成")));
    QTRY_COMPARE(editorNotices(), 0);
    QVERIFY(shelf && shelf->isVisible());
}

// A pull whose store fails stores nothing, not even the text it would replace as a
// version: pulled again, that text is kept once.
void TestChapterCloud::failedStoreKeepsNothing()
{
    const QString seenMd5 = chapterCell(book, "yunMd5", chapterId);
    ChapterEdit* edit = open();
    {
        // The fault lasts as long as this block. The pull is asynchronous, so its notice is
        // awaited inside; leaving earlier could let the store succeed.
        const TextStoreFault fault(book->getFile()->fileName(), chapter->textId().toLongLong());
        edit->downloadCloud();
        QTRY_COMPARE(notices().size(), 1);
    }
    QVERIFY2(notices().first().startsWith(QStringLiteral("<h4>拉取云端数据失败</h4>● 拉取章节【序章】失败，写入章节内容失败，")),
             qPrintable(notices().first()));
    QCOMPARE(storedText(book, chapterId), QStringLiteral("本地的文字"));
    QCOMPARE(chapterCell(book, "yunMd5", chapterId), seenMd5);
    QCOMPARE(historyTexts(*chapter), QStringList());
    QCOMPARE(edit->toPlainText(), QStringLiteral("本地的文字"));

    edit->downloadCloud();
    QTRY_COMPARE(notices().size(), 2);
    QCOMPARE(notices().last(), QStringLiteral("拉取云端数据完成"));
    QCOMPARE(storedText(book, chapterId), CLOUD_TEXT);
    // Exactly one version: had the failed attempt kept its copy of the local text, there would now
    // be two.
    QCOMPARE(historyTexts(*chapter), QStringList{QStringLiteral("本地的文字")});
}

QString TestChapterCloud::runTake(Take take, ChapterEdit* edit, QString* stored)
{
    // Each case replaces the chapter's text by a different route and reduces the outcome to a
    // reason, empty for success. Only EditorPull uses edit, so the other takes can run with a null
    // editor.
    switch (take) {
    case EditorPull: {
        // Remembers how many notices there were, so one from an earlier run is not mistaken for
        // this pull's result.
        const qsizetype shown = notices().size();
        edit->downloadCloud();
        if (!QTest::qWaitFor([&] { return notices().size() > shown; })) {
            return QStringLiteral("no notice");
        }
        *stored = CLOUD_TEXT;
        return notices().last() == QStringLiteral("拉取云端数据完成") ? QString() : notices().last();
    }
    case TakeCloud: {
        UploadChap cloud;
        cloud.setChapId(CLOUD_CHAPTER);
        cloud.setChapLength(18);
        cloud.setSelection(3);
        cloud.setTextUpdatedAt(CLOUD_TIME);
        cloud.setMd5(CLOUD_MD5);
        ConflictDeal deal({ConflictItem{chapter, cloud}});
        // Hands the encoded text to the deal directly, under the value startFetch returned, so
        // this route needs no answer from the service.
        deal.fetchFinished(deal.startFetch(0), encoded(CLOUD_TEXT), true, QString());
        *stored = CLOUD_TEXT;
        return deal.apply(0, ConflictDeal::TakeCloud);
    }
    case Restore:
        *stored = QStringLiteral("早先的写法");
        return restoreVersionOf(chapter, *stored);
    case ReplaceAll: {
        FullTextFindItem row;
        row.chapter = chapter;
        row.title = QStringLiteral("【第1卷】序章");
        *stored = storedText(book, chapterId).replace(QStringLiteral("的"), QStringLiteral("之"));
        // For example, 本地的文字 becomes 本地之文字; on the later run, after more typing, 本地的文字新写的 becomes
        // 本地之文字新写之.
        const FullTextSearch::ReplaceOutcome outcome =
            FullTextSearch::replaceAll({row}, QStringLiteral("的"), QStringLiteral("之"));
        // Only one row is passed in, so the first failure is the one belonging to this chapter.
        return outcome.allDone() ? QString() : outcome.failed.first().reason;
    }
    }
    return QString();
}

QStringList TestChapterCloud::differencesFromFile() const
{
    // Reads the row afresh and compares it with the one in memory. A missing row yields an entry
    // of its own, so it cannot pass for "no differences".
    const QSharedPointer<GvChapter> stored = book->getMaster().chapterDao.findById(chapterId);
    return stored ? BookRow::changedColumns(chapter->row(), *stored) : QStringList{QStringLiteral("the row")};
}

void TestChapterCloud::failedCommitLeavesTheChapterAsTheFile_data()
{
    QTest::addColumn<Take>("take");
    QTest::newRow("editor's pull") << EditorPull;
    QTest::newRow("应用云端") << TakeCloud;
    QTest::newRow("restore") << Restore;
    QTest::newRow("replace all") << ReplaceAll;
}

// Each take whose commit fails once every statement is done (a full disk) leaves the
// chapter object as the file still is: typing afterwards saves, and the take tried again
// stores its text with the row's count and md5.
void TestChapterCloud::failedCommitLeavesTheChapterAsTheFile()
{
    QFETCH(Take, take);
    // Puts the text that the Restore take brings back into the history before the fault is set.
    QVERIFY(chapter->saveHistory(QStringLiteral("早先的写法"), QVariant(), CloudUtil::historyLimit()));
    ChapterEdit* edit = open();
    // The generation moves on when the chapter's text is replaced, so a take that was rolled back
    // must leave it where it was.
    const qint64 generation = chapter->textGeneration();
    QString stored;
    {
        // The fault must cover the whole of runTake, because the editor's pull commits only after
        // its answer has come.
        const CommitFault fault(book->getFile()->fileName(), chapter->textId().toLongLong());
        const QString failure = runTake(take, edit, &stored);
        // The refused commit's reason is named.
        QVERIFY2(failure.contains(QStringLiteral("FOREIGN KEY constraint failed")), qPrintable(failure));
    }
    QCOMPARE(storedText(book, chapterId), QStringLiteral("本地的文字"));
    // Checks the object against the file: values set during the take have to be undone in memory
    // too, not only by the database's rollback.
    QCOMPARE(differencesFromFile(), QStringList());
    QCOMPARE(chapter->textGeneration(), generation);

    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    // Types at the end of the old text and waits for the autosave, which shows that the failed
    // take left the chapter able to save.
    imeCommit(edit, QStringLiteral("新写的"));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    QCOMPARE(edit->toPlainText(), QStringLiteral("本地的文字新写的"));
    QCOMPARE(storedText(book, chapterId), QStringLiteral("本地的文字新写的"));

    // The cloud copy newer than the typing, so the pull takes it again.
    seedCloud(encoded(CLOUD_TEXT), QDateTime::currentDateTime().addSecs(3600));
    // The same take without the fault. It now starts from the typed text, which matters for
    // ReplaceAll because it derives its result from what is stored.
    QCOMPARE(runTake(take, edit, &stored), QString());
    QCOMPARE(storedText(book, chapterId), stored);
    QCOMPARE(differencesFromFile(), QStringList());
    // The md5 and count are kept both in the text's row and in the chapter's row, and a take has
    // to write the same pair to both. rawSql joins columns with a bar, hence the expected
    // "md5|count" string.
    const QString textRow = QStringLiteral("select md5, count from GvText where id = %1").arg(chapter->textId().toLongLong());
    QCOMPARE(rawSql(book->getFile()->fileName(), textRow),
             QStringList{chapterCell(book, "md5", chapterId) + QLatin1Char('|') + chapterCell(book, "count", chapterId)});
}

void TestChapterCloud::failureNamesWhatFailed_data()
{
    QTest::addColumn<QString>("trigger"); // the write that fails, as a trigger names it
    QTest::addColumn<QString>("message");
    // Keeping a version inserts a GvText row, while storing the new text updates the existing one,
    // so the two triggers separate these steps.
    QTest::newRow("keeping the replaced text")
        << "before insert on GvText" << "保存章节当前内容为历史版本失败，injected failure";
    QTest::newRow("the cursor and the cloud marks")
        << "before update of yunMd5 on GvChapter" << "写入章节光标位置和云端同步标记失败，injected failure";
    QTest::newRow("the text") << "before update on GvText" << "写入章节内容失败，injected failure";
}

// A take that fails says which of its writes failed, and why; nothing of it is kept.
void TestChapterCloud::failureNamesWhatFailed()
{
    QFETCH(QString, trigger);
    QFETCH(QString, message);
    const QString file = book->getFile()->fileName();
    const GvChapter before = chapter->row();
    // The trigger lives in the book file, so it also fires for the program's own connection. The
    // abort makes just the chosen write fail, with a known reason.
    rawSql(file, QStringLiteral("create trigger failingWrite %1 begin select raise(abort, 'injected failure'); end")
                     .arg(trigger));
    QString stored;
    const QString failure = runTake(TakeCloud, nullptr, &stored);
    rawSql(file, QStringLiteral("drop trigger failingWrite"));
    QVERIFY2(failure.startsWith(message), qPrintable(failure)); // the driver adds its own words
    QCOMPARE(storedText(book, chapterId), QStringLiteral("本地的文字"));
    QCOMPARE(historyTexts(*chapter), QStringList());
    // Object and file agree here, and the next check shows that the object equals its earlier
    // copy, so together they prove that the row in the file is unchanged as well.
    QCOMPARE(differencesFromFile(), QStringList());
    QCOMPARE(BookRow::changedColumns(before, chapter->row()), QStringList());
}

void TestChapterCloud::pendingTypingIsSavedFirst()
{
    ChapterEdit* edit = open();
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    imeCommit(edit, QStringLiteral("新写的"));
    // Makes sure the typing is still unsaved when the pull starts; otherwise the test would not
    // exercise the save that must come first.
    QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Unsaved);
    edit->downloadCloud();
    // Stored before the request went out, the typing is now newer than the cloud text.
    QTRY_VERIFY(edit->findChild<ConflictDealDialog*>());
    // The conflict leaves the text alone, so the file and the editor both keep the old text with
    // the typing added.
    QCOMPARE(storedText(book, chapterId), QStringLiteral("本地的文字新写的"));
    QCOMPARE(edit->toPlainText(), QStringLiteral("本地的文字新写的"));
    QCOMPARE(chapterRequests(), 1);
}

// The book's pull replaces the chapter under its open editor, and the author types on the
// text the editor still shows before it learns of the new one: the typing and the text the
// pull replaced both stay as history versions, and the editor shows the pulled text.
void TestChapterCloud::bookPullOverUnsavedTyping()
{
    // The book in step with its cloud copy, but for the chapter's newer cloud text.
    QVERIFY(book->setYunId(CLOUD_BOOK));
    book->getCacheSubs(false).value(1)->setYunId(600);
    const GvChapter synced = chapter->row();
    // With the cloud md5 and time equal to the chapter's own, the local text counts as already
    // synced, so the newer cloud text is taken without a conflict.
    chapter->setYunMd5(synced.md5());
    chapter->setYunTextUpdatedAt(synced.textUpdatedAt());
    ChapterEdit* edit = open();
    const qint64 loaded = chapter->textGeneration();

    // The conflicts the pull handed back, once it has.
    auto conflicts = std::make_shared<std::atomic<int>>(-1);
    CloudManager::syncCloudBook(book, true, false, false,
                                [conflicts](const QSharedPointer<OneBook>&, const QList<ConflictItem>& found) {
                                    conflicts->store(int(found.size()));
                                });
    // Waits only until the chapter holds the pulled text, not until the pull is over, so that the
    // typing lands in an editor still showing the old one.
    QTRY_VERIFY_WITH_TIMEOUT(chapter->textGeneration() != loaded, 20000);
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
    imeCommit(edit, QStringLiteral("新写的"));
    QCOMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Unsaved);

    // Waits for both signs of the end: the callback has reported and the book is no longer marked
    // busy.
    QTRY_VERIFY_WITH_TIMEOUT(conflicts->load() >= 0 && !book->getItemData().busy, 20000);
    QCOMPARE(conflicts->load(), 0);
    QCOMPARE(book->getItemData().errorText, QString(""));
    QTRY_COMPARE(edit->toPlainText(), CLOUD_TEXT);
    QTRY_COMPARE(edit->saver()->getSaveStatus(), ChapterSaver::Status::Saved);
    QCOMPARE(storedText(book, chapterId), CLOUD_TEXT);
    // Lets the pool's tasks end before the history is read, so a version still being written is
    // not missed.
    QThreadPool::globalInstance()->waitForDone();
    QStringList versions = historyTexts(*chapter);
    // The two versions come from different steps, the pull and the save of the typing, so the
    // check does not depend on their order.
    versions.sort();
    QCOMPARE(versions, (QStringList{QStringLiteral("本地的文字"), QStringLiteral("本地的文字新写的")}));
}

void TestChapterCloud::openingPullsAMissingText_data()
{
    QTest::addColumn<bool>("member");
    QTest::newRow("member") << true;
    QTest::newRow("not a member") << false;
}

void TestChapterCloud::openingPullsAMissingText()
{
    QFETCH(bool, member);
    login(member);
    // A chapter without a text time is treated as not yet pulled, although the fixture's text is
    // still in the file.
    chapter->setTextUpdatedAt(QDateTime()); // pulled from the cloud without its text
    ChapterEdit* edit = open();
    if (member) {
        // The test never calls downloadCloud, so opening the editor must have started this pull by
        // itself.
        QTRY_COMPARE(notices(), QStringList{"拉取云端数据完成"});
        QCOMPARE(edit->toPlainText(), CLOUD_TEXT);
        QCOMPARE(chapter->row().textUpdatedAt(), CLOUD_TIME);
    } else {
        // The error shows as soon as the editor opens, no request goes out, and the editor
        // displays what the file holds.
        QCOMPARE(toastTexts(window, ToastDialog::Error),
                 QStringList{"当前章节未拉取云端数据，请开通会员后拉取章节内容！"});
        QCOMPARE(chapterRequests(), 0);
        QCOMPARE(edit->toPlainText(), QStringLiteral("本地的文字"));
    }
}

QTEST_MAIN(TestChapterCloud)
#include "tst_chaptercloud.moc"
