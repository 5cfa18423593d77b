#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QWidget;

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

    // Typesetting of a chapter: the text trimmed and split at line feeds, each line trimmed
    // (U+3000 counts as white space), empty lines dropped, each kept line prefixed with two
    // U+3000 when indent is set, joined by one line feed, or two when moreLine is set. An
    // empty result with indent set is the two U+3000 alone.
    static QString typeText(const QString& text, bool indent, bool moreLine);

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

    // The SVG file with every occurrence of placeholder replaced by the colour's #rrggbb
    // name, rendered on a transparent pixmap of that size (the SVG's own size when the
    // size is invalid); null for an empty or unreadable path. GUI thread only.
    static QPixmap changeSvgColor(const QString& path, const QColor& color, QSize size, const QString& placeholder);
};
