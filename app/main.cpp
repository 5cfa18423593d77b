#include "app/programparts.h"
#include "core/appconfig.h"
#include "core/endsignals.h"
#include "core/logfile.h"
#include "core/ui/skinmanager.h"
#include "core/ui/startup.h"
#include "service/cloudutil.h"
#include "shell/closecheck.h"
#include "shell/loginwindow.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTranslator>

// The program takes no options; the arguments go to the application object only.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // A refused start is written to the log as well.
    qInstallMessageHandler(customMessageHandler);
    // Before the first message box, whose buttons are Qt's texts.
    QTranslator translator;
    StartUp::installTranslation(translator);

    // Held open, and so locked, until the end of the run.
    QFile singleInstance;
    if (!StartUp::claimSingleInstance(singleInstance)) {
        QMessageBox::critical(nullptr, QStringLiteral("Gavro写作"), QStringLiteral("程序已存在请勿多次启动！"),
                              QMessageBox::Ok);
        QCoreApplication::exit(0);
        return 0;
    }

    setUpProgramParts(app);

    const QStringList faults = AppConfig::check();
    if (!faults.isEmpty()) {
        qCritical("main: configuration values missing or malformed: %s", qPrintable(faults.join(", ")));
        QMessageBox::critical(nullptr, QStringLiteral("Gavro写作"),
                              QStringLiteral("配置错误：%1 缺失或格式不正确，程序无法启动。").arg(faults.join(QStringLiteral("、"))));
        return 1;
    }

    SkinManager::ChangeSkin(SkinManager::getSkinIndex());
    // A terminal's Ctrl+C, its closing and the end of the desktop session end the program as
    // its close does, without its questions.
    const EndSignals endSignals(&CloseCheck::endUnasked);
    const int code = StartUp::runLoginLoop(app, [] { return new LoginWindow(nullptr); });
    finishProgramParts();
    CloudUtil::releaseDefault();
    return code;
}
