#pragma once

#include "books/onechapter.h"

#include <QColor>
#include <QSharedPointer>
#include <QTextEdit>

#include <memory>

class CustomHighlighter;
class FindTextHighlightFinder;
class HighlightTipWidget;
class SensitiveFinder;
class ThreadWait;
class UploadChap;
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
// 200 changed characters, offers a new chapter once the chapter grew past the book's
// divider length (showAutoDivider) and ends at status 0, or at 1 when the text changed
// meanwhile (the timer starts again) or the store failed (the text goes to the clipboard
// with an error notice; the next change or saveText() tries again). Status changes are
// reported by onSaveAvailable.
//
// Nothing typed is lost: every change of the text, typed or made by the editor's tools
// (typeset, replace, masking), goes through the document and so through this saving;
// pages call flushSave() before they close and refuse to close on false; an editor
// destroyed with unsaved text still saves it; a save that completes after its editor is
// gone still reports a failure; a reload first keeps unsaved text as a history version;
// a save never overwrites a text stored by someone else after the editor's text was
// loaded (OneChapter::textGeneration): the stored text is loaded instead and the editor's
// kept as a history version; and the cloud pull saves pending typing first. Every stored
// save posts EVENT_CHAPTER_TEXT_CHANGED for the chapter.
//
// A stored text that cannot be read (a wrong chapter key, damaged bytes) opens read-only
// with an error notice and is never written over: changes are not saved until a reload
// (a cloud pull, a restored version) brings a readable text.
//
// Looks and typing follow the writing page's settings (EditPageSettings): setTextStyle()
// applies font, colour, focus mode, line height, margins and sensitive-word highlighting
// (Qt empties the undo history doing so); setEditConfig() the typing aids and ruled
// lines. Paint adds ruled lines, the focus paragraph, and the stored word count and
// selection count bubbles.
//
// Search and replace (driven by the editor page's find panel) use the finder
// "findAndReplace" (priority 99, over sensitive words) and a wrap mark of this class.
//
// GUI thread only.
class ChapterEdit : public QTextEdit
{
    Q_OBJECT

public:
    static constexpr int SAVE_DELAY_MS = 400;
    // Changed characters after which a save takes a history version.
    static constexpr qint64 HISTORY_INPUT_COUNT = 200;
    static const QColor FIND_TEXT_BACKGROUND_COLOR;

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
    // Whether the editor's text builds on the chapter's text as last stored (the editor
    // loaded or stored it itself).
    bool showsStoredText() const;
    // Saves at once and waits, running the event loop, until the text is stored: true at
    // status 0. False when a store failed (its notice and clipboard copy are shown), when
    // the wait was cut short by the program ending, or for a call made while one waits.
    // The editor may be destroyed during the wait: callers hold it with a QPointer.
    bool flushSave();

    // The text style of the settings; also the sensitive-word finder on or off.
    void setTextStyle();
    // The typing aids and ruled lines of the settings; repaints.
    void setEditConfig();
    // The style sheet colour of the text; in focus mode with alpha 100.
    void setTextColor(const QString& name);
    // The line height of LINE_HEIGHTS[index] (100 % outside the list) for every block; the
    // block being edited gets it too when it lacks it.
    void setLineHeight(int index);
    // Room below the last line, in pixels.
    void setBottomMargin(int value);

    // Program edits, each one undo step, saved like typing.
    void setPlainTextByReplace(const QString& text);
    // Normalises the paragraphs (Utils::typeText with the typing settings); the cursor
    // keeps its position, clamped to the new text.
    void typeset();

    // Pulls the chapter's cloud copy (members only), after saving pending typing: takes
    // it when the cloud text is newer, says so when it is the same, and shows the conflict
    // dialog when the local text is newer.
    void downloadCloud();
    // Once per editor: offers a new chapter when the stored word count passed the book's
    // divider length.
    void showAutoDivider();

public slots:
    // Saves now when the text is unsaved (status 1); does nothing otherwise.
    void saveText();
    // Takes the search colours and marks away; the sensitive ones stay.
    void onFindAndReplaceHide();
    // Marks the search text (nothing while hidden); no search follows.
    void setSearchText(const QString& text);
    bool searchText(bool up = false, bool includeCurrent = false);
    // Refused (false) while read-only.
    bool replaceText(const QString& text, bool all);
    // Masks the sensitive words of the text (SensitiveMasker) and says how many.
    void dealSensitive();

signals:
    void onTextCountAdd(qlonglong addCount);
    void onSaveAvailable(int flag);
    void onFindAndReplaceAction();
    // The search marks of the last highlight pass.
    void onFindText(qlonglong count);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void onTextChanged(int position, int removed, int added);

private:
    void init();
    // Sets the stored text; an unreadable one makes the editor read-only with a notice.
    // False for an unreadable text.
    bool loadStoredText(QString* text);
    void moveCursorToStoredSelection();
    // Captures the save on the GUI thread and starts it on the pool.
    void startSave();
    void finishSave(const ChapterSaveJob& job, const ChapterSaveResult& result);
    // Stores text as a history version on the pool.
    void storeHistoryVersion(const QString& text) const;
    // Failure and cut notices of a save on a widget; the failed text goes to the clipboard.
    static void reportSaveProblems(QWidget* where, const ChapterSaveJob& job, const ChapterSaveResult& result);
    // The reply of the cloud pull.
    void takeCloudChapter(const UploadChap& record);
    void openHistoryDialog();
    // Return or Enter typed: true when handled here.
    bool completeDialogOnEnter();
    void paintRuledLines(QPainter& painter) const;
    void paintOverlays(QPainter& painter) const;

    QSharedPointer<OneChapter> chapter;
    int saveTimerId = -1;
    bool unsaved = false;
    qint64 lastCountTime;
    bool typedInput = false;
    bool initialized = false;
    bool firstIndent = true;
    bool typesetMoreLine = true;
    bool textLine = false;
    qint64 inputCount = 0;
    bool dividerShown = false;
    QAction* findAction = nullptr;
    QAction* historyAction = nullptr;
    HighlightTipWidget* tipWidget = nullptr;
    CustomHighlighter* highlighter = nullptr;
    std::unique_ptr<FindTextHighlightFinder> findFinder;
    std::unique_ptr<SensitiveFinder> sensitiveFinder;
    bool reloadPending = false;
    int lineHeightIndex = 0;
    bool autoDialogComplete = true;
    bool focusMode = true;
    QColor textColor;
    int saveStatus = 0;
    // The chapter's text generation the editor's text builds on.
    qint64 textGeneration = 0;
    // Counted down when the running save completes.
    QSharedPointer<ThreadWait> runningSave;
    bool lastStoreFailed = false;
    bool flushing = false;
    // The stored text could not be read: nothing is saved.
    bool textUnreadable = false;

    // The search wrap mark of every chapter editor.
    static bool wrapMark;
};
