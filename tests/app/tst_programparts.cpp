#include "tests/books/txtpipe.h"
#include "tests/books/txttest.h"
#include "tests/editor/editortest.h"
#include "tests/shell/childprocess.h"
#include "servicedouble.h"

#include "app/programparts.h"
#include "books/bookmanager.h"
#include "books/onesubsection.h"
#include "bookshelf/booklistwidget.h"
#include "core/endsignals.h"
#include "core/gvsettings.h"
#include "core/logfile.h"
#include "core/ui/startup.h"
#include "core/utils.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "pksession/pkroommark.h"
#include "pksession/pkutil.h"
#include "service/cloudmanager.h"
#include "service/pkrecords.h"
#include "shell/basedialog.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "social/chatfiler.h"
#include "social/messagecentre.h"
#include "store/chat/chatmanager.h"
#include "store/dbutil.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The books the main window's shelf shows as the window goes at the program's end, and those
// of them still busy then: read as the window hides, which its accepted close does before the
// event loop ends. Free of the order in which a job's last status reaches its receivers.
class ShelfAtTheEnd : public QObject
{
public:
    QStringList books;
    QStringList busy;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const BookListWidget* shelf = event->type() == QEvent::Hide ? watched->findChild<BookListWidget*>() : nullptr;
        if (shelf && !seen) {
            seen = true;
            for (const BookGroup& group : shelf->getGroups()) {
                for (const QSharedPointer<OneBook>& book : group.books) {
                    books << book->getBookName();
                    if (book->getItemData().busy) {
                        busy << book->getBookName();
                    }
                }
            }
            books.sort();
        }
        return false;
    }

private:
    bool seen = false;
};

// The user's books as their files hold them: name and "chapter=text" lines of the volumes
// (outline left out), and whether a job on the book was left unfinished.
QStringList filedBooks(qint64 user)
{
    QStringList books;
    const QDir folder = QFileInfo(BookManager::getCanNewBookPath(user)).absoluteDir();
    for (const QString& name : folder.entryList({QStringLiteral("*.gvb")}, QDir::Files, QDir::Name)) {
        const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(folder.filePath(name)));
        if (!book) {
            books << name + QStringLiteral(": no book");
            continue;
        }
        QStringList lines{book->getBookName()};
        for (const QSharedPointer<OneSubsection>& volume : book->getCacheSubs(true)) {
            for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(true)) {
                if (volume->row().subType() != 2) {
                    lines << chapter->row().name() + QLatin1Char('=') + chapter->getText();
                }
            }
        }
        if (book->isPullUnfinished() || book->isImportUnfinished()) {
            lines << QStringLiteral("unfinished");
        }
        books << lines.join(QLatin1Char('|'));
        BookManager::closeBook(book);
    }
    books.sort();
    return books;
}

// The warnings logged while caughtWarnings points at a list; every message goes on to the
// handler that was installed before.
QStringList* caughtWarnings = nullptr;
QtMessageHandler passedOn = nullptr;

void catchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (caughtWarnings && type == QtWarningMsg) {
        caughtWarnings->append(text);
    }
    passedOn(type, context, text);
}

// The sender of the conversation larger than a batch that endKilledKeepsTheBatchesFiled's
// child files.
constexpr qint64 killedLargerSender = 600000;

// What endAfterTypingStoresTheVersion's child types right before its end: more changed
// characters than a history version waits for.
QString typedAtTheEnd()
{
    return QStringLiteral("灯下写字。").repeated(60);
}

// The k-th unread chat of sender to user, reading "sender-k", written at createdAt (ms since
// the epoch).
ChatMsg unreadChat(qint64 sender, qint64 user, int k, qint64 createdAt)
{
    return ChatMsg(QJsonObject{{"thisUserId", sender},
                               {"toUserId", user},
                               {"type", 0},
                               {"content", QStringLiteral("%1-%2").arg(sender).arg(k)},
                               {"createdAt", createdAt}});
}

// Counts the paint events of the widgets it watches.
class PaintCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The texts stored in user's conversation with peer (its time divider aside).
int storedTexts(qint64 user, qint64 peer)
{
    int texts = 0;
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        texts += chat->toUserId() == peer ? int(chat->getChatContents(QDateTime()).size()) - 1 : 0;
    }
    return texts;
}

// A book of user with the chapter 第1章 holding text in its first volume, or null.
QSharedPointer<OneBook> bookWithChapter(qint64 user, const QString& name, const QString& text)
{
    const QSharedPointer<OneBook> made =
        BookManager::createOneBook(name, user, QImage(), QString(), false, 0, QString(), QString());
    if (!made) {
        return {};
    }
    const QSharedPointer<OneChapter> chapter =
        made->getCacheSubs(false).value(1)->insertChapterToNext(-1, QStringLiteral("第1章"), 0, QString(), {}, {});
    if (!chapter || !chapter->setText(text, QVariant(), QDateTime::currentDateTime())) {
        return {};
    }
    return made;
}

// Books of user in the cloud only, as on a new computer: each made here with 第1章 holding
// its name followed by text, pushed, and its file removed. False when one could not be.
bool cloudOnlyBooks(qint64 user, const QStringList& names, const QString& text)
{
    for (const QString& name : names) {
        const QSharedPointer<OneBook> made = bookWithChapter(user, name, name + text);
        if (!made) {
            return false;
        }
        CloudManager::syncCloudBook(made, false, true, false, CloudManager::SyncCompletion());
        if (!QTest::qWaitFor([&made] { return !made->getItemData().busy; }, 20000)
            || !made->getItemData().errorText.isEmpty()) {
            return false;
        }
        const QString file = made->getFile()->fileName();
        BookManager::closeBook(made);
        DBUtil::removeDatabase(file);
        if (!QFile::remove(file)) {
            return false;
        }
    }
    return true;
}

