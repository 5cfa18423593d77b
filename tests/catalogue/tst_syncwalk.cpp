// Random walks of two devices of one user over one book against the service double: edits,
// pushes, pulls, conflicts resolved either way or left open, chapter moves inside and
// between volumes, volume renames and runs cut short. After every step each text an author
// saved and did not write over must still be somewhere: a chapter's current text on a
// device or in the cloud, or a history version. At the end both devices settle (pulls that
// take the cloud's side of each conflict, and pushes) and hold the same book.
#include "tests/books/booktest.h"
#include "tests/service/servicetest.h"

#include "catalogue/versions/conflictdeal.h"
#include "core/utils.h"
#include "service/cloudmanager.h"

#include <QRandomGenerator>
#include <QSet>

#include <atomic>

namespace {

const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0));
constexpr int STEPS = 300;
const QString TEXT_PATHS[] = {QStringLiteral("cloud/action/getUserChapText"),
                              QStringLiteral("cloud/action/uploadUserChap")};

QList<QSharedPointer<OneSubsection>> volumesOf(const QSharedPointer<OneBook>& book)
{
    book->getCacheSubs(false);
    ModelLocker locker(book);
    return book->getCacheSubs(false);
}

QList<QSharedPointer<OneChapter>> chaptersOf(const QSharedPointer<OneBook>& book)
{
    QList<QSharedPointer<OneChapter>> all;
    for (const QSharedPointer<OneSubsection>& volume : volumesOf(book)) {
        volume->getCacheChapters(false);
        ModelLocker locker(book);
        all << volume->getCacheChapters(false);
    }
    return all;
}

// One device: its book file and the conflicts its last pull left open.
struct Device {
    QString name;
    QSharedPointer<OneBook> book;
    QList<ConflictItem> open;
};

} // namespace

class TestSyncWalk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void walk_data();
    void walk();

private:
    // A pull (else a push) of the device's book, waited for; the conflicts found.
    QList<ConflictItem> sync(Device& device, bool pull, bool fullText);
    // Resolves the device's first open conflict with the cloud text fetched now.
    void resolve(Device& device, ConflictDeal::Choice choice);
    // Every text reachable now: current texts on both devices and in the cloud, and the
    // history versions on both devices.
    QSet<QString> reachable();
    // The device's book as its file holds it: per volume in order, its name and its
    // chapters with their texts.
    static QStringList layout(const Device& device);

    ServiceDouble m_service;
    qint64 m_user = 0;
    Device m_devices[2];
};

void TestSyncWalk::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", "1500");
    QVERIFY(startService(m_service));
    m_user = m_service.state().addUser("walker@gavro.test", "pw");
    m_service.state().setMembership(m_user, 3600000);
    CloudUtil::setToken(m_service.state().issueToken(m_user),
                        QJsonObject{{"id", m_user}, {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + 3600000}});
}

QList<ConflictItem> TestSyncWalk::sync(Device& device, bool pull, bool fullText)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto found = std::make_shared<QList<ConflictItem>>();
    CloudManager::syncCloudBook(device.book, pull, !pull, fullText,
                                [done, found](const QSharedPointer<OneBook>&, const QList<ConflictItem>& conflicts) {
                                    *found = conflicts;
                                    done->store(true);
                                });
    if (!QTest::qWaitFor([&] { return done->load() && !device.book->getItemData().busy; }, 30000)) {
        qWarning("the sync did not finish");
    }
    return *found;
}

void TestSyncWalk::resolve(Device& device, ConflictDeal::Choice choice)
{
    ConflictDeal deal({device.open.first()});
    const quint64 serial = deal.startFetch(0);
    bool fetched = false;
    CloudUtil::getCloudChapterText(deal.at(0).item.localChapter->yunId().toLongLong(),
                                   [&](const QString& text, bool ok, const QString& message) {
                                       deal.fetchFinished(serial, text, ok, message);
                                       fetched = true;
                                   });
    QTRY_VERIFY(fetched);
    if (deal.apply(0, choice).isEmpty()) {
        device.open.removeFirst();
    }
}

QSet<QString> TestSyncWalk::reachable()
{
    QSet<QString> texts;
    for (const Device& device : m_devices) {
        for (const QSharedPointer<OneChapter>& chapter : chaptersOf(device.book)) {
            texts.insert(chapter->getText());
            for (const QSharedPointer<GvText>& version : chapter->getAllHistory()) {
                texts.insert(OneChapter::bytesToText(version->text()));
            }
        }
    }
    for (const CloudBookCopy& book : std::as_const(m_service.state().cloud.books)) {
        for (const CloudVolumeCopy& volume : book.volumes) {
            for (const CloudChapterCopy& chapter : volume.chapters) {
                texts.insert(QString::fromUtf8(CloudManager::decryptText(chapter.text)));
            }
        }
    }
    return texts;
}

QStringList TestSyncWalk::layout(const Device& device)
{
    const QSharedPointer<OneBook> copy = BookManager::openOneBook(QFile(device.book->getFile()->fileName()));
    QStringList lines;
    for (const QSharedPointer<OneSubsection>& volume : copy->getSubs()) {
        QStringList chapters;
        for (const QSharedPointer<OneChapter>& chapter : volume->getChapters()) {
            chapters << chapter->row().name() + "=" + chapter->getText();
        }
        lines << volume->row().name() + ": " + chapters.join(' ');
    }
    return lines;
}

