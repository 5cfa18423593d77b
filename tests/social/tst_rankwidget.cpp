// The ranking lists against the service double: the six requests, the rows and the own
// row, a failed list, the refresh button while loading, and the rows' texts.
#include "socialtest.h"

#include "core/constants.h"
#include "social/rankitem.h"
#include "social/rankwidget.h"
#include "social/userrankwidget.h"
#include "store/cache/cachemanager.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/service/servicetest.h"
#include "widgets/roundimageview.h"
#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

using namespace SocialTest;

namespace {

// The tests show real ranking widgets inside a shared host window and read the labels the user
// would see, finding them by object name. Small helpers turn a row into its three texts, so a
// comparison covers place, name and count together. Rows exist only after a list reply, so a test
// waits for the row count before it reads one. Three stored users with different leaders per
// figure make the lists differ in order.
const QStringList LIST_PATHS{"user/action/dayCountRank", "user/action/allCountRank", "user/action/exprRank"};
// Kept in the same order as LIST_PATHS, with the widget's type as index: 2 is the level list in
// both.
const QStringList OWN_PATHS{"user/action/userDayCountRank", "user/action/userAllCountRank",
                            "user/action/userExprRank"};

// The texts of a row: place, name, count.
QStringList textsOf(const RankItem* row)
{
    // The labels are looked up by object name and used without a null check, so renaming one in
    // the row widget crashes the tests instead of failing a comparison.
    return {row->findChild<QLabel*>("rankNumLabel")->text(), row->findChild<SvgLabel*>("userName")->text(),
            row->findChild<QLabel*>("countLabel")->text()};
}

QStringList rowOf(const RankWidget* list, int row)
{
    // The row has to exist already: itemWidget gives null for a missing item, and textsOf would
    // dereference it. Callers therefore wait for rows() first.
    auto* view = list->findChild<QListWidget*>("rankListWidget");
    return textsOf(qobject_cast<RankItem*>(view->itemWidget(view->item(row))));
}

QStringList ownTexts(const RankWidget* list)
{
    // The own row is a separate RankItem and is not counted by rows(), which is why three users
    // give three rows although me is shown twice.
    return textsOf(list->findChild<RankItem*>("currentUserItem"));
}

int rows(const RankWidget* list)
{
    return list->findChild<QListWidget*>("rankListWidget")->count();
}

} // namespace

class TestRankWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        QVERIFY(startService(service));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        me = service.state().addUser("me@gavro.test", "pw",
                                     QJsonObject{{"name", "我"}, {"experience", 1199}, {"allCount", 500},
                                                 {"dayCount", 20}, {"dayCountDate", daysAgo(0)}});
        // The markup in the name shows whether a label would render it. The membership end lies
        // 300 days ahead; the LL keeps 300 * 86400000 = 25920000000 from overflowing a 32-bit int.
        service.state().addUser("star@gavro.test", "pw",
                                QJsonObject{{"name", "<b>明星</b>"}, {"experience", 1200}, {"allCount", 9000},
                                            {"dayCount", 3000}, {"dayCountDate", daysAgo(0)},
                                            {"vipOverDate", now + 300LL * 86400000}});
        // Leads in total words but wrote its 999 words yesterday, so today's list has to show 0
        // and place it last. This gives me the places 2, 3 and 2 in the three lists.
        service.state().addUser("old@gavro.test", "pw",
                                QJsonObject{{"name", "老作者"}, {"experience", 40}, {"allCount", 100000},
                                            {"dayCount", 999}, {"dayCountDate", daysAgo(1)}});
        CloudUtil::setToken(service.state().issueToken(me), service.state().users.value(me).profile);
        // The user panel's token login has cached the signed-in user.
        UserDataCache own(me, "我", QString(), QString(), QString(), false, QDateTime());
        CacheManager::getInstance()->saveUserCache(own);
        ShellTest::useFixedFont();
        host.reset(ShellTest::newHost(QSize(1000, 700)));
    }

    // The request log is kept between tests, so a test that checks requests has to remember where
    // its own begin.
    void cleanup() { service.clearFaults(); }

    // One POST per list and one per own place, all with empty bodies; rows in place order.
    void listsFromTheService()
    {
        // Marks the end of the log so far; requests from here on belong to this page.
        const int before = int(service.requests.size());
        UserRankWidget page(host.get());
        page.resize(host->size());
        page.show();
        for (int type = 0; type < 3; ++type) {
            QTRY_COMPARE(rows(page.rankWidget(type)), 3);
        }
        const QStringList places{"2", "3", "2"};
        // The own places come in replies of their own, so full lists do not yet mean that these
        // rows are filled.
        for (int type = 0; type < 3; ++type) {
            QTRY_COMPARE(ownTexts(page.rankWidget(type)).first(), places.at(type));
        }

        QStringList paths;
        for (int i = before; i < service.requests.size(); ++i) {
            const DoubleRequest& request = service.requests.at(i);
            QCOMPARE(request.method, QStringLiteral("POST"));
            QVERIFY2(request.body.isEmpty(), qPrintable(request.path));
            paths << request.path;
        }
        QStringList expected = LIST_PATHS + OWN_PATHS;
        // Six requests run side by side and their arrival order is not fixed, so both sides are
        // sorted before the comparison.
        paths.sort();
        expected.sort();
        QCOMPARE(paths, expected);

        const RankWidget* day = page.rankWidget(0);
        QCOMPARE(day->findChild<QLabel*>("titleLabel")->text(), QStringLiteral("今日字数排行"));
        QCOMPARE(rowOf(day, 0), (QStringList{"1", "<b>明星</b>", "3000 字"}));
        QCOMPARE(rowOf(day, 1), (QStringList{"2", "我", "20 字"}));
        // The 999 words are dated yesterday and count as 0 today; otherwise this user would stand
        // second.
        QCOMPARE(rowOf(day, 2), (QStringList{"3", "老作者", "0 字"}));
        QCOMPARE(ownTexts(day), (QStringList{"2", "我", "20 字"}));

        const RankWidget* all = page.rankWidget(1);
        QCOMPARE(all->findChild<QLabel*>("titleLabel")->text(), QStringLiteral("总字数排行"));
        QCOMPARE(rowOf(all, 0), (QStringList{"1", "老作者", "100000 字"}));
        QCOMPARE(ownTexts(all), (QStringList{"3", "我", "500 字"}));

        const RankWidget* level = page.rankWidget(2);
        QCOMPARE(level->findChild<QLabel*>("titleLabel")->text(), QStringLiteral("等级排行"));
        // Experience 1200 reads as LV 2 and 1199 as LV 1, so neighbours one point apart show
        // different levels.
        QCOMPARE(rowOf(level, 0), (QStringList{"1", "<b>明星</b>", "LV 2"}));
        QCOMPARE(rowOf(level, 1), (QStringList{"2", "我", "LV 1"}));
        QCOMPARE(ownTexts(level), (QStringList{"2", "我", "LV 1"}));

        // Names of others are plain text; the member's name carries the membership look.
        auto* starRow = qobject_cast<RankItem*>(
            day->findChild<QListWidget*>()->itemWidget(day->findChild<QListWidget*>()->item(0)));
        QCOMPARE(starRow->findChild<SvgLabel*>("userName")->textFormat(), Qt::PlainText);
        QVERIFY(starRow->findChild<SvgLabel*>("userName")->getShowRainbowColor());
        QCOMPARE(starRow->findChild<QLabel*>("vipLabel")->text(), QStringLiteral("SVIP"));
        // isHidden is asked instead of isVisible because it reports the label's own state,
        // whatever its parents do.
        QVERIFY(!starRow->findChild<QLabel*>("vipLabel")->isHidden());
    }

    // The own row shows the stored user at once with "--"; a place of 0 stays "--", and the
    // level list turns the service's experience into a level.
    void ownRow()
    {
        RankWidget list(host.get());
        list.setType(RankWidget::Experience);
        list.show();
        // Before any reply: the stored user's level, no place.
        QCOMPARE(ownTexts(&list), (QStringList{"--", "我", "LV 1"}));
        QTRY_COMPARE(rows(&list), 3);
        QTRY_COMPARE(ownTexts(&list).first(), QStringLiteral("2"));

        // Set after the first load has finished, so the fault meets the request sent by the
        // refresh click.
        service.addFault(OWN_PATHS.at(2), Fault::editEnvelope([](QJsonObject& envelope) {
                             envelope.insert("data", QJsonObject{{"rankNum", 0}, {"rankCount", 1200}});
                         }));
        QTest::mouseClick(list.findChild<SvgToolButton*>("refreshButton"), Qt::LeftButton);
        // The count changes from LV 1 to LV 2 with the new reply, which makes it the mark to wait
        // for; the place is then checked at once, having gone from 2 back to dashes.
        QTRY_COMPARE(ownTexts(&list).last(), QStringLiteral("LV 2"));
        QCOMPARE(ownTexts(&list).first(), QStringLiteral("--"));
    }

    // A failed list toasts and keeps its rows; the refresh button waits for the list reply.
    void failedListKeepsRows()
    {
        RankWidget list(host.get());
        list.setType(RankWidget::AllCount);
        list.show();
        auto* refresh = list.findChild<SvgToolButton*>("refreshButton");
        // Loading is already under way when the list has just been shown, so the button starts out
        // disabled.
        QVERIFY(!refresh->isEnabled());
        QTRY_COMPARE(rows(&list), 3);
        QTRY_VERIFY(refresh->isEnabled());

        Fault failure = Fault::answer(DoubleReply::failure("榜单维护", 500));
        // The delay holds the reply back, which leaves time to see the button disabled after the
        // click.
        failure.delayMs = 200;
        service.addFault(LIST_PATHS.at(1), failure);
        QTest::mouseClick(refresh, Qt::LeftButton);
        QVERIFY(!refresh->isEnabled());
        // The toast puts the widget's own words in front of the service's message.
        QTRY_COMPARE(toastTexts(list, ToastDialog::Error), QStringList{"获取列表失败，榜单维护"});
        // No further wait: the button has to be usable again by the time the toast is there.
        QVERIFY(refresh->isEnabled());
        QCOMPARE(rows(&list), 3);
        QCOMPARE(rowOf(&list, 0), (QStringList{"1", "老作者", "100000 字"}));
    }

    void rowTexts_data()
    {
        QTest::addColumn<qint64>("userId");
        QTest::addColumn<int>("place");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("placed") << qint64(1) << 7 << qint64(1234) << "%1 字" << QStringList{"7", "", "1234 字"};
        // A place below 1 turns into dashes, yet the count is still formatted: 5 with "LV %1"
        // gives LV 5.
        QTest::newRow("no place") << qint64(1) << 0 << qint64(5) << "LV %1" << QStringList{"--", "", "LV 5"};
        QTest::newRow("negative place") << qint64(0) << -1 << qint64(0) << "%1 字" << QStringList{"--", "", "0 字"};
    }
    // Rows of users the profile cache does not hold: the default head and no name.
    void rowTexts()
    {
        QFETCH(qint64, userId);
        QFETCH(int, place);
        QFETCH(qint64, count);
        QFETCH(QString, format);
        QFETCH(QStringList, texts);
        // The offset keeps the id above 0 even for userId 0, so these rows have a user, just one
        // without a cached profile.
        const qint64 unknown = 900000 + userId;
        QVERIFY(!CacheManager::getInstance()->getUserCache(unknown));
        RankItem row(host.get());
        row.setData(unknown, place, count, format);
        // setData stores the values without touching the labels: the place label keeps its former
        // text until show() fills the row.
        QCOMPARE(row.findChild<QLabel*>("rankNumLabel")->text(), QStringLiteral("38"));
        row.show();
        QCOMPARE(textsOf(&row), texts);
        QVERIFY(row.findChild<QLabel*>("vipLabel")->isHidden());
        QVERIFY(!row.findChild<RoundImageView*>("userImgView")->getImage().isNull());
    }

    // An avatar opens its user's profile; a row without a user does not react.
    void avatarOpensProfile()
    {
        RankWidget list(host.get());
        list.setType(RankWidget::AllCount);
        list.show();
        QTRY_COMPARE(rows(&list), 3);
        auto* view = list.findChild<QListWidget*>("rankListWidget");
        auto* first = qobject_cast<RankItem*>(view->itemWidget(view->item(0)));
        QCOMPARE(profileOpenedBy(first->findChild<RoundImageView*>("userImgView"), host.get()), first->getUserId());
        auto* own = list.findChild<RankItem*>("currentUserItem");
        QCOMPARE(profileOpenedBy(own->findChild<RoundImageView*>("userImgView"), host.get()), me);
        // The profile dialog has to be gone before the last check, or the row without a user could
        // seem to have opened it.
        QTRY_VERIFY(!host->findChild<UserDetailDialog*>());

        RankItem nobody(host.get());
        nobody.setData(0, 0, 0, "%1 字");
        nobody.show();
        // An id of 0 means the row has no user; -1 is the helper's answer when no profile opens.
        QCOMPARE(profileOpenedBy(nobody.findChild<RoundImageView*>("userImgView"), host.get()), -1);
    }

private:
    ServiceDouble service;
    qint64 me = 0;
    // Parent of the widgets under test. QTEST_MAIN creates the test object after the application,
    // so this window is destroyed while the application still exists, as Qt requires.
    std::unique_ptr<QWidget> host;
};

QTEST_MAIN(TestRankWidget)
#include "tst_rankwidget.moc"
