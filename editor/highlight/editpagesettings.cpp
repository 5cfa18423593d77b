/*
 * Turns the stored settings of one group into a plain value object and applies part of it to a
 * text edit. Reading fills a fresh object and keeps nothing between calls, so a changed setting
 * takes effect only when a caller reads and applies again. Colour and line height are not applied
 * here.
 */
#include "editor/highlight/editpagesettings.h"

#include "core/gvsettings.h"

#include <QTextDocument>
#include <QTextEdit>

const QString EditPageSettings::GROUP = QStringLiteral("EditPage");

EditPageSettings EditPageSettings::read()
{
    const auto value = [](const char* key, const QVariant& defaultValue) {
        return GvSettings::getAppSetting(GROUP, QLatin1String(key), defaultValue);
    };
    // The new object's member initialisers double as the fallback values below; colour and family
    // have none, so they name theirs.
    EditPageSettings s;
    s.fontColor = value("fontColor", QString()).toString();
    s.fontFamily = value("fontFamily", QFont().family()).toString();
    s.fontSize = value("fontSize", s.fontSize).toInt();
    s.fontBold = value("fontBold", s.fontBold).toBool();
    s.fontItalic = value("fontItalic", s.fontItalic).toBool();
    s.fontMargin = value("fontMargin", s.fontMargin).toInt();
    s.fontLineHeight = value("fontLineHeight", s.fontLineHeight).toInt();
    s.fontBottomMargin = value("fontBottomMargin", s.fontBottomMargin).toInt();
    s.focusMode = value("focusMode", s.focusMode).toBool();
    s.checkSensitive = value("checkSensitive", s.checkSensitive).toBool();
    s.firstIndent = value("firstIndent", s.firstIndent).toBool();
    s.typesetMoreLine = value("typesetMoreLine", s.typesetMoreLine).toBool();
    s.textLine = value("textLine", s.textLine).toBool();
    s.autoDialogComplete = value("autoDialogComplete", s.autoDialogComplete).toBool();
    return s;
}

QFont EditPageSettings::font() const
{
    QFont font;
    font.setFamily(fontFamily);
    font.setPixelSize(fontSize);
    font.setWeight(fontBold ? QFont::Bold : QFont::Normal);
    font.setItalic(fontItalic);
    return font;
}

void EditPageSettings::applyFont(QTextEdit* edit) const
{
    edit->document()->setDefaultFont(font());
    // A tab is as wide as the font's pixel size: 16 px of tab at size 16.
    edit->setTabStopDistance(fontSize);
    edit->document()->setDocumentMargin(fontMargin);
}
