#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// Skins: the built-in one (compiled-in sheets under :/res/skin/) and named skins, each a
// resource file "<program folder>/res/skins/skin-<name>.rcc" whose override sheets sit
// under /res/skin-<name>/ at the same relative paths. The manager keeps every widget whose
// sheet it set, and a switch sets each kept widget's sheet again from the new skin, so a
// window styles itself once and follows every switch. GUI thread only.
class SkinManager : public QObject
{
    Q_OBJECT
public:
    static const QStringList SKIN_NAMES; // by index: "" (built-in), "dark"
    static const QStringList SKIN_LABEL; // shown to the user: "默认", "夜间"

    // The one instance, for its signal.
    static SkinManager* instance();

    // Switches to the skin of that index and stores the index under "Settings"/"skin" on
    // success. An index outside the list changes nothing and returns false.
    static bool ChangeSkin(int index);
    // Switches to the named skin (empty: built-in); on success sets every kept widget's
    // sheet again (a window also gets its title-bar colour, see Utils::SetBorderOrTitleBar),
    // then emits skinChanged, then posts EVENT_SKIN_CHANGED. False when its file cannot be
    // registered; the name stays active, with built-in looks, and no sheet changes.
    static bool ChangeSkin(const QString& name);
    static int getSkinIndex();
    static QString getSkinName();
    static QString skinFilePath(const QString& name);

    // Sets the widget's sheet: each sheet's text, then the active skin's override of it,
    // then the border rule. Keeps the widget (until it is destroyed) with these paths,
    // which replace those of an earlier call for it.
    static void SetWidgetStyleSheet(QWidget* widget, const QList<QString>& paths);

signals:
    // After a switch has set the kept sheets again: for looks a sheet does not give, such
    // as icons tinted with the text colour.
    void skinChanged();

private:
    SkinManager() = default;
    static QString composeSheet(const QList<QString>& paths);
    void restyle();

    struct Styled
    {
        QPointer<QWidget> widget;
        QList<QString> paths;
    };

    static QString skinName;
    // In the order first styled.
    QList<Styled> styled;
};
