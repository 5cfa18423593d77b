/*
 * Table tests for two text helpers: typeText(), which lays text out in paragraphs with or without
 * an indent, and asTyped(), which prepares outside text for plain, rich or mnemonic display. Each
 * _data() function fills the rows, and the test function of the same name fetches one row at a
 * time and compares.
 */
#include "core/utils.h"

#include <QTest>

class TestTypeText : public QObject
{
    Q_OBJECT
private slots:
    void typeText_data();
    void typeText();
    void asTyped_data();
    void asTyped();
};

void TestTypeText::typeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("indent");
    QTest::addColumn<bool>("moreLine");
    QTest::addColumn<QString>("expected");
    // One indent is two ideographic spaces; the expected texts carry it once before each line that
    // holds text.
    const QString sp = QStringLiteral("\u3000\u3000");
    QTest::newRow("empty, indent") << "" << true << true << sp;
    QTest::newRow("empty, no indent") << "" << false << true << "";
    QTest::newRow("blank lines, indent") << " \n\t\n\u3000" << true << false << sp;
    QTest::newRow("indent, one line feed") << "甲\n乙" << true << false << sp + "甲\n" + sp + "乙";
    // moreLine adds an empty line between paragraphs, and that line gets no indent.
    QTest::newRow("indent, empty line") << "甲\n乙" << true << true << sp + "甲\n\n" + sp + "乙";
    QTest::newRow("old indents and blanks") << "\u3000\u3000甲 \n\n\n  乙\u3000" << false << false << "甲\n乙";
    QTest::newRow("inner blanks stay") << "甲 乙\u3000丙" << true << false << sp + "甲 乙\u3000丙";
    // The carriage returns vanish and the closing line feed starts no new paragraph; the double
    // line feed comes from moreLine.
    QTest::newRow("carriage returns") << "甲\r\n乙\r\n" << false << true << "甲\n\n乙";
}

void TestTypeText::typeText()
{
    QFETCH(QString, text);
    QFETCH(bool, indent);
    QFETCH(bool, moreLine);
    QFETCH(QString, expected);
    QCOMPARE(Utils::typeText(text, indent, moreLine), expected);
}

// Outside text as handed to the three kinds of places it is shown in.
void TestTypeText::asTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("rich");
    QTest::addColumn<QString>("mnemonic");
    // First strong isolate and pop directional isolate: text between them cannot change the
    // direction of what surrounds it.
    const QString open = QStringLiteral("\u2068");
    const QString close = QStringLiteral("\u2069");
    QTest::newRow("name") << "第3章" << "第3章" << "第3章" << "第3章";
    QTest::newRow("markup and ampersand") << "A&B<1>" << "A&B<1>" << "A&amp;B&lt;1&gt;" << "A&&B<1>";
    QTest::newRow("line break") << "甲\n乙" << "甲\n乙" << "甲<br/>乙" << "甲\n乙";
    QTest::newRow("right-to-left override") << "\u202E甲乙" << open + "\u202E甲乙" + close
                                            << open + "\u202E甲乙" + close << "\u202E甲乙";
    QTest::newRow("right-to-left letters") << "שלום" << open + "שלום" + close << open + "שלום" + close << "שלום";
    QTest::newRow("own isolate") << "\u2067甲\u2069" << open + "\u2067甲\u2069" + close
                                 << open + "\u2067甲\u2069" + close << "\u2067甲\u2069";
    // The leading end mark has nothing to close. Kept, it would end the added isolate at once and
    // let the override act on the text around it, so the plain and rich forms drop it.
    QTest::newRow("stray end of isolate") << "\u2069\u202E甲" << open + "\u202E甲" + close << open + "\u202E甲" + close
                                          << "\u2069\u202E甲";
}

void TestTypeText::asTyped()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(QString, rich);
    QFETCH(QString, mnemonic);
    QCOMPARE(Utils::asTyped(text), plain);
    QCOMPARE(Utils::asTyped(text, Utils::ShownIn::RichText), rich);
    QCOMPARE(Utils::asTyped(text, Utils::ShownIn::Mnemonic), mnemonic);
}

QTEST_GUILESS_MAIN(TestTypeText)
#include "tst_typetext.moc"
