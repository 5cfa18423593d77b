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
#include "social/messagecentre.h"
#include "store/chat/chatmanager.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

// The program's parts put together as main() does: what one module hands to another only
// through that wiring.
class TestProgramParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedWordsCountInThePkRoom();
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

// The program ends (the main window and its message centre gone) while the unread chats'
// answer is on its way: the end waits for it under a note and stores every chat, which the
// service counts as read.
void TestProgramParts::endWaitsForUnreadChatsUnderANote()
{
    const qint64 user = service.state().addUser(QStringLiteral("end@gavro.test"), QStringLiteral("pw"));
    const qint64 peer = service.state().addUser(QStringLiteral("peer@gavro.test"), QStringLiteral("pw"));
    for (int i = 0; i < 5; ++i) {
        service.state().social.addChat(peer, user, 0, QStringLiteral("第%1条").arg(i));
    }
    service.addFault(QStringLiteral("push/chat/getUserChats"), Fault::delay(800));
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
    finishProgramParts();
    watch.stop();
    service.clearFaults();
    QCOMPARE(notes, QStringList{QStringLiteral("正在保存未读聊天…")});
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QVERIFY(!qobject_cast<LoadingDialog*>(top) || !top->isVisible());
    }
    int texts = 0;
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(user)) {
        texts += chat->toUserId() == peer ? int(chat->getChatContents(QDateTime()).size()) - 1 : 0;
    }
    QCOMPARE(texts, 5);
}

QTEST_MAIN(TestProgramParts)
#include "tst_programparts.moc"
