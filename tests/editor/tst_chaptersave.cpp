#include "editortest.h"

#include "editor/chapterbackup.h"
#include "editor/chapteredit.h"
#include "editor/chaptersavejob.h"
#include "editor/chaptersaver.h"
#include "tests/widgets/textrecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// The chapter editor's saving: what the save cycle (ChapterSaver, driven here directly
// over a text of the test's) brings to the book file, records.db and the backup folder and
// reports, that no typed text is lost on the way, and what the editor over it shows.
class TestChapterSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstShow_data();
    void firstShow();
    void saveRoad();
    void outlineSelection();
    void counting_data();
    void counting();
    void storeFailure();
    void changeDuringSave_data();
    void changeDuringSave();
    void reloadSkips_data();
    void reloadSkips();
    void reloadKeepsUnsavedText();
    void newerTextWins();
    void charactersKept_data();
    void charactersKept();
    void selectionCount();
    void historyVersions_data();
    void historyVersions();
    void longChapter();
    void closedEditorSaves_data();
    void closedEditorSaves();
    void closedEditorReportsFailure_data();
    void closedEditorReportsFailure();
    void flushSave();
    void userTakenAtSave();
    void lineHeights_data();
    void lineHeights();
    void backupPath_data();
    void backupPath();
    void backupsArePrivate();

private:
    // The editor over the chapter, shown (which loads the text).
    ChapterEdit* open(const QSharedPointer<OneChapter>& target);
    // A saver over the chapter's stored text, held in text (the cursor at its end).
    ChapterSaver* openSaver(const QSharedPointer<OneChapter>& target);
    // Replaces the last removed characters of text by added, through the input method or not.
    void type(const QString& added, bool typed = true, int removed = 0);
    // Stores text as the chapter's text with the cursor position, as an earlier session did.
    void storeText(const QString& text, int selection);
    // The same chapter as a second object, as another writer (search, sync) holds it.
    QSharedPointer<OneChapter> otherObject() const;
    // Moves the book's GvText table away (the store fails) or back.
    void breakTextTable(bool broken);
    // The history versions of the chapter, as texts, newest first.
    QStringList historyTexts() const;
    // The notices (toasts) shown since the test function began.
    QStringList notices() const { return toasts->texts; }
    QString backupFile() const;
    QString bookFile() const { return book->getFile()->fileName(); }

    QSharedPointer<OneBook> book;
    QSharedPointer<OneSubsection> volume;
    QSharedPointer<OneChapter> chapter;
    qint64 chapterId = 0;
    // The window the editors live in; the active window.
    QWidget host;
    QPointer<ChapterEdit> editor;
    QString text;
    std::unique_ptr<ChapterSaver> saver;
    std::unique_ptr<ToastWatcher> toasts;
};

void TestChapterSave::initTestCase()
{
    loginTestUser(false);
    host.resize(800, 600);
    host.show();
}

void TestChapterSave::init()
{
    book = makeFixtureBook();
    QVERIFY(book);
    volume = book->getCacheSubs(false).value(1);
    QVERIFY(volume);
    chapter = volume->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    QCOMPARE(chapter->name(), QStringLiteral("序章"));
    chapterId = chapter->id().toLongLong();
    toasts = std::make_unique<ToastWatcher>();
    host.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &host);
}

void TestChapterSave::cleanup()
{
    delete editor;
    saver.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    qDeleteAll(host.findChildren<ToastDialog*>());
    toasts.reset();
    chapter.reset();
    volume.reset();
    book.reset();
    loginTestUser(false);
}

ChapterEdit* TestChapterSave::open(const QSharedPointer<OneChapter>& target)
{
    editor = new ChapterEdit(target, &host);
    editor->setGeometry(0, 0, 600, 400);
    editor->show();
    return editor;
}

