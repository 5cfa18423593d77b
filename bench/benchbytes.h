#pragma once
// What the byte workloads share: a generated 15 MB book of Chinese text, on disk for the
// machine's own tools, and the comparison of a workload's time with a tool's.

#include "bench.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// A deterministic book: chapters of about 5 KB of UTF-8, paragraphs of sentences made
// of pseudo-random common characters, like a web novel as far as the tools can tell.
inline QList<QByteArray> makeBook(int chapters)
{
    quint32 state = 20240601;
    auto next = [&state](quint32 bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    QList<QByteArray> book;
    for (int c = 0; c < chapters; ++c) {
        QString text;
        while (text.size() < 1700) {
            text += QStringLiteral("\u3000\u3000");
            for (quint32 s = 3 + next(6); s > 0; --s) {
                for (quint32 n = 6 + next(20); n > 0; --n) {
                    text += QChar(char16_t(0x4E00 + next(3500)));
                }
                text += next(3) ? QStringLiteral("，") : QStringLiteral("。");
            }
            text += QLatin1Char('\n');
        }
        book << text.toUtf8();
    }
    return book;
}

// The bytes as a file in dir, for the tools; empty when it cannot be written.
inline QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// The generated book by chapters, whole, and as a file for the tools (path is empty when
// it could not be written).
struct BookOnDisk {
    explicit BookOnDisk(const BenchRun& run)
        : chapters(makeBook(run.scale(3000, 3)))
        , whole(chapters.join())
        , path(writeFile(dir, whole))
    {
    }
    const QList<QByteArray> chapters;
    const QByteArray whole;
    const QTemporaryDir dir;
    const QString path;
};

inline qsizetype totalSize(const QList<QByteArray>& book)
{
    qsizetype size = 0;
    for (const QByteArray& chapter : book) {
        size += chapter.size();
    }
    return size;
}

inline double megabytesPerSecond(qsizetype bytes, double seconds)
{
    return bytes / 1e6 / seconds;
}

// Seconds a tool takes on a file, its output going to another file; negative when the
// tool is missing or fails.
inline double toolSeconds(const QString& program, const QStringList& arguments, const QString& output)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        return -1;
    }
    QProcess process;
    process.setStandardOutputFile(output);
    const double seconds = timed([&] {
        process.start(program, arguments);
        process.waitForFinished(-1);
    });
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

inline void reportAgainstTool(const BenchRun& run, const QString& figure, qsizetype bytes, double ours, double tool)
{
    run.report(figure, megabytesPerSecond(bytes, ours), QStringLiteral("MB/s"));
    if (tool > 0) {
        run.report(figure + QStringLiteral("-tool"), megabytesPerSecond(bytes, tool), QStringLiteral("MB/s"));
        run.report(figure + QStringLiteral("-time-vs-tool"), ours / tool, QStringLiteral("x"));
    }
}
