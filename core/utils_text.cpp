#include "core/utils.h"

#include <QStringList>

namespace {

const QString INDENT = QStringLiteral("\u3000\u3000");

} // namespace

QString Utils::typeText(const QString& text, bool indent, bool moreLine)
{
    QStringList lines;
    const QStringList parts = text.trimmed().split(QLatin1Char('\n'));
    for (const QString& part : parts) {
        const QString line = part.trimmed();
        if (!line.isEmpty()) {
            lines << (indent ? INDENT + line : line);
        }
    }
    const QString result = lines.join(moreLine ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    return result.isEmpty() && indent ? INDENT : result;
}