ChapterSaver* TestChapterSave::openSaver(const QSharedPointer<OneChapter>& target)
{
    text = target->getText();
    saver = std::make_unique<ChapterSaver>(
        target, [this] { return ChapterSaver::Snapshot{text, int(text.size())}; }, nullptr);
    saver->takeGeneration();
    return saver.get();
}

void TestChapterSave::type(const QString& added, bool typed, int removed)
{
    text = text.left(text.size() - removed) + added;
    if (typed) {
        saver->noteTypedInput();
    }
    saver->textChanged(removed, int(added.size()));
}

void TestChapterSave::storeText(const QString& text, int selection)
{
    QVERIFY(chapter->setText(text, QVariant(), QDateTime()));
    chapter->setSelection(selection);
}

QSharedPointer<OneChapter> TestChapterSave::otherObject() const
{
    return volume->getChapters().value(0);
}

void TestChapterSave::breakTextTable(bool broken)
{
    rawSql(bookFile(), broken ? QStringLiteral("alter table GvText rename to GvTextAway")
                              : QStringLiteral("alter table GvTextAway rename to GvText"));
}

QStringList TestChapterSave::historyTexts() const
{
    QStringList texts;
    for (const QSharedPointer<GvText>& version : chapter->getAllHistory()) {
        texts << OneChapter::bytesToText(version->text());
    }
    return texts;
}

QString TestChapterSave::backupFile() const
{
    return Constants::getBackupsPath() + QStringLiteral("/7/测试书/第1卷/序章.txt");
}

using Status = ChapterSaver::Status;

// Consecutive repeats dropped: a change reports Unsaved once per document change.
static QList<Status> statuses(const QSignalSpy& spy)
{
    QList<Status> out;
    for (const QList<QVariant>& call : spy) {
        const auto status = call.first().value<Status>();
        if (out.isEmpty() || out.last() != status) {
            out << status;
        }
    }
    return out;
}

static QList<qlonglong> counts(const QSignalSpy& spy)
{
    QList<qlonglong> out;
    for (const QList<QVariant>& call : spy) {
        out << call.first().toLongLong();
    }
    return out;
}

void TestChapterSave::firstShow_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("cursor");
    QTest::newRow("stored text") << "abc" << 2 << "abc" << 2;
    QTest::newRow("empty chapter") << "" << 0 << "\u3000\u3000" << 2;
    QTest::newRow("position beyond the text") << "abc" << 99 << "abc" << 3;
}

void TestChapterSave::firstShow()
{
    QFETCH(QString, stored);
    QFETCH(int, selection);
    QFETCH(QString, shown);
    QFETCH(int, cursor);
    if (!stored.isEmpty()) {
        storeText(stored, selection);
    }
    const QString md5 = chapterCell(book, "md5", chapterId);
    const QString time = chapterCell(book, "textUpdatedAt", chapterId);
    ChapterEdit edit(chapter, nullptr);
    QSignalSpy status(edit.saver(), &ChapterSaver::onSaveAvailable);
    edit.show();
    QCOMPARE(edit.toPlainText(), shown);
    QCOMPARE(edit.textCursor().position(), cursor);
    QCOMPARE(edit.saver()->getSaveStatus(), Status::Saved);
    QVERIFY(!edit.document()->isModified());
    QCoreApplication::processEvents();
    QVERIFY(status.isEmpty());
    QCOMPARE(chapterCell(book, "md5", chapterId), md5);
    QCOMPARE(chapterCell(book, "textUpdatedAt", chapterId), time);
}

