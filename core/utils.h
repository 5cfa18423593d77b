#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include <functional>

class QColor;
class QDateTime;
class QIcon;
class QJsonValue;
class QPen;
class QPixmap;
class QRect;
class QSize;
class QWidget;
class RoundImageView;
class User;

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

    // Where text from outside the program (other users, the service, files) is shown.
    enum class ShownIn {
        PlainText, // inside the program's own plain text
        RichText,  // inside the program's own rich text
        Mnemonic,  // as the whole text of a button or a menu entry
    };
    // Outside text as it must be handed over to show exactly as typed: inside plain or
    // rich text its direction marks stay inside it (wrapped in U+2068 ... U+2069 when it
    // holds right-to-left text or direction marks; a stray U+2069 of its own is dropped,
    // so it cannot end the wrapping early); in rich text it is HTML-escaped with its line
    // breaks kept; on a button or menu entry "&" stays a character instead of marking a
    // shortcut.
    static QString asTyped(const QString& text, ShownIn where = ShownIn::PlainText);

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

    // UI helpers, GUI thread only.
    //
    // Window geometry under the group of the window's class name: "geometry", and for a
    // QMainWindow also "windowState". Nothing stored changes nothing.
    static void SaveWindowsGeometryAndState(QWidget* window);
    static void RestoreWindowsGeometryAndState(QWidget* window);
    // rgb(252,253,255) on a dark background, else rgb(49,50,52) (see isLightColor).
    static QColor getTextColorByBackgroundColor(const QColor& background);
    // Letters, digits, "_" and "-" before the "@"; after it such parts joined by dots,
    // at least two of them.
    static bool isEmail(const QString& text);
    // The placeholder text of all colour groups in that colour; an invalid colour means
    // the palette's text colour at half opacity.
    static void setEditTextPlaceholderColor(QWidget* edit, QColor color);
    // The SVG recoloured to the widget's button text colour (Normal mode) and its
    // disabled button text colour (Disabled mode), at that size (the SVG's own when
    // invalid). Empty for an unreadable file.
    static QIcon svg(QWidget* widget, const QString& path, QSize size, const QString& placeholder);
    // A seven-colour diagonal gradient pen over the rectangle (member names).
    static QPen rainbowPen(const QRect& rect);
    // Membership grade: 0 ended, 1 fewer than 201 days left, 2 longer.
    static int vipColor(const QDateTime& end);

    // The helpers below are built with the shell (shell/utils_*.cpp: they use the profile
    // cache, the service client, the toasts and the windows): code calling them links gvshell.
    //
    // The default head in that colour at size x size, from the head pictures' per-size copy
    // when the colour is the same (or invalid); they keep one colour for all sizes.
    static QPixmap getDefaultHead(const QColor& color, int size);
    // Asks the top-level GvWindows and the main window whether they may close, as the check
    // of a logout (CloseCheck::isLogout); false at the first refusal. The caller shows
    // "有任务正在进行中，请等待完成" then, when it is still there.
    static bool requireCloseAllWindow();
    // Shows the image of the address in the view: the default head for an empty address,
    // the cached file ("<cache>img/<md5 of the address>"), or the default head while the
    // image is downloaded into the cache. Only http and https addresses are downloaded;
    // only bytes that are an image are kept.
    static void setImage(RoundImageView* view, const QString& url);
    // Shows the user's cached head (or the default head) and downloads it into the cache
    // when the cached profile names an image not on disk; one download per user at a time.
    // An image that arrives is handed to the head pictures, which tell the list models.
    static void downloadUserImg(qint64 userId, QPointer<RoundImageView> view);
    static void downloadUserImg(qint64 userId);
    // Fetches the user, stores the profile in the cache and fetches the head image, then
    // calls back (also on failure, with ok false).
    static void getUserInfo(qint64 userId, const std::function<void(const User&, bool, const QString&)>& callback);
    // Ranking list 0 words today, 1 words in total, 2 experience; caches its users, then
    // calls back. Another type does nothing and never calls back.
    static void getRankList(int type, const std::function<void(const QList<User>&, bool, const QString&)>& callback);
    // The signed-in user's own place in that list, as the service sends it.
    static void getUserRank(int type, const std::function<void(const QJsonValue&, bool, const QString&)>& callback);
    // Asks for the newest version: a newer one shows a lasting notice at the bottom right
    // of the widget's window with links to update or dismiss; with showResult also
    // "已是最新版本" or the failure on the widget. Nothing shows once the widget is gone.
    static void checkNewVersion(QPointer<QWidget> widget, bool showResult);
};
