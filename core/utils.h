#pragma once

#include <QString>
#include <QtGlobal>

// The program's shared helpers (static only). The widget library has a Utils class of
// its own; the two are distinct.
class Utils
{
public:
    // The closing flag: set just before the program closes or logs out, read by long
    // jobs (from any thread) to stop early; cleared when a main window starts.
    static void setCloseApp();
    static void clearAppCloseFlag();
    static bool isExitApp();

    // Waits ms milliseconds in a nested event loop, processing the thread's events;
    // returns at once while the closing flag is set.
    static void sleep(qint64 ms);

    // MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal characters.
    static QString md5(const QString& text);
};