// Input-method typing to the book file, the writing record, the book's messages and the
// backup file.
void TestChapterSave::saveRoad()
{
    QVERIFY(book->setFeePrice(0.5f));
    const QStringList recordsBefore = writeRecords();
    openSaver(chapter);
    QSignalSpy status(saver.get(), &ChapterSaver::onSaveAvailable);
    QSignalSpy added(saver.get(), &ChapterSaver::onTextCountAdd);

    type(QStringLiteral("你好"));
    QCOMPARE(saver->getSaveStatus(), Status::Unsaved);
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);

    QCOMPARE(statuses(status), (QList<Status>{Status::Unsaved, Status::Saving, Status::Saved}));
    QCOMPARE(counts(added), QList<qlonglong>{2});
    QCOMPARE(storedText(book, chapterId), text);
    QCOMPARE(chapterCell(book, "count", chapterId), QStringLiteral("2"));
    const QDateTime textTime = QDateTime::fromString(chapterCell(book, "textUpdatedAt", chapterId), Qt::ISODateWithMs);
    QVERIFY(qAbs(textTime.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(chapterCell(book, "selection", chapterId), QStringLiteral("2"));
    QCOMPARE(writeRecords().mid(recordsBefore.size()), QStringList{"7|2|1|0"});
    QCOMPARE(rawSql(recordsFile(), QStringLiteral("select useTime <= 5000 and useTime >= 0 from WriteRecord "
                                                  "order by id desc limit 1")),
             QStringList{"1"});
    QCOMPARE(bookMessage(book, "selectType"), QStringLiteral("0"));
    QCOMPARE(bookMessage(book, "selectSub"), volume->id().toString());
    QCOMPARE(bookMessage(book, "selectChap"), QString::number(chapterId));
    QCOMPARE(bookMessage(book, "progress"), QStringLiteral("序章"));
    const QDateTime updated = QDateTime::fromString(bookMessage(book, "updatedAt"), Qt::ISODateWithMs);
    QVERIFY2(qAbs(updated.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(bookMessage(book, "updatedAt")));
    QCOMPARE(fileText(backupFile()), text);
    QVERIFY(notices().isEmpty());
}

void TestChapterSave::outlineSelection()
{
    const QSharedPointer<OneChapter> outline = book->getOutlineSub()->getCacheChapters(false).value(0);
    QVERIFY(outline);
    openSaver(outline);
    type(QStringLiteral("纲"));
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);
    QCOMPARE(bookMessage(book, "selectType"), QStringLiteral("1"));
    QCOMPARE(bookMessage(book, "selectOutline"), outline->id().toString());
}

// The words a save counts: the change of the stored count when it held input-method
// input and is at most 15 words; a writing record only for a positive count.
void TestChapterSave::counting_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<int>("difference");
    QTest::addColumn<qlonglong>("counted");
    for (const bool typed : {true, false}) {
        for (const int difference : {-5, 0, 15, 16}) {
            const qlonglong counted = typed && difference != 16 ? difference : 0;
            QTest::addRow("%s %d", typed ? "typed" : "untyped", difference) << typed << difference << counted;
        }
    }
}

void TestChapterSave::counting()
{
    QFETCH(bool, typed);
    QFETCH(int, difference);
    QFETCH(qlonglong, counted);
    const QString start(30, QChar(u'字'));
    storeText(start, 30);
    const QStringList recordsBefore = writeRecords();
    openSaver(chapter);
    QSignalSpy added(saver.get(), &ChapterSaver::onTextCountAdd);

    // A difference of 0 replaces one character by another; -5 deletes five.
    const QString inserted = difference > 0 ? QString(difference, QChar(u'文')) : difference == 0 ? QStringLiteral("文") : QString();
    const int replaced = difference > 0 ? 0 : difference == 0 ? 1 : 5;
    type(inserted, typed, replaced);
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);

    QCOMPARE(counts(added), QList<qlonglong>{counted});
    QCOMPARE(chapterCell(book, "count", chapterId), QString::number(30 + difference));
    const QStringList expected = counted > 0 ? QStringList{QStringLiteral("7|%1|0|0").arg(counted)} : QStringList();
    QCOMPARE(writeRecords().mid(recordsBefore.size()), expected);
}

