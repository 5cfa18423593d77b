#include "core/ui/macutils.h"

#include "core/utils.h"

#include <QWidget>

#import <AppKit/AppKit.h>

namespace {

NSWindow* nativeWindow(QWidget* window)
{
    if (!window) {
        return nil;
    }
    NSView* view = reinterpret_cast<NSView*>(window->winId());
    return view ? [view window] : nil;
}

} // namespace

void MacUtils::hideTitleBar(QWidget* window, QWidget*)
{
    NSWindow* ns = nativeWindow(window);
    if (!ns) {
        return;
    }
    [ns setTitlebarAppearsTransparent:YES];
    [ns setStyleMask:[ns styleMask] | NSWindowStyleMaskFullSizeContentView];
    [ns setMovableByWindowBackground:NO];
    [ns setTitleVisibility:NSWindowTitleHidden];
}

void MacUtils::setTitleBarColor(QWidget* window, int red, int green, int blue, int alpha)
{
    NSWindow* ns = nativeWindow(window);
    if (!ns) {
        return;
    }
    [ns setTitlebarAppearsTransparent:YES];
    [ns setBackgroundColor:[NSColor colorWithDeviceRed:double(red / 255.0f)
                                                 green:double(green / 255.0f)
                                                  blue:double(blue / 255.0f)
                                                 alpha:double(alpha / 255.0f)]];
    NSAppearanceName name = Utils::isLightColor(red, green, blue) ? NSAppearanceNameVibrantLight
                                                                  : NSAppearanceNameVibrantDark;
    [ns setAppearance:[NSAppearance appearanceNamed:name]];
}
