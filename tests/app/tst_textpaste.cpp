#include "tests/editor/editortest.h"
#include "servicedouble.h"

#include "app/programparts.h"
#include "catalogue/createbookdialog.h"
#include "chat/chatinputwidget.h"
#include "core/bus.h"
#include "editor/chapteredit.h"
#include "editor/highlight/findreplaceedit.h"
#include "editor/highlight/highlighttextedit.h"
#include "pk/pkroomchatwindow.h"
#include "pksession/pkutil.h"
#include "shell/mainwindow.h"
#include "widgets/adaptiveheightplainedit.h"
#include "widgets/pasteguard.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

// Pastes into every kind of editable text box of the program, above all of data that offers
// no format: what the desktop's clipboard hands over when nothing was copied since it started
// or the program that copied has closed. Qt 6.4's own text boxes end the program on it.
class TestTextPaste : public QObject
{
    Q_OBJECT
public:
    using MakeBox = QWidget* (*)(QWidget* host, const QSharedPointer<OneBook>& book);

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pasteIntoEveryTextBox_data();
    void pasteIntoEveryTextBox();
    void everyBuiltBoxGuarded();

private:
    ServiceDouble service;
};

Q_DECLARE_METATYPE(TestTextPaste::MakeBox)

namespace {

// Every character the box holds as it stands (toPlainText() would turn a no-break space
// into a space), the cursor moved to the end.
QString boxText(QWidget* box)
{
    if (auto* edit = qobject_cast<QTextEdit*>(box)) {
        edit->moveCursor(QTextCursor::End);
        return edit->document()->toRawText();
    }
    auto* edit = qobject_cast<QPlainTextEdit*>(box);
    edit->moveCursor(QTextCursor::End);
    return edit->document()->toRawText();
}

// "Class objectName" of every editable text box below root that pastes without the guard.
QStringList unguardedBoxes(const QWidget* root)
{
    QStringList found;
    const auto note = [&found](const QWidget* box) {
        found << QStringLiteral("%1 %2").arg(QString::fromLatin1(box->metaObject()->className()), box->objectName());
    };
    for (QTextEdit* edit : root->findChildren<QTextEdit*>()) {
        if (!edit->isReadOnly() && !dynamic_cast<PasteGuard<QTextEdit>*>(edit)) {
            note(edit);
        }
    }
    for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>()) {
        if (!edit->isReadOnly() && !dynamic_cast<PasteGuard<QPlainTextEdit>*>(edit)) {
            note(edit);
        }
    }
    return found;
}

// Inserts data into the box the way the middle button inserts the desktop's selection; a box
// without the paste guard fails the test.
void insertAsMiddleButton(QWidget* box, const QMimeData* data)
{
    if (auto* edit = dynamic_cast<PasteGuard<QTextEdit>*>(box)) {
        edit->insertFromMimeData(data);
    } else if (auto* edit = dynamic_cast<PasteGuard<QPlainTextEdit>*>(box)) {
        edit->insertFromMimeData(data);
    } else {
        QFAIL(qPrintable(QStringLiteral("%1 pastes without the guard").arg(box->metaObject()->className())));
    }
}

} // namespace

void TestTextPaste::initTestCase()
{
    QVERIFY(service.start());
    service.useAsService();
    setUpProgramParts(*qApp);
    loginTestUser(false);
}

void TestTextPaste::cleanupTestCase()
{
    PkUtil::closeNoticeWebsocket();
    QThreadPool::globalInstance()->waitForDone();
}

void TestTextPaste::pasteIntoEveryTextBox_data()
{
    QTest::addColumn<MakeBox>("make");
    QTest::newRow("chapter editor") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>& book) -> QWidget* {
        const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
        return new ChapterEdit(chapter, host);
    });
    QTest::newRow("highlighting editor") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>&) -> QWidget* {
        return new HighlightTextEdit(host);
    });
    QTest::newRow("book search editor") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>&) -> QWidget* {
        return new FindReplaceEdit(host);
    });
    QTest::newRow("chat input") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>&) -> QWidget* {
        return (new ChatInputWidget(host))->findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"));
    });
    QTest::newRow("new book's introduction") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>&) -> QWidget* {
        auto* dialog = new CreateBookDialog(host, QSharedPointer<OneBook>(), QString());
        dialog->show();
        return dialog->findChild<QPlainTextEdit*>(QStringLiteral("introductionEdit"));
    });
    QTest::newRow("adaptive height edit") << MakeBox([](QWidget* host, const QSharedPointer<OneBook>&) -> QWidget* {
        return new AdaptiveHeightPlainEdit(host);
    });
}

void TestTextPaste::pasteIntoEveryTextBox()
{
    QFETCH(MakeBox, make);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    QWidget host;
    host.resize(900, 700);
    QWidget* box = make(&host, book);
    QVERIFY(box);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY(!box->property("readOnly").toBool());
    const QString before = boxText(box);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(new QMimeData);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    const QMimeData nothing;
    insertAsMiddleButton(box, &nothing);
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    insertAsMiddleButton(box, &picture);
    QCOMPARE(boxText(box), before);

    // Exactly what was copied, ideographic and no-break spaces included, goes in at the cursor.
    const QString copied = QStringLiteral("第一章\u3000测试 a\u00a0b");
    clipboard->setText(copied);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(boxText(box), before + copied);
}

// The program's windows as they are built (the main window with its home pages and a book's
// writing page showing a chapter, the new-book dialog over it, the room chat window): every
// editable text box in them pastes through the guard, also one added to them later.
void TestTextPaste::everyBuiltBoxGuarded()
{
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    QVERIFY(chapter);
    const QPointer<MainWindow> window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    Bus::post<EVENT_OPEN_BOOK>(book);
    Bus::post<EVENT_OPEN_CHAPTER>(chapter);
    auto* dialog = new CreateBookDialog(window, QSharedPointer<OneBook>(), QString());
    dialog->show();
    PkRoomChatWindow chat(PkUtil::session());
    chat.show();

    // The walk reaches each of them: the chapter editor (editable once its text is in), the
    // introduction and the room chat's input.
    ChapterEdit* editor = nullptr;
    QTRY_VERIFY((editor = window->findChild<ChapterEdit*>()) && !editor->isReadOnly());
    QVERIFY(dialog->findChild<QPlainTextEdit*>(QStringLiteral("introductionEdit")));
    QVERIFY(chat.findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit")));
    QStringList unguarded = unguardedBoxes(window);
    unguarded << unguardedBoxes(&chat);
    QVERIFY2(unguarded.isEmpty(), qPrintable(QStringLiteral("pasting without the guard: ") + unguarded.join(QStringLiteral(", "))));
    delete window;
}

QTEST_MAIN(TestTextPaste)
#include "tst_textpaste.moc"