// The program of one row of signalDuringASyncEndsWhenTheBookIsDone, started as the next
// start after the row before (which ended it): a new member signed in, the signals that end
// it taken as the program takes them (and counted), the toasts shown, and the main window
// once run() shows it.
class HeldEndProgram
{
public:
    explicit HeldEndProgram(ServiceDouble& service)
        : service(service)
        , endSignals([this] {
            CloseCheck::endUnasked();
            ++signalsTaken;
        })
    {
        Utils::clearAppCloseFlag();
        useTestKey();
        user = service.state().addUser(QStringLiteral("sync%1@gavro.test").arg(QTest::currentDataTag()),
                                       QStringLiteral("pw"));
        service.state().setMembership(user, qint64(365) * 24 * 3600 * 1000);
        const qint64 vipOver = QDateTime::currentDateTime().addDays(365).toMSecsSinceEpoch();
        CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}, {"vipOverDate", vipOver}});
        // The texts of a run follow one another without the pause that spares the service.
        qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    }
    ~HeldEndProgram()
    {
        service.clearFaults();
        BookListWidget::setFileChooser(BookListWidget::FileChooser());
        qunsetenv("GAVRO_SYNC_PAUSE_MS");
    }
    HeldEndProgram(const HeldEndProgram&) = delete;
    HeldEndProgram& operator=(const HeldEndProgram&) = delete;

    // Shows the main window and runs the event loop until the program ends; start runs in
    // it once the shelf has loaded its books (one, or none: bookShown). A step that fails
    // ends the loop. Ends the program's parts as main() does; the loop's code (why()).
    int run(bool bookShown, const std::function<void(BookListWidget*)>& start)
    {
        window = new MainWindow(nullptr);
        window->installEventFilter(&atTheEnd);
        window->show();
        QTimer::singleShot(0, qApp, orEnd([this, bookShown, start] {
            BookListWidget* shelf = nullptr;
            QTRY_VERIFY2_WITH_TIMEOUT((shelf = window->findChild<BookListWidget*>())
                                          && shelf->findChild<QListView*>(QStringLiteral("bookListView"))->isVisible()
                                          && !shelf->getGroups().isEmpty()
                                          && shelf->getGroups().constFirst().books.isEmpty() != bookShown,
                                      "the shelf never showed its books", 20000);
            start(shelf);
        }));
        // An end that never comes fails the row instead of holding the run.
        QTimer neverEnded;
        neverEnded.setSingleShot(true);
        QObject::connect(&neverEnded, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
        neverEnded.start(120000);
        const int code = qApp->exec();
        neverEnded.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window.data();
        finishProgramParts();
        return code;
    }
    // What a code of run() other than 0 means.
    static const char* why(int code)
    {
        return code == 1 ? "a step failed" : code == 2 ? "the program never ended" : "the program ended with an error";
    }
    // The step, ending the event loop when it failed (nothing else would end it).
    static std::function<void()> orEnd(const std::function<void()>& step)
    {
        return [step] {
            step();
            if (QTest::currentTestFailed()) {
                QCoreApplication::exit(1);
            }
        };
    }

    qint64 user = 0;
    ShellTest::ToastWatcher toasts;
    // The signals the program took.
    int signalsTaken = 0;
    QPointer<MainWindow> window;
    ShelfAtTheEnd atTheEnd;

private:
    ServiceDouble& service;
    const EndSignals endSignals;
};

} // namespace

// The program's parts put together as main() does: what one module hands to another only
// through that wiring.
class TestProgramParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedWordsCountInThePkRoom();
    void endWaitsForUnreadChatsUnderANote_data();
    void endWaitsForUnreadChatsUnderANote();
    void endRepaintsItsNoteBetweenBatches();
    void endKilledKeepsTheBatchesFiled_data();
    void endKilledKeepsTheBatchesFiled();
    void secondStartRefusedInTheLog();
    void signalEndsAsAClose_data();
    void signalEndsAsAClose();
    void signalDuringASyncEndsWhenTheBookIsDone_data();
    void signalDuringASyncEndsWhenTheBookIsDone();
    void endAfterTypingStoresTheVersion_data();
    void endAfterTypingStoresTheVersion();

private:
    // The kinds of work of signalDuringASyncEndsWhenTheBookIsDone.
    void endHeldByAnUpload(const QString& meanwhile);
    void endHeldByAnImport(const QString& meanwhile);
    void endHeldByAWholeShelfRun();

    ServiceDouble service;
};

void TestProgramParts::initTestCase()
{
    // The program run as a child keeps its data where this process does.
    QCoreApplication::setApplicationName(QStringLiteral("gavrowrite"));
    QVERIFY(service.start());
    service.useAsService();
    setUpProgramParts(*qApp);
    loginTestUser(false);
}

void TestProgramParts::cleanupTestCase()
{
    PkUtil::closeNoticeWebsocket();
    QThreadPool::globalInstance()->waitForDone();
}

// Words typed in a chapter of the writing page the main window makes for a book go to the
// PK room's count, to be uploaded with the next count.
void TestProgramParts::typedWordsCountInThePkRoom()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    QWidget host;
    host.resize(1100, 700);
    QPointer<EditPage> page = qobject_cast<EditPage*>(ShellPages::makeWritingPage(book, &host));
    QVERIFY(page);
    host.show();
    PkUtil::connectNoticeWebsocket();
    QCOMPARE(PkUtil::pkCount(), 0);

    page->onOpenChapter(book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0));
    ChapterEdit* editor = page->getEditWidgets().value(0)->selectChapterEdit();
    QVERIFY(editor);
    editor->show();
    imeCommit(editor, QStringLiteral("你好"));
    QVERIFY(editor->saver()->flush());
    QTRY_COMPARE(PkUtil::pkCount(), 2);
    imeCommit(editor, QStringLiteral("世界和平"));
    QVERIFY(editor->saver()->flush());
    QTRY_COMPARE(PkUtil::pkCount(), 6);
}

void TestProgramParts::endWaitsForUnreadChatsUnderANote_data()
{
    // When the double writes the answer's status and headers after the request came.
    QTest::addColumn<int>("answerMs");
    // Whether the status and headers go at once (with the first piece of the body when it
    // is spread) and the rest of the body only after the end's bound.
    QTest::addColumn<bool>("bodyAfterTheBound");
    // Over how long the answer's body is written, in pieces.
    QTest::addColumn<int>("spreadMs");
    QTest::addColumn<int>("chats");
    QTest::addColumn<int>("stored");
    // Whether the connection closes where the rest of a body held back would go.
    QTest::addColumn<bool>("cut");
    QTest::newRow("answer within the bound") << 800 << false << 0 << 5 << 5 << false;
    QTest::newRow("answer held past the bound") << 9000 << false << 0 << 5 << 0 << false;
    QTest::newRow("headers before the bound, body after") << 0 << true << 0 << 5 << 5 << false;
    // About 1 MB, its first bytes before the bound, the rest soon after it: a size that
    // arrives within the second bound under the sanitizers on a busy machine too.
    QTest::newRow("large answer begun before the bound") << 0 << true << 500 << 1000 << 1000 << false;
    QTest::newRow("answer still arriving past the second bound")
        << 0 << true << ChatFiler::QUIT_READ_MS + 2000 << 4000 << 0 << false;
    // Its first twentieth came before the bound.
    QTest::newRow("answer cut mid-body") << 0 << true << 500 << 1000 << 0 << true;
}

