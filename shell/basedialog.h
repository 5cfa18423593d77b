#pragma once

#include "shell/gvdialog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The message, confirmation and text-input dialog (and a progress variant): an in-window
// dialog over a tinted shade that a press on the shade does not close. It shows a title,
// a content text, and as asked a progress bar, an edit field, "确定" (also on Return) and
// "取消"; a button is enabled exactly while it is visible. With the edit field shown,
// "确定" is enabled only while the text has at least the minimum length; a preset text
// shorter than that leaves it enabled until the first press, which only disables it.
// exec() returns 1 for "确定", 0 for "取消" or a close. Read getEditText() afterwards.
// Title and content show as plain text, names and service messages in them as they are.
class BaseDialog : public GvDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget* parent);

    // Built unshown; the caller runs exec() or open().
    static BaseDialog* showDialog(QWidget* parent, const QString& title, const QString& content, bool sureVisible,
                                  bool cancelVisible, bool progressVisible, float progress, bool editVisible,
                                  const QString& editText, int minLen, int maxLen);
    // Text input: "确定" and "取消", no progress bar.
    static BaseDialog* showDialog(QWidget* parent, const QString& title, const QString& content, bool editVisible,
                                  const QString& editText, int minLen, int maxLen);
    // Progress only: no buttons, no edit field.
    static BaseDialog* showDialog(QWidget* parent, const QString& title, const QString& content, float progress);
    // A notice with "确定" alone, built unshown.
    static BaseDialog* notice(QWidget* parent, const QString& title, const QString& content);
    // A question with "确定" and "取消", built unshown.
    static BaseDialog* confirmation(QWidget* parent, const QString& title, const QString& content);

    // Asks with "确定" and "取消" and waits for the answer in a dialog built for this one
    // use, deleted afterwards. True only for "确定"; false too when the dialog went with its
    // window during the wait. A pos other than (0, 0) places the dialog's top-left corner.
    static bool confirm(QWidget* parent, const QString& title, const QString& content, const QPoint& pos = QPoint());

    QString getEditText() const;

public slots:
    void setTitle(const QString& title);
    void setContent(const QString& content);
    void setProgressVisible(bool visible);
    void setProgress(float progress);
    void setSureVisible(bool visible);
    void setCancelVisible(bool visible);
    void setEditVisible(bool visible);
    void setEditText(const QString& text);
    void setMinLen(int minLen);
    void setMaxLen(int maxLen);

private:
    void onSure();
    void onEditTextChanged(const QString& text);

    QLabel* title;
    QLabel* content;
    QProgressBar* progress;
    QLineEdit* editText;
    QPushButton* sure;
    QPushButton* cancel;
    int minLen = 1;
};
