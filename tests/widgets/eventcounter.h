#pragma once

#include <QEvent>
#include <QObject>

// Counts the events of one type that an object it filters receives.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type)
        : type(type)
    {
    }

    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type) {
            ++count;
        }
        return false;
    }

private:
    QEvent::Type type;
};
