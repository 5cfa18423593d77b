#pragma once

#include "books/onechapter.h"
#include "widgets/pasteguard.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QTextBlock>
#include <QTextEdit>

#include <memory>

class ChapterSaver;
class CustomHighlighter;
struct EditPageSettings;
class FindTextHighlightFinder;
class HighlightTipWidget;
class SensitiveFinder;
class ToastDialog;
class UploadChap;
struct ChapterSaveJob;
struct ChapterSaveResult;

// The text editor of one chapter, one per tab of an editor page. It loads the chapter's
// text on its first show (the cursor at the stored position; an empty chapter shows two
// U+3000 and the cursor after them) and is the view of its save cycle (ChapterSaver,
// saver()): it forwards every change of the text and input-method input to it, shows the
// stored word count after each save and the notices of a failed or cut save (the failed
// text goes to the clipboard), loads the stored text when the saver finds a newer one, and
// offers a new chapter once the chapter grew past the book's divider length
// (showAutoDivider).
//
// Nothing typed is lost: every change of the text, typed or made by the editor's tools
// (typeset, replace, masking), goes through the document and so through the saver; pages
// flush the saver before they close and refuse to close when that fails; an editor
// destroyed with unsaved text leaves its saver to store it (a failure is reported on the
// active window); a reload first keeps unsaved text as a history version; and the cloud
// pull saves pending typing first (the editor is registered with OpenBooks while it lives).
//
// A stored text that cannot be read (a wrong chapter key, damaged bytes) opens read-only
// with an error notice and is never written over: it stays read-only (whatever the tab's
// read-only toggle says) and changes are not saved until a reload (a cloud pull, a
// restored version) brings a readable text. setUserReadOnly() is the tab's toggle;
// onReadOnlyChanged reports the editor's read-only state as it changes.
//
// Copy, cut and drag take the selected characters as the chapter stores them (storedText),
// so moving text by cut and paste stores what was cut.
//
// Looks and typing follow the writing page's settings (EditPageSettings): setTextStyle()
// applies font, colour, focus mode, line height, margins and sensitive-word highlighting
// and keeps the undo history unless the line height or the bottom margin changes (those
// live in the document's formats); setEditConfig() the typing aids and ruled lines. Paint
// adds ruled lines, the focus paragraph, and the stored word count and selection count
// bubbles.
//
// Search and replace (driven by the editor page's find panel) use the finder
// "findAndReplace" (priority 99, over sensitive words) and a wrap mark of this class.
//
// GUI thread only.
class ChapterEdit : public PasteGuard<QTextEdit>
{
    Q_OBJECT

public:
    static const QColor FIND_TEXT_BACKGROUND_COLOR;

    ChapterEdit(const QSharedPointer<OneChapter>& chapter, QWidget* parent);
    ~ChapterEdit() override;

    QSharedPointer<OneChapter> getChapter() const;

    // The save cycle of the text; lives as long as the editor, or longer while it still
    // has a text to store.
    ChapterSaver* saver() const { return chapterSaver; }

    // The tab's read-only toggle; an unreadable text stays read-only all the same.
    void setUserReadOnly(bool on);
    // The stored text could not be read: the editor shows nothing in its place.
    bool holdsUnreadableText() const { return textUnreadable; }

    // Replaces the text with the chapter's stored one, the cursor at its stored position;
    // the save that follows writes nothing. Unsaved text is first kept as a history version.
    void reloadText();

    // The text style of the settings; also the sensitive-word finder on or off.
    void setTextStyle();
    // The typing aids and ruled lines of the settings; repaints.
    void setEditConfig();
    // The style sheet colour of the text (an empty name: the skin's text colour, which the
    // editor then follows when the skin changes); in focus mode with alpha 100.
    void setTextColor(const QString& name);
    // The line height of LINE_HEIGHTS[index] (100 % outside the list) for every block; the
    // block being edited gets it too when it lacks it.
    void setLineHeight(int index);
    // Room below the last line, in pixels.
    void setBottomMargin(int value);
    // Every block has the line height of percent.
    bool hasLineHeight(int percent) const;

    // Program edits, each one undo step, saved like typing.
    void setPlainTextByReplace(const QString& text);
    // Normalises the paragraphs (Utils::typeText with the typing settings); the cursor
    // keeps its position, clamped to the new text.
    void typeset();

