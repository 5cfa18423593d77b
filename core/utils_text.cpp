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

namespace {

const QChar FIRST_STRONG_ISOLATE(0x2068);
const QChar POP_DIRECTIONAL_ISOLATE(0x2069);

// Whether the text can change the direction of what stands around it: right-to-left
// letters, Arabic digits or explicit direction marks.
bool turnsDirection(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The text inside one isolate. Its own isolates stay; a closing mark that closes none of
// them would close the wrapping one, so it goes (alone it shows nothing).
QString isolated(const QString& text)
{
    QString inside;
    inside.reserve(text.size() + 2);
    inside += FIRST_STRONG_ISOLATE;
    int open = 0;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI) {
            ++open;
        } else if (direction == QChar::DirPDI) {
            if (open == 0) {
                continue;
            }
            --open;
        }
        inside += c;
    }
    inside += POP_DIRECTIONAL_ISOLATE;
    return inside;
}

} // namespace

QString Utils::asTyped(const QString& text, ShownIn where)
{
    if (where == ShownIn::Mnemonic) {
        QString shown = text;
        return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    const QString inside = turnsDirection(text) ? isolated(text) : text;
    if (where == ShownIn::PlainText) {
        return inside;
    }
    return inside.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}
