// Workload of the start-up: from process start to the login window shown, and from a
// stored token to the main window against the service double.
#include "bench.h"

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
#include <QProcess>
#include <QSharedMemory>
#include <QTranslator>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Runs the event loop until done() or 20 s have passed; whether done() holds.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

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
    QSharedMemory singleInstance(StartUp::SINGLE_INSTANCE_KEY + QStringLiteral(" bench"));
    if (!StartUp::claimSingleInstance(singleInstance)) {
        return 1;
    }
    qInstallMessageHandler(customMessageHandler);
    QTranslator translator;
    StartUp::installTranslation(translator);
    CloudUtil::initDefault(qApp);
    SkinManager::ChangeSkin(SkinManager::getSkinIndex());
    LoginWindow window(nullptr);
    window.show();
    if (!spinUntil([&window] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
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
            complete = spinUntil([] { return shownMainWindow() != nullptr; }) && complete;
            delete shownMainWindow();
        },
        runs);
    run.report(QStringLiteral("stored-token-to-main-window"), seconds * 1000, QStringLiteral("ms"));
    qInstallMessageHandler(nullptr);
    return complete ? 0 : 1;
}

} // namespace

GV_BENCH("startup", "process start to the login window shown; stored token to the main window against the double",
         startUpWorkload);