// A failed store: the clipboard holds the text, a notice tells, no record is written, the
// status stays unsaved; the next change saves and counts the words once.
void TestChapterSave::storeFailure()
{
    const QStringList recordsBefore = writeRecords();
    QGuiApplication::clipboard()->setText(QStringLiteral("用户原来的剪贴板"));
    ChapterEdit* edit = open(chapter);
    QSignalSpy added(edit->saver(), &ChapterSaver::onTextCountAdd);
    breakTextTable(true);

    imeCommit(edit, QStringLiteral("你好"));
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(counts(added), QList<qlonglong>{0});
    QCOMPARE(edit->saver()->getSaveStatus(), Status::Unsaved);
    const QString text = QStringLiteral("\u3000\u3000你好");
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    QCOMPARE(notices().size(), 1);
    const QString notice = notices().value(0);
    QVERIFY2(notice.startsWith(QStringLiteral("保存章节内容失败，")) && notice.contains(QLatin1String("GvText"))
                 && notice.endsWith(QStringLiteral("\n已将章节内容复制到剪贴板")),
             qPrintable(notice));
    QCOMPARE(writeRecords().mid(recordsBefore.size()), QStringList());
    QCOMPARE(fileText(backupFile()), text);

    breakTextTable(false);
    imeCommit(edit, QStringLiteral("！"));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), text + QStringLiteral("！"));
    QCOMPARE(counts(added), (QList<qlonglong>{0, 3}));
    QCOMPARE(writeRecords().mid(recordsBefore.size()), QStringList{"7|3|0|0"});
    QCOMPARE(notices().size(), 1);
}

void TestChapterSave::changeDuringSave_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("then typing on") << "typing";
    QTest::newRow("then saveText()") << "saveText";
    QTest::newRow("then flushSave()") << "flush";
}

// A change while the save runs (held up by another writer's lock), then more typing, the
// save button or a flush: one job at a time, the second starting when the first ended, on
// the generation the first stored; nothing is reloaded and nothing is lost.
void TestChapterSave::changeDuringSave()
{
    QFETCH(QString, then);
    openSaver(chapter);
    QSignalSpy status(saver.get(), &ChapterSaver::onSaveAvailable);
    QSignalSpy added(saver.get(), &ChapterSaver::onTextCountAdd);
    QSignalSpy superseded(saver.get(), &ChapterSaver::onTextSuperseded);
    auto lock = std::make_unique<WriteLockHolder>(bookFile());
    QVERIFY(lock->locked);

    type(QStringLiteral("你"));
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saving);
    type(QStringLiteral("好"));
    QCOMPARE(saver->getSaveStatus(), Status::Unsaved);
    if (then == QLatin1String("flush")) {
        QTimer::singleShot(0, saver.get(), [&lock] { lock.reset(); });
        QVERIFY(saver->flush());
        QCOMPARE(saver->getSaveStatus(), Status::Saved);
    } else {
        if (then == QLatin1String("saveText")) {
            saver->saveText();
            QCOMPARE(saver->getSaveStatus(), Status::Unsaved);
        }
        lock.reset();
        QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);
    }

    QCOMPARE(statuses(status), (QList<Status>{Status::Unsaved, Status::Saving, Status::Unsaved, Status::Saving,
                                              Status::Saved}));
    QCOMPARE(storedText(book, chapterId), QStringLiteral("你好"));
    QCOMPARE(counts(added), (QList<qlonglong>{1, 1}));
    QVERIFY(superseded.isEmpty());
}

void TestChapterSave::reloadSkips_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing typed") << QString();
    QTest::newRow("typed before the save") << QStringLiteral("乙");
}

