#pragma once

class QWidget;

// The native title bar of a window on macOS. Everywhere else both functions do nothing
// and windows keep the platform's title bar.
class MacUtils
{
public:
    // Makes the title bar transparent with the content running under it and the title
    // hidden (the main window draws its own strip there). The second window plays no part.
    static void hideTitleBar(QWidget* window, QWidget* titleBar);
    // Colours the title-bar area with the given colour (0 to 255 each) and picks the light
    // or dark appearance that reads on it.
    static void setTitleBarColor(QWidget* window, int red, int green, int blue, int alpha);
};
