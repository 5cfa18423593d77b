#pragma once
// Helpers of the social tests: toasts shown on a widget, recorders of the friend and chat
// events posted and counters of others, users of the service double signed in here,
// requests sent as another user's program, the profile an avatar opens, and days before
// today.

#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/pkrecords.h"
#include "service/userrecords.h"
#include "shell/toastdialog.h"
#include "social/userdetaildialog.h"
#include "store/chat/chatmanager.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"
#include "widgets/roundimageview.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace SocialTest {

// The texts of the toasts on widget or any widget inside it, oldest first.
inline QStringList toastTexts(const QWidget& widget)
{
    QStringList texts;
    for (const ToastDialog* toast : widget.findChildren<ToastDialog*>()) {
        texts << ShellTest::shownText(*toast->findChild<QLabel*>(QStringLiteral("text")));
    }
    return texts;
}

inline void closeToasts(const QWidget& widget)
{
    qDeleteAll(widget.findChildren<ToastDialog*>());
}

// Counts the posts of the chat and follow events and keeps each one's last Friend.
class FriendEvents : public QObject
{
    Q_OBJECT
public:
    FriendEvents() { EventBus::getDefault()->subscribe(this, {EVENT_OPEN_CHAT, EVENT_FOLLOWED, EVENT_UNFOLLOWED}); }
    ~FriendEvents() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QHash<int, int> count;
    QHash<int, Friend> last;

public slots:
    void onEventBus(int event, void* msg)
    {
        ++count[event];
        if (msg) {
            last[event] = *static_cast<Friend*>(msg);
        }
    }
};


// A new user of the double, named name.
inline qint64 addUser(ServiceDouble& service, const QString& name)
{
    static int made = 0;
    ++made;
    return service.state().addUser(QStringLiteral("user%1@gavro.test").arg(made), QStringLiteral("pw"),
                                   QJsonObject{{"name", name}});
}

// Signs this program in as the user; the token.
inline QString signIn(ServiceDouble& service, qint64 userId)
{
    const QString token = service.state().issueToken(userId);
    CloudUtil::setToken(token, service.state().users.value(userId).profile);
    return token;
}

// A form POST as another program signed in with token; whether it succeeded.
inline bool postAs(ServiceDouble& service, const QString& token, const QString& path, const HttpParams& form)
{
    HttpParams headers = CloudUtil::defaultHeader();
    headers.insert(QStringLiteral("token"), token);
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        CloudUtil::getDefault()->post(service.url(path), form, callback, headers);
    });
    return result.ok && result.body.contains("\"success\":true");
}

// The stored contents of the user's conversation with peer, oldest first.
inline QList<QSharedPointer<ChatContent>> storedContents(qint64 userId, qint64 peer)
{
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(userId)) {
        if (chat->toUserId() == peer) {
            return chat->getChatContents(QDateTime());
        }
    }
    return {};
}

// Remembers the chat events: how many of each, the last unread total and the room of the
// last EVENT_PK_JOIN_ROOM.
class ChatEvents : public QObject
{
    Q_OBJECT
public:
    ChatEvents()
    {
        EventBus::getDefault()->subscribe(this, {EVENT_UNREAD_COUNT, EVENT_CHAT_SENT, EVENT_PK_JOIN_ROOM});
    }
    ~ChatEvents() override { EventBus::getDefault()->unsubscribe(this, {}); }

    QHash<int, int> count;
    int unread = -1;
    qint64 joinedRoom = 0;

public slots:
    void onEventBus(int event, void* msg)
    {
        ++count[event];
        if (event == EVENT_UNREAD_COUNT) {
            unread = *Bus::payload<EVENT_UNREAD_COUNT>(msg);
        } else if (event == EVENT_PK_JOIN_ROOM) {
            joinedRoom = Bus::payload<EVENT_PK_JOIN_ROOM>(msg)->id();
        }
    }
};

// Clicks the avatar and, once a profile dialog is up in top, notes whose profile it shows
// and closes it; the id shown, or -1 when no dialog came up.
inline qint64 profileOpenedBy(RoundImageView* avatar, QWidget* top)
{
    qint64 shown = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &shown, top] {
        auto* dialog = top->findChild<UserDetailDialog*>();
        if (dialog && dialog->isVisible()) {
            shown = dialog->shownUser().id();
            poll.stop();
            dialog->reject();
        }
    });
    poll.start(10);
    // The dialog runs in a local loop: the click returns once it has closed.
    QTest::mouseClick(avatar, Qt::LeftButton);
    return shown;
}

// Noon of the day that many days before today, in ms since the epoch.
inline qint64 daysAgo(int days)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0)).toMSecsSinceEpoch();
}

// Counts the posts of some events.
class EventCounter : public QObject
{
    Q_OBJECT
public:
    explicit EventCounter(const QList<int>& events) { EventBus::getDefault()->subscribe(this, events); }
    ~EventCounter() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QHash<int, int> count;

public slots:
    void onEventBus(int event, void*) { ++count[event]; }
};

} // namespace SocialTest