// After a reload the next save writes nothing and ends at status 0; typing that came
// before that save is stored all the same.
void TestChapterSave::reloadSkips()
{
    storeText(QStringLiteral("旧文"), 2);
    ChapterEdit* edit = open(chapter);
    QSignalSpy added(edit->saver(), &ChapterSaver::onTextCountAdd);
    QVERIFY(otherObject()->setText(QStringLiteral("外部新文"), QVariant(), QDateTime()));
    const QString md5 = chapterCell(book, "md5", chapterId);
    const QString time = chapterCell(book, "textUpdatedAt", chapterId);

    edit->reloadText();
    QCOMPARE(edit->toPlainText(), QStringLiteral("外部新文"));
    QCOMPARE(edit->saver()->getSaveStatus(), Status::Unsaved);
    QFETCH(QString, typed);
    if (!typed.isEmpty()) {
        imeCommit(edit, typed);
        QVERIFY(edit->toPlainText().contains(typed));
    }
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), edit->toPlainText());
    if (typed.isEmpty()) {
        QCOMPARE(chapterCell(book, "md5", chapterId), md5);
        QCOMPARE(chapterCell(book, "textUpdatedAt", chapterId), time);
        QVERIFY(added.isEmpty());
    }
}

// A reload over unsaved typing keeps the typing as a history version.
void TestChapterSave::reloadKeepsUnsavedText()
{
    storeText(QStringLiteral("旧文"), 2);
    ChapterEdit* edit = open(chapter);
    imeCommit(edit, QStringLiteral("甲"));
    QVERIFY(otherObject()->setText(QStringLiteral("外部新文"), QVariant(), QDateTime()));

    edit->reloadText();
    QCOMPARE(edit->toPlainText(), QStringLiteral("外部新文"));
    QTRY_COMPARE(historyTexts(), QStringList{QStringLiteral("旧文甲")});
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), QStringLiteral("外部新文"));
}

// Another writer stores a text and the editor is not told: its save does not overwrite
// that text; the editor shows it and keeps its own as a history version.
void TestChapterSave::newerTextWins()
{
    storeText(QStringLiteral("旧文"), 2);
    ChapterEdit* edit = open(chapter);
    QSignalSpy added(edit->saver(), &ChapterSaver::onTextCountAdd);
    imeCommit(edit, QStringLiteral("甲"));
    QVERIFY(otherObject()->setText(QStringLiteral("外部新文"), QVariant(), QDateTime()));

    QTRY_COMPARE(edit->toPlainText(), QStringLiteral("外部新文"));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), QStringLiteral("外部新文"));
    QTRY_COMPARE(historyTexts(), QStringList{QStringLiteral("旧文甲")});
    QVERIFY(added.isEmpty());

    // From now on the editor's saves build on that text.
    imeCommit(edit, QStringLiteral("乙"));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), edit->toPlainText());
}

void TestChapterSave::charactersKept_data()
{
    QTest::addColumn<QString>("original");
    // "type": a character typed at the end and taken back; "cut", "copy": the first line
    // with its line feed taken by Control+X or C and pasted at the end by Control+V;
    // "paste": Control+V at the end of what another program put on the clipboard.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("clipboard"); // the clipboard's text after the cut or copy, or before the paste
    QTest::addColumn<QString>("kept");      // the text as the editor stores it back
    const auto same = [](const char* name, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(text) << "type" << QString() << QString::fromUtf8(text);
    };
    same("no-break space", "\u3000\u3000甲\u00a0乙 丙");
    same("line separator", "甲\u2028乙\u2028");
    same("surrogate pairs", "甲\U0001F600\U00020000乙\U0001F600");
    same("ideographic spaces, last line feed", "甲\n\n\u3000\u3000乙\n");
    // A line feed, a carriage return (alone or before a line feed) and a paragraph separator
    // all load as a paragraph break; the editor has nothing to tell them apart by, and each
    // comes back as the line feed it shows.
    QTest::newRow("lone carriage return") << "甲\r乙" << "type" << QString() << "甲\n乙";
    QTest::newRow("carriage return, line feed") << "甲\r\n乙\r\n" << "type" << QString() << "甲\n乙\n";
    QTest::newRow("paragraph separator") << "甲\u2029乙" << "type" << QString() << "甲\n乙";
    // The clipboard carries the stored characters: a line moved by cut and paste is stored
    // as it was, no-break spaces and line separators included.
    const QString lines = QStringLiteral("\u3000\u3000甲\u00a0乙\u2028丙\n\u3000\u3000丁\u00a0戊\u2028\n");
    const QString first = QStringLiteral("\u3000\u3000甲\u00a0乙\u2028丙\n");
    QTest::newRow("cut a line, paste it at the end")
        << lines << "cut" << first << QStringLiteral("\u3000\u3000丁\u00a0戊\u2028\n") + first;
    QTest::newRow("copy a line, paste it at the end") << lines << "copy" << first << lines + first;
    const QString outside = QStringLiteral("己\u00a0庚\u2028辛\U0001F600");
    QTest::newRow("paste another program's text") << lines << "paste" << outside << lines + outside;
}

