#include "social/messagepage.h"

#include "shell/shellpages.h"
#include "social/mymessagewidget.h"

void registerMessagePage(const std::function<MessageCentre*()>& centreOfSession)
{
    ShellPages::setHomePage(ShellPages::MyMessage, [centreOfSession](QWidget* parent) {
        return new MyMessageWidget(centreOfSession(), parent);
    });
}
