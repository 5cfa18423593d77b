#include "social/messagepage.h"

#include "shell/shellpages.h"
#include "social/mymessagewidget.h"

void registerMessagePage()
{
    ShellPages::setHomePage(ShellPages::MyMessage, [](QWidget* parent) { return new MyMessageWidget(parent); });
}
