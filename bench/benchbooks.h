#pragma once
// What the book workloads share: seeded text, a bench chapter-text key and the
// workloads' arguments.

#include "bench.h"

#include <QString>

#include <functional>

// Seeded text of common characters in lines of 20 to 200 characters, the same on
// every run.
class TextGenerator
{
public:
    QString text(int length)
    {
        static const QString pool = QStringLiteral(
            "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天去能对小多然"
            "于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经长儿"
            "回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感，，，。。！？“”");
        QString out;
        out.reserve(length);
        int line = 0;
        while (out.size() < length) {
            if (line > 20 && (line > 200 || next() % 60 == 0)) {
                out += QLatin1Char('\n');
                line = 0;
                continue;
            }
            out += pool.at(int(next() % quint32(pool.size())));
            ++line;
        }
        return out;
    }

private:
    quint32 next()
    {
        state = quint32((quint64(state) * 48271u) % 2147483647u);
        return state;
    }
    quint32 state = 20240101;
};

// The value after flag among the arguments, or an empty text.
inline QString argumentAfter(const BenchRun& run, const QString& flag)
{
    const qsizetype at = run.args.indexOf(flag);
    return at >= 0 ? run.args.value(at + 1) : QString();
}

// A bench chapter-text key (not the program's).
inline void useBenchKey()
{
    qputenv("GAVRO_CHAPTER_KEY", QByteArray("bench-key-of-thirty-two-bytes-ok").toBase64());
}

// A book file of the given volumes with chapters each behind the related material and an
// empty outline, every chapter in the cloud and in step; textOf gives the text of the
// chapter written nth (0 first; the last volume's last chapter comes first).
bool writeBigBook(const QString& path, int volumes, int chapters, const std::function<QString(int)>& textOf);
