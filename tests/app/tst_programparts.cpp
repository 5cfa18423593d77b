#include "tests/editor/editortest.h"
#include "servicedouble.h"

#include "app/programparts.h"
#include "editor/chapteredit.h"
#include "editor/chaptersaver.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "pksession/pkutil.h"
#include "shell/shellpages.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QThreadPool>

// The program's parts put together as main() does: what one module hands to another only
// through that wiring.
class TestProgramParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedWordsCountInThePkRoom();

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

QTEST_MAIN(TestProgramParts)
#include "tst_programparts.moc"
