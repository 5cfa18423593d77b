/*
 * Keeps a frame stretched over its parent and turns left presses on the bare shade into
 * maskPress(). The size is taken from the parent at construction and compared again on each paint.
 * A resize made there leads to resizeEvent, which has the dialog directly under the mask place
 * itself anew.
 */
#include "shell/maskwidget.h"

#include "shell/gvdialog.h"

#include <QMouseEvent>

MaskWidget::MaskWidget(QWidget* parent, bool showMaskColor)
    : QFrame(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("MaskWidget"));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setIsShowMaskColor(showMaskColor);
    if (parent) {
        setGeometry(QRect(QPoint(0, 0), parent->size()));
    }
}

void MaskWidget::setIsShowMaskColor(bool show)
{
    setStyleSheet(QStringLiteral("MaskWidget{background-color:%1;}")
                      .arg(show ? QStringLiteral("rgba(0,0,0,100)") : QStringLiteral("none")));
}

void MaskWidget::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    // The base handler ignores the press, so it is still unaccepted here; childAt() rules out
    // presses that a child let through.
    if (!event->isAccepted() && event->buttons().testFlag(Qt::LeftButton)
        && !childAt(event->position().toPoint())) {
        emit maskPress();
    }
}

void MaskWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (parentWidget() && parentWidget()->size() != size()) {
        resize(parentWidget()->size());
    }
}

void MaskWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (auto* dialog = findChild<GvDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        dialog->moveToAllVisible();
    }
}
