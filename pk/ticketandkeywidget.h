#pragma once

#include "widgets/initwidget.h"

#include <functional>

class QLabel;
class SvgPushButton;
class SvgToolButton;

// "我的道具": the signed-in user's room tickets, token tickets and lock keys as the stored
// user record holds them, a tips dialog on the rules, and the two actions on them: giving
// room tickets to another user (only with at least 50) and converting lock keys into
// token tickets (only with at least 10). The panel only asks the service: after a
// successful action it posts EVENT_USER_DATA_REFRESH, and shows the new counts when the
// refreshed record arrives (EVENT_USER_MSG_CHANGED). Refused input sends nothing; every
// message is a toast at the panel's top centre. Replies reach the panel only while it
// lives. GUI thread only.
class TicketAndKeyWidget : public InitWidget
{
    Q_OBJECT
public:
    explicit TicketAndKeyWidget(QWidget* parent = nullptr);
    ~TicketAndKeyWidget() override;

public slots:
    void onEventBus(int event, void* msg);
    // Shows the counts of the stored login user.
    void setMsg();
    void giveUserTicket();
    void transformKeyToTicket();

protected:
    void init() override;

private:
    void setupUi();
    void showTips();
    // Asks for a text in an input dialog on the panel's window; null when not accepted.
    QString askText(const QString& title, const QString& content, const QString& text, int minLen, int maxLen);
    using ReplyCallback = std::function<void(bool ok, const QString& message)>;
    // Runs the service call under the loading note "请求中"; its reply toasts success (and
    // asks for the refreshed user record) or failure, the message in place of %1.
    void request(const std::function<void(const ReplyCallback&)>& call, const QString& success, const QString& failure);

    SvgToolButton* tipButton;
    QLabel* ticketCountLabel;
    QLabel* tokenTicketCountLabel;
    QLabel* keyCountLabel;
    SvgPushButton* giveButton;
    SvgPushButton* transformButton;
};
