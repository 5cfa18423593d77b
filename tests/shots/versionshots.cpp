// Renders the chapter history and sync conflict dialogs (comparison on, marks in both
// panes) in both skins to PNG files for a person to look at.
#include "tests/shots/shots.h"
#include "tests/catalogue/comparetest.h"

#include "catalogue/versions/chapterhistorydialog.h"
#include "catalogue/versions/conflictdealdialog.h"
#include "catalogue/versions/textcomparewidget.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "editor/highlight/highlighttipwidget.h"
#include "service/cloudmanager.h"
#include "widgets/svgtoolbutton.h"

#include <QDir>
#include <QListView>
#include <QTest>

#include <clocale>

namespace {

// Builds two versions of one chapter and shows their differences in the history and the conflict
// dialog. The revised text becomes the chapter's current text, while the other goes into its
// history and, encrypted, into the cloud's copy. dialogs() runs once for each skin row, with its
// own host and book, and its snap() turns the comparison on, waits for marks and saves the dialog.
// After that it selects a conflict without a usable cloud text and pictures the failed state.
QString chapterText(bool revised)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i) {
        QString line = QStringLiteral("　　第%1段：夜色渐深，街灯一盏盏亮起，他沿着河岸慢慢走回旅店。").arg(i);
        if (revised && i % 9 == 4) {
            line.replace(QStringLiteral("慢慢"), QStringLiteral("匆匆"));
        }
        if (revised && i == 12) {
            line += QStringLiteral("风里带着桂花的香气。");
        }
        if (!revised && i == 20) {
            line += QStringLiteral("远处传来几声犬吠。");
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class VersionShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogs_data();
    void dialogs();
};

void VersionShots::initTestCase()
{
    std::setlocale(LC_ALL, "C.UTF-8");
    useTestKey();
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
}

// One row per skin. The empty name is tagged "default" in the file names, as in
// "history-default.png".
void VersionShots::dialogs_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("default") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void VersionShots::dialogs()
{
    QFETCH(QString, skin);
    const QString folder = Shots::folder();
    const QString tag = skin.isEmpty() ? QStringLiteral("default") : skin;
    QVERIFY(SkinManager::ChangeSkin(skin));
    const auto host = newHost();
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    const QSharedPointer<OneChapter> chapter = fixtureChapter(book, 0);
    QVERIFY(chapter->saveHistory(chapterText(false), QVariant(), 8));
    // A shorter second version, cut inside the tenth line: nine lines of 31 characters and a line
    // break take up 288 of the 300.
    QVERIFY(chapter->saveHistory(chapterText(false).left(300), QVariant(), 8));
    QVERIFY(chapter->setText(chapterText(true), QVariant(), QDateTime()));

    // A check that fails in here returns from the lambda only: the test is marked as failed, but
    // dialogs() goes on.
    const auto snap = [&folder, &tag](QDialog* dialog, TextCompareWidget* compare, const QString& name) {
        dialog->resize(1000, 620);
        compare->findChild<SvgToolButton*>("diffButton")->setChecked(true);
        // The top position is -1 while there are no marks, so a value from 0 up tells that the
        // comparison is done. Only then is there a difference to scroll to.
        QTRY_VERIFY(compare->rightEdit()->getHighlightTipWidget()->getTopPosition() >= 0);
        compare->moveToOneDiffVisible();
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name, tag));
        QVERIFY2(dialog->grab().save(path), qPrintable(path));
    };

    // On the stack although it has a parent: declared after the host, it is destroyed first and
    // leaves the host nothing to delete.
    ChapterHistoryDialog history(chapter, host.get());
    history.show();
    snap(&history, history.findChild<TextCompareWidget*>("compareWidget"), QStringLiteral("history"));
    history.close();

    QString encoded;
    QString error;
    // The cloud's copy carries its text encrypted, so the plain text has to pass through here
    // first.
    QVERIFY(CloudManager::encryptText(chapterText(false), &encoded, &error));
    UploadChap cloud;
    cloud.setText(encoded);
    // A fixed time keeps the picture the same from run to run.
    cloud.setTextUpdatedAt(QDateTime(QDate(2024, 5, 2), QTime(11, 30)));
    // Left without a text, so the dialog has to fetch one for this conflict.
    UploadChap failing;
    ConflictDealDialog conflicts({ConflictItem{chapter, cloud}, ConflictItem{fixtureChapter(book, 1), failing}},
                                 host.get());
    conflicts.show();
    snap(&conflicts, conflicts.findChild<TextCompareWidget*>("compareWidget"), QStringLiteral("conflict"));

    // The second conflict: not a member here, so its fetch fails at once.
    auto* view = conflicts.findChild<QListView*>("dateListView");
    // Item views take mouse events on their viewport, and visualRect() gives the row's place in
    // the viewport's coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    const QString path = QDir(folder).filePath(QStringLiteral("conflict-failed-%1.png").arg(tag));
    QTRY_VERIFY(conflicts.findChild<QWidget*>("retryButton")->isVisible());
    auto* compare = conflicts.findChild<TextCompareWidget*>("compareWidget");
    // The compare widget is the one that showed the first conflict, so the picture has to wait
    // until that text and its marks (-1 for none) are gone.
    QTRY_COMPARE(compare->leftEdit()->toPlainText(), QString());
    QTRY_COMPARE(compare->leftEdit()->getHighlightTipWidget()->getTopPosition(), -1);
    QVERIFY2(conflicts.grab().save(path), qPrintable(path));
}

GV_SHOTS(VersionShots)
#include "versionshots.moc"
