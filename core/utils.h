#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class QColor;
class QPixmap;
class QSize;
class QWidget;
class RoundImageView;

// The program's shared helpers (static only). The widget library has a Utils class of
// its own; the two are distinct. The helpers over widgets and pictures (style sheets,
// title bar, SVG recolouring) are built into the core's UI library (gvcoreui), the others
// into the headless core.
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

    // Windows, head images and the update check. They reach the shell's windows, the
    // service and the profile cache, so they are defined with the shell (shellutils.cpp).
    //
    // The window's geometry under the group named after its class, key "geometry", and a
    // main window's state under "windowState"; restoring what was never stored changes nothing.
    static void SaveWindowsGeometryAndState(QWidget* window);
    static void RestoreWindowsGeometryAndState(QWidget* window);
    // Asks every top-level GvWindow and the main window whether it may close now; false
    // at the first refusal, true when all agree. Asked before a logout.
    static bool requireCloseAllWindow();
    // The default head in that colour, size x size, rendered once per size and colour.
    static QPixmap getDefaultHead(const QColor& color, int size);
    // Shows the user's head image from the profile cache in the view at once (else the
    // default head in the view's text colour), and fetches it into the head-image folder
    // when the cache names an image that is not there yet, one download per user at a time.
    static void downloadUserImg(qint64 userId, QPointer<RoundImageView> view);
    // Asks the service for the newest version: a newer one shows a lasting notice with an
    // update link at the bottom right of the widget's window; otherwise, with showResult,
    // "已是最新版本", and a failed request its error. Nothing once the widget is gone.
    static void checkNewVersion(QPointer<QWidget> widget, bool showResult);
};
