#pragma once

#include <QObject>

// Takes the sending keys from a text editor: Return without any modifier, and the keypad's
// Enter with any modifiers, emit enterEvent() and do not reach the editor. Every other
// event goes on, so Shift+Return breaks the line there.
class TextEditEnterEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit TextEditEnterEventFilter(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void enterEvent();
};
