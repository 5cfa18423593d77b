/*
 * Drives a real chat input and checks which keys send, which texts are refused and what is left in
 * the field afterwards. A lambda connected to send plays the owner: it records the text or answers
 * with a refusal, and its return value decides whether the field is cleared. A replaced clock
 * makes the once-per-second rule repeatable, and ToastWatcher collects the messages shown to the
 * user.
 */
#include "chat/chatinputwidget.h"
#include "tests/shell/shelltest.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The chat input: which keys send, and the send rules in order.
class TestChatInputWidget : public QObject
{
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void sendRules_data();
    void sendRules();
    void ownerRefusalKeepsText();
};

void TestChatInputWidget::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    // Shift turns the main Return key into a line break, but the keypad key sends with or without
    // it.
    QTest::newRow("keypad Shift+Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier | Qt::ShiftModifier) << true;
}

void TestChatInputWidget::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    ChatInputWidget input;
    QStringList sent;
    connect(&input, &ChatInputWidget::send, this, [&sent](const QString& text) {
        sent << text;
        // An empty answer accepts the text, and the field is cleared after it.
        return QString();
    });
    input.show();
    auto* edit = input.findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"));
    edit->setPlainText(QStringLiteral("你好"));
    // setPlainText leaves the cursor at the start, so without this move Shift+Return would put the
    // line break before the text.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(sent, sends ? QStringList{QStringLiteral("你好")} : QStringList());
    QCOMPARE(edit->toPlainText(), sends ? QString() : QStringLiteral("你好\n"));
}

void TestChatInputWidget::sendRules_data()
{
    QTest::addColumn<QList<qint64>>("seconds");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("toasts");
    const QString fast = QStringLiteral("发送过快");
    const QString empty = QStringLiteral("请输入内容");
    const QString tooLong = QStringLiteral("不能超过1000个字符");
    const QString full(ChatInputWidget::MAX_LENGTH, QChar(0x5B57));
    // Each of these characters takes two UTF-16 units, so MAX_LENGTH / 2 of them reach the limit
    // exactly. The row passes because units are counted, not bytes.
    QString astral;
    for (int i = 0; i < ChatInputWidget::MAX_LENGTH / 2; ++i) {
        astral += QString::fromUcs4(U"\U0001F600");
    }
    QTest::newRow("two in one second") << QList<qint64>{100, 100} << QStringList{"a", "b"} << QStringList{"a"}
                                       << QStringList{fast};
    // The refused empty attempt still uses up its second: "b" at 100 is then too fast, although
    // nothing was sent before it.
    QTest::newRow("empty, then text in the same second")
        << QList<qint64>{100, 100} << QStringList{"", "b"} << QStringList() << QStringList{empty, fast};
    QTest::newRow("one per second") << QList<qint64>{100, 101} << QStringList{"a", "b"} << QStringList{"a", "b"}
                                    << QStringList();
    // A send needs a later second than the last one, not just a different one, so 99 after 100 is
    // refused.
    QTest::newRow("clock turned back") << QList<qint64>{100, 99} << QStringList{"a", "b"} << QStringList{"a"}
                                       << QStringList{fast};
    QTest::newRow("1000 units") << QList<qint64>{100} << QStringList{full} << QStringList{full} << QStringList();
    QTest::newRow("1001 units") << QList<qint64>{100} << QStringList{full + "x"} << QStringList() << QStringList{tooLong};
    QTest::newRow("500 astral characters") << QList<qint64>{100} << QStringList{astral} << QStringList{astral}
                                           << QStringList();
    // Blank text is not empty: it is sent as typed, without trimming.
    QTest::newRow("spaces and a line break") << QList<qint64>{100} << QStringList{"  \n "} << QStringList{"  \n "}
                                             << QStringList();
}

void TestChatInputWidget::sendRules()
{
    QFETCH(QList<qint64>, seconds);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, toasts);
    ShellTest::ToastWatcher watcher;
    ChatInputWidget input;
    input.resize(400, 400);
    input.show();
    qint64 now = 0;
    // The lambda reads now at each call, so the loop sets the time of an attempt simply by
    // assigning now before the click.
    input.setClock([&now] { return now; });
    QStringList got;
    connect(&input, &ChatInputWidget::send, this, [&got](const QString& text) {
        got << text;
        return QString();
    });
    auto* edit = input.findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"));
    for (int i = 0; i < texts.size(); ++i) {
        now = seconds.at(i);
        // Replaces whatever a refused attempt left in the field, so each attempt starts from its
        // own text.
        edit->setPlainText(texts.at(i));
        input.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    }
    QCOMPARE(got, sent);
    QCOMPARE(watcher.texts, toasts);
}

void TestChatInputWidget::ownerRefusalKeepsText()
{
    ShellTest::ToastWatcher watcher;
    ChatInputWidget input;
    input.show();
    QString answer = QStringLiteral("对方不在线");
    connect(&input, &ChatInputWidget::send, this, [&answer](const QString&) { return answer; });
    qint64 now = 100;
    input.setClock([&now] { return now; });
    auto* edit = input.findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"));
    edit->setPlainText(QStringLiteral("在吗"));
    input.sendChat();
    QCOMPARE(edit->toPlainText(), QStringLiteral("在吗"));
    QCOMPARE(watcher.texts, QStringList{answer});
    // The slot holds answer by reference, so clearing it turns the refusal into acceptance. The
    // clock must move on as well, or the second attempt would be stopped as too fast.
    answer.clear();
    now = 101;
    input.sendChat();
    QCOMPARE(edit->toPlainText(), QString());
}

QTEST_MAIN(TestChatInputWidget)
#include "tst_chatinputwidget.moc"
