// Workloads of the chapter editor's saving: the save job itself on a book file on disk,
// and typing through the input method into an open editor, as an author types.
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "core/constants.h"
#include "editor/chapteredit.h"
#include "editor/chaptersavejob.h"
#include "editor/chaptersaver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QInputMethodEvent>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

constexpr qint64 BENCH_USER = 7;

// The first chapter of the first volume of a new book of the bench user.
QSharedPointer<OneChapter> newChapter(QSharedPointer<OneBook>& book)
{
    book = BookManager::createOneBook(QStringLiteral("基准书"), BENCH_USER, QImage(), QString(), false, 0, QString(),
                                      QString());
    if (!book) {
        return {};
    }
    const QSharedPointer<OneSubsection> volume = book->getCacheSubs(false).value(1);
    return volume ? volume->getCacheChapters(false).value(0) : QSharedPointer<OneChapter>();
}

// The SQLite file change counter (header bytes 24 to 27): one more for every commit that
// changed the file.
quint32 changeCounter(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(24)) {
        return 0;
    }
    const QByteArray bytes = file.read(4);
    return bytes.size() == 4 ? (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
                                   | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]))
                             : 0;
}

double percentile(QList<double> values, double fraction)
{
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(fraction * double(values.size()))));
}

// Resident memory of the process in KiB (Linux), 0 elsewhere.
qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// 200 saves of a 20,000- and of a 70,000-character chapter, each typing one more
// character, as the editor's save job runs them on the pool.
int editorSave(const BenchRun& run)
{
    useBenchKey();
    const int saves = run.scale(200, 5);
    const QString records = Constants::getRecordPath() + QStringLiteral("records.db");
    TextGenerator generator;
    for (const int length : {20000, 70000}) {
        QSharedPointer<OneBook> book;
        const QSharedPointer<OneChapter> chapter = newChapter(book);
        if (!chapter) {
            return 1;
        }
        ChapterSaveJob job;
        job.chapter = chapter;
        job.text = generator.text(length);
        job.typed = true;
        job.userId = BENCH_USER;
        job.bookName = book->getBookName();
        job.volumeName = chapter->getOneSubsection()->name();
        job.chapterName = chapter->name();
        job.lastCountTime = QDateTime::currentMSecsSinceEpoch();
        job.generation = chapter->textGeneration();
        ChapterSaveResult first = job.run(); // the chapter's first text, not timed
        job.generation = first.generation;

        const QString file = book->getFile()->fileName();
        const quint32 bookBefore = changeCounter(file);
        const quint32 recordsBefore = changeCounter(records);
        QList<double> millis;
        for (int save = 0; save < saves; ++save) {
            job.text += QStringLiteral("字");
            job.position = int(job.text.size());
            QElapsedTimer timer;
            timer.start();
            const ChapterSaveResult result = job.run();
            millis << timer.nsecsElapsed() / 1e6;
            if (!result.stored) {
                return 2;
            }
            job.generation = result.generation;
            job.lastCountTime = result.lastCountTime;
        }
        const double commits = double(changeCounter(file) - bookBefore + changeCounter(records) - recordsBefore);
        const QString name = QStringLiteral("editor-save-%1k").arg(length / 1000);
        run.report(name + QStringLiteral("-p50"), percentile(millis, 0.5), QStringLiteral("ms"));
        run.report(name + QStringLiteral("-p50-target"), 10, QStringLiteral("ms"));
        run.report(name + QStringLiteral("-p99"), percentile(millis, 0.99), QStringLiteral("ms"));
        run.report(name + QStringLiteral("-commits-per-save"), commits / saves, QStringLiteral("commits"));
    }
    // What one flush to this disk costs: most of a save's time is its commits' flushes.
    QFile probe(Constants::getRecordPath() + QStringLiteral("fsync.probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        const QByteArray block(4096, 'x');
        const int rounds = run.scale(100, 3);
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            probe.seek(0);
            probe.write(block);
            probe.flush();
            ::fsync(probe.handle());
        }
        run.report(QStringLiteral("editor-save-disk-fsync-4k"), timer.nsecsElapsed() / 1e6 / rounds, QStringLiteral("ms"));
        probe.remove();
    }
    return 0;
}

// How long the calling thread has been ready to run while the processor ran something else,
// in ns (Linux), 0 elsewhere.
qint64 runQueueWaitNs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    return stats.open(QIODevice::ReadOnly) ? stats.readAll().split(' ').value(1).toLongLong() : 0;
}

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A stretch of a monotonic clock, in ms: a gap between two heartbeats.
struct Gap {
    qint64 end = 0;
    qint64 length = 0;
    qint64 waitedMs = 0; // of it, ready to run but not running
    qint64 overlap(const Gap& other) const
    {
        return qMax<qint64>(0, qMin(end, other.end) - qMax(end - length, other.end - other.length));
    }
};

// The same heartbeat on a plain thread that touches nothing of the program. Whenever it is
// late, the machine held it (the virtual machine's processor or memory), and the GUI thread
// at the same moment is held as well: those stretches are the machine's, not the editor's.
class MachineHeartbeat
{
public:
    explicit MachineHeartbeat(qint64 beatMs) : beatMs(beatMs), thread([this] { run(); }) {}
    ~MachineHeartbeat() { stop(); }
    void stop()
    {
        running = false;
        if (thread.joinable()) {
            thread.join();
        }
    }
    // After stop(): how many beats came more than stallMs late.
    int stalls(qint64 stallMs) const
    {
        return int(std::count_if(held.begin(), held.end(),
                                 [this, stallMs](const Gap& gap) { return gap.length + beatMs > stallMs; }));
    }
    // After stop(): how much of the stretch the machine held this thread.
    qint64 heldWithin(const Gap& stretch) const
    {
        qint64 sum = 0;
        for (const Gap& gap : held) {
            sum += gap.overlap(stretch);
        }
        return sum;
    }

private:
    void run()
    {
        qint64 previous = monotonicMs();
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(beatMs));
            const qint64 now = monotonicMs();
            // Sleeping a beat takes a beat; a few ms more is the scheduler's usual slack.
            if (now - previous > 2 * beatMs) {
                held.append({now, now - previous - beatMs});
            }
            previous = now;
        }
    }

    const qint64 beatMs;
    std::atomic_bool running{true};
    QList<Gap> held;
    std::thread thread;
};

