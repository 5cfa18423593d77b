#pragma once
// Helpers of the social tests: toasts shown on a widget, recorders of events posted, the
// profile an avatar opens, and days before today.

#include "core/bus.h"
#include "social/userdetaildialog.h"
#include "service/userrecords.h"
#include "shell/toastdialog.h"
#include "tests/shell/shelltest.h"
#include "widgets/roundimageview.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLabel>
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
