/*
 * Starts the program: the setup steps run first, then the configuration check decides between an
 * error box with exit code 1 and the event loop with a plain label as its window.
 */
#include "core/appconfig.h"
#include "core/logfile.h"
#include "core/threadpool.h"
#include "editor/editpage.h"
#include "service/cloudutil.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Installed ahead of the setup below, so that its warnings, and the critical line of a failed
    // check, go to the log.
    qInstallMessageHandler(customMessageHandler);
    CloudUtil::initDefault(&app);
    ThreadPool::raiseGlobalPool();
    // The main window's book tabs show the writing pages.
    EditPage::registerWritingPage();

    const QStringList faults = AppConfig::check();
    if (!faults.isEmpty()) {
        qCritical("main: configuration values missing or malformed: %s", qPrintable(faults.join(", ")));
        QMessageBox::critical(nullptr, QStringLiteral("Gavro写作"),
                              QStringLiteral("配置错误：%1 缺失或格式不正确，程序无法启动。").arg(faults.join(QStringLiteral("、"))));
        return 1;
    }

    QLabel window(QStringLiteral("Gavro写作"));
    window.setWindowTitle(QStringLiteral("Gavro写作"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(480, 320);
    window.show();
    return app.exec();
}
