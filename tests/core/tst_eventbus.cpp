/*
 * Checks who hears an event on the bus, in what order, on which thread and with what payload.
 * Receivers subscribe to ids, a post calls their onEventBus slot, and the shared log then shows
 * the sequence as text such as "a:12". All tests use the same bus, so a subscription left behind
 * would reach into later tests; the receivers are locals and theirs end with them. A post from the
 * receiver's own thread arrives before postEvent returns, one from a worker waits for the event
 * loop.
 */
#include "core/bus.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>

// Writes "<name>:<id>" for each event it gets, and what came with it.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The log is borrowed, so it has to outlive the receiver. The tests declare it first for that
    // reason.
    Receiver(const QString& name, QStringList* log)
        : m_name(name)
        , m_log(log)
    {
    }
    QList<void*> payloads;
    QList<QThread*> threads;

public slots:
    void onEventBus(int event, void* msg)
    {
        m_log->append(QStringLiteral("%1:%2").arg(m_name).arg(event));
        payloads << msg;
        threads << QThread::currentThread();
    }

private:
    QString m_name;
    QStringList* m_log;
};

class TestEventBus : public QObject
{
    Q_OBJECT
private slots:
    void deliveryOrder();
    void unsubscribe_data();
    void unsubscribe();
    void nobodyListens();
    void payloadValue();
    void workerPostArrivesQueued();
    void subscribeWhileWorkersPost();

private:
    EventBus* bus = EventBus::getDefault();
};

void TestEventBus::deliveryOrder()
{
    QStringList log;
    Receiver a("a", &log), b("b", &log);
    bus->subscribe(&a, {EVENT_SKIN_CHANGED});
    bus->subscribe(&b, {EVENT_SKIN_CHANGED, EVENT_TEXT_STYLE_CHANGED});
    // The id is listed twice on purpose. Since b subscribed to it earlier, b comes first and a
    // follows with two calls.
    bus->subscribe(&a, {EVENT_TEXT_STYLE_CHANGED, EVENT_TEXT_STYLE_CHANGED});
    bus->postEvent(EVENT_SKIN_CHANGED, nullptr);
    QCOMPARE(log, QStringList({"a:12", "b:12"}));
    log.clear();
    // Subscribed twice, a gets the event twice.
    bus->postEvent(EVENT_TEXT_STYLE_CHANGED, nullptr);
    QCOMPARE(log, QStringList({"b:5", "a:5", "a:5"}));
}

void TestEventBus::unsubscribe_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QStringList>("heard");
    // An empty id list means every subscription of the receiver, so only b is left for both
    // events.
    QTest::newRow("every id") << QList<int>() << QStringList({"b:1", "b:2"});
    QTest::newRow("one id") << QList<int>({EVENT_OPEN_BOOK}) << QStringList({"b:1", "a:2", "b:2"});
    QTest::newRow("id never used") << QList<int>({777}) << QStringList({"a:1", "b:1", "a:2", "b:2"});
}

void TestEventBus::unsubscribe()
{
    QFETCH(QList<int>, ids);
    QFETCH(QStringList, heard);
    QStringList log;
    Receiver a("a", &log), b("b", &log);
    for (Receiver* receiver : {&a, &b}) {
        bus->subscribe(receiver, {EVENT_OPEN_BOOK, EVENT_BOOK_DELETED});
    }
    bus->unsubscribe(&a, ids);
    bus->postEvent(EVENT_OPEN_BOOK, nullptr);
    bus->postEvent(EVENT_BOOK_DELETED, nullptr);
    QCOMPARE(log, heard);
}

void TestEventBus::nobodyListens()
{
    bus->postEvent(9999, nullptr);
    QStringList log;
    {
        // The receiver dies without unsubscribing, while its log lives on to show a stray
        // delivery.
        Receiver gone("gone", &log);
        bus->subscribe(&gone, {EVENT_CHAPTER_TEXT_CHANGED});
    }
    bus->postEvent(EVENT_CHAPTER_TEXT_CHANGED, nullptr);
    QVERIFY(log.isEmpty());
}

void TestEventBus::payloadValue()
{
    QStringList log;
    Receiver chat("chat", &log);
    bus->subscribe(&chat, {EVENT_CHAT_NOTICE, EVENT_UNREAD_COUNT});
    // Too large for 32 bits, so a payload cut to an int on the way would fail the comparison.
    const qint64 peerId = 1234567890123;
    Bus::post<EVENT_CHAT_NOTICE>(peerId);
    int unread = 3;
    Bus::post<EVENT_UNREAD_COUNT>(unread);
    QCOMPARE(chat.payloads.size(), 2);
    QCOMPARE(Bus::payload<EVENT_CHAT_NOTICE>(chat.payloads[0]), peerId);
    // A lent value is the poster's own.
    QCOMPARE(Bus::payload<EVENT_UNREAD_COUNT>(chat.payloads[1]), &unread);
}

void TestEventBus::workerPostArrivesQueued()
{
    QStringList log;
    Receiver shelf("shelf", &log);
    bus->subscribe(&shelf, {EVENT_BOOK_CLOUD_MSG});
    int book = 0;
    QThread* worker = QThread::create([this, &book] { bus->postEvent(EVENT_BOOK_CLOUD_MSG, &book); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    // The worker has finished, yet nothing is logged: the event waits in this thread's queue until
    // QTRY_COMPARE runs the event loop. What the pointer refers to must therefore live until
    // delivery, as book does here.
    QVERIFY(log.isEmpty());
    QTRY_COMPARE(log, QStringList({"shelf:7"}));
    QCOMPARE(shelf.payloads.first(), static_cast<void*>(&book));
    QCOMPARE(shelf.threads.first(), QThread::currentThread());
}

void TestEventBus::subscribeWhileWorkersPost()
{
    // Ids beyond the program's own get their signal objects while two workers post them.
    const int first = 1000, count = 300;
    std::atomic<bool> stop{false};
    QList<QThread*> workers;
    for (int w = 0; w < 2; ++w) {
        workers << QThread::create([this, &stop] {
            while (!stop) {
                for (int id = first; id < first + count; ++id) {
                    bus->postEvent(id, nullptr);
                }
            }
        });
        workers.last()->start();
    }
    QStringList log;
    Receiver late("late", &log);
    for (int id = first; id < first + count; ++id) {
        // Each new id is subscribed while the workers may be posting that same id.
        bus->subscribe(&late, {id});
    }
    // The workers hold stop by reference, so they are joined before it goes out of scope.
    stop = true;
    for (QThread* worker : workers) {
        QVERIFY(worker->wait(10000));
        delete worker;
    }
    // Delivers what the workers queued for late on this thread; only then are the subscriptions
    // dropped and the log cleared for the last check.
    QCoreApplication::processEvents();
    bus->unsubscribe(&late, {});
    log.clear();
    bus->postEvent(first, nullptr);
    QVERIFY(log.isEmpty());
}

QTEST_GUILESS_MAIN(TestEventBus)
#include "tst_eventbus.moc"
