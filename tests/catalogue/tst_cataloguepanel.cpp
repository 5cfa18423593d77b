// The catalogue panel in its writing page: the page made after registration holds the
// book's CatalogueWidget, whose requests open and export chapters in that page and whose
// hide button collapses the page's left column.
#include "cataloguetest.h"

#include "catalogue/cataloguepanel.h"
#include "catalogue/cataloguewidget.h"
#include "catalogue/chapterlistmodel.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "service/cloudutil.h"
#include "shell/tabbarmodel.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

class TestCataloguePanel : public QObject
{
    Q_OBJECT
private slots:
    void panelInWritingPage();
};

void TestCataloguePanel::panelInWritingPage()
{
    CloudUtil::setToken(QStringLiteral("token"), QJsonObject{{"id", TEST_USER}});
    registerCataloguePanel();
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);
    {
        QWidget host;
        auto* page = new EditPage(book, &host);
        host.resize(1100, 700);
        page->resize(host.size());
        host.show();
        auto* panel = page->findChild<CatalogueWidget*>(QStringLiteral("catalogueWidget"));
        QVERIFY(panel);
        QCOMPARE(panel->getOneBook(), book);
        QCOMPARE(page->findChild<QStackedWidget*>(QStringLiteral("editLeftStack"))->currentWidget(), panel);

        // The first load opens the chapter edited last in the page.
        QTRY_COMPARE(page->getEditWidgets().size(), 1);
        const QSharedPointer<OneChapter> chapter = book->getCacheSubs(false).value(1)->getCacheChapters(false).value(1);
        emit panel->onOpenChapter(chapter);
        EditWidget* tabs = page->getEditWidgets().first();
        const int tab = tabs->hasChapter(chapter);
        QVERIFY(tab >= 0);

        // Renamed in the catalogue, the chapter's tab shows the new name at once.
        auto* list = panel->findChild<QListView*>(QStringLiteral("chapterListView"));
        auto* rows = static_cast<ChapterListModel*>(list->model());
        rows->setGroupExpend(1, true);
        list->edit(rows->index(rows->realPosition(1, 1)));
        auto* name = list->findChild<QLineEdit*>();
        QVERIFY(name);
        name->setText(QStringLiteral("改过的章名"));
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(chapter->row().name(), QStringLiteral("改过的章名"));
        QCOMPARE(tabs->tabModel()->tabs().at(tab).text, QStringLiteral("改过的章名"));

        auto* left = page->findChild<QWidget*>(QStringLiteral("editLeft"));
        auto* right = page->findChild<QWidget*>(QStringLiteral("editRight"));
        const int rightBefore = right->width();
        panel->findChild<QPushButton*>(QStringLiteral("hideButton"))->click();
        QVERIFY(page->findChild<QStackedWidget*>(QStringLiteral("editLeftStack"))->isHidden());
        // Only the column's buttons stay; the editor takes the width the panel had.
        QTRY_COMPARE(left->width(), left->findChild<QWidget*>(QStringLiteral("buttonWidget"))->width() + 1);
        auto* splitter = page->findChild<QSplitter*>(QStringLiteral("mainSplitter"));
        QCOMPARE(right->width(), splitter->width() - left->width() - splitter->handleWidth());
        QVERIFY(right->width() >= rightBefore + 200);
        QThreadPool::globalInstance()->waitForDone();
    }
    EditPage::setCataloguePanel({});
}

QTEST_MAIN(TestCataloguePanel)
#include "tst_cataloguepanel.moc"
