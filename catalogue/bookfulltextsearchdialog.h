#pragma once

#include "catalogue/fulltextsearch.h"
#include "shell/gvdialog.h"

#include <QPointer>
#include <QSet>
#include <QSharedPointer>

#include <atomic>

class FindReplaceEdit;
class FullTextSearchDelegate;
class LoadingDialog;
class OneBook;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SvgPushButton;

// The whole-book search and replace ("全书检索"), a window dialog over one book. Typing in
// "findEdit" searches every live chapter and outline on the pool; found chapters stream in
// as rows (the first one is shown at once in "chapEdit") and the summary counts up. A new
// text while a search runs stops it, and a stopped search always runs again for the
// field's text, so the rows are never a partial result.
//
// "chapEdit" holds the shown row's chapter: finding, replacing, undo and redo there store
// the text at once (the first change of each chapter in this dialog, and the first after
// each "替换全部章节", first stores the old text as a history version, in the same
// transaction); a failed store or a text longer than a chapter may be is reported and not
// stored. Enter in "findEdit" selects the next match. "替换全部章节" replaces in every found
// chapter on the pool, a version of the replaced text and the new text of each in one
// transaction, every time; a chapter
// that would grow past the limit is left as it is; "全部替换完成" shows only when every
// chapter was replaced, else the chapters left are listed; its question answered and its
// work done, the keys go back to "findEdit". Every stored chapter is
// announced with EVENT_CHAPTER_TEXT_CHANGED. "打开本章" accepts the dialog and posts
// EVENT_OPEN_CHAPTER with the row's chapter.
//
// Callers run it with exec() and delete it (runDialog); closing or deleting it stops a
// running search, whose late deliveries are dropped. Geometry is stored under
// "BookFullTextSearchDialog" when it closes. GUI thread only.
class BookFullTextSearchDialog : public GvDialog
{
    Q_OBJECT

public:
    BookFullTextSearchDialog(const QSharedPointer<OneBook>& book, const QString& text, QWidget* parent);
    BookFullTextSearchDialog(const QSharedPointer<OneBook>& book, QWidget* parent);
    ~BookFullTextSearchDialog() override;

    void done(int result) override;

public slots:
    void showReplace(bool show);
    void doSearch(const QString& text);
    void selectFindItem(int row);
    void openChapter();
    void textChanged();
    void setEditTitle(int count);
    void replaceAllChapter();

protected:
    void init() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void setQSS();
    void addFound(const FullTextFindItem& item);
    void showTotal(qint64 total);
    void searchFinished(const QString& searched, bool completed);
    void replaceFinished(const QList<FullTextFindItem>& rows, const FullTextSearch::ReplaceOutcome& outcome);
    QPushButton* addTextButton(const QString& name, const QString& text);
    SvgPushButton* addIconButton(const QString& name, const QString& tip, const QString& svg);

    QWidget* mainWidget = nullptr;
    QLineEdit* findEdit = nullptr;
    SvgPushButton* openReplaceButton = nullptr;
    QWidget* replaceWidget = nullptr;
    QLineEdit* replaceEdit = nullptr;
    QLabel* resultLabel = nullptr;
    QWidget* resultWidget = nullptr;
    QListView* findResultListView = nullptr;
    QWidget* chapTitleWidget = nullptr;
    QLabel* chapTitleLabel = nullptr;
    SvgPushButton* searchDown = nullptr;
    SvgPushButton* searchUp = nullptr;
    SvgPushButton* undo = nullptr;
    SvgPushButton* redo = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* replaceAllButton = nullptr;
    QPushButton* openChapButton = nullptr;
    FindReplaceEdit* chapEdit = nullptr;
    QPushButton* replaceAllChapterButton = nullptr;

    QSharedPointer<OneBook> book;
    // Shared with the running search job, which outlives the dialog.
    QSharedPointer<std::atomic_bool> stop;
    bool searching = false;
    FullTextSearchModel* model = nullptr;
    FullTextSearchDelegate* delegate = nullptr;
    QPointer<LoadingDialog> loading;
    // Set while "chapEdit" gets a chapter's text, whose steps are no edits.
    bool loadingText = false;
    // The text "chapEdit" was given or last stored: a change leaving it equal (formats
    // only) stores nothing.
    QString shownText;
    // Chapters whose text from before their edits here is kept as a history version
    // (since the dialog opened or the last replace in every chapter).
    QSet<qint64> versioned;
};
