// Renders the whole-book search dialog (results listed, the first chapter shown with its
// marks, the replace row open) in both skins to PNG files for a person to look at.
#include "tests/shots/shots.h"
#include "tests/catalogue/comparetest.h"

#include "catalogue/bookfulltextsearchdialog.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "shell/loadingdialog.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <clocale>

// Builds a small book with a known number of matches, opens the search dialog on it and saves one
// picture per data row. The skin and the editor's font colour are set before the dialog exists.
// The search finishes in the background, so the result text is waited for before the grab.
class SearchShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dialog_data();
    void dialog();
};

void SearchShots::initTestCase()
{
    // Makes the C library read multibyte text as UTF-8, which the Chinese text needs.
    std::setlocale(LC_ALL, "C.UTF-8");
    useTestKey();
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

void SearchShots::dialog_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<QString>("fontColor");
    // The font colour is a setting apart from the skin, so each row pairs them: dark text for the
    // default skin, light text for the dark one.
    QTest::newRow("default") << QString() << QStringLiteral("#313234");
    QTest::newRow("dark") << QStringLiteral("dark") << QStringLiteral("#dedfe2");
}

void SearchShots::dialog()
{
    QFETCH(QString, skin);
    QFETCH(QString, fontColor);
    QVERIFY(SkinManager::ChangeSkin(skin));
    GvSettings::setAppSetting(QStringLiteral("EditPage"), QStringLiteral("fontColor"), fontColor);
    const auto host = newHost();
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    QVERIFY(book->setBookMsg("bookName", "测试书"));
    // Each chapter holds the searched word three times, once in each paragraph, so three chapters
    // give nine matches. The result text checked below depends on this.
    for (int row = 0; row < 3; ++row) {
        QVERIFY(fixtureChapter(book, row)->setText(
            QStringLiteral("　　夜色渐深，街灯一盏盏亮起，他沿着河岸慢慢走回旅店。\n　　风里带着桂花的香气，他停下脚步。\n"
                           "　　远处传来几声犬吠，第%1章的他想起了很多往事。").arg(row + 1),
            QVariant(), QDateTime()));
    }
    BookFullTextSearchDialog dialog(book, QStringLiteral("他"), host.get());
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("openReplaceButton"), Qt::LeftButton);
    dialog.findChild<QLineEdit*>("replaceEdit")->setText(QStringLiteral("她"));
    QTRY_COMPARE(dialog.findChild<QLabel*>("resultLabel")->text(), QString("共在 3 个章节中，找到 9 处"));
    // The result text may be there while a loading box still covers part of the dialog.
    QTRY_VERIFY(dialog.findChildren<LoadingDialog*>().isEmpty());
    const QString path = QDir(Shots::folder())
                             .filePath(QStringLiteral("fulltextsearch-%1.png").arg(skin.isEmpty() ? "default" : skin));
    QVERIFY2(dialog.grab().save(path), qPrintable(path));
}

GV_SHOTS(SearchShots)
#include "searchshots.moc"
