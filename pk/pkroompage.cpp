/*
 * Registers a maker that builds a new PkRoomWidget under the given parent.
 */
#include "pk/pkroompage.h"

#include "pk/pkroomwidget.h"
#include "shell/shellpages.h"

void registerPkRoom()
{
    ShellPages::setHomePage(ShellPages::PkRoom, [](QWidget* parent) { return new PkRoomWidget(parent); });
}
