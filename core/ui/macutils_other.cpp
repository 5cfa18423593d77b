#include "core/ui/macutils.h"

// Platforms other than macOS keep their native title bar.

void MacUtils::hideTitleBar(QWidget*, QWidget*)
{
}

void MacUtils::setTitleBarColor(QWidget*, int, int, int, int)
{
}
