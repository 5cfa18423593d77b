// Renders the find-and-replace bar and the more-functions panel in both skins to PNG files
// for a person to look at.
#include "tests/shots/shots.h"
#include "core/ui/skinmanager.h"
#include "editor/findandreplacewidget.h"
#include "editor/morefunctionswidget.h"
#include "tests/editor/editortest.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextEdit>

class PanelShots : public QObject
{
    Q_OBJECT
private slots:
    void panels_data();
    void panels();
};

void PanelShots::panels_data()
{
    QTest::addColumn<QString>("skin");
    QTest::newRow("default") << QString();
    QTest::newRow("dark") << QStringLiteral("dark");
}

void PanelShots::panels()
{
    QFETCH(QString, skin);
    const QString folder = Shots::folder();
    QVERIFY(SkinManager::ChangeSkin(skin));
    loginTestUser(false);
    const QSharedPointer<OneBook> book = makeFixtureBook();
    QVERIFY(book);

    // The writing page's sheets over a page-like frame: the side panel in the left stack,
    // the bar above an editor on the right, under the page's object names.
    QFrame page;
    page.setObjectName(QStringLiteral("snapshot"));
    SkinManager::SetWidgetStyleSheet(&page, {QStringLiteral(":/res/skin/main.qss"),
                                             QStringLiteral(":/res/skin/mainwindow/page/edit/editpage.qss")});
    auto* layout = new QHBoxLayout(&page);
    auto* leftStack = new QStackedWidget(&page);
    leftStack->setObjectName(QStringLiteral("editLeftStack"));
    leftStack->setFixedWidth(260);
    auto* panel = new MoreFunctionsWidget(book, leftStack);
    leftStack->addWidget(panel);
    layout->addWidget(leftStack);
    auto* right = new QSplitter(Qt::Vertical, &page);
    right->setObjectName(QStringLiteral("editSplitter"));
    auto* bar = new FindAndReplaceWidget(right);
    right->addWidget(bar);
    auto* editor = new QTextEdit(right);
    editor->setPlainText(QStringLiteral("　　夜色渐深，他沿着河岸慢慢走回旅店。"));
    right->addWidget(editor);
    layout->addWidget(right, 1);
    page.resize(720, 420);
    page.show();
    bar->setSearchText(QStringLiteral("旅店"));
    bar->setFindCount(1);
    bar->findChild<QLineEdit*>(QStringLiteral("replaceEdit"))->setText(QStringLiteral("客栈"));
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const QString path = QDir(folder).filePath(QStringLiteral("panels-%1.png").arg(skin.isEmpty() ? "default" : skin));
    QVERIFY2(page.grab().save(path), qPrintable(path));
}

GV_SHOTS(PanelShots)
#include "panelshots.moc"