// Input-method commits at 8 per second into a 20,000-character chapter, for 60 s. A 4 ms
// heartbeat on the GUI thread measures stalls: any gap longer than 16 ms beyond it. The
// editor's own stalls are those still longer once the machine's share is taken out: the
// time it held a plain thread's heartbeat in the same stretch, or the time the GUI thread
// waited, ready, for a processor, whichever is longer.
int typing(const BenchRun& run)
{
    useBenchKey();
    QSharedPointer<OneBook> book;
    const QSharedPointer<OneChapter> chapter = newChapter(book);
    if (!chapter || !chapter->setText(TextGenerator().text(20000), QVariant(), QDateTime())) {
        return 1;
    }
    chapter->setSelection(20000);
    ChapterEdit editor(chapter, nullptr);
    editor.resize(1200, 800);
    editor.show();
    QCoreApplication::processEvents();
    const qint64 memoryBefore = residentKib();

    int saves = 0;
    int counted = 0;
    ChapterSaver* saver = editor.saver();
    QObject::connect(saver, &ChapterSaver::onSaveAvailable, &editor,
                     [&saves](ChapterSaver::Status status) { saves += status == ChapterSaver::Status::Saving; });
    QObject::connect(saver, &ChapterSaver::onTextCountAdd, &editor, [&counted](qlonglong n) { counted += n > 0; });

    const QString pool = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张，。");
    int typed = 0;
    QTimer typist;
    typist.setTimerType(Qt::PreciseTimer);
    QList<double> commitMillis;
    QObject::connect(&typist, &QTimer::timeout, &editor, [&] {
        QInputMethodEvent event;
        event.setCommitString(pool.at(typed++ % pool.size()));
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(&editor, &event);
        commitMillis << timer.nsecsElapsed() / 1e6;
    });
    constexpr int heartbeatMs = 4;
    constexpr qint64 stallMs = heartbeatMs + 16;
    QList<Gap> guiLate;
    qint64 longestGap = 0;
    qint64 previousBeat = 0;
    qint64 previousWait = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, &editor, [&] {
        const qint64 now = monotonicMs();
        const qint64 waited = runQueueWaitNs();
        const qint64 gap = now - previousBeat;
        longestGap = qMax(longestGap, gap);
        if (gap > 2 * heartbeatMs) {
            guiLate.append({now, gap, (waited - previousWait) / 1000000});
        }
        previousBeat = now;
        previousWait = waited;
    });

    QEventLoop loop;
    QTimer::singleShot(run.scale(60000, 2000), &loop, &QEventLoop::quit);
    typist.start(125);
    MachineHeartbeat machine(heartbeatMs);
    previousBeat = monotonicMs();
    previousWait = runQueueWaitNs();
    heartbeat.start(heartbeatMs);
    loop.exec();
    typist.stop();
    heartbeat.stop();
    machine.stop();
    int guiStalls = 0;
    int editorStalls = 0;
    qint64 longestEditorGap = qMin<qint64>(longestGap, 2 * heartbeatMs);
    for (const Gap& gap : guiLate) {
        const qint64 own = gap.length - qMax(machine.heldWithin(gap), gap.waitedMs);
        guiStalls += gap.length > stallMs;
        editorStalls += own > stallMs;
        longestEditorGap = qMax(longestEditorGap, own);
    }
    if (!saver->flush()) {
        return 2;
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    run.report(QStringLiteral("typing-commits"), typed, QStringLiteral("commits"));
    run.report(QStringLiteral("typing-saves"), saves, QStringLiteral("saves"));
    run.report(QStringLiteral("typing-counted-saves"), counted, QStringLiteral("saves"));
    run.report(QStringLiteral("typing-gui-stalls-over-16ms"), guiStalls, QStringLiteral("stalls"));
    run.report(QStringLiteral("typing-machine-stalls-over-16ms"), machine.stalls(stallMs), QStringLiteral("stalls"));
    run.report(QStringLiteral("typing-editor-stalls-over-16ms"), editorStalls, QStringLiteral("stalls"));
    run.report(QStringLiteral("typing-editor-stalls-target"), 0, QStringLiteral("stalls"));
    run.report(QStringLiteral("typing-longest-gui-gap"), double(longestGap), QStringLiteral("ms"));
    run.report(QStringLiteral("typing-longest-editor-gap"), double(longestEditorGap), QStringLiteral("ms"));
    run.report(QStringLiteral("typing-commit-p99"), percentile(commitMillis, 0.99), QStringLiteral("ms"));
    run.report(QStringLiteral("typing-memory-growth"), double(residentKib() - memoryBefore), QStringLiteral("KiB"));
    return 0;
}

} // namespace

GV_BENCH("editor-save", "the chapter save job: 200 saves of a 20,000- and a 70,000-character chapter", editorSave);
GV_BENCH("typing", "60 s of input-method commits at 8/s into a 20,000-character chapter in the editor", typing);
