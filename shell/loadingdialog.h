#pragma once

#include "shell/gvdialog.h"
#include "shell/iconnote.h"

// A busy note: a spinning icon above a text, in-window over a transparent shade that
// still keeps the mouse from the window. showLoading() returns at once; the caller keeps
// the pointer in a QPointer and calls close() when the work ends. A closed loading dialog
// stops spinning and frees itself and its shade, so each use makes a new one.
class LoadingDialog : public GvDialog
{
    Q_OBJECT
public:
    LoadingDialog(QWidget* parent, const QString& text);

    static LoadingDialog* showLoading(QWidget* parent, const QString& text);
    void setLoadingText(const QString& text);
    QString loadingText() const { return text; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    IconNote note{QStringLiteral(":res/svg/ic_loading.svg")};
    // -1 before the first show, 0 once closed: a closed dialog never spins again.
    int spinTimerId = -1;
    double angle = 0;
    QString text;
};
