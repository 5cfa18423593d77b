/*
 * Exercises the threading helpers: pool jobs that hand their completion to a receiver's thread,
 * ThreadWait's counted wait, a sleep that lets events run, and the raising of the global pool's
 * size. The cases share the global thread pool and the closing flag, so cleanup() resets both
 * after each of them. The two stress cases keep a worker in step with the test thread through two
 * atomics: the test thread publishes a round in go, the worker answers in done, and neither starts
 * the next round before the other is through with this one.
 */
#include "core/lambdathread.h"
#include "core/threadpool.h"
#include "core/threadwait.h"
#include "core/utils.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSharedPointer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

class TestThreadUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void lambdaThreadHandsBack();
    void receiverGoneDropsCompletion_data();
    void receiverGoneDropsCompletion();
    void waitWithoutCount_data();
    void waitWithoutCount();
    void waitCountsDown();
    void waitRaceStress();
    void lastHolderInAnotherThread();
    void poolWaitFreesItsSlot_data();
    void poolWaitFreesItsSlot();
    void sleep_data();
    void sleep();
    void raiseGlobalPool();
};

void TestThreadUtils::initTestCase()
{
    // The counting wait says "quit" at debug level thousands of times here.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void TestThreadUtils::cleanup()
{
    Utils::clearAppCloseFlag();
    // A job left over from one case must not run into the next. The size is restored because
    // poolWaitFreesItsSlot() leaves the pool at one thread and raiseGlobalPool() at 64.
    QThreadPool::globalInstance()->waitForDone();
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

void TestThreadUtils::lambdaThreadHandsBack()
{
    QObject receiver;
    QThread* jobThread = nullptr;
    QThread* completionThread = nullptr;
    LambdaThread::startVoid([&] { jobThread = QThread::currentThread(); }, &receiver,
                            [&] { completionThread = QThread::currentThread(); });
    int* made = nullptr;
    void* received = nullptr;
    LambdaThread::startResult([&]() -> void* { return made = new int(42); }, &receiver,
                              [&](void* result) { received = result; });
    // Runs the event loop, which delivers both completions to this thread. jobThread is a plain
    // pointer, and it is read only after the completion that follows its write.
    QTRY_VERIFY(completionThread && received);
    QVERIFY(jobThread != QThread::currentThread());
    QCOMPARE(completionThread, QThread::currentThread());
    QCOMPARE(received, static_cast<void*>(made));
    QCOMPARE(*static_cast<int*>(received), 42);
    // The pointer comes through unchanged, so the int is still this case's to free.
    delete made;
}

void TestThreadUtils::receiverGoneDropsCompletion_data()
{
    QTest::addColumn<bool>("withResult");
    QTest::newRow("void") << false;
    QTest::newRow("result") << true;
}

void TestThreadUtils::receiverGoneDropsCompletion()
{
    QFETCH(bool, withResult);
    // Holds the job back until the receiver is deleted. Without it the job could finish first, and
    // the case would not test a receiver that is gone.
    QSemaphore release;
    std::atomic<bool> jobDone{false};
    bool completed = false;
    auto* receiver = new QObject;
    if (withResult) {
        // The result is a pointer that is not null and needs no freeing, since no completion takes
        // it over here.
        LambdaThread::startResult([&]() -> void* { release.acquire(); jobDone = true; return &jobDone; }, receiver,
                                  [&](void*) { completed = true; });
    } else {
        LambdaThread::startVoid([&] { release.acquire(); jobDone = true; }, receiver, [&] { completed = true; });
    }
    delete receiver;
    release.release();
    QTRY_VERIFY(jobDone);
    // jobDone is set inside the job, before the helper gets to the completion. Waiting for the
    // pool and then running the loop for 50 ms gives a wrongly kept completion the time to show
    // up.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    QVERIFY(!completed);
}

void TestThreadUtils::waitWithoutCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("downsBefore");
    QTest::addColumn<int>("result");
    QTest::newRow("zero") << 0 << 0 << 0;
    QTest::newRow("negative") << -1 << 0 << -1;
    QTest::newRow("all downs before") << 3 << 3 << 0;
    // The wait returns what is left of the count, here 2 - 4 = -2, and 3 - 3 = 0 in the row above.
    QTest::newRow("more downs than count") << 2 << 4 << -2;
}

void TestThreadUtils::waitWithoutCount()
{
    QFETCH(int, count);
    QFETCH(int, downsBefore);
    QFETCH(int, result);
    ThreadWait wait(count);
    for (int i = 0; i < downsBefore; ++i) {
        wait.down();
    }
    // No loop runs: a queued event would not be handled before the wait returns.
    bool eventsRan = false;
    QObject context;
    // A zero timer fires in the first pass of any event loop, so it gives away a wait that starts
    // one.
    QTimer::singleShot(0, &context, [&] { eventsRan = true; });
    QCOMPARE(wait.wait(), result);
    QVERIFY(!eventsRan);
}

void TestThreadUtils::waitCountsDown()
{
    ThreadWait wait(3);
    int downs = 0;
    int downsWhenDone = -1;
    QTimer timer;
    // The timer stops itself at the third down: on a loaded machine it may fire again
    // before the wait's loop returns, which says nothing about the wait.
    connect(&timer, &QTimer::timeout, this, [&] {
        ++downs;
        wait.down();
        if (downs == 3) {
            timer.stop();
        }
    });
    // The timeouts arrive in this same thread, so the downs can only come if the wait runs an
    // event loop; a wait that blocked the thread would never end.
    timer.start(5);
    QCOMPARE(wait.wait(), 0);
    downsWhenDone = downs;
    QCOMPARE(downsWhenDone, 3);
    // The count stands at 0 after the wait, so one more down makes it -1, which the next wait
    // returns.
    wait.down();
    QCOMPARE(wait.wait(), -1);
}

namespace {

void spin(int iterations)
{
    // volatile keeps the compiler from dropping the empty loop. Spinning gives delays much finer
    // than a thread sleep could.
    for (volatile int i = 0; i < iterations; ++i) {
    }
}

} // namespace

void TestThreadUtils::waitRaceStress()
{
    // A worker thread counts each wait down after a random delay, and the waiter starts
    // waiting after another, so the last down() lands anywhere, also between wait()'s check
    // and the start of its loop. A wait that hangs is ended by the watchdog and reported.
    const int rounds = 20000;
    // Starts below the first round, so the worker waits until round 0 is really set up.
    std::atomic<int> go{-1};
    std::atomic<int> done{-1};
    std::atomic<ThreadWait*> current{nullptr};
    std::atomic<int> count{0};
    std::atomic<bool> stop{false};
    QThread* worker = QThread::create([&] {
        // A fixed seed repeats the same delays in each run, though the interleaving of the threads
        // still varies.
        QRandomGenerator random(7);
        for (int r = 0; r < rounds; ++r) {
            while (go.load() != r) {
                if (stop) {
                    return;
                }
            }
            ThreadWait* wait = current.load();
            for (int i = count.load(); i > 0; --i) {
                spin(random.bounded(3000));
                wait->down();
            }
            done = r;
        }
    });
    worker->start();

    bool hung = false;
    int round = 0;
    int lastRound = -1;
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, this, [&] {
        // A hang is a round that two ticks in a row find unfinished: one tick stores round 57 in
        // lastRound, and the next, two seconds later, still sees 57. The extra down() then ends
        // the wait.
        if (round == lastRound && current.load()) {
            hung = true;
            current.load()->down();
        }
        lastRound = round;
    });
    watchdog.start(2000);

    QRandomGenerator random(11);
    bool allRanDown = true;
    for (; round < rounds && !hung; ++round) {
        const int downs = 1 + random.bounded(2);
        ThreadWait wait(downs);
        count = downs;
        current = &wait;
        // Stored last: the worker reads count and current once it sees this round, so both must be
        // in place by then.
        go = round;
        spin(random.bounded(3000));
        // wait() stands on the left so that it runs in each round; behind a false allRanDown it
        // would be skipped.
        allRanDown = wait.wait() == 0 && allRanDown;
        // The last down() can release the waiter while the worker is still inside the call. The
        // wait lives on this stack, so it must not go out of scope before the worker reports the
        // round done.
        while (done.load() != round) {
        }
        current = nullptr;
    }
    // After a hang the worker spins for a round that never comes; this lets it return. It must
    // have ended before the delete, as destroying a running QThread aborts the program.
    stop = true;
    QVERIFY(worker->wait(10000));
    delete worker;
    QVERIFY(!hung);
    QVERIFY(allRanDown);
}

