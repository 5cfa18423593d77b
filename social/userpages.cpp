#include "social/userpages.h"

#include "shell/shellpages.h"
#include "social/usermsgwidget.h"
#include "social/userrankwidget.h"

void registerUserPages()
{
    ShellPages::setUserPanel([](QWidget* parent) { return new UserMsgWidget(parent); });
    ShellPages::setHomePage(ShellPages::UserRank, [](QWidget* parent) { return new UserRankWidget(parent); });
}