    // Pulls the chapter's cloud copy (members only), after saving pending typing: takes
    // it when the cloud text is newer (the text it replaces kept as a history version),
    // says so when it is the same, and shows the conflict dialog when the local text is
    // newer. A failure, naming the chapter, stays on the window until closed.
    void downloadCloud();
    // Once per editor: offers a new chapter when the stored word count passed the book's
    // divider length.
    void showAutoDivider();

public slots:
    // Takes the search colours and marks away (also of a hidden editor: they are painted
    // when it shows); the sensitive ones stay.
    void onFindAndReplaceHide();
    // Marks the search text (nothing while hidden); no search follows. The matches are
    // found in the whole text at once (count, strip, search), but only the blocks in view
    // and half a screen above and below are painted anew; the others when they scroll into view.
    void setSearchText(const QString& text);
    // A search without any match shows the toast "无匹配文本" on the parent widget.
    bool searchText(bool up = false, bool includeCurrent = false);
    // Refused (false) while read-only.
    bool replaceText(const QString& text, bool all);
    // Masks the sensitive words of the text (SensitiveMasker) and says how many.
    void dealSensitive();

signals:
    void onReadOnlyChanged(bool readOnly);
    void onFindAndReplaceAction();
    // The search marks of the last highlight pass.
    void onFindText(qlonglong count);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Copy, cut and drag hand over the selection's stored characters.
    QMimeData* createMimeDataFromSelection() const override;

private slots:
    void onTextChanged(int position, int removed, int added);

private:
    void init();
    // setTextStyle() and setEditConfig() with the settings read already.
    void applyTextStyle(const EditPageSettings& settings);
    void applyEditConfig(const EditPageSettings& settings);
    // Shows the vertical scroll bar at once when the text surely overflows the viewport, so
    // a paused layout is done once at the width left beside the bar, not again when the
    // bar appears after it (the layout corrects a wrong guess).
    void showScrollBarForLongText();
    // Sets the stored text; an unreadable one makes the editor read-only with a notice.
    // False for an unreadable text.
    bool loadStoredText(QString* text);
    void moveCursorToStoredSelection();
    // What the editor shows when a save ends.
    void showSaveResult(const ChapterSaveJob& job, const ChapterSaveResult& result);
    // The read-only state of the toggle and the text's readability.
    void applyReadOnly();
    // Failure and cut notices of a save on a widget; the failed text goes to the clipboard.
    static void reportSaveProblems(QWidget* where, const ChapterSaveJob& job, const ChapterSaveResult& result);
    // The reply of the cloud pull.
    void takeCloudChapter(const UploadChap& record);
    // The pull's lasting failure notice, naming the chapter, in the window's corner column
    // beside the bookshelf's lasting notices; it takes the place of the editor's earlier one.
    void showPullFailure(const QString& reason);
    void closePullFailure();
    void openHistoryDialog();
    // Return or Enter typed: true when handled here.
    bool completeDialogOnEnter();
    // The cursor stands right before the closing mark the quotation aid inserted last.
    bool beforeInsertedCloseQuote() const;
    void paintRuledLines(QPainter& painter) const;
    void paintOverlays(QPainter& painter) const;
    // Repaints the stored word count's bubble, top right.
    void updateCountBubble();
    // Marks the matches of text instead of the present ones (see setSearchText).
    void markSearchText(const QString& text);
    // Marks again the blocks of staleMarks near the view.
    void refreshVisibleMarks();

    QSharedPointer<OneChapter> chapter;
    ChapterSaver* chapterSaver = nullptr;
    // The last pull's failure notice while it shows (it belongs to the window).
    QPointer<ToastDialog> pullFailure;
    bool initialized = false;
    bool firstIndent = true;
    bool typesetMoreLine = true;
    bool textLine = false;
    bool dividerShown = false;
    QAction* findAction = nullptr;
    QAction* historyAction = nullptr;
    HighlightTipWidget* tipWidget = nullptr;
    CustomHighlighter* highlighter = nullptr;
    std::unique_ptr<FindTextHighlightFinder> findFinder;
    // Block numbers whose search marks changed but are not painted yet.
    QSet<int> staleMarks;
    std::unique_ptr<SensitiveFinder> sensitiveFinder;
    int lineHeightIndex = 0;
    bool autoDialogComplete = true;
    // Selects the closing mark the quotation aid inserted last (null before any).
    QTextCursor insertedCloseQuote;
    bool focusMode = true;
    // The paragraph the cursor was last in: the one focus mode shows in full colour.
    QTextBlock focusBlock;
    QColor textColor;
    // No colour of the author's: the text takes the skin's.
    bool skinTextColor = false;
    // The stored text could not be read: nothing is saved.
    bool textUnreadable = false;
    // The tab's read-only toggle.
    bool userReadOnly = false;

    // The search wrap mark of every chapter editor.
    static bool wrapMark;
};
