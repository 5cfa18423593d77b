// The picture tool's parts. Each part writes PNG files into Shots::folder() for a person to
// look at; most are QtTest-style classes whose slots set a scene up (their checks only make
// sure the scene is there) and grab it. GV_SHOTS(Class) enters a class into gvshots, and
// GV_SHOTS_FUNCTION(name, function) a plain function returning 0 when all went well. gvshots
// runs each part in a process of its own with fresh HOME and XDG folders, as tests run.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <functional>

class QWidget;

namespace Shots {

// The folder named on gvshots' command line.
QString folder();

// Enters a part under its name; returns the number of parts entered so far.
int add(const char* name, const std::function<int()>& run);

// The skin's name in file names: "light" for the default skin, which has no name.
QString skinName(const QString& skin);

// Grabs the widget into "<name>-<skin>.png" in folder(), skin the current one's name as
// skinName gives it; a file not written fails the running check.
void saveGrab(QWidget* widget, const QString& name);

} // namespace Shots

#define GV_SHOTS_FUNCTION(name, function) static const int gvShots##name = Shots::add(#name, function);

#define GV_SHOTS(Class)                                                                             \
    static const int gvShots##Class = Shots::add(#Class, [] {                                       \
        Class shots;                                                                                \
        return QTest::qExec(&shots, QStringList{QCoreApplication::applicationFilePath()});         \
    });
