#pragma once

#include "core/eventbus.h"

#include <QSharedPointer>
#include <QString>

#include <utility>

// The payload type of every event id, as code, with a typed post and a typed read:
//
//     Bus::post<EVENT_OPEN_BOOK>(book);                       // the poster
//     if (const auto* book = Bus::payload<EVENT_OPEN_BOOK>(msg); book && *book) ...
//                                                              // a receiver's onEventBus
//
// Receivers still subscribe through EventBus and keep their slot onEventBus(int, void*).
// An id without an entry below has no typed post or read, and an event that carries
// nothing has no read: both fail to compile. The classes named here are only declared,
// so the core names the upper layers' types without depending on them.

class ChapterEdit;
class Friend;
class OneBook;
class OneChapter;
class OneSubsection;
class PkRoom;

// Payload kinds.
//
// A value the poster lends by address for the length of the post (every receiver of a
// post on its own thread has handled it when post returns). The read is null for a raw
// post without a value.
template <typename T>
struct BusLent
{
    static void* wrap(const T& value) { return const_cast<T*>(&value); }
    static const T* unwrap(void* msg) { return static_cast<const T*>(msg); }
};

// An object the poster keeps alive for the length of the post.
template <typename T>
struct BusPointer
{
    static void* wrap(T* object) { return object; }
    static T* unwrap(void* msg) { return static_cast<T*>(msg); }
};

// One of two kinds of object, told apart only by address: the read is for comparing.
template <typename A, typename B>
struct BusEither
{
    static void* wrap(A* object) { return object; }
    static void* wrap(B* object) { return object; }
    static const void* unwrap(void* msg) { return msg; }
};

// A number carried in the pointer value itself.
struct BusNumber
{
    static void* wrap(qint64 number) { return reinterpret_cast<void*>(qintptr(number)); }
    static qint64 unwrap(void* msg) { return qint64(reinterpret_cast<qintptr>(msg)); }
};

// Nothing.
struct BusNothing
{
    static void* wrap() { return nullptr; }
};

// The table: one entry per id.
template <int Event>
struct BusEvent;

// clang-format off
template <> struct BusEvent<EVENT_OPEN_BOOK>              : BusLent<QSharedPointer<OneBook>> {};
template <> struct BusEvent<EVENT_BOOK_DELETED>           : BusLent<QSharedPointer<OneBook>> {};
template <> struct BusEvent<EVENT_RECENT_BOOK_CHANGED>    : BusLent<QSharedPointer<OneBook>> {}; // may hold null
template <> struct BusEvent<EVENT_EDITOR_FOCUSED>         : BusPointer<ChapterEdit> {};
template <> struct BusEvent<EVENT_TEXT_STYLE_CHANGED>     : BusLent<bool> {};       // the switch's new state
template <> struct BusEvent<EVENT_EDIT_CONFIG_CHANGED>    : BusLent<bool> {};       // the switch's new state
template <> struct BusEvent<EVENT_BOOK_CLOUD_MSG>         : BusPointer<OneBook> {}; // also from pool threads: compare only
template <> struct BusEvent<EVENT_CATALOGUE_ITEM_DELETED> : BusEither<OneChapter, OneSubsection> {};
template <> struct BusEvent<EVENT_OPEN_CHAPTER>           : BusLent<QSharedPointer<OneChapter>> {};
template <> struct BusEvent<EVENT_DEAL_SENSITIVE>         : BusPointer<OneBook> {};
template <> struct BusEvent<EVENT_BOOK_LIST_CHANGED>      : BusLent<QString> {};    // the group's name
template <> struct BusEvent<EVENT_SKIN_CHANGED>           : BusNothing {};
template <> struct BusEvent<EVENT_CHAPTER_TEXT_CHANGED>   : BusPointer<OneChapter> {};
template <> struct BusEvent<EVENT_OPEN_CHAT>              : BusPointer<Friend> {};
template <> struct BusEvent<EVENT_UNREAD_COUNT>           : BusLent<int> {};
template <> struct BusEvent<EVENT_FOLLOWED>               : BusPointer<Friend> {};
template <> struct BusEvent<EVENT_UNFOLLOWED>             : BusPointer<Friend> {};
template <> struct BusEvent<EVENT_CHAT_NOTICE>            : BusNumber {};           // the peer's user id
template <> struct BusEvent<EVENT_CHAT_SENT>              : BusNothing {};
template <> struct BusEvent<EVENT_USER_MSG_CHANGED>       : BusNothing {};
template <> struct BusEvent<EVENT_USER_DATA_REFRESH>      : BusNothing {};
template <> struct BusEvent<EVENT_PK_JOIN_ROOM>           : BusPointer<PkRoom> {};
// clang-format on

namespace Bus {

// Posts the event with its payload on the default bus (see EventBus::postEvent).
template <int Event, typename... Payload>
void post(Payload&&... payload)
{
    EventBus::getDefault()->postEvent(Event, BusEvent<Event>::wrap(std::forward<Payload>(payload)...));
}

// The payload of a received event, typed by the table.
template <int Event>
auto payload(void* msg)
{
    return BusEvent<Event>::unwrap(msg);
}

} // namespace Bus
