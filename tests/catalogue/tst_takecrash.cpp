#include "cataloguetest.h"

#include "catalogue/fulltextsearch.h"
#include "store/transutil.h"
#include "tests/editor/editortest.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// The program killed (kill -9) when a take has written everything and not yet committed:
// the reopened book holds the text it had, its history as it was and the row's figures of
// that text, and the same take tried again stores its text once, keeping the replaced one.
// The take runs in a child process, this executable started with GV_TAKE_CHILD set; it
// says "written" once the take's statements are done and waits there to be killed.
class TestTakeCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedBeforeTheCommit_data();
    void killedBeforeTheCommit();
};

namespace {

enum Take { Restore, ReplaceAll };

const QString STORED = QStringLiteral("本地的文字");
const QString EARLIER = QStringLiteral("早先的写法");

// Runs take over the chapter; empty on success, else why not.
QString runTake(Take take, const QSharedPointer<OneChapter>& chapter)
{
    if (take == Restore) {
        return restoreVersionOf(chapter, EARLIER);
    }
    FullTextFindItem row;
    row.chapter = chapter;
    row.title = QStringLiteral("序章");
    return FullTextSearch::replaceAll({row}, QStringLiteral("的"), QStringLiteral("之")).allDone()
               ? QString()
               : QStringLiteral("not replaced");
}

QString takenText(Take take)
{
    return take == Restore ? EARLIER : QString(STORED).replace(QStringLiteral("的"), QStringLiteral("之"));
}

int runTakeChild()
{
    const QStringList args = qEnvironmentVariable("GV_TAKE_CHILD").split(QLatin1Char('|'));
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(args.value(0)));
    const QSharedPointer<OneSubsection> volume = book ? book->getCacheSubs(false).value(1) : nullptr;
    const QSharedPointer<OneChapter> chapter = volume ? volume->findChapterById(args.value(1).toLongLong()) : nullptr;
    if (!chapter) {
        return 3;
    }
    TransUtil::transaction(book->getMaster().file, [&] {
        const QString failure = runTake(Take(args.value(2).toInt()), chapter);
        std::printf("%s\n", failure.isEmpty() ? "written" : qPrintable(failure));
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    });
    return 4;
}

} // namespace

Q_DECLARE_METATYPE(Take)

void TestTakeCrash::killedBeforeTheCommit_data()
{
    QTest::addColumn<Take>("take");
    QTest::newRow("restore") << Restore;
    QTest::newRow("replace all") << ReplaceAll;
}

void TestTakeCrash::killedBeforeTheCommit()
{
    QFETCH(Take, take);
    loginTestUser(false);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    const qint64 chapterId = chapter->id().toLongLong();
    QVERIFY(chapter->setText(STORED, QVariant(), QDateTime()));
    QVERIFY(chapter->saveHistory(EARLIER, QVariant(), OneChapter::DEFAULT_MAX_HISTORY_COUNT));
    const QString file = book->getFile()->fileName();
    const QStringList figures = rawSql(file, QStringLiteral("select md5, count, textUpdatedAt from GvChapter where id = %1")
                                                 .arg(chapterId));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GV_TAKE_CHILD"),
                       QStringLiteral("%1|%2|%3").arg(file).arg(chapterId).arg(int(take)));
    child.setProcessEnvironment(environment);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForReadyRead(30000), "the child did not say its take was written");
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("written"));
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // As the next start of the program finds the file.
    const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(file));
    QVERIFY(reopened);
    const QSharedPointer<OneChapter> found = reopened->getCacheSubs(false).value(1)->findChapterById(chapterId);
    QVERIFY(found);
    QCOMPARE(storedText(reopened, chapterId), STORED);
    QCOMPARE(historyTexts(*found), QStringList{EARLIER});
    QCOMPARE(rawSql(file, QStringLiteral("select md5, count, textUpdatedAt from GvChapter where id = %1").arg(chapterId)),
             figures);

    QCOMPARE(runTake(take, found), QString());
    QCOMPARE(storedText(reopened, chapterId), takenText(take));
    QVERIFY(historyTexts(*found).contains(STORED));
    QCOMPARE(historyTexts(*found).count(STORED), 1);
    const QString rows = QStringLiteral("select c.md5 = t.md5 and c.count = t.count from GvChapter c join GvText t on "
                                        "t.id = c.textId where c.id = %1")
                             .arg(chapterId);
    QCOMPARE(rawSql(file, rows), QStringList{QStringLiteral("1")});
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("GV_TAKE_CHILD")) {
        return runTakeChild();
    }
    TestTakeCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_takecrash.moc"
