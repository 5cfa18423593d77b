/*
 * Turns the sending keys of a watched editor into a signal and swallows them.
 */
#include "chat/texteditentereventfilter.h"

#include <QKeyEvent>

TextEditEnterEventFilter::TextEditEnterEventFilter(QObject* parent)
    : QObject(parent)
{
}

bool TextEditEnterEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier) || key->key() == Qt::Key_Enter) {
            // No member is used after this, because a receiver may destroy the editor and this
            // filter.
            emit enterEvent();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