// Typing one character stores the loaded text with that character and nothing else
// changed; taking it back stores the loaded text, byte for byte. What goes through the
// clipboard is stored as it was taken, and counted so.
void TestChapterSave::charactersKept()
{
    QFETCH(QString, original);
    QFETCH(QString, step);
    QFETCH(QString, clipboard);
    QFETCH(QString, kept);
    storeText(original, int(original.size()));
    const QString md5 = chapterCell(book, "md5", chapterId);
    ChapterEdit* edit = open(chapter);
    if (step != QLatin1String("type")) {
        if (step == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(clipboard);
        } else {
            QTextCursor cursor = edit->textCursor();
            cursor.movePosition(QTextCursor::Start);
            cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
            QTest::keyClick(edit, step == QLatin1String("cut") ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        }
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(edit->saver()->flush());
        QCOMPARE(storedText(book, chapterId), kept);
        QCOMPARE(chapterCell(book, "count", chapterId), QString::number(OneChapter::getChineseCount(kept)));
        return;
    }
    edit->moveCursor(QTextCursor::End);
    imeCommit(edit, QStringLiteral("字"));
    QVERIFY(edit->saver()->flush());
    QCOMPARE(storedText(book, chapterId), kept + QStringLiteral("字"));
    QCOMPARE(fileText(backupFile()), kept + QStringLiteral("字"));

    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(edit->saver()->flush());
    QCOMPARE(storedText(book, chapterId), kept);
    if (kept == original) {
        QCOMPARE(chapterCell(book, "md5", chapterId), md5);
    }
}

// The selection's bubble counts the selected characters as the chapter stores them, so a
// whole chapter selected shows the count of the stored word count's bubble.
void TestChapterSave::selectionCount()
{
    const QString stored = QStringLiteral("\u3000\u3000甲\u00a0乙\u2028丙\u00a0\u00a0丁\n\u3000\u3000戊\u2028己");
    storeText(stored, 0);
    ChapterEdit* edit = open(chapter);
    const qint64 count = OneChapter::getChineseCount(stored);
    QVERIFY(edit->saver()->flush());
    QCOMPARE(chapterCell(book, "count", chapterId), QString::number(count));
    QCOMPARE(count, 11);
    edit->selectAll();
    const QStringList painted = TextRecorder::strings(TextRecorder::record(edit->viewport()));
    QVERIFY2(painted.contains(QStringLiteral("选中 11 字")), qPrintable(painted.join(QLatin1Char('|'))));
}

void TestChapterSave::historyVersions_data()
{
    QTest::addColumn<bool>("member");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("changed");
    QTest::addColumn<qint64>("rows");
    QTest::newRow("below the threshold") << false << 1 << 199 << qint64(1);
    QTest::newRow("one version") << false << 1 << 200 << qint64(2);
    QTest::newRow("limit") << false << 10 << 200 << qint64(8);
    QTest::newRow("member limit") << true << 35 << 200 << qint64(32);
}

void TestChapterSave::historyVersions()
{
    QFETCH(bool, member);
    QFETCH(int, saves);
    QFETCH(int, changed);
    QFETCH(qint64, rows);
    loginTestUser(member);
    openSaver(chapter);
    for (int save = 0; save < saves; ++save) {
        type(QString(changed, QChar(u'史')), false);
        saver->saveText();
        QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);
    }
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(textRows(book, chapterId), rows);
    if (rows > 1) {
        QCOMPARE(historyTexts().value(0), text);
    }
}

