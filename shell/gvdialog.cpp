/*
 * Runs a dialog either as a child of a MaskWidget shade over the parent's window or as a plain
 * dialog window; mask is null for the latter, and the methods branch on it. In-window, open()
 * shows shade and dialog and waits on completion in a nested loop. done(), closeEvent() and the
 * destructor end that wait, the first two through finish(), which also closes the shade and hands
 * back the focus. showEvent() places the dialog and calls init() on the first show only.
 */
#include "shell/gvdialog.h"

#include "shell/maskwidget.h"
#include "shell/titlebar.h"
#include "shell/toastdialog.h"
#include "shell/visiblearea.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

GvDialog::GvDialog(QWidget* parent, Qt::WindowFlags flags, bool maskClosable, bool showMaskColor)
    : QDialog(parent, flags)
{
    QMargins margins = contentsMargins();
    margins.setLeft(qMax(margins.left(), 1));
    margins.setTop(qMax(margins.top(), 1));
    margins.setRight(qMax(margins.right(), 1));
    margins.setBottom(qMax(margins.bottom(), 1));
    setContentsMargins(margins);

    // Qt::SubWindow has several bits and shares one with Qt::Dialog, so all of them are compared;
    // a plain & would take an ordinary dialog for an in-window one.
    if (!parent || (flags & Qt::SubWindow) != Qt::SubWindow) {
        return;
    }
    if (flags.testFlag(Qt::CustomizeWindowHint)) {
        setWindowFlags((flags & ~Qt::SubWindow & ~Qt::FramelessWindowHint) | Qt::Dialog);
        return;
    }
    setModal(false);
    focusBefore = QApplication::focusWidget();
    mask = new MaskWidget(parent->window(), showMaskColor);
    // This setParent() also drops the window type from the flags, which makes the dialog a plain
    // child drawn inside the shade.
    setParent(mask);
    setMaskClosable(maskClosable);
    mask->raise();
}

GvDialog::~GvDialog()
{
    // Ends a wait still running in open().
    completion->down();
    // Deleted on its own, not along with its shade (whose child list no longer holds a
    // child it is deleting): the hidden shade would stay over the window for good.
    if (mask && mask->children().contains(this)) {
        mask->hide();
        mask->deleteLater();
    }
}

void GvDialog::setMaskClosable(bool closable)
{
    if (!mask) {
        return;
    }
    // Disconnected first, so repeated calls with true leave one connection and a press rejects
    // once.
    disconnect(mask, &MaskWidget::maskPress, this, &GvDialog::reject);
    if (closable) {
        connect(mask, &MaskWidget::maskPress, this, &GvDialog::reject);
    }
}

void GvDialog::setIsShowMaskColor(bool show)
{
    if (mask) {
        mask->setIsShowMaskColor(show);
    }
}

void GvDialog::setTitleBar(TitleBar* bar, QWidget* titleWidget)
{
    bar->setParentWindow(this);
    if (titleWidget) {
        bar->setTitleWidget(titleWidget);
    }
    if (mask) {
        return;
    }
    // The limits were meant for a form with the bar, so its height comes off both: 400 and 600
    // with a bar of 40 become 360 and 560. Each call subtracts again, so set the limits first and
    // the bar once.
    bar->close();
    const int barHeight = bar->height();
    setMinimumHeight(qMax(minimumHeight() - barHeight, 0));
    setMaximumHeight(maximumHeight() - barHeight);
}

TitleBar* GvDialog::addTitleBar(QBoxLayout* layout, const QString& title)
{
    auto* bar = new TitleBar(this, title);
    layout->addWidget(bar);
    setTitleBar(bar, bar->titleLabel());
    return bar;
}

void GvDialog::setShowPos(const QPoint& pos)
{
    showPos = pos;
}

void GvDialog::show()
{
    showMask();
    QDialog::show();
}

void GvDialog::open()
{
    if (!mask) {
        // Qt's own open() returns at once; only the in-window branch below blocks the caller.
        QDialog::open();
        return;
    }
    show();
    // After the wait only this local copy may be used: the loop may have ended in the destructor,
    // with every member gone.
    const std::shared_ptr<ThreadWait> wait = completion;
    wait->wait();
}

int GvDialog::exec()
{
    if (!mask) {
        return QDialog::exec();
    }
    const QPointer<GvDialog> self(this);
    open();
    return self ? result() : int(QDialog::Rejected);
}

void GvDialog::done(int result)
{
    // Asked before QDialog::done() hides the dialog, since hiding moves the focus elsewhere.
    const bool hadFocus = holdsFocus();
    QDialog::done(result);
    finish(hadFocus);
}

bool GvDialog::holdsFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void GvDialog::finish(bool hadFocus)
{
    closeMask();
    // The focus goes back only if the dialog held it, so a widget focused elsewhere meanwhile
    // keeps it. focusBefore is null when its widget has been deleted.
    if (mask && hadFocus && focusBefore) {
        focusBefore->setFocus();
    }
    completion->down();
}

void GvDialog::moveToAllVisible()
{
    if (!mask) {
        VisibleArea::fitWindow(this);
        return;
    }
    // The position of an in-window dialog is relative to the shade, so the area starts at (0, 0).
    // A dialog larger than the shade in either direction stays where it is.
    const QRect area(QPoint(0, 0), mask->size());
    if (area.width() < width() || area.height() < height()) {
        return;
    }
    const QPoint target = VisibleArea::clamp(pos(), size(), area);
    if (target != pos()) {
        move(target);
    }
}

void GvDialog::saveDialogGeometry()
{
    VisibleArea::saveGeometry(this);
}

void GvDialog::restoreDialogGeometry()
{
    VisibleArea::restoreGeometry(this);
}

void GvDialog::showMask()
{
    if (mask) {
        mask->show();
        mask->raise();
    }
}

void GvDialog::closeMask()
{
    if (mask) {
        mask->close();
    }
}

QWidget* GvDialog::parentNotMask() const
{
    return mask ? mask->parentWidget() : parentWidget();
}

void GvDialog::init()
{
}

MaskWidget* GvDialog::getMask() const
{
    return mask;
}

void GvDialog::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (mask) {
        mask->update();
        ToastDialog::updateToast(this);
    }
}

void GvDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (mask) {
        mask->update();
    }
}

void GvDialog::closeEvent(QCloseEvent* event)
{
    const bool hadFocus = holdsFocus();
    QDialog::closeEvent(event);
    finish(hadFocus);
}

void GvDialog::showEvent(QShowEvent* event)
{
    // Before the dialog picks its default button: none is picked by guess, so Enter in a
    // field never presses a button that changes text (a replace, a restore).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
    }
    QDialog::showEvent(event);
    if (!initialised) {
        initialised = true;
        if (mask) {
            if (!showPos.isNull()) {
                move(showPos);
            } else {
                // A dialog of 400 by 300 on a shade of 1000 by 700 lands at (300, 200). This uses
                // the size before init(); a resize made there is not centred again, only pulled
                // inside the shade.
                move((mask->width() - width()) / 2, (mask->height() - height()) / 2);
            }
        }
        init();
    }
    moveToAllVisible();
    // A question never opens under a window floating above the others.
    VisibleArea::keepClearOfFloatingWindows(this);
    // A field that init() has focused keeps the focus.
    if (mask && !testAttribute(Qt::WA_ShowWithoutActivating) && !holdsFocus()) {
        setFocus();
    }
}

bool runDialog(GvDialog* dialog)
{
    return runDialog(dialog, [](GvDialog&) { return true; }).has_value();
}