// The program ends (the main window and its message centre gone) while the unread chats'
// answer is on its way: the end waits for it under a note, at most its bound, and for an
// answer that began to arrive by then at most a second bound, and stores every chat that
// came, which the service counts as read; chats left behind are logged, an answer cut on
// the way with the chats that came whole in it.
void TestProgramParts::endWaitsForUnreadChatsUnderANote()
{
    QFETCH(int, answerMs);
    QFETCH(bool, bodyAfterTheBound);
    QFETCH(int, spreadMs);
    QFETCH(int, chats);
    QFETCH(int, stored);
    QFETCH(bool, cut);
    const QString tag = QStringLiteral("%1-%2-%3").arg(answerMs).arg(int(bodyAfterTheBound)).arg(spreadMs);
    const qint64 user = service.state().addUser(QStringLiteral("end%1@gavro.test").arg(tag), QStringLiteral("pw"));
    const qint64 peer = service.state().addUser(QStringLiteral("peer%1@gavro.test").arg(tag), QStringLiteral("pw"));
    const QString filler = chats > 5 ? QStringLiteral("字").repeated(300) : QString();
    for (int i = 0; i < chats; ++i) {
        service.state().social.addChat(peer, user, 0, QStringLiteral("第%1条").arg(i) + filler);
    }
    const QString path = QStringLiteral("push/chat/getUserChats");
    service.addFault(path, bodyAfterTheBound ? Fault::holdBody(spreadMs) : Fault::trickle(answerMs, spreadMs));
    // Also when a check fails on the way: no later test meets this one's answer, held back
    // or late.
    const auto release = qScopeGuard([this] {
        service.clearFaults();
        service.releaseHeld();
        static_cast<void>(QTest::qWaitFor([] { return !ChatFiler::getInstance()->busy(); }, 15000));
    });
    CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}});
    QStringList warnings;
    caughtWarnings = &warnings;
    passedOn = qInstallMessageHandler(catchWarnings);
    const auto uncatch = qScopeGuard([] {
        qInstallMessageHandler(passedOn);
        caughtWarnings = nullptr;
    });
    delete new MessageCentre;
    QStringList notes;
    // When the double began and ended writing the answer, from the start of the end.
    QElapsedTimer ending;
    qint64 begunMs = -1;
    qint64 writtenMs = -1;
    QTimer watch;
    // The rest of a body held back goes a little after the end's bound: timed from the
    // first turn of the end's wait, whose bound was set before it, on a precise timer of
    // this thread that runs out after the bound's.
    QTimer releaseBody;
    releaseBody.setSingleShot(true);
    releaseBody.setTimerType(Qt::PreciseTimer);
    releaseBody.setInterval(ChatFiler::QUIT_WAIT_MS + 250);
    // What is connected to the double and timed here ends with this function, also when a
    // check fails on the way.
    QObject scope;
    connect(&watch, &QTimer::timeout, &scope, [&notes] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            const auto* note = qobject_cast<LoadingDialog*>(top);
            if (!note || !note->isVisible()) {
                continue;
            }
            if (!notes.contains(note->loadingText())) {
                notes << note->loadingText();
            }
            // In the middle of the screen, in the skin's look (the main window is gone),
            // also once its first paint has sized it to its text.
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY(qAbs(note->geometry().center().x() - screen.center().x()) <= 1);
            QVERIFY(qAbs(note->geometry().center().y() - screen.center().y()) <= 1);
            QVERIFY(note->styleSheet().contains(QStringLiteral("LoadingDialog")));
        }
    });
    watch.start(20);
    connect(&service, &ServiceDouble::answerBegun, &scope, [&](const QString& answered) {
        if (answered == path) {
            begunMs = ending.elapsed();
        }
    });
    connect(&service, &ServiceDouble::answerWritten, &scope, [&](const QString& answered) {
        if (answered == path) {
            writtenMs = ending.elapsed();
        }
    });
    connect(&releaseBody, &QTimer::timeout, &scope, [this, cut] { cut ? service.dropHeld() : service.releaseHeld(); });
    QTimer::singleShot(0, &scope, [&releaseBody] { releaseBody.start(); });
    // A coarse timer of the bound's length fires up to a quarter second early where a full
    // second of the monotonic clock lies that close before its time: the end starts just
    // after one.
    ending.start();
    QThread::msleep(quint64((1080 - ending.msecsSinceReference() % 1000) % 1000));
    ending.start();
    finishProgramParts();
    const qint64 endedMs = ending.elapsed();
    watch.stop();
    service.clearFaults();
    const bool arrivingAtTheBound = begunMs >= 0 && begunMs < ChatFiler::QUIT_WAIT_MS
                                    && (writtenMs < 0 || writtenMs > ChatFiler::QUIT_WAIT_MS);
    const QString times = QStringLiteral("begun %1, written %2, ended %3 ms").arg(begunMs).arg(writtenMs).arg(endedMs);
    // The answer stands where the row puts it about the bound.
    QVERIFY2(arrivingAtTheBound == bodyAfterTheBound, qPrintable(times));
    const int bound = ChatFiler::QUIT_WAIT_MS + (arrivingAtTheBound ? ChatFiler::QUIT_READ_MS : 0);
    QVERIFY2(endedMs < bound + 2000, qPrintable(times));
    QCOMPARE(notes, QStringList{QStringLiteral("正在保存未读聊天…")});
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<LoadingDialog*>(top) || !top->isVisible());
    }
    QCOMPARE(storedTexts(user, peer), stored);
    const QStringList lost = warnings.filter(QRegularExpression(QStringLiteral("^ChatFiler::\\w+:.* lost")));
    QVERIFY2(lost.size() == (stored < chats ? 1 : 0), qPrintable(warnings.join('\n')));
    if (cut) {
        // The chats of the first twentieth of the body, which came.
        static const QRegularExpression count(
            QStringLiteral("broke off after \\d+ of \\d+ bytes .*: the (\\d+) chats that came whole"));
        const QRegularExpressionMatch named = count.match(lost.value(0));
        QVERIFY2(named.hasMatch(), qPrintable(lost.join('\n')));
        const int whole = named.captured(1).toInt();
        QVERIFY2(whole >= chats / 25 && whole <= chats / 20, qPrintable(lost.join('\n')));
    }
    // The answer that came late is filed before the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!ChatFiler::getInstance()->busy(), 15000);
}

