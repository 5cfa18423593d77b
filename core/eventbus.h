#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

// Event ids of the bus. The payload of each is a borrowed pointer the poster keeps alive
// until every receiver has handled the event; its type per id is the table in core/bus.h,
// whose Bus::post and Bus::payload post and read it.
constexpr int EVENT_OPEN_BOOK = 1;
constexpr int EVENT_BOOK_DELETED = 2;
constexpr int EVENT_RECENT_BOOK_CHANGED = 3;
constexpr int EVENT_EDITOR_FOCUSED = 4;
constexpr int EVENT_TEXT_STYLE_CHANGED = 5;
constexpr int EVENT_EDIT_CONFIG_CHANGED = 6;
constexpr int EVENT_BOOK_CLOUD_MSG = 7;
constexpr int EVENT_CATALOGUE_ITEM_DELETED = 8;
constexpr int EVENT_OPEN_CHAPTER = 9;
constexpr int EVENT_DEAL_SENSITIVE = 10;
constexpr int EVENT_BOOK_LIST_CHANGED = 11;
constexpr int EVENT_SKIN_CHANGED = 12;
constexpr int EVENT_CHAPTER_TEXT_CHANGED = 13;
constexpr int EVENT_OPEN_CHAT = 14;
constexpr int EVENT_UNREAD_COUNT = 15;
constexpr int EVENT_FOLLOWED = 16;
constexpr int EVENT_UNFOLLOWED = 17;
constexpr int EVENT_CHAT_NOTICE = 18;
constexpr int EVENT_CHAT_SENT = 19;
constexpr int EVENT_USER_MSG_CHANGED = 20;
constexpr int EVENT_USER_DATA_REFRESH = 21;
// 22 to 34 were the PK room's own; the PK session's signals carry them now.
constexpr int EVENT_PK_JOIN_ROOM = 35;

// The signal object of one event id. Receivers connect their slot onEventBus(int, void*).
class BusObject : public QObject
{
    Q_OBJECT
public:
    explicit BusObject(int event);
    int event() const { return m_event; }

signals:
    void onEventBus(int event, void* msg);

private:
    const int m_event;
};

// The process-wide event bus. A receiver declares the slot onEventBus(int, void*) and
// subscribes to ids; a post on the receiver's thread reaches it before postEvent returns,
// in subscription order, and a post from another thread (only EVENT_BOOK_CLOUD_MSG is
// posted from pool threads) arrives queued in the receiver's thread.
class EventBus
{
public:
    static EventBus* getDefault();

    // No duplicate check: a receiver subscribed twice gets each post twice.
    void subscribe(const QObject* receiver, const QList<int>& events);
    // An empty list means every id.
    void unsubscribe(const QObject* receiver, const QList<int>& events) const;
    // Does nothing for an id nobody ever subscribed to.
    void postEvent(int event, void* msg) const;

private:
    EventBus() = default;
    // At process exit.
    ~EventBus();
    Q_DISABLE_COPY(EventBus)
    QList<BusObject*> busObjects(const QList<int>& events) const;

    static EventBus defaultEventBus;
    // Guards the table for lookups from pool threads; never held while emitting.
    mutable QMutex m_mutex;
    QHash<int, BusObject*> m_table;
};
