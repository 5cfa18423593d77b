// The contest count's ledger: uploads whose answer was lost, settled by the service's figures
// for the user, with several of them at once, answered uploads in between, reads asked before
// and after they could no longer land, and contests that end or begin.
#include "pksession/pkcountledger.h"

#include <QTest>

namespace {

// A request may still land this long after its send.
constexpr qint64 LANDING_MS = 1000;

} // namespace

// Each data row is a small script replayed on a fresh ledger. The clock is a plain number passed
// in by the script, so boundaries such as 999 against 1000 are exact and nothing waits for real
// time.
class TestPkCountLedger : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "send N", "answer", "refuse", "lose"; "at T" sets the clock (ms); "ask" marks a
    // room list read asked now; "read F" its figure; "none" that it showed none; "notice F";
    // "final F" (the contest is over, its figure known now); "contest" (a new one begins);
    // "given N" checks the words given back so far.
    void settle_data()
    {
        QTest::addColumn<QStringList>("steps");
        // The sum over all steps, while doubted, confirmed and readDue are asked once after the
        // last step, at the clock the script ended on.
        QTest::addColumn<int>("givenBack");
        QTest::addColumn<int>("doubted");
        QTest::addColumn<qint64>("confirmed");
        QTest::addColumn<bool>("readDue");

        // Leaves 5 confirmed and 3 in doubt, sent at 0 and so able to land until 1000. A later
        // figure of 8 means the 3 were counted, 5 means they were not.
        const QStringList lostThree{"send 5", "answer", "send 3", "lose"};
        QTest::newRow("a notice shows the lost words") << lostThree + QStringList{"notice 8"} << 0 << 0 << qint64(8) << false;
        // The figure already covers the 3 while they are in flight, so the loss that follows must
        // not open a doubt.
        QTest::newRow("the notice came before the loss")
            << QStringList{"send 5", "answer", "send 3", "notice 8", "lose"} << 0 << 0 << qint64(8) << false;
        // A notice may have been sent before the upload landed, so an unchanged figure proves
        // nothing and the 3 stay in doubt.
        QTest::newRow("a notice of the old figure settles nothing")
            << lostThree + QStringList{"notice 5"} << 0 << 3 << qint64(5) << false;
        // Exactly 1000 already counts as too late to land. The read shows no growth over 5, so the
        // 3 go back.
        QTest::newRow("read once it could no longer land: not counted")
            << lostThree + QStringList{"at 1000", "ask", "read 5"} << 3 << 0 << qint64(5) << false;
        // One millisecond earlier the upload might still land after the read, and giving the words
        // back could count them twice.
        QTest::newRow("read while it may still land settles nothing")
            << lostThree + QStringList{"at 999", "ask", "read 5"} << 0 << 3 << qint64(5) << false;
        // The answer alone raised the base to 5. Were the base still 0, the figure 5 would look
        // like growth that covers the lost 3.
        QTest::newRow("the figure of an answered upload is the base, also without its notice")
            << QStringList{"send 5", "answer", "send 3", "lose", "notice 5", "at 1000", "ask", "read 5"} << 3 << 0
            << qint64(5) << false;
        // The base is 2 from the answer, so the read of 5 leaves a growth of 3, just the doubted
        // upload.
        QTest::newRow("an upload answered after the doubt, the doubt counted")
            << QStringList{"send 3", "lose", "send 2", "answer", "at 1000", "ask", "read 5"} << 0 << 0 << qint64(5)
            << false;
        QTest::newRow("an upload answered after the doubt, the doubt not counted")
            << QStringList{"send 3", "lose", "send 2", "answer", "at 1000", "ask", "read 2"} << 3 << 0 << qint64(2)
            << false;
        // The landing times are 1000 and 1100, so at 1100 both are past. A growth of 5 fits only
        // the upload of 5, and the 3 go back.
        QTest::newRow("two doubts, the larger counted")
            << QStringList{"send 3", "lose", "at 100", "send 5", "lose", "at 1100", "ask", "read 5"} << 3 << 0
            << qint64(5) << false;
        QTest::newRow("two equal doubts, one counted")
            << QStringList{"send 3", "lose", "send 3", "lose", "at 1000", "ask", "read 3"} << 3 << 0 << qint64(3)
            << false;
        // The landing times are 1000 and 1500. One upload of 3 counted, but not which, so all 6
        // stay in doubt, confirmed stays 0 and another read is due.
        QTest::newRow("of two equal doubts the younger may still land")
            << QStringList{"send 3", "lose", "at 500", "send 3", "lose", "at 1000", "ask", "read 3"} << 0 << 6
            << qint64(0) << true;
        QTest::newRow("... and is settled once it cannot")
            << QStringList{"send 3", "lose", "at 500", "send 3", "lose", "at 1000", "ask", "read 3", "at 1500", "ask",
                           "read 3"}
            << 3 << 0 << qint64(3) << false;
        // The confirmed figure was 0 at the ask and is 2 when the read arrives. The read may
        // predate the answer, so it settles nothing.
        QTest::newRow("an answer while the read was asked leaves it to the next read")
            << QStringList{"send 1", "lose", "at 1000", "ask", "send 2", "answer", "read 2"} << 0 << 1 << qint64(2)
            << true;
        // The second ask notes 2 as the confirmed figure and the read agrees with it, so the 1 is
        // known to be missing.
        QTest::newRow("... which settles it")
            << QStringList{"send 1", "lose", "at 1000", "ask", "send 2", "answer", "read 2", "ask", "read 2"} << 1 << 0
            << qint64(2) << false;
        // Growth is measured from the 40 already there, not from 0, so a figure of 40 does not
        // cover the lost 3.
        QTest::newRow("a count from before this device took part")
            << QStringList{"notice 40", "send 3", "lose", "notice 40", "at 1000", "ask", "read 40"} << 3 << 0
            << qint64(40) << false;
        QTest::newRow("the final figure once it could no longer land: not counted")
            << lostThree + QStringList{"at 1000", "final 5"} << 3 << 0 << qint64(5) << false;
        // A figure that covers the doubt settles it at once, without waiting until 1000.
        QTest::newRow("the final figure counted it") << lostThree + QStringList{"final 8"} << 0 << 0 << qint64(8) << false;
        // Not counted in the contest that is over, a doubt that can still land may land in
        // the next one.
        QTest::newRow("the final figure while it may still land: not counted, kept")
            << lostThree + QStringList{"at 999", "final 5"} << 0 << 3 << qint64(5) << false;
        // Only the clock moves after the final figure, and that alone must make the read due.
        QTest::newRow("... a read due once it could no longer land")
            << lostThree + QStringList{"final 5", "at 1000"} << 0 << 3 << qint64(5) << true;
        // The first final figure at 0 gives nothing back, as "given 0" checks. The same figure at
        // 1000 does.
        QTest::newRow("... the contest still over then: given back")
            << lostThree + QStringList{"final 5", "given 0", "at 1000", "final 5"} << 3 << 0 << qint64(5) << false;
        // The new contest counts from 0, so a notice of 3 is growth that covers the kept 3.
        QTest::newRow("... landed in the next contest")
            << lostThree + QStringList{"final 5", "contest", "notice 3"} << 0 << 0 << qint64(3) << false;
        QTest::newRow("... not landed in the next contest: given back")
            << lostThree + QStringList{"final 5", "given 0", "contest", "at 1000", "ask", "read 0"} << 3 << 0 << qint64(0)
            << false;
        QTest::newRow("... the next contest read while it may still land")
            << lostThree + QStringList{"final 5", "contest", "at 999", "ask", "read 0"} << 0 << 3 << qint64(0) << false;
        // Which of two equal doubts counted is not known: the one not counted may be the one
        // that may still land. The words not counted are kept until it cannot.
        const QStringList twoAlike{"send 3", "lose", "at 500", "send 3", "lose", "at 1000", "final 3"};
        // The figure 3 covers one of the two uploads, leaving 3 words. They are held to the later
        // landing time, 1500, so at 1000 no read is due yet.
        QTest::newRow("the final figure counted one of two equal doubts, the younger may still land")
            << twoAlike << 0 << 3 << qint64(3) << false;
        QTest::newRow("... a read due once it could no longer land") << twoAlike + QStringList{"at 1500"} << 0 << 3
                                                                      << qint64(3) << true;
        QTest::newRow("... the contest still over then: given back")
            << twoAlike + QStringList{"given 0", "at 1500", "final 3"} << 3 << 0 << qint64(3) << false;
        // Without a figure nothing can show the words as counted, so they go back once they cannot
        // land. Confirmed keeps its last value, 3.
        QTest::newRow("... no figure then: given back") << twoAlike + QStringList{"at 1500", "ask", "none"} << 3 << 0
                                                         << qint64(3) << false;
        // Of three alike, the final figure counting one, three words were surely lost.
        QTest::newRow("of three equal doubts one counted, the youngest may still land")
            << QStringList{"send 3", "lose", "send 3", "lose", "at 500", "send 3", "lose", "at 1000", "final 3"} << 3
            << 3 << qint64(3) << false;
        // Of 9 doubted words 3 counted and 3 went back at the first final figure. The last 3
        // follow at 1500, which makes 6.
        QTest::newRow("... the rest given back once it could no longer land")
            << QStringList{"send 3", "lose", "send 3", "lose", "at 500", "send 3", "lose", "at 1000", "final 3",
                           "given 3", "at 1500", "final 3"}
            << 6 << 0 << qint64(3) << false;
        QTest::newRow("... landed in the next contest")
            << QStringList{"send 3", "lose", "at 500", "send 3", "lose", "at 1000", "final 3", "contest", "notice 3"}
            << 0 << 0 << qint64(3) << false;
        QTest::newRow("... not in the next contest: given back")
            << QStringList{"send 3", "lose", "at 500", "send 3", "lose", "at 1000", "final 3", "contest", "at 1500",
                           "ask", "read 0"}
            << 3 << 0 << qint64(0) << false;
        // One millisecond before the younger upload's limit of 1500, a figure of 0 still proves
        // nothing.
        QTest::newRow("... the next contest read while they may still land")
            << twoAlike + QStringList{"contest", "at 1499", "ask", "read 0"} << 0 << 3 << qint64(0) << false;
        // A next contest begun once none of them can land, no figure of the contest over
        // read in between: its first read tells they did not land, once.
        QTest::newRow("... the next contest begun once none can land: a read due")
            << twoAlike + QStringList{"at 1500", "contest"} << 0 << 3 << qint64(0) << true;
        // The later final figure of 0 must not return the same words again: the sum stays 3.
        QTest::newRow("... its read: given back, once")
            << twoAlike + QStringList{"at 1500", "contest", "ask", "read 0", "given 3", "at 2000", "final 0"} << 3 << 0
            << qint64(0) << false;
        // The 3 counted in the contest over, so the 1 and the 2 did not; the 2 landed in the
        // next one, the 1 nowhere.
        QTest::newRow("... a part of them landed in the next contest")
            << QStringList{"send 3", "lose", "at 500", "send 1", "lose", "send 2", "lose", "at 1000", "final 3",
                           "contest", "notice 2", "at 1500", "ask", "read 2"}
            << 1 << 0 << qint64(2) << false;
        // The figure 2 may include the upload in flight, so it is held back: confirmed stays 0 and
        // the 1 stays in doubt.
        QTest::newRow("the final figure waits for an upload in flight")
            << QStringList{"send 1", "lose", "send 2", "final 2"} << 0 << 1 << qint64(0) << false;
        // The answer accounts for the 2, so the held figure leaves no growth for the 1. The figure
        // came at 1000, too late for the 1 to land, and it goes back.
        QTest::newRow("... and settles with its answer")
            << QStringList{"send 1", "lose", "send 2", "at 1000", "final 2", "answer"} << 1 << 0 << qint64(2) << false;
        // With both in doubt, the figure 2 matches the upload of 2. The 1 is not counted but can
        // still land, so it is kept.
        QTest::newRow("... lost, while the first may still land")
            << QStringList{"send 1", "lose", "send 2", "final 2", "lose"} << 0 << 1 << qint64(2) << false;
        QTest::newRow("no figure while it may still land") << lostThree + QStringList{"at 500", "ask", "none"} << 0 << 3
                                                            << qint64(5) << false;
        QTest::newRow("no figure once it could no longer land")
            << lostThree + QStringList{"at 1000", "ask", "none"} << 3 << 0 << qint64(5) << false;
        // Confirmed drops from 5 to 0 with the new contest. Measured from 5, a read of 0 would
        // make no sense.
        QTest::newRow("a new contest counts anew")
            << QStringList{"send 5", "answer", "contest", "send 3", "lose", "at 1000", "ask", "read 0"} << 3 << 0
            << qint64(0) << false;
        // An upload of the contest before: counted there, or late in this one.
        QTest::newRow("answered after the next contest began, a doubt of it counted")
            << QStringList{"send 5", "contest", "answer", "send 3", "lose", "notice 3", "at 1000", "ask", "read 3"} << 0
            << 0 << qint64(3) << false;
        // Without the notice of 3, a figure of 5 fits the late upload alone: 3 is too little and 8
        // too much. So the 3 go back.
        QTest::newRow("answered after the next contest began, having landed in it")
            << QStringList{"send 5", "contest", "answer", "send 3", "lose", "at 1000", "ask", "read 5"} << 3 << 0
            << qint64(5) << false;
        // The answered 3 explain the whole figure. The 5 sent before the contest began are neither
        // given back nor left in doubt.
        QTest::newRow("lost after the next contest began")
            << QStringList{"send 5", "contest", "lose", "send 3", "answer", "at 1000", "ask", "read 3"} << 0 << 0
            << qint64(3) << false;
        // The final figure is still waiting for the upload of 2 when the contest changes. The old
        // 1 is then dropped without being given back, and the 4 are read as usual.
        QTest::newRow("a doubt the final figure left open, the next contest begun")
            << QStringList{"send 1", "lose", "send 2", "final 2", "contest", "answer", "send 4", "answer", "at 1000",
                           "ask", "read 4"}
            << 0 << 0 << qint64(4) << false;
        QTest::newRow("refused: the caller gives the words back")
            << QStringList{"send 5", "answer", "send 3", "refuse"} << 0 << 0 << qint64(5) << false;
    }
    void settle()
    {
        QFETCH(QStringList, steps);
        PkCountLedger ledger;
        qint64 now = 0;
        // The ledger does not remember asks: the caller keeps the time and the confirmed figure of
        // the ask and hands both in with the read.
        qint64 askedAt = 0;
        qint64 confirmedThen = 0;
        int givenBack = 0;
        for (const QString& step : std::as_const(steps)) {
            const QString verb = step.section(' ', 0, 0);
            // A step without a number, such as "lose", yields 0 here, which its branch does not
            // use.
            const qint64 number = step.section(' ', 1, 1).toLongLong();
            // Made anew for each step, so a step that returns nothing adds 0 words to the sum.
            PkCountLedger::GivenBack back;
            if (verb == "send") {
                // The ledger gets the last moment of landing as a point in time, not a duration.
                ledger.sending(int(number), now + LANDING_MS);
            } else if (verb == "answer") {
                back = ledger.answered();
            } else if (verb == "refuse") {
                back = ledger.refused();
            } else if (verb == "lose") {
                // The reason of the loss goes in here and must come out again with the words,
                // perhaps several steps later.
                back = ledger.lost("无法连接到服务器，或服务器维护中");
            } else if (verb == "at") {
                now = number;
            } else if (verb == "ask") {
                askedAt = now;
                confirmedThen = ledger.confirmed();
            } else if (verb == "read") {
                back = ledger.read(number, askedAt, confirmedThen);
            } else if (verb == "none") {
                back = ledger.noFigure(askedAt);
            } else if (verb == "notice") {
                back = ledger.notice(number);
            } else if (verb == "final") {
                // Takes the current clock, not the time of an ask: the final figure is known at
                // this very step.
                back = ledger.finished(number, now);
            } else if (verb == "contest") {
                ledger.newContest();
            } else if (verb == "given") {
                QCOMPARE(givenBack, int(number));
            } else {
                // A mistyped step fails the row instead of being skipped, which could let the row
                // pass untested.
                QFAIL(qPrintable(step));
            }
            if (back.words > 0) {
                QCOMPARE(back.message, "无法连接到服务器，或服务器维护中");
            }
            givenBack += back.words;
        }
        QTEST(givenBack, "givenBack");
        QTEST(ledger.doubted(), "doubted");
        QTEST(ledger.confirmed(), "confirmed");
        QTEST(ledger.isReadDue(now), "readDue");
    }
};

// No application object is made: the ledger is driven by direct calls and needs neither an event
// loop nor widgets.
QTEST_APPLESS_MAIN(TestPkCountLedger)

#include "tst_pkcountledger.moc"
