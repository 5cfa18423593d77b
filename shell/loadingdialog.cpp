/*
 * Draws a turning icon with a text and frees itself when closed. showEvent() starts a timer, each
 * tick advances the angle and asks for a repaint, and paintEvent() hands text and angle to the
 * IconNote. spinTimerId doubles as the life cycle state, so the methods test it before they start,
 * stop or draw.
 */
#include "shell/loadingdialog.h"

#include "shell/maskwidget.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QStyleOption>
#include <QTimerEvent>

LoadingDialog::LoadingDialog(QWidget* parent, const QString& loadingText)
    : GvDialog(parent, Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint, false, true)
    , text(loadingText)
{
    setObjectName(QStringLiteral("LoadingDialog"));
    setFocusPolicy(Qt::NoFocus);
    // A busy note leaves the keyboard where it is.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(42, 70);
    if (QWidget* shade = parentWidget()) {
        move(shade->width() / 2 - width() / 2, shade->height() / 2 - height() / 2);
    }
}

LoadingDialog* LoadingDialog::showLoading(QWidget* parent, const QString& text)
{
    auto* dialog = new LoadingDialog(parent, text);
    dialog->setIsShowMaskColor(false);
    dialog->show();
    return dialog;
}

void LoadingDialog::setLoadingText(const QString& value)
{
    text = value;
    update();
}

void LoadingDialog::showEvent(QShowEvent* event)
{
    GvDialog::showEvent(event);
    if (spinTimerId == -1) {
        // A random first angle from 0 to 359.
        angle = QRandomGenerator::global()->bounded(360);
        spinTimerId = startTimer(20, Qt::CoarseTimer);
        update();
    }
}

void LoadingDialog::closeEvent(QCloseEvent* event)
{
    GvDialog::closeEvent(event);
    // A dialog closed before its first show still has -1 and no timer to kill.
    if (spinTimerId > 0) {
        killTimer(spinTimerId);
    }
    spinTimerId = 0;
    // With a shade, that is what gets deleted, in place of the dialog. deleteLater() waits for the
    // event loop, so this handler can finish first.
    if (MaskWidget* shade = getMask()) {
        shade->deleteLater();
    } else {
        deleteLater();
    }
}

void LoadingDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != spinTimerId) {
        GvDialog::timerEvent(event);
        return;
    }
    // From 355 the sum 365 passes 360 and the angle restarts at 0; from then on it moves in tens,
    // one turn taking 37 ticks of 20 ms, about 0.74 s.
    angle = angle + 10 > 360 ? 0 : angle + 10;
    update();
}

void LoadingDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // A QWidget subclass with its own paintEvent() must draw this itself for a style sheet
    // background to appear.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    note.tint(palette().color(QPalette::Text));
    if (spinTimerId > 0) {
        note.paint(this, &painter, text, angle);
    }
}
