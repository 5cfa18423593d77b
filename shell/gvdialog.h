#pragma once

#include "core/threadwait.h"

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <optional>
#include <type_traits>

class MaskWidget;
class QBoxLayout;
class TitleBar;

// Base of every dialog of the program. The mode is fixed at construction by the flags:
//
// - In-window (a parent, and flags holding Qt::SubWindow without
//   Qt::CustomizeWindowHint): a MaskWidget shade covers the parent's window and the
//   dialog is a plain child of the shade. It is not modal; open() and exec() block their
//   caller in a nested event loop, so timers, replies and other windows keep running,
//   until done(), a close, or the dialog's deletion (its window closing takes it along;
//   exec() then returns Rejected without touching it). The wait is one-shot: a second open() shows the dialog but
//   returns at once, as does an open() after done().
// - Window (no parent, no Qt::SubWindow, or Qt::SubWindow with Qt::CustomizeWindowHint):
//   a plain QDialog window; its custom title bar is hidden.
//
// Enter presses only a push button made the default on purpose (setDefault(), a button
// box's accept button) or given the key as a shortcut: every show turns the buttons'
// autoDefault off, so no button becomes the default by its place in the focus chain.
//
// init() runs once on the first show; every show pulls the dialog back inside its area:
// the shade, or, for a window dialog, its screen, frame included (VisibleArea::fitWindow),
// and out from under the program's floating windows when that area has room (so no
// question opens where such a window hides its buttons). An in-window dialog takes the
// keyboard focus when shown (unless Qt::WA_ShowWithoutActivating is set), so keys do not
// reach the widgets under the shade and its shortcuts work, and gives it back on closing. Nothing is deleted on close:
// callers build a new dialog for every use (runDialog below) and delete it, which deletes
// its shade too (deleting the shade or the window deletes the dialog). The geometry is stored under the object
// name, key "windowGeometry". GUI thread only. Hold a GvDialog* (not a QWidget*) to show
// one: show() here also shows the shade.
class GvDialog : public QDialog
{
    Q_OBJECT
public:
    explicit GvDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                      bool maskClosable = false, bool showMaskColor = true);
    ~GvDialog() override;

    // A press on the shade rejects the dialog.
    void setMaskClosable(bool closable);
    void setIsShowMaskColor(bool show);
    // The bar controls this dialog and shows titleWidget; a window dialog hides it.
    void setTitleBar(TitleBar* bar, QWidget* titleWidget);
    // Appends the usual labelled bar showing title to layout and sets it up as above.
    TitleBar* addTitleBar(QBoxLayout* layout, const QString& title);
    // Where an in-window dialog's top-left corner stands on its first show; (0, 0)
    // centres it.
    void setShowPos(const QPoint& pos);

    void show();
    void open() override;
    int exec() override;
    void done(int result) override;

    void moveToAllVisible();
    void saveDialogGeometry();
    // Changes nothing when no geometry is stored.
    void restoreDialogGeometry();
    void showMask();
    void closeMask();
    // The mask's parent for an in-window dialog, the dialog's own parent otherwise.
    QWidget* parentNotMask() const;

protected:
    virtual void init();
    MaskWidget* getMask() const;

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Closes the shade, gives the focus back when the dialog held it and ends the wait.
    void finish(bool hadFocus);
    bool holdsFocus() const;

    bool initialised = false;
    MaskWidget* mask = nullptr;
    // Shared with a running open(), whose loop must outlive a dialog deleted meanwhile.
    std::shared_ptr<ThreadWait> completion = std::make_shared<ThreadWait>(1);
    QPoint showPos;
    QPointer<QWidget> focusBefore;
};

// Runs a dialog built for this one use in its wait (exec()) and deletes it. Returns
// read(*dialog), taken before the delete, when the dialog was accepted; nothing when it
// was rejected or went during the wait (its window closing takes it along).
template <typename Dialog, typename Read>
auto runDialog(Dialog* dialog, Read read) -> std::optional<std::decay_t<std::invoke_result_t<Read, Dialog&>>>
{
    const QPointer<Dialog> guard(dialog);
    const int result = dialog->exec();
    if (!guard) {
        return std::nullopt;
    }
    std::optional<std::decay_t<std::invoke_result_t<Read, Dialog&>>> value;
    if (result == QDialog::Accepted) {
        value = read(*dialog);
    }
    delete dialog;
    return value;
}

// The same without a read: true when the dialog was accepted.
bool runDialog(GvDialog* dialog);
