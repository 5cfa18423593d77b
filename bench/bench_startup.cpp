// Workloads of the start-up and the shutdown: from process start to the login window
// shown, from a stored token to the main window against the service double, and from
// closing the main window to the end of the process.
#include "bench.h"

#include "app/programparts.h"
#include "core/gvsettings.h"
#include "core/logfile.h"
#include "core/ui/skinmanager.h"
#include "core/ui/startup.h"
#include "service/cloudutil.h"
#include "servicedouble.h"
#include "shell/loginwindow.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

QWidget* shownMainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (qobject_cast<MainWindow*>(window) && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// In the child process: the program's start-up up to the login window on screen, then
// "shown" on stdout.
int startUpChild()
{
    QFile singleInstance;
    if (!StartUp::claimSingleInstance(singleInstance, StartUp::SINGLE_INSTANCE_KEY + QStringLiteral(" bench"))) {
        return 1;
    }
    QTranslator translator;
    StartUp::installTranslation(translator);
    setUpProgramParts(*qApp);
    SkinManager::ChangeSkin(SkinManager::getSkinIndex());
    LoginWindow window(nullptr);
    window.show();
    if (!spinUntil([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20000)) {
        return 1;
    }
    QCoreApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}

// Milliseconds from starting a fresh process to its login window being shown.
double processToLoginWindow()
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("startup"), QStringLiteral("--child")});
    if (!child.waitForReadyRead(20000) || !child.readLine().startsWith("shown")) {
        return -1;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    child.waitForFinished(20000);
    return ms;
}

int startUpWorkload(const BenchRun& run)
{
    if (run.args.contains(QStringLiteral("--child"))) {
        return startUpChild();
    }
    const int runs = run.scale(5, 1);
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const double ms = processToLoginWindow();
        if (ms < 0) {
            return 1;
        }
        best = best < 0 ? ms : qMin(best, ms);
    }
    run.report(QStringLiteral("process-to-login-window"), best, QStringLiteral("ms"));

    qInstallMessageHandler(customMessageHandler);
    ServiceDouble service;
    if (!service.start()) {
        return 1;
    }
    service.useAsService();
    CloudUtil::initDefault(qApp);
    const qint64 writer = service.state().addUser(QStringLiteral("bench@gavro.test"), QStringLiteral("secret"));
    CloudUtil::setToken(service.state().issueToken(writer), QJsonObject{{"id", writer}});
    GvSettings::setAppSetting(QStringLiteral("Login"), QStringLiteral("autoLogin"), true);
    bool complete = true;
    const double seconds = timed(
        [&] {
            auto window = std::make_unique<LoginWindow>(nullptr);
            window->show();
            complete = spinUntil([] { return shownMainWindow() != nullptr; }, 20000) && complete;
            delete shownMainWindow();
        },
        runs);
    run.report(QStringLiteral("stored-token-to-main-window"), seconds * 1000, QStringLiteral("ms"));
    qInstallMessageHandler(nullptr);
    return complete ? 0 : 1;
}

// In the child process (its own home folder): main()'s start-up with the token and user id
// given as arguments stored for the automatic login, and once the main window has shown
// its bookshelf for a moment, "closing" on stdout and the window closed as the user closes
// it. Warnings and worse go to stderr, in place of the log file.
int shutdownChild(const QStringList& args)
{
    QTranslator translator;
    StartUp::installTranslation(translator);
    setUpProgramParts(*qApp);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    SkinManager::ChangeSkin(SkinManager::getSkinIndex());
    CloudUtil::setToken(args.value(1), QJsonObject{{"id", args.value(2).toLongLong()}});
    GvSettings::setAppSetting(QStringLiteral("Login"), QStringLiteral("autoLogin"), true);
    QTimer poll;
    QElapsedTimer shown;
    QObject::connect(&poll, &QTimer::timeout, [&poll, &shown] {
        QWidget* window = shownMainWindow();
        if (!window) {
            return;
        }
        if (!shown.isValid()) {
            shown.start();
        } else if (shown.elapsed() > 1000) {
            poll.stop();
            std::printf("closing\n");
            std::fflush(stdout);
            window->close();
        }
    });
    poll.start(20);
    const int code = StartUp::runLoginLoop(*qApp, [] { return new LoginWindow(nullptr); });
    CloudUtil::releaseDefault();
    return code;
}

// Milliseconds from closing the child's main window to the end of its process (-1 when it
// did not get there), and the Qt warnings it printed.
double closeToExit(const QString& token, qint64 userId, QString& warnings)
{
    // The double answers the child from this process's event loop: spin it meanwhile.
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("shutdown"), QStringLiteral("--child"), token, QString::number(userId)});
    if (!spinUntil([&child] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 20000)
        || !child.readLine().startsWith("closing")) {
        child.kill();
        child.waitForFinished();
        warnings = QString::fromLocal8Bit(child.readAllStandardError());
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    const bool ended = spinUntil([&child] { return child.state() == QProcess::NotRunning; }, 20000);
    const double ms = timer.nsecsElapsed() / 1e6;
    warnings = QString::fromLocal8Bit(child.readAllStandardError());
    return ended && child.exitCode() == 0 ? ms : -1;
}

int shutdownWorkload(const BenchRun& run)
{
    if (run.args.value(0) == QLatin1String("--child")) {
        return shutdownChild(run.args);
    }
    ServiceDouble service;
    if (!service.start()) {
        return 1;
    }
    service.useAsService();
    const qint64 writer = service.state().addUser(QStringLiteral("bench@gavro.test"), QStringLiteral("secret"));
    const QString token = service.state().issueToken(writer);
    double best = -1;
    int warningLines = 0;
    for (int i = 0; i < run.scale(3, 1); ++i) {
        QString warnings;
        const double ms = closeToExit(token, writer, warnings);
        if (ms < 0) {
            std::fprintf(stderr, "%s", qPrintable(warnings));
            return 1;
        }
        best = best < 0 ? ms : qMin(best, ms);
        const QStringList lines = warnings.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        warningLines = qMax(warningLines, int(lines.size()));
        for (const QString& line : lines) {
            std::fprintf(stderr, "child: %s\n", qPrintable(line));
        }
    }
    run.report(QStringLiteral("close-to-exit"), best, QStringLiteral("ms"));
    run.report(QStringLiteral("messages-printed"), warningLines, QStringLiteral("lines"));
    return 0;
}

} // namespace

GV_BENCH("startup", "process start to the login window shown; stored token to the main window against the double",
         startUpWorkload);
GV_BENCH("shutdown", "closing the main window (signed in against the double) to the end of the process",
         shutdownWorkload);
