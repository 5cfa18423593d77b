// The three rankings against the service double: which requests each sends, the counts
// and formats of its rows, the own place (the level list turns experience into a level),
// and failures.
#include "socialtest.h"

#include "social/rankinglist.h"
#include "tests/service/servicetest.h"

#include <QSignalSpy>
#include <QTest>

using namespace SocialTest;

// Each test creates a RankingList for one type, calls load once and waits for the list and the own
// place, which arrive as separate signals. The numbers come either from the two users stored in
// initTestCase or from a fault that rewrites the reply's data. Since load compares the complete
// request log, cleanup has to empty that log between rows.
class TestRankingList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startService(service));
        // Experience 1199 is one short of level 2, so an error of one in the level calculation
        // shows. The day count is dated today because it is compared as today's figure.
        me = service.state().addUser("me@gavro.test", "pw",
                                     QJsonObject{{"name", "我"}, {"experience", 1199}, {"allCount", 500},
                                                 {"dayCount", 20}, {"dayCountDate", daysAgo(0)}});
        // This user leads in all three figures, which puts it first and me second in each ranking.
        star = service.state().addUser("star@gavro.test", "pw",
                                       QJsonObject{{"name", "明星"}, {"experience", 1200}, {"allCount", 9000},
                                                   {"dayCount", 3000}, {"dayCountDate", daysAgo(0)}});
        signIn(service, me);
    }

    void cleanup()
    {
        service.clearFaults();
        service.requests.clear();
    }

    void load_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("listPath");
        QTest::addColumn<QString>("ownPath");
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("firstCount");
        QTest::addColumn<int>("ownPlace");
        QTest::addColumn<qint64>("ownCount");
        QTest::newRow("words today") << 0 << "user/action/dayCountRank" << "user/action/userDayCountRank"
                                     << "%1 字" << qint64(3000) << 2 << qint64(20);
        QTest::newRow("words in total") << 1 << "user/action/allCountRank" << "user/action/userAllCountRank"
                                        << "%1 字" << qint64(9000) << 2 << qint64(500);
        // Experience 1200 is level 2, the own 1199 level 1.
        QTest::newRow("level") << 2 << "user/action/exprRank" << "user/action/userExprRank" << "LV %1" << qint64(2)
                               << 2 << qint64(1);
    }
    void load()
    {
        QFETCH(int, type);
        QFETCH(QString, listPath);
        QFETCH(QString, ownPath);
        QFETCH(QString, format);
        QFETCH(qint64, firstCount);
        QFETCH(int, ownPlace);
        QFETCH(qint64, ownCount);
        RankingList ranking(type);
        QSignalSpy list(&ranking, &RankingList::listLoaded);
        QSignalSpy own(&ranking, &RankingList::ownPlaceLoaded);
        ranking.load();
        // The two replies are awaited one after the other, in whichever order they arrive.
        QTRY_COMPARE(list.size(), 1);
        QTRY_COMPARE(own.size(), 1);
        QStringList paths;
        for (const DoubleRequest& request : service.requests) {
            paths << request.path;
        }
        // The two requests may reach the service in either order, so the paths are sorted. The
        // expected pair is already in that order, as each list path sorts before its own path.
        paths.sort();
        QCOMPARE(paths, (QStringList{listPath, ownPath}));

        const auto users = list.first().first().value<QList<User>>();
        QCOMPARE(users.first().id(), star);
        // countOf picks the figure that belongs to the ranking's type and converts it where
        // needed: 3000 for today, 9000 in total, and level 2 from experience 1200.
        QCOMPARE(ranking.countOf(users.first()), firstCount);
        QCOMPARE(ranking.countFormat(), format);
        QCOMPARE(own.first().at(0).toInt(), ownPlace);
        QCOMPARE(own.first().at(1).toLongLong(), ownCount);
    }

    // The own place as the service sends it: no place stays below 1, and the level list's
    // count is experience.
    void ownPlace_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rankNum");
        QTest::addColumn<int>("rankCount");
        QTest::addColumn<qint64>("count");
        QTest::newRow("no place") << 0 << 0 << 0 << qint64(0);
        QTest::newRow("words") << 1 << 7 << 1234 << qint64(1234);
        QTest::newRow("experience just below level 2") << 2 << 3 << 1199 << qint64(1);
        // Place and count are independent: a place of 0 is passed on as 0 while the experience of
        // 1200 still becomes level 2.
        QTest::newRow("experience of level 2") << 2 << 0 << 1200 << qint64(2);
    }
    void ownPlace()
    {
        QFETCH(int, type);
        QFETCH(int, rankNum);
        QFETCH(int, rankCount);
        QFETCH(qint64, count);
        // The order has to match the type numbers, since type is the index: 0 today, 1 total, 2
        // level.
        const QStringList paths{"user/action/userDayCountRank", "user/action/userAllCountRank",
                                "user/action/userExprRank"};
        service.addFault(paths.at(type), Fault::editEnvelope([rankNum, rankCount](QJsonObject& envelope) {
                             envelope.insert("data", QJsonObject{{"rankNum", rankNum}, {"rankCount", rankCount}});
                         }));
        RankingList ranking(type);
        QSignalSpy own(&ranking, &RankingList::ownPlaceLoaded);
        // The list request goes out as well, but its reply plays no part here and is not awaited.
        ranking.load();
        QTRY_COMPARE(own.size(), 1);
        QCOMPARE(own.first().at(0).toInt(), rankNum);
        QCOMPARE(own.first().at(1).toLongLong(), count);
    }

    // A failed list is announced with the service's message; a failed own place is silent.
    void failures()
    {
        // Both requests fail with the same message, so neither signal of success has a reason to
        // appear.
        service.addFault("user/action/allCountRank", Fault::answer(DoubleReply::failure("榜单维护", 500)));
        service.addFault("user/action/userAllCountRank", Fault::answer(DoubleReply::failure("榜单维护", 500)));
        RankingList ranking(1);
        QSignalSpy list(&ranking, &RankingList::listLoaded);
        QSignalSpy failed(&ranking, &RankingList::listFailed);
        QSignalSpy own(&ranking, &RankingList::ownPlaceLoaded);
        ranking.load();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), "榜单维护");
        // The silent failure gives no signal to wait for. The test therefore waits until the
        // request is logged and then gives its reply 100 ms to be handled before checking that
        // nothing was announced.
        QTRY_COMPARE(requestsOf(service, "user/action/userAllCountRank").size(), 1);
        QTest::qWait(100);
        QCOMPARE(list.size(), 0);
        QCOMPARE(own.size(), 0);
    }

private:
    ServiceDouble service;
    // Both ids are assigned in initTestCase and stay fixed for the tests that follow.
    qint64 me = 0;
    qint64 star = 0;
};

QTEST_MAIN(TestRankingList)
#include "tst_rankinglist.moc"
