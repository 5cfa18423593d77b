#pragma once
// Helpers of the social tests: toasts shown on a widget, and a recorder of the friend
// events posted.

#include "core/bus.h"
#include "service/userrecords.h"
#include "shell/toastdialog.h"
#include "tests/shell/shelltest.h"

#include <QHash>
#include <QLabel>
#include <QStringList>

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

} // namespace SocialTest
