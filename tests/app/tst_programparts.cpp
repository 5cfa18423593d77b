#include "tests/editor/editortest.h"
#include "servicedouble.h"

#include "app/programparts.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "pksession/pkutil.h"
#include "shell/loadingdialog.h"
#include "shell/shellpages.h"
#include "social/chatfiler.h"
#include "social/messagecentre.h"
#include "store/chat/chatmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

// The texts stored in user's conversation with peer (its time divider aside).
int storedTexts(qint64 user, qint64 peer)
{
    int texts = 0;
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        texts += chat->toUserId() == peer ? int(chat->getChatContents(QDateTime()).size()) - 1 : 0;
    }
    return texts;
}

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

private:
    ServiceDouble service;
};

void TestProgramParts::initTestCase()
{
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
    QTest::addColumn<int>("answerMs");
    QTest::addColumn<int>("stored");
    QTest::newRow("answer within the bound") << 800 << 5;
    QTest::newRow("answer held past the bound") << 9000 << 0;
}

// The program ends (the main window and its message centre gone) while the unread chats'
// answer is on its way: the end waits for it under a note, at most its bound, and stores
// every chat that came, which the service counts as read.
void TestProgramParts::endWaitsForUnreadChatsUnderANote()
{
    QFETCH(int, answerMs);
    QFETCH(int, stored);
    const QString tag = QString::number(answerMs);
    const qint64 user = service.state().addUser(QStringLiteral("end%1@gavro.test").arg(tag), QStringLiteral("pw"));
    const qint64 peer = service.state().addUser(QStringLiteral("peer%1@gavro.test").arg(tag), QStringLiteral("pw"));
    for (int i = 0; i < 5; ++i) {
        service.state().social.addChat(peer, user, 0, QStringLiteral("第%1条").arg(i));
    }
    service.addFault(QStringLiteral("push/chat/getUserChats"), Fault::delay(answerMs));
    CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}});
    delete new MessageCentre;
    QStringList notes;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&notes] {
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
    // A coarse timer of the bound's length fires up to a quarter second early where a full
    // second of the monotonic clock lies that close before its time: the end starts just
    // after one.
    QElapsedTimer ending;
    ending.start();
    QThread::msleep(quint64((1080 - ending.msecsSinceReference() % 1000) % 1000));
    ending.start();
    finishProgramParts();
    const qint64 endedMs = ending.elapsed();
    watch.stop();
    service.clearFaults();
    QVERIFY2(endedMs < ChatFiler::QUIT_WAIT_MS + 2000, qPrintable(QString::number(endedMs)));
    QCOMPARE(notes, QStringList{QStringLiteral("正在保存未读聊天…")});
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<LoadingDialog*>(top) || !top->isVisible());
    }
    QCOMPARE(storedTexts(user, peer), stored);
    // The answer that came late is filed before the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!ChatFiler::getInstance()->busy(), 10000);
}

QTEST_MAIN(TestProgramParts)
#include "tst_programparts.moc"
