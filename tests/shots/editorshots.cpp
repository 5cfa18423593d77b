// Renders a highlighting editor (sensitive words, search matches, the marks strip over the
// scroll bar) and the chapter editor (focus mode, ruled lines, the word-count and selection
// bubbles) in both skins to PNG files for a person to look at.
#include "tests/shots/shots.h"
#include "tests/editor/editortest.h"

#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "editor/chapteredit.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/findreplaceedit.h"
#include "editor/highlight/highlighttipwidget.h"
#include "editor/highlight/sensitivefinder.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Photographs two kinds of editor once their highlighting is done. Both tests take their rows from
// the matching _data slot and follow the same path: change the skin, build the editor with its
// text, start a search, wait for the highlighter's signal, then save. Each row changes the skin
// for itself, so none depends on the one before. File names call the empty skin default.
class EditorShots : public QObject
{
    Q_OBJECT
private slots:
    void highlightedEditor_data();
    void highlightedEditor();
    void chapterEditor_data();
    void chapterEditor();
};

void EditorShots::highlightedEditor_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("default") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void EditorShots::highlightedEditor()
{
    QFETCH(QString, skin);
    const QString folder = Shots::folder();
    QVERIFY(SkinManager::ChangeSkin(skin));

    // Declared before window, since locals are destroyed in reverse order and the editor keeps
    // using the finder through the pointer given to addFinders.
    SensitiveFinder sensitive(QStringLiteral("sensitive"), QColor(255, 0, 0, 80), 0); // outlives the editor
    QWidget window;
    window.setObjectName(QStringLiteral("snapshot"));
    SkinManager::SetWidgetStyleSheet(&window, {QStringLiteral(":/res/skin/main.qss")});
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new FindReplaceEdit(&window);
    layout->addWidget(edit);
    edit->addFinders({&sensitive});
    QStringList lines;
    // Sixty paragraphs are far more than a window 380 pixels high can show, so there is a scroll
    // bar for the marks strip to cover.
    for (int i = 0; i < 60; ++i) {
        QString line = QStringLiteral("　　第%1段：夜色渐深，街灯一盏盏亮起，他沿着河岸慢慢走回旅店。").arg(i + 1);
        // True for i = 3, 20, 37 and 54, so paragraphs 4, 21, 38 and 55 get the extra sentence and
        // its marks are spread over the strip.
        if (i % 17 == 3) {
            line += QStringLiteral("墙上贴着“加微信领取”的广告，还写着敏感词。");
        }
        lines << line;
    }
    edit->setPlainText(lines.join(QLatin1Char('\n')));
    window.resize(560, 380);
    window.show();
    // The spy has to exist before the search starts, or a signal sent early would be missed and
    // the wait below would time out.
    QSignalSpy tips(edit->getCustomHighlighter(), &CustomHighlighter::onHighlightTip);
    edit->setSearchText(QStringLiteral("旅店"));
    QTRY_VERIFY(!tips.isEmpty());
    // A signal alone does not mean the strip is in place; this waits until it reports a position
    // that is not negative.
    QTRY_VERIFY(edit->getHighlightTipWidget()->getTopPosition() >= 0);

    const QString path = QDir(folder).filePath(QStringLiteral("highlight-%1.png").arg(skin.isEmpty() ? "default" : skin));
    QVERIFY2(window.grab().save(path), qPrintable(path));
}

void EditorShots::chapterEditor_data()
{
    QTest::addColumn<QString>("skin");
    QTest::addColumn<bool>("focusMode");
    QTest::addColumn<bool>("textLine");
    // focusMode and textLine are switched together in all four rows, which is why the file name
    // below needs only focusMode to tell them apart.
    QTest::newRow("default") << QString() << true << true;
    QTest::newRow("default, plain") << QString() << false << false;
    QTest::newRow("dark") << QStringLiteral("dark") << true << true;
    QTest::newRow("dark, plain") << QStringLiteral("dark") << false << false;
}

void EditorShots::chapterEditor()
{
    QFETCH(QString, skin);
    QFETCH(bool, focusMode);
    QFETCH(bool, textLine);
    const QString folder = Shots::folder();
    QVERIFY(SkinManager::ChangeSkin(skin));
    const QString group = QStringLiteral("EditPage");
    // Written before the editor is built, so that it starts with them. Every row writes all three
    // values, as settings from the row before would otherwise stay.
    GvSettings::setAppSetting(group, QStringLiteral("focusMode"), focusMode);
    GvSettings::setAppSetting(group, QStringLiteral("textLine"), textLine);
    GvSettings::setAppSetting(group, QStringLiteral("fontLineHeight"), 2);

    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(0);
    QStringList lines;
    for (int i = 0; i < 30; ++i) {
        QString line = QStringLiteral("　　第%1段：夜色渐深，街灯一盏盏亮起，他沿着河岸慢慢走回旅店，风里带着一点潮湿的凉意。").arg(i + 1);
        // Index 2 is the third paragraph, the same one the cursor is put in below, so highlight
        // and selection appear close together.
        if (i == 2) {
            line += QStringLiteral("墙上贴着“加微信领取”的广告。");
        }
        lines << line;
    }
    // The text goes into the chapter first, because the editor is then built from the chapter.
    QVERIFY(chapter->setText(lines.join(QLatin1Char('\n')), QVariant(), QDateTime()));

    QWidget window;
    window.setObjectName(QStringLiteral("EditPage"));
    SkinManager::SetWidgetStyleSheet(&window, {QStringLiteral(":/res/skin/main.qss"),
                                               QStringLiteral(":/res/skin/mainwindow/page/edit/editpage.qss")});
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new ChapterEdit(chapter, &window);
    layout->addWidget(edit);
    window.resize(620, 420);
    window.show();
    // The cursor in the third paragraph, the start of it selected.
    QTextCursor cursor(edit->document()->findBlockByNumber(2));
    // Steps over the two wide spaces of the indent without selecting. The next move keeps the
    // anchor and takes 14 characters, positions 2 to 16 of the paragraph: in the stored text,
    // 第3段：夜色渐深，街灯一盏盏.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 14);
    edit->setTextCursor(cursor);
    QSignalSpy tips(edit->findChild<CustomHighlighter*>(), &CustomHighlighter::onHighlightTip);
    edit->setSearchText(QStringLiteral("旅店"));
    QTRY_VERIFY(!tips.isEmpty());

    // The row "dark, plain" gives chapteredit-dark-plain.png, the row "default"
    // chapteredit-default-focus-lines.png.
    const QString name = QStringLiteral("chapteredit-%1%2.png")
                             .arg(skin.isEmpty() ? QStringLiteral("default") : skin,
                                  focusMode ? QStringLiteral("-focus-lines") : QStringLiteral("-plain"));
    const QString path = QDir(folder).filePath(name);
    QVERIFY2(window.grab().save(path), qPrintable(path));
    // Removes the editor while the window, chapter and book still exist; the window drops it from
    // its children, so it is not deleted again.
    delete edit;
}

GV_SHOTS(EditorShots)
#include "editorshots.moc"
