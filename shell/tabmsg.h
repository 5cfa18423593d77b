#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>

class QWidget;

// One tab of a TabBarModel: what the tab bar draws (title, icons, colours, alignment,
// width limits, flags) and what the tab stands for. data holds the tab's book
// (QSharedPointer<OneBook>) or chapter (QSharedPointer<OneChapter>), never a null pointer,
// and keeps it alive while the record exists; a record without either shows its own text.
// widget is the page the tab shows, owned by its Qt parent, never by the record.
struct TabMsg {
    TabMsg(const QString& text, const QIcon& icon, const QIcon& readOnlyIcon, int textAlignment)
        : text(text), icon(icon), textAlignment(textAlignment), readOnlyIcon(readOnlyIcon)
    {
    }

    QString text;
    QIcon icon;
    QColor textColor;   // invalid: the bar's own colour
    QColor selectColor; // invalid: the bar's own colour
    QVariant data;
    QString toolTip;
    int textAlignment;
    int maxWidth = 200;
    int minWidth = 60;
    bool closeable = true;
    bool movable = true;
    bool onlyRead = false;
    QIcon readOnlyIcon;
    QWidget* widget = nullptr;
};