// Text beyond what a chapter holds: the book keeps the head, the backup all of it, and
// a notice says so at every such save.
void TestChapterSave::longChapter()
{
    ChapterEdit* edit = open(chapter);
    QTextCursor cursor = edit->textCursor();
    cursor.insertText(QString(70000 - 2, QChar(u'长')));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId).size(), OneChapter::MAX_CHAPTER_LENGTH);
    QCOMPARE(chapterCell(book, "count", chapterId), QStringLiteral("69998"));
    QCOMPARE(fileText(backupFile()).size(), 70000);
    QCOMPARE(notices().size(), 1);
    QVERIFY2(notices().value(0).contains(QStringLiteral("60000")) && notices().value(0).contains(backupFile()),
             qPrintable(notices().value(0)));

    imeCommit(edit, QStringLiteral("再"));
    QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saved);
    QCOMPARE(notices().size(), 2);
}

void TestChapterSave::closedEditorSaves_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("closed while unsaved") << false;
    QTest::newRow("closed while a save runs, with more typed") << true;
}

// An editor closed before its typing was stored leaves it to its saver, which stores and
// counts it, after the save that runs (if any) ended.
void TestChapterSave::closedEditorSaves()
{
    QFETCH(bool, saving);
    const QStringList recordsBefore = writeRecords();
    ChapterEdit* edit = open(chapter);
    auto lock = std::make_unique<WriteLockHolder>(bookFile());
    QVERIFY(lock->locked);
    imeCommit(edit, QStringLiteral("你"));
    if (saving) {
        QTRY_COMPARE(edit->saver()->getSaveStatus(), Status::Saving);
    }
    imeCommit(edit, QStringLiteral("好"));
    QCOMPARE(edit->saver()->getSaveStatus(), Status::Unsaved);
    delete edit;
    lock.reset();
    QTRY_COMPARE(storedText(book, chapterId), QStringLiteral("\u3000\u3000你好"));
    const QStringList records = saving ? QStringList{"7|1|0|0", "7|1|0|0"} : QStringList{"7|2|0|0"};
    QTRY_COMPARE(writeRecords().mid(recordsBefore.size()), records);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(storedText(book, chapterId), QStringLiteral("\u3000\u3000你好"));
}

void TestChapterSave::closedEditorReportsFailure_data()
{
    QTest::addColumn<bool>("saving");
    QTest::newRow("closed while unsaved") << false;
    QTest::newRow("closed while saving") << true;
}

// A save that fails after its editor is gone still puts the text on the clipboard and
// tells the user.
void TestChapterSave::closedEditorReportsFailure()
{
    QFETCH(bool, saving);
    QGuiApplication::clipboard()->setText(QString());
    ChapterEdit* edit = open(chapter);
    breakTextTable(true);
    imeCommit(edit, QStringLiteral("留住"));
    if (saving) {
        edit->saver()->saveText();
        QCOMPARE(edit->saver()->getSaveStatus(), Status::Saving);
    }
    delete edit;
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\u3000\u3000留住"));
    QTRY_COMPARE(notices().size(), 1);
    QVERIFY(notices().value(0).startsWith(QStringLiteral("保存章节内容失败，")));
    breakTextTable(false);
}

// What pages call before they close: saves at once and waits; false when the store failed.
void TestChapterSave::flushSave()
{
    openSaver(chapter);
    type(QStringLiteral("你好"));
    QVERIFY(saver->flush());
    QCOMPARE(saver->getSaveStatus(), Status::Saved);
    QCOMPARE(storedText(book, chapterId), QStringLiteral("你好"));

    breakTextTable(true);
    type(QStringLiteral("！"));
    QVERIFY(!saver->flush());
    QCOMPARE(saver->getSaveStatus(), Status::Unsaved);

    breakTextTable(false);
    QVERIFY(saver->flush());
    QCOMPARE(storedText(book, chapterId), QStringLiteral("你好！"));
    QVERIFY(saver->flush()); // nothing to do
}