// The end files one sender's conversation, larger than a batch, in several batches, the
// event loop running between them: the note over the end repaints between every two, and
// every chat is stored.
void TestProgramParts::endRepaintsItsNoteBetweenBatches()
{
    const qint64 user = service.state().addUser(QStringLiteral("repaint@gavro.test"), QStringLiteral("pw"));
    const qint64 sender = 610000;
    const int chats = 2 * ChatFiler::QUIT_BATCH + 1;
    const qint64 firstMs = QDateTime::currentMSecsSinceEpoch() - qint64(chats) * 1000;
    QList<ChatMsg> unread;
    for (int k = 0; k < chats; ++k) {
        unread << unreadChat(sender, user, k, firstMs + qint64(k) * 1000);
    }
    ChatFiler* filer = ChatFiler::getInstance();
    QVERIFY(!filer->busy());
    // The note's paints so far at each batch's commit.
    PaintCount painted;
    QList<int> paintsAtBatch;
    QObject scope;
    connect(filer, &ChatFiler::progressed, &scope, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<LoadingDialog*>(top)) {
                top->installEventFilter(&painted);
            }
        }
        paintsAtBatch << painted.count;
    });
    filer->queueChats(user, unread);
    finishProgramParts();
    QCOMPARE(storedTexts(user, sender), chats);
    QStringList paints;
    for (const int count : std::as_const(paintsAtBatch)) {
        paints << QString::number(count);
    }
    const QByteArray seen = "the note's paints at each batch's commit: " + paints.join(',').toLatin1();
    QVERIFY2(paintsAtBatch.size() >= 3, seen.constData());
    for (qsizetype i = 1; i < paintsAtBatch.size(); ++i) {
        QVERIFY2(paintsAtBatch.at(i) > paintsAtBatch.at(i - 1), seen.constData());
    }
}

void TestProgramParts::endKilledKeepsTheBatchesFiled_data()
{
    // The unread chats the child files: from how many senders, how many each, and how many
    // more, first, from one sender whose conversation is larger than a batch; whether the
    // service lists them newest first.
    QTest::addColumn<int>("senders");
    QTest::addColumn<int>("perSender");
    QTest::addColumn<int>("larger");
    QTest::addColumn<bool>("newestFirst");
    QTest::newRow("a batch's worth of whole conversations") << 600 << 20 << 0 << false;
    QTest::newRow("conversations across the batch's end") << 400 << 30 << 0 << false;
    QTest::newRow("a conversation larger than a batch") << 200 << 30 << ChatFiler::QUIT_BATCH + 1000 << false;
    QTest::newRow("a conversation larger than a batch, listed newest first")
        << 200 << 30 << ChatFiler::QUIT_BATCH + 1000 << true;
    QTest::newRow("one conversation of several batches") << 0 << 0 << 3 * ChatFiler::QUIT_BATCH << false;
}

// The end of the program files many unread chats and is killed once its first batch is
// in, the rest still queued (a child process, run as "--killed-after-a-batch"): a batch
// holds at most its size in chats, and not all of them; each conversation is kept with its
// older chats in order or not at all, its line the newest stored, its activity time when
// that was written and its unread count the chats stored.
void TestProgramParts::endKilledKeepsTheBatchesFiled()
{
    QFETCH(int, senders);
    QFETCH(int, perSender);
    QFETCH(int, larger);
    QFETCH(bool, newestFirst);
    const qint64 user = service.state().addUser(QStringLiteral("killed%1@gavro.test").arg(QTest::currentDataTag()),
                                                QStringLiteral("pw"));
    QProcess child;
    endWithThisProcess(child, SIGKILL);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--killed-after-a-batch"), QString::number(user), QString::number(senders),
                 QString::number(perSender), QString::number(larger), QString::number(int(newestFirst))});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // Generous: the wait ends with the child.
    QVERIFY2(child.waitForFinished(120000), "the child filing the chats neither ended nor was killed within 120 s");
    QVERIFY2(child.exitStatus() == QProcess::CrashExit,
             qPrintable(QStringLiteral("the child ended by itself with %1: it filed every batch before its end")
                            .arg(child.exitCode())));
    int kept = 0;
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        if (chat->toUserId() == 0) {
            continue;
        }
        QStringList texts;
        QDateTime newest;
        for (const QSharedPointer<ChatContent>& content : chat->getChatContents(QDateTime())) {
            if (content->type() == OneChat::Text) {
                texts << content->content();
                newest = content->createdAt();
            }
        }
        QStringList whole;
        for (int i = 0; i < (chat->toUserId() == killedLargerSender ? larger : perSender); ++i) {
            whole << QStringLiteral("%1-%2").arg(chat->toUserId()).arg(i);
        }
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts, whole.mid(0, texts.size()));
        QCOMPARE(chat->notReadCount(), qlonglong(texts.size()));
        QCOMPARE(chat->lastContent(), texts.last());
        QCOMPARE(chat->updatedAt(), newest);
        kept += int(texts.size());
    }
    QVERIFY2(kept <= ChatFiler::QUIT_BATCH && kept < larger + senders * perSender,
             qPrintable(QStringLiteral("%1 chats kept").arg(kept)));
}

// The program started while a copy runs for the same temporary folder (this test holds its
// claim) writes its refusal into the day's log before its message box shows.
void TestProgramParts::secondStartRefusedInTheLog()
{
    QFile running;
    QVERIFY(StartUp::claimSingleInstance(running));
    const QDate started = QDate::currentDate();
    const auto refusalLogged = [started] {
        for (const QDate& day : {started, QDate::currentDate()}) {
            QFile log(LogFile::filePath(day));
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains("is held by another copy of the program; this start is refused")) {
                return true;
            }
        }
        return false;
    };
    QVERIFY(!refusalLogged());

    QProcess program;
    endWithThisProcess(program, SIGKILL);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gavrowrite"), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const bool logged = QTest::qWaitFor([&] { return refusalLogged() || program.state() == QProcess::NotRunning; }, 20000)
                        && refusalLogged();
    // Its message box waits for a click nobody gives.
    program.kill();
    program.waitForFinished();
    QVERIFY2(logged, qPrintable(QStringLiteral("no refusal in the log %1 of the program started beside a running copy")
                                    .arg(LogFile::filePath(started))));
}

void TestProgramParts::signalEndsAsAClose_data()
{
    QTest::addColumn<int>("signal");
    // In a PK room, whose panel asks before the program closes.
    QTest::addColumn<bool>("inRoom");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM in a PK room") << int(SIGTERM) << true;
}

