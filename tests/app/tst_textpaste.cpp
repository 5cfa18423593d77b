#include "tests/editor/editortest.h"

#include "catalogue/createbookdialog.h"
#include "chat/chatinputwidget.h"
#include "editor/chapteredit.h"
#include "editor/highlight/findreplaceedit.h"
#include "editor/highlight/highlighttextedit.h"
#include "widgets/adaptiveheightplainedit.h"
#include "widgets/pasteguard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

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
    void pasteIntoEveryTextBox_data();
    void pasteIntoEveryTextBox();
};

Q_DECLARE_METATYPE(TestTextPaste::MakeBox)

namespace {

QString boxText(QWidget* box)
{
    if (auto* edit = qobject_cast<QTextEdit*>(box)) {
        return edit->toPlainText();
    }
    return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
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
    loginTestUser(false);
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

    clipboard->setText(QStringLiteral("粘贴的字"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QVERIFY2(boxText(box).contains(QStringLiteral("粘贴的字")), qPrintable(boxText(box)));
}

QTEST_MAIN(TestTextPaste)
#include "tst_textpaste.moc"
