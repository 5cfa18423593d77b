#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Text helpers of the EPUB and DOCX writers, which fill XML templates with the
// author's titles and texts.
namespace TemplateText {

// The text as XML character data: & < > " become entity references, and characters
// XML 1.0 does not allow (controls other than tab, line feed and carriage return,
// U+FFFE, U+FFFF, unpaired surrogates) are dropped.
QString xmlEscaped(QStringView text);

// The template with every occurrence of each placeholder replaced by its value, in one
// pass: a value is never searched for placeholders itself.
QString fill(const QString& text, const QList<QPair<QString, QString>>& values);

} // namespace TemplateText