// The program, signed in by its stored token, is sent a signal while the unread chats'
// answer is on its way: it ends as its close ends it but without a question, the main
// window's geometry kept, the answer waited for and every chat stored, with 0.
void TestProgramParts::signalEndsAsAClose()
{
    QFETCH(int, signal);
    QFETCH(bool, inRoom);
    const QString tag = QString::number(signal) + (inRoom ? QStringLiteral("room") : QString());
    const qint64 user = service.state().addUser(QStringLiteral("signal%1@gavro.test").arg(tag), QStringLiteral("pw"));
    const qint64 peer = service.state().addUser(QStringLiteral("sender%1@gavro.test").arg(tag), QStringLiteral("pw"));
    for (int i = 0; i < 5; ++i) {
        service.state().social.addChat(peer, user, 0, QStringLiteral("第%1条").arg(i));
    }
    const QString chats = QStringLiteral("push/chat/getUserChats");
    service.addFault(chats, Fault::delay(3000));
    CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}});
    if (inRoom) {
        qint64 created = 0;
        CloudUtil::createPkRoom(PkRoom(QJsonObject{{"pkType", 0}, {"pkCount", 2000}, {"maxLen", 10},
                                                   {"pkMsg", QStringLiteral("一起拼字")}}),
                                [&created](const PkRoom& room, bool ok, const QString&) {
                                    created = ok ? room.id() : -1;
                                });
        QTRY_VERIFY(created != 0);
        QVERIFY(created > 0);
        // Created on this computer: the program takes the room the service sends it.
        PkRoomMark().set(user, created);
    }
    GvSettings::setAppSetting(QStringLiteral("Login"), QStringLiteral("autoLogin"), true);
    GvSettings::setAppSetting(QStringLiteral("MainWindow"), QStringLiteral("geometry"), QByteArray());
    const qsizetype before = service.requests.size();

    QProcess program;
    startAsFromTerminal(program, SIGKILL);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gavrowrite"), {});
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(service.requests.cbegin() + before, service.requests.cend(),
                                         [&](const DoubleRequest& request) { return request.path == chats; }),
                             20000);
    if (inRoom) {
        // The room comes on the PK connection as it opens, to be read before the signal: the
        // program answers a ping sent after it only once it has.
        QTRY_VERIFY_WITH_TIMEOUT(service.pk().connections(user) > 0, 20000);
        service.pk().ping(user);
        QTRY_VERIFY_WITH_TIMEOUT(service.pk().pongs(user) > 0, 20000);
    }
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, 15000);
    service.clearFaults();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!GvSettings::getAppSetting(QStringLiteral("MainWindow"), QStringLiteral("geometry")).toByteArray().isEmpty());
    QCOMPARE(storedTexts(user, peer), 5);
}

void TestProgramParts::signalDuringASyncEndsWhenTheBookIsDone_data()
{
    // The work under way: a book's upload, a TXT import or a whole-shelf 云端同步 of books
    // new here; and what happens after the signal, while the work waits for the test.
    QTest::addColumn<QString>("work");
    QTest::addColumn<QString>("meanwhile");
    const QString upload = QStringLiteral("upload");
    const QString import = QStringLiteral("import");
    QTest::newRow("nothing") << upload << QString();
    QTest::newRow("a second signal") << upload << QStringLiteral("signal");
    QTest::newRow("a close by the user") << upload << QStringLiteral("close");
    QTest::newRow("the user's close still asking as the upload ends") << upload << QStringLiteral("asking");
    QTest::newRow("the upload failing") << upload << QStringLiteral("failing");
    QTest::newRow("a whole-shelf sync pressed") << upload << QStringLiteral("shelf sync");
    QTest::newRow("a TXT import") << import << QString();
    QTest::newRow("a TXT import still reading its file") << import << QStringLiteral("reading");
    QTest::newRow("a closed terminal while a TXT import reads its file") << import << QStringLiteral("hangup");
    QTest::newRow("a TXT import refusing its file after the signal") << import << QStringLiteral("refused");
    QTest::newRow("a whole-shelf run of several books") << QStringLiteral("shelf") << QString();
}

// SIGTERM comes while a book of the shelf is being uploaded: the program runs on, its window
// saying once that it ends once the book is done, and ends with 0 as soon as the upload
// ended, failed or not, without another signal; the book's text is kept, and in the cloud
// unless the upload failed. The same for a TXT import, from the choice of its file, and for a
// 云端同步 run, which ends it only once every book it queued is done: each book ends whole.
void TestProgramParts::signalDuringASyncEndsWhenTheBookIsDone()
{
    QFETCH(QString, work);
    QFETCH(QString, meanwhile);
    if (work == QLatin1String("upload")) {
        endHeldByAnUpload(meanwhile);
    } else if (work == QLatin1String("import")) {
        endHeldByAnImport(meanwhile);
    } else {
        endHeldByAWholeShelfRun();
    }
}

