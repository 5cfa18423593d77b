#pragma once

#include "widgets/svglabel.h"
#include "widgets/svgtoolbutton.h"

#include <QString>

// Widget makers shared by the PK page and the room windows.
namespace PkWidgets {

// A tool button with its icon beside the text.
inline SvgToolButton* newButton(QWidget* parent, const char* name, const QString& text, const QString& svg)
{
    auto* button = new SvgToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setSvgFile(svg);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// A square icon of that side, its picture scaled to fit.
inline SvgLabel* newIcon(QWidget* parent, const char* name, const QString& svg, int size)
{
    auto* icon = new SvgLabel(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setFixedSize(size, size);
    icon->setScaledContents(true);
    icon->setSvgFile(svg);
    return icon;
}

} // namespace PkWidgets
