/*
 * Shows a picture with a text below it in the middle of the parent. Painting goes through the
 * IconNote, which also resizes the widget to the text and centres it again.
 */
#include "shell/emptydialog.h"

#include <QPainter>
#include <QStyleOption>

EmptyDialog::EmptyDialog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("EmptyDialog"));
    setFocusPolicy(Qt::NoFocus);
    setMinimumWidth(42);
    if (parent) {
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
    }
}

EmptyDialog* EmptyDialog::showEmpty(QWidget* parent, const QString& text, bool showBackground)
{
    auto* dialog = new EmptyDialog(parent);
    dialog->setText(text);
    // Set before show(), when the style sheet is first applied, so a selector on the property
    // already matches.
    dialog->setProperty("showBackground", showBackground);
    dialog->show();
    return dialog;
}

void EmptyDialog::setText(const QString& value)
{
    text = value;
    update();
}

void EmptyDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    note.tint(palette().color(QPalette::Text));
    note.paint(this, &painter, text, 0);
}