// The upload holds the end; meanwhile: a second signal (one toast), the user's close (its
// notice answered, or still up as the upload ends), the upload failing, or 云端同步 pressed
// (no run starts, and a toast says why: the book in the cloud only is not made).
void TestProgramParts::endHeldByAnUpload(const QString& meanwhile)
{
    HeldEndProgram program(service);
    const QString name = QStringLiteral("守夜人");
    const QString text = QStringLiteral("夜深了，灯还亮着。");
    QVERIFY(bookWithChapter(program.user, name, text));
    const QString cloudOnly = QStringLiteral("云上一");
    if (meanwhile == QLatin1String("shelf sync")) {
        QVERIFY2(cloudOnlyBooks(program.user, {cloudOnly}, text), "the book in the cloud could not be made");
    }
    Fault held = Fault::hold();
    held.times = 1;
    if (meanwhile == QLatin1String("failing")) {
        held.reply = DoubleReply::failure(QStringLiteral("云端繁忙"), 500);
    }
    service.addFault(QStringLiteral("cloud/action/uploadUserChap"), held);
    const QString holding = QStringLiteral("书籍《%1》正在上传云端，完成后程序将自动退出").arg(name);
    QSharedPointer<OneBook> book;
    bool noticed = false;
    bool uploaded = false;
    // The user's close of the main window, which the busy book refuses after a notice; done
    // runs while the notice is up.
    const auto closeByTheUser = [&](const std::function<void(BaseDialog*)>& done) {
        QTimer::singleShot(0, qApp, [&, done] {
            BaseDialog* notice = nullptr;
            QTRY_VERIFY2((notice = program.window->findChild<BaseDialog*>()) && notice->isVisible(),
                         "the close showed no notice");
            noticed = true;
            done(notice);
        });
        program.window->close();
    };
    // Runs inside the upload's wait.
    const auto whileUploading = [&](BookListWidget* shelf) {
        QTRY_VERIFY2_WITH_TIMEOUT(service.heldCount() == 1, "the upload's text never reached the service", 20000);
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(program.toasts.texts.count(holding), 1);
        QVERIFY(program.window->isVisible());
        if (meanwhile == QLatin1String("signal")) {
            QCOMPARE(::kill(::getpid(), SIGINT), 0);
            QTRY_COMPARE(program.signalsTaken, 2);
        } else if (meanwhile == QLatin1String("close")) {
            closeByTheUser([](BaseDialog* notice) { notice->accept(); });
            QVERIFY(noticed);
        } else if (meanwhile == QLatin1String("asking")) {
            // Nobody answers: the end withdraws the notice.
            closeByTheUser([this](BaseDialog*) { QCOMPARE(service.releaseHeld(), 1); });
            QVERIFY(noticed);
            return;
        } else if (meanwhile == QLatin1String("shelf sync")) {
            shelf->findChild<QPushButton*>(QStringLiteral("cloudSync"))->click();
        }
        QVERIFY(program.window->isVisible());
        QVERIFY(!Utils::isExitApp());
        QCOMPARE(service.releaseHeld(), 1);
    };
    const int code = program.run(true, [&](BookListWidget* shelf) {
        book = shelf->getGroups().constFirst().books.constFirst();
        QTimer::singleShot(0, qApp, HeldEndProgram::orEnd([&whileUploading, shelf] { whileUploading(shelf); }));
        shelf->uploadBook(book);
        uploaded = true;
    });
    QVERIFY2(code == 0, HeldEndProgram::why(code));
    QVERIFY(uploaded);
    QVERIFY(book);
    // The end came once the upload had ended, the shelf still showing the book alone.
    QCOMPARE(program.atTheEnd.books, QStringList{name});
    QCOMPARE(program.atTheEnd.busy, QStringList());
    QVERIFY(!book->getItemData().busy);
    QCOMPARE(service.heldCount(), 0);
    QCOMPARE(program.toasts.texts.count(holding), 1);
    QCOMPARE(program.toasts.texts.count(QStringLiteral("当前任务完成后程序将自动退出，不再开始云端同步")),
             meanwhile == QLatin1String("shelf sync") ? 1 : 0);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    QCOMPARE(storedText(book, chapter->id().toLongLong()), text);
    const bool failing = meanwhile == QLatin1String("failing");
    QCOMPARE(book->getItemData().errorText.isEmpty(), !failing);
    QVERIFY(book->getYunId() > 0);
    const CloudBookCopy cloud = service.state().cloud.books.value(book->getYunId());
    QString cloudMd5;
    for (const CloudVolumeCopy& volume : cloud.volumes) {
        for (const CloudChapterCopy& copy : volume.chapters) {
            cloudMd5 += copy.md5;
        }
    }
    QCOMPARE(cloudMd5, failing ? QString() : md5Of(text));
    // The one book on file is the upload's.
    const QStringList filed = filedBooks(program.user);
    QCOMPARE(filed.size(), 1);
    QVERIFY2(filed.constFirst().startsWith(name + QLatin1Char('|')), qPrintable(filed.join(QLatin1Char('\n'))));
}

// The TXT import holds the end: once its book shows (held there by the test until the
// signal's toast), or while its file is still read (a pipe the test writes once the toast
// showed), there also after a closed terminal's SIGHUP and then SIGTERM (one toast). Every
// chapter is there at the end and the import's mark is cleared. A file the import refuses
// (in no encoding known) makes no book, and the error log says why, which the toast
// shown as the program ends does not.
void TestProgramParts::endHeldByAnImport(const QString& meanwhile)
{
    HeldEndProgram program(service);
    const QString text = QStringLiteral("夜深了，灯还亮着。");
    QTemporaryDir txtFolder;
    const QString txtPath = txtFolder.filePath(QStringLiteral("长夜.txt"));
    const int txtChapters = 3000;
    QByteArray txt;
    for (int i = 1; i <= txtChapters; ++i) {
        txt += QStringLiteral("第%1章 夜\n%2\n").arg(i).arg(text.repeated(10)).toUtf8();
    }
    const bool reading = !meanwhile.isEmpty();
    const bool refused = meanwhile == QLatin1String("refused");
    std::optional<TxtPipe> pipe;
    // The import waits at its book's showing until the test lets it go.
    struct Gate {
        QSemaphore shown;
        QSemaphore go;
    };
    const auto gate = std::make_shared<Gate>();
    if (reading) {
        pipe.emplace(txtPath);
        QVERIFY(pipe->isMade());
    } else {
        writeBytes(txtPath, txt);
        CreateBookFromTxtThread::setBookShownHook([gate] {
            gate->shown.release();
            static_cast<void>(gate->go.tryAcquire(1, 60000));
        });
    }
    const auto unhook = qScopeGuard([gate] {
        CreateBookFromTxtThread::setBookShownHook({});
        gate->go.release();
    });
    BookListWidget::setFileChooser([&txtPath](QWidget*, BookListWidget::FileAsk, const QString&, const QString&,
                                              const QString&) { return txtPath; });
    const QString holding = QStringLiteral("书籍《长夜》正在导入TXT，完成后程序将自动退出");
    QSharedPointer<OneBook> book;
    const int code = program.run(false, [&](BookListWidget* shelf) {
        shelf->importTxt();
        if (reading) {
            const bool hangup = meanwhile == QLatin1String("hangup");
            QCOMPARE(::kill(::getpid(), hangup ? SIGHUP : SIGTERM), 0);
            QTRY_COMPARE(program.signalsTaken, 1);
            if (hangup) {
                QCOMPARE(::kill(::getpid(), SIGTERM), 0);
                QTRY_COMPARE(program.signalsTaken, 2);
            }
            QCOMPARE(program.toasts.texts.count(holding), 1);
            QVERIFY(shelf->getGroups().constFirst().books.isEmpty());
            QVERIFY(program.window->isVisible());
            QVERIFY(!Utils::isExitApp());
            QVERIFY2(pipe->feed(refused ? QByteArray("abc\xff\x80") : txt), "the import never opened its file");
            return;
        }
        QVERIFY2(QTest::qWaitFor([&gate] { return gate->shown.tryAcquire(); }, 60000),
                 "the import never reported its book");
        QTRY_VERIFY2_WITH_TIMEOUT(!shelf->getGroups().constFirst().books.isEmpty(),
                                  "the imported book never showed on the shelf", 20000);
        book = shelf->getGroups().constFirst().books.constFirst();
        QVERIFY(book->getItemData().busy);
        QCOMPARE(::kill(::getpid(), SIGTERM), 0);
        QTRY_COMPARE(program.toasts.texts.count(holding), 1);
        QVERIFY(program.window->isVisible());
        QVERIFY(book->getItemData().busy);
        gate->go.release();
    });
    QVERIFY2(code == 0, HeldEndProgram::why(code));
    QVERIFY(!book || !book->getItemData().busy);
    if (refused) {
        QCOMPARE(program.atTheEnd.books, QStringList());
        QCOMPARE(program.toasts.texts.count(holding), 1);
        QCOMPARE(filedBooks(program.user), QStringList());
        const QString reason = QStringLiteral("文件编码无法识别");
        QVERIFY(program.toasts.texts.contains(QStringLiteral("导入TXT失败：") + reason));
        QStringList logged;
        const QDir logs(LogFile::folderPath());
        for (const QString& name : logs.entryList({QStringLiteral("error-*.log")}, QDir::Files)) {
            QFile log(logs.filePath(name));
            QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
            for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
                if (line.startsWith(QStringLiteral("WARN ")) && line.contains(txtPath)) {
                    logged << line;
                }
            }
        }
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.constFirst().endsWith(QStringLiteral("CreateBookFromTxtThread::run: no book made from ") + txtPath
                                              + QStringLiteral(": ") + reason),
                 qPrintable(logged.constFirst()));
        return;
    }
    QCOMPARE(program.atTheEnd.books, QStringList{QStringLiteral("长夜")});
    QCOMPARE(program.atTheEnd.busy, QStringList());
    QCOMPARE(program.toasts.texts.count(holding), 1);
    // One book, whole and no longer marked as an import left unfinished.
    const QStringList filed = filedBooks(program.user);
    QCOMPARE(filed.size(), 1);
    const QStringList parts = filed.constFirst().split(QLatin1Char('|'));
    QCOMPARE(parts.constFirst(), QStringLiteral("长夜"));
    QVERIFY(!parts.contains(QStringLiteral("unfinished")));
    // "第N章 夜=" and its text (the last chapter also holds the file's last line end).
    QSet<QString> chapters;
    const QString chapterText = text.repeated(10) + QLatin1Char('\n');
    for (const QString& part : parts) {
        const qsizetype at = part.indexOf(QLatin1Char('='));
        if (at > 0 && part.left(at).endsWith(QStringLiteral(" 夜")) && part.mid(at + 1).startsWith(chapterText)) {
            chapters.insert(part.left(at));
        }
    }
    QCOMPARE(chapters.size(), txtChapters);
}

