#include "editortest.h"

#include "editor/chapteredit.h"
#include "editor/chaptersavejob.h"
#include "editor/chaptersaver.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>

// The program killed (kill -9) while the author types: the reopened book holds the text
// of the last save that completed, or a later one, and never a text that was not typed.
// The typing runs in a child process, this executable started with GV_TYPING_CHILD set.
class TestTypingCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileTyping();
};

namespace {

const QString TYPED = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜");

// The child: opens the chapter, commits one character through the input method every
// 125 ms and reports on standard output "saved <length>" each time a save stored the text,
// with the length of the text that save stored. Typing during a save changes the save
// status too, so the report follows the save itself, not the status.
int runTypingChild()
{
    const QStringList args = qEnvironmentVariable("GV_TYPING_CHILD").split(QLatin1Char('|'));
    const QSharedPointer<OneBook> book = BookManager::openOneBook(QFile(args.value(0)));
    const QSharedPointer<OneSubsection> volume = book ? book->getCacheSubs(false).value(1) : nullptr;
    const QSharedPointer<OneChapter> chapter = volume ? volume->findChapterById(args.value(1).toLongLong()) : nullptr;
    if (!chapter) {
        return 3;
    }
    ChapterEdit editor(chapter, nullptr);
    editor.show();
    QObject::connect(editor.saver(), &ChapterSaver::onSaveFinished, &editor,
                     [](const ChapterSaveJob& job, const ChapterSaveResult& result) {
                         if (result.stored) {
                             std::printf("saved %d\n", int(job.text.size()));
                             std::fflush(stdout);
                         }
                     });
    int typed = 0;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, &editor, [&] {
        imeCommit(&editor, TYPED.at(typed++ % TYPED.size()));
    });
    typing.start(125);
    return QApplication::exec();
}

} // namespace

void TestTypingCrash::killedWhileTyping()
{
    loginTestUser(false);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    const qint64 chapterId = chapter->id().toLongLong();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GV_TYPING_CHILD"), book->getFile()->fileName() + "|" + QString::number(chapterId));
    child.setProcessEnvironment(environment);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());

    // Kill it in the middle of typing, once three saves completed.
    int saved = 0;
    int lastSaved = 0;
    QString pending;
    while (saved < 3) {
        QVERIFY2(child.waitForReadyRead(10000), "the typing child reported no saves");
        pending += QString::fromUtf8(child.readAllStandardOutput());
        while (pending.contains(QLatin1Char('\n'))) {
            const QString line = pending.section(QLatin1Char('\n'), 0, 0);
            pending = pending.section(QLatin1Char('\n'), 1);
            if (line.startsWith(QLatin1String("saved "))) {
                lastSaved = line.mid(6).toInt();
                ++saved;
            }
        }
    }
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Reopened, as the next start of the program would.
    const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(book->getFile()->fileName()));
    QVERIFY(reopened);
    const QString text = storedText(reopened, chapterId);
    const QString indent = QStringLiteral("\u3000\u3000");
    QVERIFY2(text.startsWith(indent), qPrintable(text));
    const QString typed = text.mid(indent.size());
    QVERIFY2(TYPED.startsWith(typed), qPrintable(text));
    QVERIFY2(text.size() >= lastSaved, qPrintable(QStringLiteral("%1 < %2").arg(text.size()).arg(lastSaved)));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("GV_TYPING_CHILD")) {
        return runTypingChild();
    }
    TestTypingCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_typingcrash.moc"
