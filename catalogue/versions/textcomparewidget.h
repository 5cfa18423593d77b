#pragma once

#include "widgets/initwidget.h"

#include <QString>
#include <QTimer>

class DiffEdit;
class QLabel;
class QScrollBar;
class QSplitter;
class SvgToolButton;

// Two versions of a text side by side, each pane with a title, a word count and a copy
// button. With "diffButton" on, the text found only on the left is marked red in the left
// pane and the text found only on the right green in the right pane, and
// "diffCountLabel" tells how many pieces differ; with it off both texts show plainly.
// "syncScrollButton" (on at start) makes the panes scroll together, and the first
// difference is brought to the middle of its pane each time the marks change.
//
// setText redraws 50 ms later (texts set in quick succession are drawn once); the toggle
// redraws at once. The plain texts show at once; a comparison runs the engine once, on
// the thread pool, and both panes show its result when it is back (diffShown), unless a
// later redraw came first. Carriage returns are dropped from the texts, after they were
// counted.
// The holders (the chapter history and sync conflict dialogs) own it through their form.
// Stores nothing. GUI thread only.
class TextCompareWidget : public InitWidget
{
    Q_OBJECT

public:
    explicit TextCompareWidget(QWidget* parent = nullptr);

    void setText(const QString& left, const QString& right);
    void setText(const QString& leftTitle, const QString& left, const QString& rightTitle, const QString& right);
    void setTitle(const QString& leftTitle, const QString& rightTitle);
    QString getLeftText() const { return leftText; }
    QString getRightText() const { return rightText; }

    DiffEdit* leftEdit() const { return leftDiffEdit; }
    DiffEdit* rightEdit() const { return rightDiffEdit; }

    // Where a synchronised pane goes when the other pane's bar (maximum `maximum`) moves to
    // value: value / maximum * otherMaximum in single precision, truncated; 0 when
    // maximum is 0.
    static int syncedScrollValue(int value, int maximum, int otherMaximum);
    // Which pane the centring scrolls, from the panes' top marks (-1: no mark): the left
    // only when it has a mark strictly above the right's top mark, or the right has none.
    static bool centreOnLeft(int leftTop, int rightTop);

signals:
    // The panes show the texts of the latest redraw.
    void diffShown();

public slots:
    void showDiff();
    void moveToOneDiffVisible();

private:
    void setupUi();
    void syncScroll(QScrollBar* moved, QScrollBar* other, int value);
    void copyText(const QString& text, const QString& title);

    SvgToolButton* diffButton = nullptr;
    SvgToolButton* syncScrollButton = nullptr;
    QLabel* diffCountLabel = nullptr;
    QSplitter* splitter = nullptr;
    QLabel* leftTitleLabel = nullptr;
    QLabel* leftCountLabel = nullptr;
    SvgToolButton* leftCopyButton = nullptr;
    DiffEdit* leftDiffEdit = nullptr;
    QLabel* rightTitleLabel = nullptr;
    QLabel* rightCountLabel = nullptr;
    SvgToolButton* rightCopyButton = nullptr;
    DiffEdit* rightDiffEdit = nullptr;

    QString leftText;
    QString leftTitle;
    QString rightText;
    QString rightTitle;
    QTimer diffTimer;
    QTimer centreTimer;
    // Counts redraws; a comparison coming back from an older one is not shown.
    quint64 diffGeneration = 0;
    // Set while one pane moves the other, so the other's echo goes no further.
    bool syncing = false;
};
