/*
 * Delivers events through one signal object per id, created by the first subscription and kept
 * until exit. Pointers taken from the table therefore stay valid once the lock is released, so
 * connecting and emitting happen outside it.
 */
#include "core/eventbus.h"

BusObject::BusObject(int event)
    : m_event(event)
{
}

EventBus EventBus::defaultEventBus;

EventBus::~EventBus()
{
    qDeleteAll(m_table);
}

EventBus* EventBus::getDefault()
{
    return &defaultEventBus;
}

void EventBus::subscribe(const QObject* receiver, const QList<int>& events)
{
    for (int event : events) {
        BusObject* busObject;
        {
            QMutexLocker locker(&m_mutex);
            busObject = m_table.value(event);
            if (!busObject) {
                busObject = new BusObject(event);
                m_table.insert(event, busObject);
            }
        }
        QObject::connect(busObject, SIGNAL(onEventBus(int,void*)), receiver, SLOT(onEventBus(int,void*)));
    }
}

void EventBus::unsubscribe(const QObject* receiver, const QList<int>& events) const
{
    for (BusObject* busObject : busObjects(events)) {
        // With null signal and slot every connection between the two goes, including those of a
        // double subscription.
        QObject::disconnect(busObject, nullptr, receiver, nullptr);
    }
}

void EventBus::postEvent(int event, void* msg) const
{
    BusObject* busObject;
    {
        // The lock ends with this block, before the emit: a slot that subscribes or posts in turn
        // would otherwise deadlock on the non-recursive mutex.
        QMutexLocker locker(&m_mutex);
        busObject = m_table.value(event);
    }
    if (busObject) {
        emit busObject->onEventBus(busObject->event(), msg);
    }
}

QList<BusObject*> EventBus::busObjects(const QList<int>& events) const
{
    QMutexLocker locker(&m_mutex);
    if (events.isEmpty()) {
        return m_table.values();
    }
    QList<BusObject*> found;
    for (int event : events) {
        if (BusObject* busObject = m_table.value(event)) {
            found << busObject;
        }
    }
    return found;
}
