#pragma once

#include "shell/gvdialog.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>

class GvText;
class OneChapter;
class QLabel;
class QListView;
class QStringListModel;
class SvgPushButton;
class TextCompareWidget;

// The history versions of one chapter ("章节历史"), a window dialog: the versions by save
// time, newest first, and the selected one beside the chapter's current text in the
// comparison view. "restoreButton" makes the shown version the current text again, after
// the current text was stored as a version (ChapterVersions::restore); the list is then
// read again and its newest row (the text just replaced) is shown. Versions are otherwise
// read once, on the first show.
//
// Callers run it with exec() and delete it. Geometry is stored under
// "ChapterHistoryDialog" when it closes. GUI thread only.
class ChapterHistoryDialog : public GvDialog
{
    Q_OBJECT

public:
    ChapterHistoryDialog(const QSharedPointer<OneChapter>& chapter, QWidget* parent);

    static QString formatTime(const QDateTime& time);

    void done(int result) override;

public slots:
    void selectionChanged(const QModelIndex& index);
    void restoreVersion();

protected:
    void init() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupUi();
    void setQSS();
    void loadVersions();

    QLabel* chapterNameLabel = nullptr;
    QLabel* chapterDateLabel = nullptr;
    SvgPushButton* restoreButton = nullptr;
    QListView* dateListView = nullptr;
    TextCompareWidget* compareWidget = nullptr;
    QStringListModel* model = nullptr;

    QSharedPointer<OneChapter> chapter;
    QStringList rowTexts;
    QList<QSharedPointer<GvText>> versions;
    int showRow = -1;
};
