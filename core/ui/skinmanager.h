#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Skins: the built-in one (compiled-in sheets under :/res/skin/) and named skins, each a
// resource file "<program folder>/res/skins/skin-<name>.rcc" whose override sheets sit
// under /res/skin-<name>/ at the same relative paths. GUI thread only.
class SkinManager
{
public:
    static const QStringList SKIN_NAMES; // by index: "" (built-in), "dark"
    static const QStringList SKIN_LABEL; // shown to the user: "默认", "夜间"

    // Switches to the skin of that index and stores the index under "Settings"/"skin" on
    // success. An index outside the list changes nothing and returns false.
    static bool ChangeSkin(int index);
    // Switches to the named skin (empty: built-in), then posts EVENT_SKIN_CHANGED. False
    // when its file cannot be registered; the name stays active, with built-in looks.
    static bool ChangeSkin(const QString& name);
    static int getSkinIndex();
    static QString getSkinName();
    static QString skinFilePath(const QString& name);

    // Each sheet's text, then the active skin's override of it, then the border rule.
    static void SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths);

private:
    static QString skinName;
};