// A 云端同步 run of books in the cloud only holds the end until every book it queued is
// pulled whole; none is pushed.
void TestProgramParts::endHeldByAWholeShelfRun()
{
    HeldEndProgram program(service);
    const QString text = QStringLiteral("夜深了，灯还亮着。");
    const QStringList shelfNames{QStringLiteral("云上一"), QStringLiteral("云上二"), QStringLiteral("云上三")};
    QVERIFY2(cloudOnlyBooks(program.user, shelfNames, text), "the books in the cloud could not be made");
    Fault held = Fault::hold();
    held.times = 1;
    service.addFault(QStringLiteral("cloud/action/getUserChapText"), held);
    const QString holding = QStringLiteral("正在云端同步全部书籍，完成后程序将自动退出");
    bool signalled = false;
    const int code = program.run(false, [&](BookListWidget* shelf) {
        // Steps every 10 ms, also inside the run's nested waits: the signal once the run's
        // first text waits for the service, the text let go once the window said what the
        // end waits for. The timer goes with the shelf.
        auto* step = new QTimer(shelf);
        connect(step, &QTimer::timeout, shelf, HeldEndProgram::orEnd([&] {
            if (!signalled && service.heldCount() == 1) {
                signalled = true;
                QCOMPARE(::kill(::getpid(), SIGTERM), 0);
            } else if (signalled && program.toasts.texts.count(holding) == 1 && service.heldCount() == 1) {
                QVERIFY(program.window->isVisible());
                QVERIFY(!Utils::isExitApp());
                QCOMPARE(service.releaseHeld(), 1);
            }
        }));
        step->start(10);
        shelf->syncCloud();
    });
    QVERIFY2(code == 0, HeldEndProgram::why(code));
    QVERIFY(signalled);
    // Each book pulled whole before the end, none pushed.
    QStringList whole;
    for (const QString& bookName : shelfNames) {
        whole << QStringLiteral("%1|第1章=%2|序章=").arg(bookName, bookName + text);
    }
    whole.sort();
    QCOMPARE(filedBooks(program.user), whole);
    QStringList shown = shelfNames;
    shown.sort();
    QCOMPARE(program.atTheEnd.books, shown);
    QCOMPARE(program.atTheEnd.busy, QStringList());
    QCOMPARE(program.toasts.texts.count(holding), 1);
}

void TestProgramParts::endAfterTypingStoresTheVersion_data()
{
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("SIGTERM") << true;
    QTest::newRow("window closed") << false;
}

