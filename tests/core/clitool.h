#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Runs a command-line tool of the machine (openssl, gzip) on input bytes, for checks that
// our formats are the ones other programs read and write.
struct CliTool {
    static bool available(const QString& program)
    {
        return !QStandardPaths::findExecutable(program).isEmpty();
    }

    // The tool's standard output; ok tells whether it ran and exited with 0.
    static QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input, bool* ok)
    {
        QProcess process;
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        const bool finished = process.waitForFinished(60000);
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        return process.readAllStandardOutput();
    }
};
