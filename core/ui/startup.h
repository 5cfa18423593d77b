#pragma once

#include <QString>

#include <functional>

class QApplication;
class QFile;
class QTranslator;
class QWidget;

// The steps of the program's start-up that main() strings together, apart so that they
// can be run and checked on their own. GUI thread, before and between event loops.
//
//     QApplication app(argc, argv);
//     qInstallMessageHandler(customMessageHandler);  // the claim's warnings go to the log
//     QFile single;
//     if (!StartUp::claimSingleInstance(single)) { ...; return 0; }
//     ...
//     return StartUp::runLoginLoop(app, [] { return new LoginWindow(nullptr); });
class StartUp
{
public:
    // The name the running copy's lock file is made from.
    static const QString SINGLE_INSTANCE_KEY;
    // The event loop's exit code of a logout: show a new login window.
    static constexpr int LOGOUT_EXIT_CODE = 773;

    // Opens the lock file of the key and the user in the temporary folder (QDir::tempPath(),
    // that is TMPDIR) in the closed lockFile, created if missing, and locks it without
    // waiting. The lock is held while lockFile stays open and goes with the process however
    // it ends, so a copy killed or crashed holds nothing back; other users and other
    // temporary folders have files of their own. False, with a warning in the log, only
    // while another copy holds the lock; a file that cannot be opened or locked for any
    // other reason is logged and true.
    static bool claimSingleInstance(QFile& lockFile, const QString& key = SINGLE_INSTANCE_KEY);

    // Makes Chinese (China) the default locale, so Qt's own dialogs show Chinese dates and
    // names, then loads Qt's Chinese catalogue ":res/translation/qt_zh_CN.qm" (built in from
    // Qt's qtbase_zh_CN.qm; without it, qtbase_zh_CN.qm of Qt's translations folder) into
    // the translator and installs it, so Qt's own texts ("确定", "取消") read in Chinese;
    // false (nothing installed) when neither can be loaded. Before the first window or
    // message.
    static bool installTranslation(QTranslator& translator);

    // Each pass makes a login window (no parent), shows it and runs the event loop. The
    // exit code LOGOUT_EXIT_CODE closes every top-level window, deletes those that close
    // themselves for good (the main window) and the pass's login window, and starts the
    // next pass; any other code deletes the login window and is returned.
    static int runLoginLoop(QApplication& app, const std::function<QWidget*()>& newLoginWindow);
};