// The writing record and the backup belong to who was signed in when the save began.
void TestChapterSave::userTakenAtSave()
{
    const QStringList recordsBefore = writeRecords();
    openSaver(chapter);
    auto lock = std::make_unique<WriteLockHolder>(bookFile());
    QVERIFY(lock->locked);
    type(QStringLiteral("你"));
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saving);
    loginTestUser(false, 8);
    lock.reset();
    QTRY_COMPARE(saver->getSaveStatus(), Status::Saved);
    QCOMPARE(writeRecords().mid(recordsBefore.size()), QStringList{"7|1|0|0"});
    QCOMPARE(fileText(backupFile()), QStringLiteral("你"));
}

void TestChapterSave::lineHeights_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("percent");
    QTest::newRow("first") << 0 << 100;
    QTest::newRow("150 %") << 2 << 150;
    QTest::newRow("last") << 6 << 300;
    QTest::newRow("above the list") << 7 << 100;
    QTest::newRow("far above") << 9 << 100;
    QTest::newRow("negative") << -1 << 100;
}

void TestChapterSave::lineHeights()
{
    QFETCH(int, index);
    QFETCH(int, percent);
    storeText(QStringLiteral("甲\n乙\n丙"), 0);
    ChapterEdit* edit = open(chapter);
    edit->setLineHeight(index);
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.blockFormat().lineHeight(), qreal(percent));
        QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
    // A block that comes without the line height gets it with its first change.
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat());
    edit->setTextCursor(cursor);
    imeCommit(edit, QStringLiteral("丁"));
    QCOMPARE(edit->document()->lastBlock().blockFormat().lineHeight(), qreal(percent));
    QCOMPARE(edit->document()->lastBlock().blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
}

void TestChapterSave::backupPath_data()
{
    QTest::addColumn<QString>("bookName");
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<QString>("chapterName");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain names") << "测试书" << "第1卷" << "序章" << "7/测试书/第1卷/序章.txt";
    QTest::newRow("slashes") << "a/b" << "卷\\一" << "x\\y" << "7/ab/卷一/xy.txt";
    QTest::newRow("parent folder") << ".." << "." << "..章" << "7/未命名/未命名/章.txt";
    QTest::newRow("empty names") << "" << "" << "" << "7/未命名/未命名/未命名.txt";
}

void TestChapterSave::backupPath()
{
    QFETCH(QString, bookName);
    QFETCH(QString, volumeName);
    QFETCH(QString, chapterName);
    QFETCH(QString, path);
    QCOMPARE(ChapterBackup::path(7, bookName, volumeName, chapterName), Constants::getBackupsPath() + "/" + path);
}

// The plain texts are the user's alone, also in a backups folder an earlier version made
// readable to everybody.
void TestChapterSave::backupsArePrivate()
{
    const QString root = Constants::getBackupsPath();
    QVERIFY(QDir().mkpath(root));
    QVERIFY(QFile::setPermissions(root, QFile::Permissions(0x7755)));
    const QString path = ChapterBackup::path(7, "私密书", "第一卷", "第一章");
    QVERIFY(ChapterBackup::write(path, "只给作者看"));
    QVERIFY(ChapterBackup::write(path, "只给作者看，第二遍"));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                        | QFile::ExeOther;
    QCOMPARE(QFile::permissions(path) & others, QFile::Permissions());
    for (QString folder = QFileInfo(path).absolutePath(); folder.startsWith(root); folder = QFileInfo(folder).absolutePath()) {
        QVERIFY2((QFile::permissions(folder) & others) == QFile::Permissions(), qPrintable(folder));
        QVERIFY(QFile::permissions(folder) & QFile::ExeOwner);
    }
}

QTEST_MAIN(TestChapterSave)
#include "tst_chaptersave.moc"
