#include "editor/chaptersaver.h"

#include "books/bookwork.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "core/bus.h"
#include "core/lambdathread.h"
#include "core/threadwait.h"
#include "editor/chaptersavejob.h"
#include "service/cloudutil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimerEvent>

ChapterSaver::ChapterSaver(const QSharedPointer<OneChapter>& chapter, Source source, QObject* parent)
    : QObject(parent)
    , chapter(chapter)
    , source(std::move(source))
    , lastCountTime(QDateTime::currentMSecsSinceEpoch())
{
}

ChapterSaver::~ChapterSaver() = default;

ChapterSaver::Status ChapterSaver::getSaveStatus() const
{
    return unsaved ? Status::Unsaved : runningSave ? Status::Saving : Status::Saved;
}

void ChapterSaver::reportStatus()
{
    emit onSaveAvailable(getSaveStatus());
}

void ChapterSaver::takeGeneration()
{
    textGeneration = chapter->textGeneration();
}

void ChapterSaver::textChanged(int removed, int added)
{
    inputCount += qAbs(removed - added);
    unsaved = true;
    ownChanges = true;
    // The save comes 400 ms after the first change of a burst; none starts while a job
    // runs: its completion starts the next.
    if (!runningSave && !timer.isActive()) {
        timer.start(SAVE_DELAY_MS, Qt::CoarseTimer, this);
    }
    reportStatus();
}

void ChapterSaver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer.stop();
    saveText();
}

void ChapterSaver::saveText()
{
    qDebug() << "ChapterEdit::saveText: saveStatus:" << getSaveStatus();
    if (!unsaved) {
        return;
    }
    if (runningSave) {
        queued = true;
        return;
    }
    startSave();
}

void ChapterSaver::startSave()
{
    timer.stop();
    queued = false;
    const Snapshot snapshot = source();
    const auto job = QSharedPointer<ChapterSaveJob>::create();
    job->chapter = chapter;
    job->text = snapshot.text;
    job->position = snapshot.position;
    job->typed = typedInput;
    // Typing after a reload is stored; only the reload's own change is skipped.
    job->skip = reloadPending && !ownChanges;
    job->lastCountTime = lastCountTime;
    job->generation = textGeneration;
    // Who and where are taken now: a logout or a rename while the job runs changes nothing.
    job->userId = CloudUtil::getUserId();
    job->chapterName = chapter->row().name();
    if (const QSharedPointer<OneSubsection> volume = chapter->getOneSubsection()) {
        job->volumeName = volume->row().name();
    }
    if (const QSharedPointer<OneBook> book = chapter->getOneBook()) {
        job->bookName = book->getBookName();
        job->feePrice = book->getFeePrice();
    }
    reloadPending = false;
    unsaved = false;
    savingOwnChanges = ownChanges;
    ownChanges = false;
    if (!job->skip) {
        // Input-method input before a reload is counted by the save after it.
        typedInput = false;
    }

    const auto result = QSharedPointer<ChapterSaveResult>::create();
    const auto done = QSharedPointer<ThreadWait>::create(1);
    runningSave = done;
    const QPointer<ChapterSaver> saver(this);
    // The completion goes to the application, so a waiting flush always wakes.
    // Counted from here: a close of the book's file waits for the store.
    const BookWork work(chapter->getOneBook());
    LambdaThread::startVoid([job, result, work] { *result = job->run(); }, QCoreApplication::instance(),
                            [saver, job, result, done] {
                                if (saver) {
                                    saver->finishSave(*job, *result);
                                }
                                if (result->stored) {
                                    // The catalogue's counts follow; an editor that shows
                                    // this text already keeps it (holdsStoredText()).
                                    Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(job->chapter.data());
                                }
                                done->down();
                            });
    reportStatus();
}

void ChapterSaver::finishSave(const ChapterSaveJob& job, const ChapterSaveResult& result)
{
    runningSave.reset();
    lastStoreFailed = false;
    if (!result.skipped && !result.superseded) {
        if (!result.stored) {
            lastStoreFailed = true;
            unsaved = true;
            ownChanges = ownChanges || savingOwnChanges;
            typedInput = typedInput || job.typed;
        } else if (textGeneration == job.generation) {
            textGeneration = result.generation;
        }
        lastCountTime = result.lastCountTime;
        inputCount += result.addCount;
        emit onTextCountAdd(result.addCount);
        saveHistory(false);
    }
    emit onSaveFinished(job, result);
    if (result.superseded) {
        if (textGeneration != job.generation) {
            // The text moved on to a newer generation meanwhile (a reload): save on it.
            unsaved = true;
        } else {
            // Someone stored a newer text and the editor was not told: that text wins, the
            // editor's is kept as a history version.
            storeHistoryVersion(job.text);
            if (!orphaned) {
                emit onTextSuperseded();
            }
        }
    }
    if (unsaved && !lastStoreFailed) {
        if (queued || orphaned) {
            startSave();
            return;
        }
        timer.start(SAVE_DELAY_MS, Qt::CoarseTimer, this);
    }
    queued = false;
    reportStatus();
    if (orphaned && !runningSave) {
        deleteLater();
    }
}

bool ChapterSaver::holdsStoredText() const
{
    return textGeneration == chapter->textGeneration();
}

void ChapterSaver::saveHistory(bool force)
{
    qDebug() << "ChapterEdit::saveHistory: inputCount" << inputCount;
    if (inputCount < HISTORY_INPUT_COUNT && !(force && inputCount > 0)) {
        return;
    }
    inputCount = 0;
    storeHistoryVersion(source().text);
}

void ChapterSaver::storeHistoryVersion(const QString& text) const
{
    const int max = CloudUtil::historyLimit();
    // Counted from here: a close of the book's file waits for the version.
    const auto store = [chapter = chapter, text, max, work = BookWork(chapter->getOneBook())] {
        chapter->saveHistory(text, QVariant(), max);
    };
    LambdaThread::startVoid(store, nullptr, {});
}

void ChapterSaver::prepareReload()
{
    // A running job of such changes may find itself superseded by the text loaded now.
    if ((unsaved && ownChanges) || (runningSave && savingOwnChanges)) {
        storeHistoryVersion(source().text);
    }
    reloadPending = true;
    takeGeneration();
}

bool ChapterSaver::flush()
{
    if (flushing) {
        return false;
    }
    const QPointer<ChapterSaver> self(this);
    flushing = true;
    while (getSaveStatus() != Status::Saved) {
        if (!runningSave) {
            startSave();
        }
        const QSharedPointer<ThreadWait> wait = runningSave;
        const bool waited = wait->wait() == 0;
        if (!self) {
            return false;
        }
        if (!waited || lastStoreFailed) {
            break;
        }
    }
    flushing = false;
    return getSaveStatus() == Status::Saved;
}

void ChapterSaver::orphan()
{
    if (getSaveStatus() == Status::Saved) {
        return;
    }
    const Snapshot last = source();
    source = [last] { return last; };
    orphaned = true;
    setParent(nullptr);
    if (!runningSave) {
        startSave();
    }
}
