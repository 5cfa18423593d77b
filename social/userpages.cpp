/*
 * Registers factories rather than widgets: ShellPages gets one function each for the user panel,
 * the rankings page and the profile dialog, and each call builds a new object for the parent
 * given.
 */
#include "social/userpages.h"

#include "shell/shellpages.h"
#include "social/userdetaildialog.h"
#include "social/usermsgwidget.h"
#include "social/userrankwidget.h"

void registerUserPages()
{
    ShellPages::setUserPanel([](QWidget* parent) { return new UserMsgWidget(parent); });
    ShellPages::setHomePage(ShellPages::UserRank, [](QWidget* parent) { return new UserRankWidget(parent); });
    ShellPages::setProfileDialog(
        [](qint64 userId, QWidget* parent) { return new UserDetailDialog(userId, QPoint(0, 0), parent); });
}