void TestSyncWalk::walk_data()
{
    QTest::addColumn<quint32>("seed");
    for (const quint32 seed : {1u, 20240501u}) {
        QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
}

void TestSyncWalk::walk()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    m_service.state().cloud.books.clear();

    // Device A writes three chapters in two volumes and pushes; device B pulls it all.
    Device& a = m_devices[0];
    Device& b = m_devices[1];
    a = {"A", BookManager::createOneBook("漫步之书", m_user, QImage(), "默认", false, 0, "", ""), {}};
    QVERIFY(a.book);
    a.book->insertSubsectionToNext(1, "第二卷", 0, QDateTime());
    // What each saved text is: live until an author writes over it.
    QSet<QString> live;
    int clock = 0;
    const auto save = [&](const QSharedPointer<OneChapter>& chapter, const QString& text) {
        live.remove(chapter->getText());
        live.insert(text);
        return chapter->setText(text, QVariant(), T0.addSecs(++clock));
    };
    for (const QSharedPointer<OneChapter>& chapter : chaptersOf(a.book)) {
        QVERIFY(save(chapter, QStringLiteral("起初-%1").arg(chapter->row().id().toLongLong())));
    }
    const QSharedPointer<OneSubsection> first = volumesOf(a.book).value(1);
    for (int i = 0; i < 2; ++i) {
        const QSharedPointer<OneChapter> chapter =
            first->insertChapterToNext(0, QStringLiteral("章%1").arg(i), 0, QString(), QDateTime(), QDateTime());
        QVERIFY(save(chapter, QStringLiteral("起初-章%1").arg(i)));
    }
    QVERIFY(sync(a, false, true).isEmpty());
    b = {"B", BookManager::createOneBook("漫步之书", m_user, QImage(), "默认", true, a.book->getYunId(), "", ""), {}};
    QVERIFY(sync(b, true, true).isEmpty());

    QStringList steps;
    for (int step = 0; step < STEPS; ++step) {
        Device& device = m_devices[random.bounded(2)];
        const QList<QSharedPointer<OneChapter>> chapters = chaptersOf(device.book);
        const QList<QSharedPointer<OneSubsection>> volumes = volumesOf(device.book);
        const QSharedPointer<OneChapter> chapter = chapters.at(random.bounded(int(chapters.size())));
        QString what;
        switch (random.bounded(9)) {
        case 0:
        case 1: {
            const QString text = QStringLiteral("%1写于第%2步").arg(device.name).arg(step);
            what = QStringLiteral("edit %1").arg(chapter->row().name());
            QVERIFY(save(chapter, text));
            break;
        }
        case 2:
            what = QStringLiteral("push");
            sync(device, false, false);
            break;
        case 3:
        case 4: {
            const bool fullText = random.bounded(2) == 0;
            what = fullText ? QStringLiteral("full pull") : QStringLiteral("pull");
            device.open = sync(device, true, fullText);
            what += QStringLiteral(" (%1 conflicts)").arg(device.open.size());
            break;
        }
        case 5: {
            if (device.open.isEmpty()) {
                what = QStringLiteral("nothing to resolve");
                break;
            }
            const bool takeCloud = random.bounded(2) == 0;
            what = QStringLiteral("resolve %1 %2")
                       .arg(device.open.first().localChapter->row().name(), takeCloud ? "cloud" : "local");
            resolve(device, takeCloud ? ConflictDeal::TakeCloud : ConflictDeal::KeepLocal);
            break;
        }
        case 6: {
            const QSharedPointer<OneSubsection> from = chapter->getOneSubsection();
            const QSharedPointer<OneSubsection> to = volumes.at(1 + random.bounded(int(volumes.size()) - 1));
            from->getCacheChapters(false);
            int index = -1;
            {
                ModelLocker locker(device.book);
                index = int(from->getCacheChapters(false).indexOf(chapter));
            }
            what = QStringLiteral("move %1 to %2").arg(chapter->row().name(), to->row().name());
            if (to == from) {
                from->moveChapter(index, 0);
            } else {
                from->moveChapterToSub(index, to, 0);
            }
            break;
        }
        case 7: {
            const QSharedPointer<OneSubsection> volume = volumes.at(1 + random.bounded(int(volumes.size()) - 1));
            what = QStringLiteral("rename volume %1").arg(volume->row().name());
            volume->setName(QStringLiteral("%1卷%2").arg(device.name).arg(step));
            break;
        }
        case 8: {
            // The connection drops under one of the next chapter texts.
            const bool pull = random.bounded(2) == 0;
            Fault drop = Fault::dropConnection();
            drop.skip = random.bounded(3);
            drop.times = 1;
            m_service.addFault(TEXT_PATHS[pull ? 0 : 1], drop);
            what = pull ? QStringLiteral("cut pull") : QStringLiteral("cut push");
            if (pull) {
                device.open = sync(device, true, true);
            } else {
                sync(device, false, false);
            }
            m_service.clearFaults();
            break;
        }
        }
        steps << QStringLiteral("%1: %2 %3").arg(step).arg(device.name, what);
        const QSet<QString> found = reachable();
        for (const QString& text : std::as_const(live)) {
            if (!found.contains(text)) {
                QFAIL(qPrintable(QStringLiteral("seed %1: the text \"%2\" is lost after the steps\n%3")
                                     .arg(seed)
                                     .arg(text, steps.join('\n'))));
            }
        }
    }

    // Both devices settle: each pulls, takes the cloud's side of every conflict, and
    // pushes, twice over; then they hold the same volumes, chapters and texts.
    for (int round = 0; round < 2; ++round) {
        for (Device& device : m_devices) {
            device.open = sync(device, true, true);
            for (qsizetype left = device.open.size(); left > 0 && !device.open.isEmpty(); --left) {
                resolve(device, ConflictDeal::TakeCloud);
            }
            sync(device, false, false);
        }
    }
    QCOMPARE(layout(a), layout(b));
}

QTEST_MAIN(TestSyncWalk)
#include "tst_syncwalk.moc"
