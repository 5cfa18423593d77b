// Steps 4, 5 and 7 of the first hour: the cloud and a second device, the exports, the
// skin, the logout and the restart.

#include "firsthourwalk.h"

#include <QApplication>
#include <QWidget>

void FirstHourWalk::secondDevice() {}

void FirstHourWalk::exports() {}

void FirstHourWalk::darkSkinAndLogout()
{
    mainWindow()->close();
}

void FirstHourWalk::signInAgain(QWidget*) {}

void FirstHourWalk::restart() {}
