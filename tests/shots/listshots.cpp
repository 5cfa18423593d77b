// Renders the catalogue's chapter, outline and recycle lists in both skins to PNG files for
// a person to look at.
#include "tests/shots/shots.h"
#include "tests/catalogue/cataloguelists.h"

#include "catalogue/recyclelistmodel.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"

#include <QDir>
#include <QFrame>
#include <QVBoxLayout>

// Brings one set of lists into many states, then takes the chapter, outline and recycle views in
// turn for both skins. All data is prepared before the first picture, since the same views and
// models serve both passes. Each view is lent to a new host frame for its picture and taken back
// afterwards.
class ListShots : public QObject
{
    Q_OBJECT
private slots:
    void lists();
};

void ListShots::lists()
{
    const QDir folder(Shots::folder());
    Lists lists;
    QVERIFY(lists.book->setYunId(9001));
    const QSharedPointer<OneSubsection> related = lists.book->getCacheSubs(false).at(0);
    const QSharedPointer<OneSubsection> first = lists.book->getCacheSubs(false).at(1);
    const QList<QSharedPointer<OneChapter>> chapters = first->getCacheChapters(false);
    // The two texts differ widely in length, 2345 and 18000 characters, so the rows show a count
    // below and one above ten thousand.
    QVERIFY(chapters.at(0)->setText(QStringLiteral("字").repeated(2345), QVariant(), QDateTime()));
    QVERIFY(chapters.at(1)->setText(QStringLiteral("文").repeated(18000), QVariant(), QDateTime()));
    linkToCloud(chapters.at(0), 501, 0, 0);
    linkToCloud(chapters.at(1), 502, -1, 0);
    // The three chapters are linked with different values, so that their rows can be compared side
    // by side in one picture.
    linkToCloud(chapters.at(2), 503, 1, 1, false);
    for (const QSharedPointer<OneChapter>& chapter : related->getCacheChapters(false)) {
        // Derives the id from sortId, so a chapter with sortId 1 gets 601 and chapters with
        // different sortIds never share one.
        linkToCloud(chapter, chapter->sortId() + 600, 0, 0);
    }
    // Titles too long for a list 260 pixels wide, to show where they are cut off.
    QVERIFY(lists.chapters->newChapter(1, QStringLiteral("第四章 一个很长很长的章节标题会在右边被省略掉的样子")).isValid());
    QVERIFY(lists.chapters->newChapter(1, QStringLiteral("第五章 标题长得放不下时在右边省略")).isValid());
    QVERIFY(lists.chapters->newSubsection(QStringLiteral("第二卷 风起云涌")).isValid());
    lists.chapters->setGroupExpend(0, true);
    linkToCloud(lists.book->getOutlineSub()->getCacheChapters(false).at(0), 700, 1, 0);

    lists.chapters->setGroupExpend(1, true);
    // Has to come before the recycle model is built, because that model starts from the
    // subsections that have deleted chapters.
    lists.chapters->deleteByPosition(1, 3);
    // The view uses this model and the delegate without owning them. Declared after lists, they
    // are destroyed before it.
    RecycleListModel recycle(lists.book->getHasDeletedChaptersSubs(), lists.recycleView);
    ChapterListDelegate recycleDelegate(lists.recycleView);
    lists.recycleView->setModel(&recycle);
    lists.recycleView->setItemDelegate(&recycleDelegate);
    // Opens the last group so that its deleted chapter is visible. The deletion above makes sure
    // there is a group.
    recycle.setGroupExpend(recycle.groupCount() - 1, true);

    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        for (QListView* view : {lists.chapterView, lists.outlineView, lists.recycleView}) {
            QFrame host;
            host.setObjectName(QStringLiteral("editLeftStack"));
            auto* panel = new QFrame(&host);
            panel->setObjectName(QStringLiteral("catalogueWidget"));
            (new QVBoxLayout(&host))->addWidget(panel);
            auto* layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
            view->setParent(panel);
            view->setUniformItemSizes(true);
            layout->addWidget(view);
            Utils::SetWidgetStyleSheet(&host, {QStringLiteral(":/res/skin/main.qss"),
                                               QStringLiteral(":/res/skin/mainwindow/page/edit/editpage.qss")});
            host.resize(260, 340);
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            // Makes the third row current, so each picture with that many rows also shows how a
            // chosen row looks.
            view->setCurrentIndex(view->model()->index(2, 0));
            const QString name = view == lists.chapterView   ? QStringLiteral("chapters")
                                 : view == lists.outlineView ? QStringLiteral("outlines")
                                                             : QStringLiteral("recycle");
            // For the outline view in the dark skin this gives catalogue-outlines-dark.png.
            const QString path =
                folder.filePath(QStringLiteral("catalogue-%1-%2.png").arg(name, skin.isEmpty() ? "light" : skin));
            QVERIFY(host.grab().save(path));
            // Takes the view back before host is destroyed at the end of this pass. Otherwise host
            // would delete it as a child, and the next skin would use a dead view.
            view->setParent(nullptr);
        }
    }
    SkinManager::ChangeSkin(QString());
}

GV_SHOTS(ListShots)
#include "listshots.moc"
