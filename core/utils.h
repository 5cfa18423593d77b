#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QWidget;

// The program's shared helpers (static only). The widget library has a Utils class of
// its own; the two are distinct. The helpers over widgets (style sheets, title bar) are
// built into the core's UI library (gvcoreui), the others into the headless core.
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

    // Sets the widget's style sheet composed from built-in sheets and the active skin's
    // overrides (SkinManager::SetWidgetStyleSheet).
    static void SetWidgetStyleSheet(QWidget* widget, const QString& path);
    static void SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths);
    // Gives the window's native title bar its palette's Window colour (macOS only).
    static void SetBorderOrTitleBar(QWidget* window);

    // Whether a background of this colour is light: 11 red + 16 green + 5 blue >= 4096.
    static bool isLightColor(int red, int green, int blue);
};
