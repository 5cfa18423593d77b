#pragma once

#include "books/onechapter.h"

#include <QSharedPointer>
#include <QTextEdit>

class ThreadWait;
struct ChapterSaveJob;
struct ChapterSaveResult;

// The text editor of one chapter, one per tab of an editor page. It loads the chapter's
// text on its first show (the cursor at the stored position; an empty chapter shows two
// U+3000 and the cursor after them) and saves it by itself.
//
// Saving: the first change of a burst marks the text unsaved (status 1) and starts a
// 400 ms timer; when it fires, saveText() captures the text, the cursor and the counting
// marks on the GUI thread (status 2) and stores them on the thread pool (ChapterSaveJob).
// The completion reports the typed words (onTextCountAdd), takes a history version every
// 200 changed characters and ends at status 0, or at 1 when the text changed meanwhile
// (the timer starts again) or the store failed (the text goes to the clipboard with an
// error notice; the next change or saveText() tries again). Status changes are reported
// by onSaveAvailable.
//
// Nothing typed is lost: pages call flushSave() before they close and refuse to close on
// false; an editor destroyed with unsaved text still saves it; a save that completes
// after its editor is gone still reports a failure; a reload first keeps unsaved text as a
// history version; and a save never overwrites a text stored by someone else after the
// editor's text was loaded (OneChapter::textGeneration): the stored text is loaded
// instead and the editor's kept as a history version.
//
// GUI thread only.
class ChapterEdit : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int SAVE_DELAY_MS = 400;
    // Changed characters after which a save takes a history version.
    static constexpr qint64 HISTORY_INPUT_COUNT = 200;

    ChapterEdit(const QSharedPointer<OneChapter>& chapter, QWidget* parent);
    ~ChapterEdit() override;

    QSharedPointer<OneChapter> getChapter() const;

    // 0 saved, 1 unsaved, 2 saving.
    int getSaveStatus() const;
    void setSaveStatus(int status);

    // Stores a history version of the editor's text once HISTORY_INPUT_COUNT characters
    // changed since the last one, or with force whenever any changed.
    void saveHistory(bool force);
    // Replaces the text with the chapter's stored one, the cursor at its stored position;
    // the save that follows writes nothing. Unsaved text is first kept as a history version.
    void reloadText();
    // Saves at once and waits, running the event loop, until the text is stored: true at
    // status 0. False when a store failed (its notice and clipboard copy are shown), when
    // the wait was cut short by the program ending, or for a call made while one waits.
    // The editor may be destroyed during the wait: callers hold it with a QPointer.
    bool flushSave();

    // The line height of LINE_HEIGHTS[index] (100 % outside the list) for every block; the
    // block being edited gets it too when it lacks it.
    void setLineHeight(int index);

public slots:
    // Saves now when the text is unsaved (status 1); does nothing otherwise.
    void saveText();

signals:
    void onTextCountAdd(qlonglong addCount);
    void onSaveAvailable(int flag);

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private slots:
    void onTextChanged(int position, int removed, int added);

private:
    void init();
    void moveCursorToStoredSelection();
    // Captures the save on the GUI thread and starts it on the pool.
    void startSave();
    void finishSave(const ChapterSaveJob& job, const ChapterSaveResult& result);
    // Stores text as a history version on the pool.
    void storeHistoryVersion(const QString& text) const;
    // Failure and cut notices of a save on a widget; the failed text goes to the clipboard.
    static void reportSaveProblems(QWidget* where, const ChapterSaveJob& job, const ChapterSaveResult& result);

    QSharedPointer<OneChapter> chapter;
    int saveTimerId = -1;
    bool unsaved = false;
    qint64 lastCountTime;
    bool typedInput = false;
    bool initialized = false;
    bool firstIndent = true;
    bool typesetMoreLine = true;
    qint64 inputCount = 0;
    bool reloadPending = false;
    int lineHeightIndex = 0;
    int saveStatus = 0;
    // The chapter's text generation the editor's text builds on.
    qint64 textGeneration = 0;
    // Counted down when the running save completes.
    QSharedPointer<ThreadWait> runningSave;
    bool lastStoreFailed = false;
    bool flushing = false;
};