void TestThreadUtils::lastHolderInAnotherThread()
{
    // A completion counts a shared wait down in this thread (queuing its loop's quit) and
    // the pool thread that ran the job drops the last reference a moment later, while this
    // thread may be delivering that quit. The loop must outlive the delivery: a sanitizer
    // build reports a use after free otherwise.
    const int rounds = 3000;
    std::atomic<int> go{-1};
    std::atomic<int> done{-1};
    QSharedPointer<ThreadWait> handed;
    QThread* worker = QThread::create([&] {
        QRandomGenerator random(5);
        for (int r = 0; r < rounds; ++r) {
            while (go.load() != r) {
            }
            // Empties handed before done is set, so the next round can fill it again without both
            // threads touching it.
            QSharedPointer<ThreadWait> last = std::move(handed);
            spin(random.bounded(20000));
            last.reset();
            done = r;
        }
    });
    worker->start();
    for (int round = 0; round < rounds; ++round) {
        auto wait = QSharedPointer<ThreadWait>::create(1);
        wait->down();
        // Moved rather than copied: this thread keeps no reference, which makes the worker's
        // reset() the one that destroys the wait.
        handed = std::move(wait);
        go = round;
        while (done.load() != round) {
            // Delivers the queued quit while the worker may be dropping the wait, which is the
            // overlap this case is after.
            QCoreApplication::sendPostedEvents();
        }
    }
    QVERIFY(worker->wait(10000));
    delete worker;
    // What was released with deleteLater() is not freed by the plain calls above, as no loop runs
    // here; it has to be asked for by event type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestThreadUtils::poolWaitFreesItsSlot_data()
{
    QTest::addColumn<bool>("sleep");
    QTest::newRow("ThreadWait") << false;
    QTest::newRow("Utils::sleep") << true;
}

void TestThreadUtils::poolWaitFreesItsSlot()
{
    // With one pool thread, a job that waits for a later job only ends if its wait lets
    // the later job have the thread.
    QFETCH(bool, sleep);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    std::atomic<bool> laterRan{false};
    std::atomic<bool> laterRanDuringWait{false};
    std::atomic<ThreadWait*> waiting{nullptr};
    QSemaphore waitReady;
    QObject receiver;
    LambdaThread::startVoid(
        [&] {
            if (sleep) {
                waitReady.release();
                Utils::sleep(500);
                // Read right after the sleep. laterRan alone would not do, since the later job
                // also gets its turn once this one has ended.
                laterRanDuringWait = bool(laterRan);
            } else {
                ThreadWait wait(1);
                // Published before the semaphore is released, so the later job finds the wait to
                // count down. In the sleep row it stays null.
                waiting = &wait;
                waitReady.release();
                laterRanDuringWait = wait.wait() == 0;
                waiting = nullptr;
            }
        },
        &receiver, nullptr);
    waitReady.acquire();
    LambdaThread::startVoid(
        [&] {
            laterRan = true;
            if (ThreadWait* wait = waiting) {
                wait->down();
            }
        },
        &receiver, nullptr);
    QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
    QVERIFY(laterRanDuringWait);
}

void TestThreadUtils::sleep_data()
{
    QTest::addColumn<bool>("closingBefore");
    QTest::addColumn<bool>("closingDuring");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("below");
    QTest::newRow("sleeps") << false << false << 300 << 300 << 5000;
    QTest::newRow("closing flag set") << true << false << 5000 << 0 << 1000;
    // A flag set after 10 ms does not cut the sleep short: at least the full 300 ms must pass. Set
    // beforehand, as in the row above, it ends a 5000 ms sleep in under a second.
    QTest::newRow("flag set meanwhile") << false << true << 300 << 300 << 5000;
    QTest::newRow("negative") << false << false << -5 << 0 << 1000;
}

void TestThreadUtils::sleep()
{
    QFETCH(bool, closingBefore);
    QFETCH(bool, closingDuring);
    QFETCH(int, ms);
    QFETCH(int, atLeast);
    QFETCH(int, below);
    if (closingBefore) {
        Utils::setCloseApp();
    }
    QVERIFY(Utils::isExitApp() == closingBefore);
    // Events of the thread run during the sleep.
    bool eventRan = false;
    QObject context;
    QTimer::singleShot(10, &context, [&] {
        eventRan = true;
        if (closingDuring) {
            Utils::setCloseApp();
        }
    });
    QElapsedTimer timer;
    timer.start();
    Utils::sleep(ms);
    QVERIFY2(timer.elapsed() >= atLeast && timer.elapsed() < below, qPrintable(QString::number(timer.elapsed())));
    // The event is due after 10 ms, so it runs in a 300 ms sleep, but neither at -5 ms nor when
    // the closing flag was set before.
    QCOMPARE(eventRan, ms > 10 && !closingBefore);
    QCOMPARE(Utils::isExitApp(), closingBefore || closingDuring);
}

void TestThreadUtils::raiseGlobalPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // Two threads are meant to be too few, so that the call has something to raise.
    pool->setMaxThreadCount(2);
    ThreadPool::raiseGlobalPool();
    QCOMPARE(pool->maxThreadCount(), qMax(ThreadPool::MIN_THREADS, QThread::idealThreadCount()));
    // A pool already larger stays so.
    pool->setMaxThreadCount(64);
    ThreadPool::raiseGlobalPool();
    QCOMPARE(pool->maxThreadCount(), 64);
}

QTEST_GUILESS_MAIN(TestThreadUtils)
#include "tst_threadutils.moc"
