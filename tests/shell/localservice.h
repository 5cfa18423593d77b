#pragma once

#include "tests/shell/childprocess.h"

#include "service/cloudutil.h"

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The local service as scripts/run-program.sh starts it (scripts/local-service.sh, its state
// in the user's data folder), for tests that talk to it as the program does.

// The environment without any configured service value.
inline QProcessEnvironment cleanEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList names = environment.keys();
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("GAVRO_"))) {
            environment.remove(name);
        }
    }
    return environment;
}

// The local service as run-program.sh starts it, kept running until stop().
class LocalService
{
public:
    // script is scripts/local-service.sh of the source tree.
    bool start(const QString& script)
    {
        m_shell.setProcessEnvironment(cleanEnvironment());
        // The shell leads a process group of its own; the double, its child in a session of
        // its own, ends when the shell ends. When this process ends, however and whenever it
        // ends, the shell is sent SIGTERM, ends its group and then itself, the double after
        // it; a write to this process's ended pipes does the same. The shell ignores the
        // signals from then on: one SIGTERM may come for each thread of this process as it
        // ends.
        endWithThisProcess(m_shell, SIGTERM, true);
        m_shell.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("trap 'trap \"\" TERM PIPE; kill 0; exit 1' TERM PIPE; . \"$0\"; "
                                      "start_local_service \"$1\" || exit 1; echo \"READY $LOCAL_SERVICE_PID\"; env; echo END; "
                                      "read line; stop_local_service"),
                       script, QCoreApplication::applicationDirPath()});
        static const QRegularExpression demo(QStringLiteral("^Demo account: (\\S+)  password: (\\S+)$"));
        bool inEnvironment = false;
        const bool ended = QTest::qWaitFor(
            [&] {
                while (m_shell.canReadLine()) {
                    const QString line = QString::fromUtf8(m_shell.readLine()).trimmed();
                    output << line;
                    if (line.startsWith(QLatin1String("READY "))) {
                        inEnvironment = true;
                        pid = line.section(' ', 1).toLongLong();
                    } else if (line == QLatin1String("END")) {
                        return true;
                    } else if (inEnvironment && line.startsWith(QLatin1String("GAVRO_"))) {
                        environment.insert(line.section('=', 0, 0), line.section('=', 1));
                    } else if (const QRegularExpressionMatch match = demo.match(line); match.hasMatch()) {
                        accounts << qMakePair(match.captured(1), match.captured(2));
                    }
                }
                return m_shell.state() == QProcess::NotRunning;
            },
            // Generous: the wait ends once the service is up or the script gave up on it.
            120000);
        if (!ended) {
            output << QStringLiteral("(the script still waited for the local service after 120 s)");
        }
        return ended && m_shell.state() == QProcess::Running;
    }

    // Puts its configuration values into this process's environment, for the service
    // client made next (and for the processes started from here).
    void exportEnvironment() const
    {
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            qputenv(qPrintable(it.key()), it.value().toUtf8());
        }
    }

    // Points this process's service client at it.
    void use() const
    {
        exportEnvironment();
        CloudUtil::initDefault(qApp);
    }

    // Kills the shell that started it, as a killed run-program.sh ends: no trap of it runs.
    void killScript()
    {
        m_shell.kill();
        m_shell.waitForFinished();
    }

    bool stop()
    {
        m_shell.write("\n");
        m_shell.closeWriteChannel();
        return m_shell.waitForFinished(20000) && m_shell.exitCode() == 0;
    }

    QStringList output;
    QMap<QString, QString> environment;
    QList<QPair<QString, QString>> accounts;
    // The double's process id.
    qint64 pid = 0;

private:
    QProcess m_shell;
};
