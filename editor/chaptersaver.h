#pragma once

#include "books/onechapter.h"

#include <QBasicTimer>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class ThreadWait;
struct ChapterSaveJob;
struct ChapterSaveResult;

// The save cycle of one chapter editor, without the widget: it takes the text's changes,
// saves 400 ms after the first change of a burst, runs at most one save job at a time
// (ChapterSaveJob on the thread pool) and says where it stands.
//
// The text comes from the source given at construction (the editor's text and cursor),
// read on the GUI thread when a save starts. A save asked for while one runs (saveText(),
// flush(), a change) waits for it and starts when it ends, on the text generation that
// job stored, so one save never finds the editor's own earlier one newer than itself.
//
// Status: Saved, Unsaved (a change not yet captured, or a failed store: the next change
// or saveText() tries again), Saving (a job runs and nothing changed since it began).
// onSaveAvailable reports the status at every change of the text and of the status.
//
// Every stored save posts EVENT_CHAPTER_TEXT_CHANGED for the chapter (also from a saver
// that outlives its editor). The completion of every save that was not skipped reports
// the typed words (onTextCountAdd) and takes a history version once HISTORY_INPUT_COUNT characters
// changed; onSaveFinished hands job and result to the view (notices, repaint, the offer
// of a new chapter). A save that finds a text stored by someone else after the text it
// builds on asks the view to load that text (onTextSuperseded); the unsaved text is kept
// as a history version first (prepareReload()).
//
// orphan() lets the saver outlive its editor: it saves the last text by itself, reports
// through onSaveFinished and deletes itself once nothing is left to do.
//
// GUI thread only; the jobs run on the pool.
class ChapterSaver : public QObject
{
    Q_OBJECT

public:
    enum class Status { Saved, Unsaved, Saving };
    Q_ENUM(Status)

    // What a save takes from the editor.
    struct Snapshot {
        QString text;
        int position = 0;
    };
    using Source = std::function<Snapshot()>;

    static constexpr int SAVE_DELAY_MS = 400;
    // Changed characters after which a save takes a history version.
    static constexpr qint64 HISTORY_INPUT_COUNT = 200;

    ChapterSaver(const QSharedPointer<OneChapter>& chapter, Source source, QObject* parent);
    ~ChapterSaver() override;

    QSharedPointer<OneChapter> getChapter() const { return chapter; }
    Status getSaveStatus() const;

    // The editor's text builds on the chapter's stored text as it is now: call before
    // loading it into the editor.
    void takeGeneration();
    // Whether the text builds on the chapter's text as last stored (the saver stored it, or
    // the editor loaded it).
    bool holdsStoredText() const;
    // A change of the text (characters removed and added).
    void textChanged(int removed, int added);
    // Input-method input went into the text: the next save counts its words.
    void noteTypedInput() { typedInput = true; }
    // Before the editor loads the stored text again: a text holding changes not yet stored
    // (the author's, not the previous reload's own) is kept as a history version, the save
    // the load causes writes nothing, and the generation is taken.
    void prepareReload();
    // After the load: the text is the stored one; changes from now on are the author's.
    void reloadDone() { ownChanges = false; }
    // Stores a history version of the current text once HISTORY_INPUT_COUNT characters
    // changed since the last one, or with force whenever any changed.
    void saveHistory(bool force);
    // Saves and waits, running the event loop, until the text is stored: true at Saved.
    // Waits for a running job first. False when a store failed (the view shows its
    // notice), when the wait was cut short by the program ending, or for a call made
    // while one waits. The saver may be destroyed during the wait: hold it with a QPointer.
    bool flush();
    // The editor goes: unless all is saved, the saver leaves it (no parent), keeps its last
    // text, saves it after the running job, and deletes itself when no job is left.
    void orphan();

public slots:
    // Saves when the text is unsaved: now, or when the running job ends.
    void saveText();

signals:
    void onSaveAvailable(ChapterSaver::Status status);
    void onTextCountAdd(qlonglong addCount);
    void onSaveFinished(const ChapterSaveJob& job, const ChapterSaveResult& result);
    // A text stored by someone else wins over the editor's: load it (after prepareReload()).
    void onTextSuperseded();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void startSave();
    void finishSave(const ChapterSaveJob& job, const ChapterSaveResult& result);
    void storeHistoryVersion(const QString& text) const;
    void reportStatus();

    QSharedPointer<OneChapter> chapter;
    Source source;
    QBasicTimer timer;
    // Changed since the last capture, or the last store failed.
    bool unsaved = false;
    // saveText() came while a job ran.
    bool queued = false;
    bool typedInput = false;
    bool reloadPending = false;
    // The text holds changes, not a reload's own, that no save has captured yet.
    bool ownChanges = false;
    // The running job stores such changes.
    bool savingOwnChanges = false;
    bool lastStoreFailed = false;
    bool flushing = false;
    bool orphaned = false;
    qint64 lastCountTime;
    qint64 inputCount = 0;
    // The chapter's text generation the text builds on.
    qint64 textGeneration = 0;
    // The one running job, counted down at its completion.
    QSharedPointer<ThreadWait> runningSave;
};