// Text typed right before the program ends is stored by the end, and so is the history
// version that store takes, though its writer can write it only once the event loop's
// cleanup has deleted the main window and the pages that hold the book (another connection
// holds the file's write lock until then): the book stays open for the version, and the
// program (a child, run as "--end-after-typing") ends with 0.
void TestProgramParts::endAfterTypingStoresTheVersion()
{
    QFETCH(bool, bySignal);
    useTestKey();
    const qint64 user =
        service.state().addUser(QStringLiteral("typing%1@gavro.test").arg(int(bySignal)), QStringLiteral("pw"));
    CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}});
    QString file;
    {
        const QSharedPointer<OneBook> made =
            bookWithChapter(user, QStringLiteral("长夜"), QStringLiteral("夜深了，灯还亮着。"));
        QVERIFY(made);
        file = made->getFile()->fileName();
        BookManager::closeBook(made);
    }
    QProcess child;
    endWithThisProcess(child, SIGKILL);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-after-typing"),
                                                          bySignal ? QStringLiteral("signal") : QStringLiteral("close")});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QStringList said;
    const auto saidOrEnded = [&child, &said](const QString& line) {
        while (child.canReadLine()) {
            said << QString::fromUtf8(child.readLine()).trimmed();
        }
        return said.contains(line) || child.state() == QProcess::NotRunning;
    };
    QVERIFY(QTest::qWaitFor([&] { return saidOrEnded(QStringLiteral("stored")); }, 60000));
    QVERIFY2(said.contains(QStringLiteral("stored")), "the end stored no text");
    // Taken before the writer starts and let go once the end's cleanup is over: the writer
    // waits for it inside its statement, while the program's reads of the file go on.
    const QString holding = QStringLiteral("endAfterTyping");
    const auto dropHolder = qScopeGuard([&holding] { QSqlDatabase::removeDatabase(holding); });
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holding);
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery lock(holder);
        QVERIFY2(lock.exec(QStringLiteral("begin immediate")), qPrintable(lock.lastError().text()));
        child.write("held\n");
        const bool ended = QTest::qWaitFor([&] { return saidOrEnded(QStringLiteral("ended")); }, 60000);
        QVERIFY(lock.exec(QStringLiteral("rollback")));
        QVERIFY2(ended && said.contains(QStringLiteral("ended")), "the program's event loop never ended");
    }
    QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 60000);
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(file));
    QVERIFY(book);
    const auto close = qScopeGuard([&book] { BookManager::closeBook(book); });
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    const QString stored = storedText(book, chapter->id().toLongLong());
    QVERIFY2(stored.contains(typedAtTheEnd()), qPrintable(stored));
    QCOMPARE(historyTexts(*chapter).value(0), stored);
}

namespace {

// "--killed-after-a-batch <user> <senders> <per sender> <larger> <newest first>": the end of
// the program with unread chats of the user queued: first larger chats from
// killedLargerSender, then per sender chats from each of the senders in turn, the k-th of
// sender p reading "p-k", each written a second after the one before, listed in that order
// or (newest first 1) the other way round; killed (SIGKILL) once the first batch is in,
// while the rest still waits.
int killedAfterABatch(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Where the test keeps its chats, logging as the program does.
    QCoreApplication::setApplicationName(QStringLiteral("gavrowrite"));
    qInstallMessageHandler(customMessageHandler);
    const qint64 user = QString::fromLatin1(argv[2]).toLongLong();
    const int senders = QString::fromLatin1(argv[3]).toInt();
    const int perSender = QString::fromLatin1(argv[4]).toInt();
    const int larger = QString::fromLatin1(argv[5]).toInt();
    const bool newestFirst = QString::fromLatin1(argv[6]).toInt() != 0;
    const int chats = larger + senders * perSender;
    const qint64 firstSender = 700000;
    const qint64 firstMs = QDateTime::currentMSecsSinceEpoch() - qint64(chats) * 1000;
    QList<ChatMsg> unread;
    const auto add = [&](qint64 sender, int k) {
        unread << unreadChat(sender, user, k, firstMs + unread.size() * 1000);
    };
    for (int k = 0; k < larger; ++k) {
        add(killedLargerSender, k);
    }
    for (int i = 0; i < senders * perSender; ++i) {
        add(firstSender + i % senders, i / senders);
    }
    if (newestFirst) {
        std::reverse(unread.begin(), unread.end());
    }
    ChatFiler* filer = ChatFiler::getInstance();
    QObject::connect(filer, &ChatFiler::progressed, &app, [filer, user, chats] {
        if (filer->pendingCount(user) < chats) {
            ::kill(::getpid(), SIGKILL);
        }
    });
    filer->queueChats(user, unread);
    filer->finish(0);
    return 0;
}

// "--end-after-typing <signal|close>": the program set up as main() does, its main window
// shown for the user the settings hold signed in, who opens the shelf's one book in its
// writing page; once the first chapter's text shows, typedAtTheEnd() is typed and the
// program ended in the same turn of the event loop (a save starts 400 ms after typing): by
// SIGTERM, the text typed as the signal is taken, or by the close of the main window. The
// end's store, once done, says "stored" on the output and waits for a line on the input
// before its completion goes on to the history version; "ended" once the event loop has
// ended, its cleanup having deleted the main window.
int endAfterTyping(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gavrowrite"));
    setUpProgramParts(app);
    QPointer<ChapterEdit> editor;
    const auto type = [&editor] {
        ChapterSaver* saver = editor->saver();
        QObject::connect(
            saver, &ChapterSaver::onTextCountAdd, saver,
            [] {
                std::fputs("stored\n", stdout);
                std::fflush(stdout);
                char line[16];
                static_cast<void>(std::fgets(line, sizeof line, stdin));
            },
            Qt::SingleShotConnection);
        imeCommit(editor, typedAtTheEnd());
    };
    const EndSignals endSignals([&type] {
        type();
        CloseCheck::endUnasked();
    });
    const QPointer<MainWindow> window = new MainWindow(nullptr);
    window->show();
    const bool bySignal = qstrcmp(argv[2], "signal") == 0;
    QTimer::singleShot(0, &app, [&] {
        BookListWidget* shelf = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    return (shelf = window->findChild<BookListWidget*>()) && !shelf->getGroups().isEmpty()
                           && !shelf->getGroups().constFirst().books.isEmpty();
                },
                20000)) {
            QCoreApplication::exit(1);
            return;
        }
        {
            QSharedPointer<OneBook> book = shelf->getGroups().constFirst().books.constFirst();
            Bus::post<EVENT_OPEN_BOOK>(book);
            auto* page = window->findChild<EditPage*>();
            page->onOpenChapter(book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0));
            editor = page->getEditWidgets().value(0)->selectChapterEdit();
        }
        if (!editor || !QTest::qWaitFor([&editor] { return !editor->toPlainText().isEmpty(); }, 20000)) {
            QCoreApplication::exit(1);
            return;
        }
        if (bySignal) {
            ::kill(::getpid(), SIGTERM);
        } else {
            type();
            window->close();
        }
    });
    const int code = QCoreApplication::exec();
    std::fputs("ended\n", stdout);
    std::fflush(stdout);
    finishProgramParts();
    CloudUtil::releaseDefault();
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--end-after-typing") == 0) {
        return endAfterTyping(argc, argv);
    }
    if (argc == 7 && qstrcmp(argv[1], "--killed-after-a-batch") == 0) {
        return killedAfterABatch(argc, argv);
    }
    // As QTEST_MAIN sets it up.
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestProgramParts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programparts.moc"
