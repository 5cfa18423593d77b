#include "core/utils.h"

#include <QTest>

class TestTypeText : public QObject
{
    Q_OBJECT
private slots:
    void typeText_data();
    void typeText();
};

void TestTypeText::typeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("indent");
    QTest::addColumn<bool>("moreLine");
    QTest::addColumn<QString>("expected");
    const QString sp = QStringLiteral("\u3000\u3000");
    QTest::newRow("empty, indent") << "" << true << true << sp;
    QTest::newRow("empty, no indent") << "" << false << true << "";
    QTest::newRow("blank lines, indent") << " \n\t\n\u3000" << true << false << sp;
    QTest::newRow("indent, one line feed") << "甲\n乙" << true << false << sp + "甲\n" + sp + "乙";
    QTest::newRow("indent, empty line") << "甲\n乙" << true << true << sp + "甲\n\n" + sp + "乙";
    QTest::newRow("old indents and blanks") << "\u3000\u3000甲 \n\n\n  乙\u3000" << false << false << "甲\n乙";
    QTest::newRow("inner blanks stay") << "甲 乙\u3000丙" << true << false << sp + "甲 乙\u3000丙";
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

QTEST_GUILESS_MAIN(TestTypeText)
#include "tst_typetext.moc"
